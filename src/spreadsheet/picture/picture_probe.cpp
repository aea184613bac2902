#include "spreadsheet/picture/picture_probe.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/app_error.h"
#include "spreadsheet/picture/byte_source.h"
#include "spreadsheet/picture/jpeg_codec.h"

namespace tavolen::spreadsheet::picture {

namespace picture_message {
namespace {
std::string Compose(const char* reason, const std::string& path) {
  return std::string("画像を挿入できません（") + reason + "）：" + path;
}
}  // namespace
std::string NotFound(const std::string& path) { return Compose("ファイルが見つかりません", path); }
std::string Unreadable(const std::string& path) { return Compose("ファイルを読み込めません", path); }
std::string Empty(const std::string& path) { return Compose("ファイルが空です", path); }
std::string NotAPicture(const std::string& path) { return Compose("画像ファイルではありません", path); }
std::string Unsupported(const std::string& path) { return Compose("対応していない画像形式です", path); }
std::string Damaged(const std::string& path) { return Compose("画像データが壊れています", path); }
std::string Changed(const std::string& path) { return Compose("ファイルが挿入後に変更されました", path); }
std::string TooLarge(const std::string& path, int widthPx, int heightPx) {
  return Compose(("画像が大きすぎます：" + std::to_string(widthPx) + "×" + std::to_string(heightPx) + " ピクセル").c_str(),
                 path);
}
std::string OutOfMemory(const std::string& path) { return std::string(kOutOfMemoryText) + "画像：" + path; }
}  // namespace picture_message

namespace {

using error_code::kApplicationDefined;

[[noreturn]] void Fail(std::string description) { throw AppError(kApplicationDefined, std::move(description)); }

bool StartsWith(std::span<const std::uint8_t> b, std::initializer_list<std::uint8_t> prefix) {
  if (b.size() < prefix.size()) return false;
  std::size_t i = 0;
  for (std::uint8_t c : prefix) {
    if (b[i++] != c) return false;
  }
  return true;
}

std::uint32_t Be32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

constexpr std::uint8_t kPngSignature[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

bool IsPngSignature(std::span<const std::uint8_t> b) {
  return StartsWith(b, {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A});
}

// The first chunk of a PNG must be IHDR with 13 bytes of data.
bool ProbePng(std::span<const std::uint8_t> b, PictureInfo& info) {
  constexpr std::size_t kNeed = sizeof(kPngSignature) + 8 + 13;
  if (b.size() < kNeed) return false;
  const std::uint8_t* p = b.data() + sizeof(kPngSignature);
  if (Be32(p) != 13 || p[4] != 'I' || p[5] != 'H' || p[6] != 'D' || p[7] != 'R') return false;
  const std::uint32_t w = Be32(p + 8);
  const std::uint32_t h = Be32(p + 12);
  const std::uint8_t depth = p[16];
  const std::uint8_t type = p[17];
  if (w == 0 || h == 0 || w > 0x7FFFFFFFu || h > 0x7FFFFFFFu) return false;
  bool okType = false;
  switch (type) {
    case 0: okType = depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16; break;
    case 3: okType = depth == 1 || depth == 2 || depth == 4 || depth == 8; break;
    case 2: case 4: case 6: okType = depth == 8 || depth == 16; break;
    default: break;
  }
  if (!okType || p[18] != 0 || p[19] != 0 || p[20] > 1) return false;
  info = PictureInfo{};
  info.format = PictureFormat::kPng;
  info.widthPx = static_cast<int>(w);
  info.heightPx = static_cast<int>(h);
  info.components = 0;
  info.progressive = p[20] == 1;  // Adam7
  // An interlaced file is decoded whole before it can be reduced.
  if (info.progressive) info.decoderBytes = info.decoderExpectedBytes = static_cast<std::uint64_t>(w) * h * 4;
  return true;
}

// Formats that are pictures but that the workbook does not embed here.
bool IsOtherPictureFormat(std::span<const std::uint8_t> b) {
  return StartsWith(b, {'G', 'I', 'F', '8'}) || StartsWith(b, {'B', 'M'}) || StartsWith(b, {'I', 'I', 0x2A, 0x00}) ||
         StartsWith(b, {'M', 'M', 0x00, 0x2A}) || StartsWith(b, {0x00, 0x00, 0x01, 0x00}) ||
         (b.size() >= 12 && StartsWith(b, {'R', 'I', 'F', 'F'}) && b[8] == 'W' && b[9] == 'E' && b[10] == 'B' &&
          b[11] == 'P') ||
         (b.size() >= 12 && b[4] == 'f' && b[5] == 't' && b[6] == 'y' && b[7] == 'p') ||
         StartsWith(b, {0xD7, 0xCD, 0xC6, 0x9A}) || StartsWith(b, {0x01, 0x00, 0x00, 0x00});
}

// Gives `head` first, then the rest from `rest`.
class PrefixSource : public ByteSource {
 public:
  PrefixSource(std::span<const std::uint8_t> head, ByteSource& rest) : head_(head), rest_(rest) {}
  long long Read(std::uint8_t* buffer, std::size_t size) override {
    if (at_ < head_.size()) {
      const std::size_t n = std::min(size, head_.size() - at_);
      std::memcpy(buffer, head_.data() + at_, n);
      at_ += n;
      return static_cast<long long>(n);
    }
    return rest_.Read(buffer, size);
  }

 private:
  std::span<const std::uint8_t> head_;
  std::size_t at_ = 0;
  ByteSource& rest_;
};

// The probe of a picture whose bytes come from `source`; `size` is the whole
// size when known (0: not checked).
PictureInfo Probe(ByteSource& source, std::uint64_t size, const std::string& name) {
  // Enough for every signature and a PNG's IHDR.
  std::uint8_t headBytes[40];
  std::size_t got = 0;
  while (got < sizeof headBytes) {
    const long long n = source.Read(headBytes + got, sizeof headBytes - got);
    if (n < 0) Fail(picture_message::Unreadable(name));
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  const std::span<const std::uint8_t> head(headBytes, got);
  if (head.empty()) Fail(picture_message::Empty(name));
  PictureInfo info;
  if (StartsWith(head, {0xFF, 0xD8, 0xFF})) {
    PrefixSource all(head, source);
    switch (ReadJpegHeader(all, size, info)) {
      case JpegOutcome::kOk: break;
      case JpegOutcome::kUnsupported: Fail(picture_message::Unsupported(name));
      case JpegOutcome::kUnreadable: Fail(picture_message::Unreadable(name));
      case JpegOutcome::kOutOfMemory: throw AppError(error_code::kOutOfMemory, picture_message::OutOfMemory(name));
      case JpegOutcome::kDamaged: Fail(picture_message::Damaged(name));
    }
  } else if (IsPngSignature(head)) {
    if (!ProbePng(head, info)) Fail(picture_message::Damaged(name));
  } else if (IsOtherPictureFormat(head)) {
    Fail(picture_message::Unsupported(name));
  } else {
    Fail(picture_message::NotAPicture(name));
  }
  if (static_cast<std::uint64_t>(info.widthPx) * static_cast<std::uint64_t>(info.heightPx) > kMaxPixels) {
    Fail(picture_message::TooLarge(name, info.widthPx, info.heightPx));
  }
  if (size > MaxPlausibleFileBytes(info)) Fail(picture_message::Damaged(name));
  info.fileBytes = size;
  return info;
}

}  // namespace

std::uint64_t MaxPlausibleFileBytes(const PictureInfo& info) {
  // JPEG: two bytes a sample is more than any encoder spends; PNG: eight
  // bytes a pixel (16-bit RGBA) stored uncompressed, plus a filter byte a row.
  const std::uint64_t pixels = static_cast<std::uint64_t>(info.widthPx) * static_cast<std::uint64_t>(info.heightPx);
  const std::uint64_t image = info.format == PictureFormat::kPng
                                  ? pixels * 8 + static_cast<std::uint64_t>(info.heightPx) * 2
                                  : pixels * static_cast<std::uint64_t>(std::max(info.components, 1)) * 2;
  return image + std::uint64_t{64} * 1024 * 1024;
}

PictureInfo ProbePictureBytes(std::span<const std::uint8_t> bytes, const std::string& displayName) {
  MemorySource source(bytes.data(), bytes.size());
  return Probe(source, bytes.size(), displayName);
}

PictureInfo ProbePictureFile(const std::string& path, platform::FileStamp* stamp) {
  platform::PhotoFile file(path);
  switch (file.status()) {
    case platform::PhotoFile::Status::kOpen: break;
    case platform::PhotoFile::Status::kNotFound: Fail(picture_message::NotFound(path));
    default: Fail(picture_message::Unreadable(path));
  }
  if (stamp) *stamp = file.stamp();
  PhotoSource source(file);
  return Probe(source, file.stamp().size, path);
}

}  // namespace tavolen::spreadsheet::picture
