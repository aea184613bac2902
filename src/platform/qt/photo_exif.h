#pragma once
// What a photograph's EXIF block says about how to show it (read with
// libexif). When it was taken: platform/photo_date.h.

#include <QByteArray>
#include <QImage>
#include <QString>

namespace tavolen::platform {

// The EXIF orientation of a JPEG held in memory, 1 to 8; 1 (upright as
// stored) when there is none or it is not one of those.
int ExifOrientation(const QByteArray& jpeg);

// The image turned upright for its EXIF orientation.
QImage Upright(QImage image, int orientation);

}  // namespace tavolen::platform
