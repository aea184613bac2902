#pragma once
// PNG downscaling through libpng: rows are read one at a time, averaged in
// boxes of d x d pixels and written out as a new PNG as soon as a box row is
// complete, so no whole decoded picture is held (an interlaced file, whose
// rows arrive in seven passes, is the exception: it is read whole first,
// which its memory estimate counts). Palette and low bit depths are
// expanded, 16-bit samples reduced to 8; grayscale stays grayscale and
// transparency stays.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "spreadsheet/picture/byte_source.h"
#include "spreadsheet/picture/picture_probe.h"

namespace tavolen::spreadsheet::picture {

enum class PngOutcome { kOk, kDamaged, kUnreadable, kOutOfMemory };

// The memory a downscale by `factor` holds: a row in, the box sums, the
// result, and for an interlaced file the whole decoded picture.
std::size_t PngWorkingBytes(const PictureInfo& info, int outWidth, int outHeight);

// Decodes the PNG from `source` and writes it again reduced by `factor`
// (each output pixel the mean of a factor x factor box, the last ones
// smaller), `outWidth` x `outHeight` pixels. On success `out` holds the file.
PngOutcome DownscalePng(ByteSource& source, const PictureInfo& info, int factor, int outWidth, int outHeight,
                        std::vector<std::uint8_t>& out);

}  // namespace tavolen::spreadsheet::picture
