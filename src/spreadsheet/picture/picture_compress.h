#pragma once
// How a picture is stored in the workbook, as spreadsheet programs do by
// default when they save: a photo with more pixels than 220 ppi at its
// placed size is stored downscaled and re-encoded; anything else is stored
// byte for byte.
//
// Downscaling uses the JPEG decoder's own scaled decoding (DCT scaling by
// n/8: 1/2, 3/8, 1/4, 1/8 and the others below 1), choosing the
// smallest factor that still leaves at least 220 ppi in both directions, so
// that the result lies between 220 and 440 ppi. Pixels are never upscaled;
// the colour layout is kept (grayscale stays grayscale, CMYK stays CMYK);
// EXIF and other metadata are dropped.
//
// A JPEG whose EXIF orientation is not 1 is stored upright, with no
// orientation left in it: turned while it is re-encoded, or, where it would
// be stored as its own bytes, turned losslessly (libjpeg-turbo's transform),
// and re-encoded at its own size where a lossless turn is not possible.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "spreadsheet/picture/byte_source.h"
#include "spreadsheet/picture/memory_grant.h"
#include "spreadsheet/picture/picture_probe.h"

namespace tavolen::spreadsheet::picture {

inline constexpr double kTargetPpi = 220.0;
inline constexpr int kJpegQuality = 90;

struct StoredScale {
  bool keepOriginal = true;  // store the file's bytes unchanged
  int num = 1;               // scaling factor num/denom (1/1 when kept)
  int denom = 1;
  int widthPx = 0;  // pixels as decoded, before the turn
  int heightPx = 0;
  // The EXIF orientation the picture is turned by (1: not turned). A turned
  // picture is never kept as it is; at 1/1 it is turned losslessly where it
  // can be.
  int orientation = 1;
  // The pixels as stored: upright.
  int StoredWidthPx() const { return platform::OrientationSwapsSides(orientation) ? heightPx : widthPx; }
  int StoredHeightPx() const { return platform::OrientationSwapsSides(orientation) ? widthPx : heightPx; }
};

// The stored form of a picture of `widthPx` x `heightPx` placed at
// `widthPt` x `heightPt` points (72 points to the inch). A size that is not
// a positive finite number keeps the original.
StoredScale ChooseStoredScale(int widthPx, int heightPx, double widthPt, double heightPt);

// Same, for a probed picture, upright (a quarter-turned photograph's stored
// width is its placed height). A PNG is reduced by a whole factor d (boxes
// of d x d pixels averaged: StoredScale 1/d), the largest that leaves at
// least 220 ppi, when d is at least 2; it stays a PNG.
StoredScale ChooseStoredScale(const PictureInfo& info, double widthPt, double heightPt);

// The most one decode may hold: a picture whose decode alone could need more
// is refused as too large, whatever the budget.
inline constexpr std::size_t kMostDecodeBytes = std::size_t{104} * 1024 * 1024;
// What decoders running at once may hold, at most, by default (the window's
// process: it holds about 40 MB besides, and stays below 150 MB).
inline constexpr std::size_t kDefaultDecodeBudget = kMostDecodeBytes;
// The same for the batch command, whose process holds about 20 MB besides:
// room for ten of the largest progressive photographs we meet (14.7 MP
// 4:4:4, 11.7 MB each at a quarter) beside the small ones.
inline constexpr std::size_t kBatchDecodeBudget = std::size_t{128} * 1024 * 1024;

// Whether the decode of this picture alone could hold more than `limit`
// bytes (every decode together may hold) or than kMostDecodeBytes: such a
// picture is refused as too large when it is inserted, before its placed
// size (so its scale) is known.
inline bool TooLargeToDecode(const PictureInfo& info, std::size_t limit) {
  return info.decoderBytes > std::min(limit, kMostDecodeBytes);
}

// The memory the preparation of this picture at this scale holds while it
// runs, at most: the decoder's coefficient buffers, rows in flight, the
// result.
std::size_t PreparationBound(const PictureInfo& info, const StoredScale& scale);
// The same with the coefficient buffers at their likely size: what a
// preparation sets out with (a decode that needs more asks for it as it
// runs). Never more than PreparationBound.
std::size_t PreparationBytes(const PictureInfo& info, const StoredScale& scale);

// Decodes the JPEG `jpeg` at `scale` (which must not keep the original) and
// encodes it again at kJpegQuality: 4:2:0 for colour, grayscale as
// grayscale, CMYK as CMYK (Adobe convention, as readers expect it). A
// damaged picture fails with AppError 1004 naming `displayName`; data that
// merely ends early (a truncated file) decodes with the missing part grey,
// as spreadsheet programs show it.
std::vector<std::uint8_t> RecompressPicture(std::span<const std::uint8_t> jpeg, const PictureInfo& info,
                                         const StoredScale& scale, const std::string& displayName);
// The same for a JPEG or a PNG, reading it from `source` as the decoder asks for it; the
// decoder may allocate at most `memoryLimit` bytes (number 7 beyond), or,
// with a `grant`, what the grant gives beyond that as well, up to what the
// header promised.
std::vector<std::uint8_t> RecompressPicture(ByteSource& source, const PictureInfo& info, const StoredScale& scale,
                                         const std::string& displayName, std::size_t memoryLimit,
                                         MemoryGrant* grant = nullptr);

// Probe, choose and (where needed) recompress a picture held in memory: the
// whole preparation of one picture without files or threads. The entry point
// for fuzzing. `stored` is empty when the original bytes are kept.
struct PreparedInMemory {
  PictureInfo info;
  StoredScale scale;
  std::vector<std::uint8_t> stored;
};
PreparedInMemory PreparePictureBytes(std::span<const std::uint8_t> bytes, double widthPt, double heightPt,
                                     const std::string& displayName);

}  // namespace tavolen::spreadsheet::picture
