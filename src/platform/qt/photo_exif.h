#pragma once
// How to show a photograph its EXIF block turns: the orientation of a JPEG
// held in memory (platform/photo_orientation.h reads it) and the image turned
// upright. When it was taken: platform/photo_date.h.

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
