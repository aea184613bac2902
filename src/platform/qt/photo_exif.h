#pragma once
// What a photograph's EXIF block says about how to show it and when it was
// taken (read with libexif).

#include <QByteArray>
#include <QImage>
#include <QString>
#include <optional>

#include "platform/file_facts.h"

namespace tavolen::platform {

// The EXIF orientation of a JPEG held in memory, 1 to 8; 1 (upright as
// stored) when there is none or it is not one of those.
int ExifOrientation(const QByteArray& jpeg);

// The image turned upright for its EXIF orientation.
QImage Upright(QImage image, int orientation);

// The photograph's DateTimeOriginal ("2024:05:12 09:30:00") as a local date
// and time; nothing when the file has none or it is not a valid date.
std::optional<LocalDateTime> ReadDateTimeOriginal(const QString& path);

}  // namespace tavolen::platform
