#include "spreadsheet/picture/picture_compress.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/app_error.h"
#include "platform/photo_orientation.h"
#include "spreadsheet/picture/jpeg_codec.h"
#include "spreadsheet/picture/png_codec.h"

namespace tavolen::spreadsheet::picture {
namespace {

struct Factor {
  int num;
  int denom;
};

// The decoder's DCT scaling factors below 1, smallest first.
const std::vector<Factor>& DownscaleFactors() {
  static const std::vector<Factor> factors = {{1, 8}, {1, 4}, {3, 8}, {1, 2}, {5, 8}, {3, 4}, {7, 8}};
  return factors;
}

int Scaled(int dimension, const Factor& f) {
  // The dimension times the factor, rounded up, as the decoder sizes it.
  return static_cast<int>((static_cast<long long>(dimension) * f.num + f.denom - 1) / f.denom);
}

bool Positive(double v) { return std::isfinite(v) && v > 0.0; }

[[noreturn]] void Damaged(const std::string& name) {
  throw AppError(error_code::kApplicationDefined, picture_message::Damaged(name));
}

void Check(JpegOutcome outcome, const std::string& name) {
  switch (outcome) {
    case JpegOutcome::kOk: return;
    case JpegOutcome::kUnsupported:
      throw AppError(error_code::kApplicationDefined, picture_message::Unsupported(name));
    case JpegOutcome::kUnreadable:
      throw AppError(error_code::kApplicationDefined, picture_message::Unreadable(name));
    case JpegOutcome::kOutOfMemory: throw AppError(error_code::kOutOfMemory, picture_message::OutOfMemory(name));
    case JpegOutcome::kDamaged: break;
  }
  Damaged(name);
}

}  // namespace

StoredScale ChooseStoredScale(int widthPx, int heightPx, double widthPt, double heightPt) {
  StoredScale keep;
  keep.widthPx = widthPx;
  keep.heightPx = heightPx;
  if (widthPx <= 0 || heightPx <= 0 || !Positive(widthPt) || !Positive(heightPt)) return keep;
  // At least 220 pixels per inch of the placed size, in both directions.
  const double needW = kTargetPpi * widthPt / 72.0;
  const double needH = kTargetPpi * heightPt / 72.0;
  constexpr double kSlack = 1e-9;
  for (const Factor& f : DownscaleFactors()) {
    const int w = Scaled(widthPx, f);
    const int h = Scaled(heightPx, f);
    if (w + kSlack >= needW && h + kSlack >= needH) {
      StoredScale s;
      s.keepOriginal = false;
      s.num = f.num;
      s.denom = f.denom;
      s.widthPx = w;
      s.heightPx = h;
      return s;
    }
  }
  return keep;
}

StoredScale ChooseStoredScale(const PictureInfo& info, double widthPt, double heightPt) {
  if (info.format == PictureFormat::kJpeg) {
    if (info.orientation < 2 || info.orientation > 8) return ChooseStoredScale(info.widthPx, info.heightPx, widthPt, heightPt);
    const bool swap = platform::OrientationSwapsSides(info.orientation);
    StoredScale s = ChooseStoredScale(info.widthPx, info.heightPx, swap ? heightPt : widthPt, swap ? widthPt : heightPt);
    // Turned: never the file's bytes as they are.
    s.keepOriginal = false;
    s.orientation = info.orientation;
    return s;
  }
  // PNG: reduced by whole boxes, the largest that leaves 220 ppi (so below
  // 440 ppi), when that is at least 2.
  StoredScale keep;
  keep.widthPx = info.widthPx;
  keep.heightPx = info.heightPx;
  if (info.widthPx <= 0 || info.heightPx <= 0 || !Positive(widthPt) || !Positive(heightPt)) return keep;
  const double needW = kTargetPpi * widthPt / 72.0;
  const double needH = kTargetPpi * heightPt / 72.0;
  const double room = std::min(info.widthPx / needW, info.heightPx / needH);
  if (!(room >= 2.0)) return keep;
  const int factor = static_cast<int>(std::min(room, 65535.0));
  StoredScale s;
  s.keepOriginal = false;
  s.num = 1;
  s.denom = factor;
  s.widthPx = (info.widthPx + factor - 1) / factor;
  s.heightPx = (info.heightPx + factor - 1) / factor;
  return s;
}

namespace {

std::size_t Preparation(const PictureInfo& info, const StoredScale& scale, std::uint64_t coefficientBytes) {
  if (scale.keepOriginal) return 256 * 1024;  // copied through in chunks
  if (info.format == PictureFormat::kPng) return PngWorkingBytes(info, scale.widthPx, scale.heightPx);
  std::size_t bytes = static_cast<std::size_t>(coefficientBytes) + JpegWorkingBytes(scale.widthPx, scale.heightPx, info.components);
  if (scale.orientation != 1) {
    bytes += TurnBytes(scale.widthPx, scale.heightPx, info.components);
    // At its own size it is first turned losslessly, which holds the whole file and its coefficients.
    if (scale.num == scale.denom) bytes = std::max(bytes, LosslessTurnBytes(info));
  }
  return bytes;
}

}  // namespace

std::size_t PreparationBound(const PictureInfo& info, const StoredScale& scale) {
  return Preparation(info, scale, info.DecoderBytesAt(scale.num, scale.denom));
}

std::size_t PreparationBytes(const PictureInfo& info, const StoredScale& scale) {
  return Preparation(info, scale, info.DecoderExpectedBytesAt(scale.num, scale.denom));
}

std::vector<std::uint8_t> RecompressPicture(ByteSource& source, const PictureInfo& info, const StoredScale& scale,
                                         const std::string& displayName, std::size_t memoryLimit,
                                         MemoryGrant* grant) {
  if (scale.keepOriginal || scale.widthPx <= 0 || scale.heightPx <= 0) Damaged(displayName);
  std::vector<std::uint8_t> out;
  if (info.format == PictureFormat::kPng) {
    switch (DownscalePng(source, info, scale.denom, scale.widthPx, scale.heightPx, out)) {
      case PngOutcome::kOk: return out;
      // Check throws for both; a damaged picture is reported below.
      case PngOutcome::kUnreadable: Check(JpegOutcome::kUnreadable, displayName); break;
      case PngOutcome::kOutOfMemory: Check(JpegOutcome::kOutOfMemory, displayName); break;
      case PngOutcome::kDamaged: break;
    }
    Damaged(displayName);
  }
  if (scale.orientation != 1 && scale.num == scale.denom) {
    // At its own size: turned losslessly where it can be, else re-encoded
    // from the bytes read.
    std::vector<std::uint8_t> file;
    const std::uint64_t most = MaxPlausibleFileBytes(info);
    std::uint8_t chunk[64 * 1024];
    for (;;) {
      const long long n = source.Read(chunk, sizeof chunk);
      if (n < 0) Check(JpegOutcome::kUnreadable, displayName);
      if (n == 0) break;
      if (file.size() + static_cast<std::size_t>(n) > most) Damaged(displayName);
      file.insert(file.end(), chunk, chunk + n);
    }
    if (TurnJpegLosslessly(file, scale.orientation, info.adobeMarker, out)) return out;
    MemorySource again(file.data(), file.size());
    Check(RecodeJpeg(again, info, scale.num, scale.denom, scale.widthPx, scale.heightPx, kJpegQuality, memoryLimit, out,
                     /*packCoefficients=*/true, grant),
          displayName);
    return out;
  }
  Check(RecodeJpeg(source, info, scale.num, scale.denom, scale.widthPx, scale.heightPx, kJpegQuality, memoryLimit,
                   out, /*packCoefficients=*/true, grant),
        displayName);
  return out;
}

std::vector<std::uint8_t> RecompressPicture(std::span<const std::uint8_t> jpeg, const PictureInfo& info,
                                         const StoredScale& scale, const std::string& displayName) {
  if (scale.keepOriginal || scale.widthPx <= 0 || scale.heightPx <= 0) {
    return std::vector<std::uint8_t>(jpeg.begin(), jpeg.end());
  }
  MemorySource source(jpeg.data(), jpeg.size());
  return RecompressPicture(source, info, scale, displayName, std::max(PreparationBound(info, scale), kMostDecodeBytes));
}

PreparedInMemory PreparePictureBytes(std::span<const std::uint8_t> bytes, double widthPt, double heightPt,
                                     const std::string& displayName) {
  PreparedInMemory r;
  r.info = ProbePictureBytes(bytes, displayName);
  if (TooLargeToDecode(r.info, kMostDecodeBytes)) {
    throw AppError(error_code::kApplicationDefined, picture_message::TooLarge(displayName, r.info.widthPx, r.info.heightPx));
  }
  r.scale = ChooseStoredScale(r.info, widthPt, heightPt);
  if (!r.scale.keepOriginal) {
    r.stored = RecompressPicture(bytes, r.info, r.scale, displayName);
    if (r.stored.size() >= bytes.size() && r.scale.orientation == 1) {
      // Re-encoding gained nothing (an already small file): keep the original.
      r.stored.clear();
      r.scale = StoredScale{};
      r.scale.widthPx = r.info.widthPx;
      r.scale.heightPx = r.info.heightPx;
    }
  }
  return r;
}

}  // namespace tavolen::spreadsheet::picture
