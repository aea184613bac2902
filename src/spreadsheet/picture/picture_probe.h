#pragma once
// What Pictures.Insert needs to know about a picture file before it accepts
// it: the format the workbook will embed it as, its stored pixel size and,
// for a JPEG, its colour layout. Probing reads the header only; the pixels
// are decoded later, when the placed size is known (picture_compress.h).
//
// Accepted: JPEG (baseline, progressive, grayscale, YCbCr at any sampling,
// RGB, CMYK/YCCK), also under any file name, and PNG (a PNG saved under a
// .jpg name is embedded as PNG). Everything else fails with AppError 1004 and
// a Japanese description that names the file.

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "platform/photo_file.h"
#include "platform/photo_orientation.h"

namespace tavolen::spreadsheet::picture {

enum class PictureFormat { kJpeg, kPng };

// The JPEG colour layout as the file stores it.
enum class JpegColour { kGray, kYCbCr, kRgb, kCmyk, kYcck };

struct PictureInfo {
  PictureFormat format = PictureFormat::kJpeg;
  int widthPx = 0;   // stored pixels, before the EXIF orientation turns them
  int heightPx = 0;
  // The EXIF orientation (1 to 8) the picture is turned by to stand upright:
  // 1 for a PNG, a JPEG without one, and one whose EXIF block is damaged or
  // claims another value (placed as stored).
  int orientation = 1;
  // The file's size in bytes (0 when unknown).
  std::uint64_t fileBytes = 0;
  // The pixels upright.
  int UprightWidthPx() const { return platform::OrientationSwapsSides(orientation) ? heightPx : widthPx; }
  int UprightHeightPx() const { return platform::OrientationSwapsSides(orientation) ? widthPx : heightPx; }
  // JPEG only.
  JpegColour colour = JpegColour::kYCbCr;
  int components = 3;          // 1 gray, 3 colour, 4 CMYK/YCCK
  bool adobeMarker = false;    // an APP14 "Adobe" segment is present
  bool progressive = false;
  // What a decode holds whatever its scale: the most the packed whole-image
  // coefficient buffers of a file of several scans can take, from the header
  // and the file's size (0 for a single-scan file).
  std::uint64_t decoderBytes = 0;
  // What those buffers will likely take (never more than decoderBytes): a
  // decode sets out with this and asks for more as it needs it.
  std::uint64_t decoderExpectedBytes = 0;
  // The same two for a decode at k/8 of the size (index k - 1): at a reduced
  // scale the decoder uses fewer of each block's coefficients, and the
  // buffers keep the values of those only. Zero where unknown (a PNG).
  std::array<std::uint64_t, 8> scaledDecoderBytes{};
  std::array<std::uint64_t, 8> scaledDecoderExpectedBytes{};
  // decoderBytes and decoderExpectedBytes for a decode at num/denom.
  std::uint64_t DecoderBytesAt(int num, int denom) const { return AtScale(scaledDecoderBytes, num, denom, decoderBytes); }
  std::uint64_t DecoderExpectedBytesAt(int num, int denom) const {
    return std::min(AtScale(scaledDecoderExpectedBytes, num, denom, decoderExpectedBytes), DecoderBytesAt(num, denom));
  }
  bool IsCmyk() const { return colour == JpegColour::kCmyk || colour == JpegColour::kYcck; }

 private:
  static std::uint64_t AtScale(const std::array<std::uint64_t, 8>& byEighths, int num, int denom,
                               std::uint64_t unscaled) {
    if (denom <= 0 || num <= 0 || (num * 8) % denom != 0 || num * 8 / denom > 8) return unscaled;
    const std::uint64_t v = byEighths[static_cast<std::size_t>(num * 8 / denom - 1)];
    return v != 0 ? v : unscaled;
  }
};

// No ledger needs more pixels than this; a header that claims more is
// refused before anything is decoded (a few hundred bytes can claim
// gigapixels).
inline constexpr std::uint64_t kMaxPixels = 200'000'000;

// The most bytes a file of this picture can hold: every sample coded at
// worst, plus room for metadata and a preview or a clip appended after the
// image. A larger file is refused before it is read.
std::uint64_t MaxPlausibleFileBytes(const PictureInfo& info);

// Probes a picture held in memory. `displayName` names it in the error
// description (the path as the caller gave it). Never reads outside `bytes`.
PictureInfo ProbePictureBytes(std::span<const std::uint8_t> bytes, const std::string& displayName);

// Probes the file at `path` (UTF-8): missing, unreadable (a pipe, a device
// or a folder included: never waited on), empty, not a picture, too large
// or an unusable picture all fail with AppError 1004 naming `path`. Reads
// the header only. `stamp` receives what the file was at the open.
PictureInfo ProbePictureFile(const std::string& path, platform::FileStamp* stamp = nullptr);

// The description texts, also used at save time for a picture that no longer
// reads or decodes.
namespace picture_message {
std::string NotFound(const std::string& path);
std::string Unreadable(const std::string& path);
std::string Empty(const std::string& path);
std::string NotAPicture(const std::string& path);
std::string Unsupported(const std::string& path);
std::string Damaged(const std::string& path);
std::string Changed(const std::string& path);
std::string TooLarge(const std::string& path, int widthPx, int heightPx);
// Number 7: memory ran out while preparing this picture.
std::string OutOfMemory(const std::string& path);
}  // namespace picture_message

}  // namespace tavolen::spreadsheet::picture
