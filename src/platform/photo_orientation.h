#pragma once
// How a photograph is to be turned to stand upright: the orientation its EXIF
// block records (read with libexif), the same for the preview and the ledger.

#include <cstddef>
#include <cstdint>

namespace tavolen::platform {

// The EXIF orientation, 1 to 8, of an EXIF block: an APP1 segment's data
// ("Exif\0\0" and the TIFF structure) or a whole JPEG file. 1 (upright as
// stored) when there is none, the block is damaged, or the value is not one
// of 1 to 8: such a photograph is shown and placed as stored.
int ExifOrientation(const std::uint8_t* data, std::size_t size);

// Whether upright the picture's width is its stored height (5 to 8: a
// quarter turn, with or without a mirror).
inline bool OrientationSwapsSides(int orientation) { return orientation >= 5 && orientation <= 8; }

}  // namespace tavolen::platform
