#pragma once
// A picture as the workbook stores it.

#include <cstdint>

#include "spreadsheet/picture/md5.h"
#include "spreadsheet/picture/picture_probe.h"

namespace tavolen::spreadsheet::picture {

struct StoredPicture {
  PictureFormat format = PictureFormat::kJpeg;
  bool cmyk = false;           // a CMYK (or YCCK) JPEG
  bool original = true;        // the file's own bytes
  Md5Digest uid{};             // MD5 of the stored bytes
  std::uint64_t size = 0;      // stored bytes
  int widthPx = 0;             // pixels as stored
  int heightPx = 0;
  bool operator==(const StoredPicture&) const = default;
};

}  // namespace tavolen::spreadsheet::picture
