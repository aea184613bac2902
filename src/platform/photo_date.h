#pragma once
// When a photograph was taken: its EXIF DateTimeOriginal (read with libexif),
// else the file's modification time. The sort of the image list by date and
// the captions' {撮影日} and {撮影時刻} take it from here, so both agree.

#include <optional>
#include <string>

#include "platform/file_facts.h"

namespace tavolen::platform {

// The photograph's DateTimeOriginal ("2024:05:12 09:30:00") as a local date
// and time; nothing when the file (UTF-8 path) is no regular file, has none,
// or it is not a valid date. Reads only up to the end of the EXIF block.
std::optional<LocalDateTime> ReadDateTimeOriginal(const std::string& path);

// DateTimeOriginal, else the file's modification time; nothing when neither
// can be read.
std::optional<LocalDateTime> PhotoDateTaken(const std::string& path);

}  // namespace tavolen::platform
