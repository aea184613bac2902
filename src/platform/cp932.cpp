#include "platform/cp932.h"

#include <iconv.h>

#include <cerrno>
#include <cstdio>

#include "core/app_error.h"
#include "core/utf8.h"

namespace tavolen::platform {
namespace {

// glibc's "CP932" is the Windows table (0x5C is the backslash, 0x8160 is U+FF5E,
// NEC and IBM extensions included); "SHIFT_JIS" is a different table.
constexpr const char* kCodePage = "CP932";
constexpr const char* kUtf8 = "UTF-8";

class Converter {
 public:
  // `required`: false leaves a converter that glibc does not have unopened
  // (opened() tells), instead of failing.
  Converter(const char* to, const char* from, bool required = true) : cd_(iconv_open(to, from)) {
    if (cd_ != reinterpret_cast<iconv_t>(-1)) return;
    if (errno == ENOMEM) throw AppError(error_code::kOutOfMemory, kOutOfMemoryText);
    if (required) throw AppError(error_code::kInvalidArgument, "文字コードの変換（コードページ932）を利用できません。");
  }
  ~Converter() {
    if (opened()) iconv_close(cd_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  bool opened() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

  // Converts as far as possible; returns false when stopped by a byte sequence
  // it cannot convert. in is advanced past what was converted.
  bool Run(std::string_view& in, std::string& out) {
    while (!in.empty()) {
      char buffer[4096];
      char* inPtr = const_cast<char*>(in.data());
      std::size_t inLeft = in.size();
      char* outPtr = buffer;
      std::size_t outLeft = sizeof buffer;
      const std::size_t result = iconv(cd_, &inPtr, &inLeft, &outPtr, &outLeft);
      const int error = errno;
      out.append(buffer, static_cast<std::size_t>(outPtr - buffer));
      in.remove_prefix(in.size() - inLeft);
      if (result != static_cast<std::size_t>(-1)) continue;
      if (error == E2BIG) continue;
      return false;
    }
    // The end of the input: a converter that keeps a shift state writes
    // what returns it to the initial one.
    char buffer[64];
    char* outPtr = buffer;
    std::size_t outLeft = sizeof buffer;
    if (iconv(cd_, nullptr, nullptr, &outPtr, &outLeft) == static_cast<std::size_t>(-1)) return false;
    out.append(buffer, static_cast<std::size_t>(outPtr - buffer));
    return true;
  }

 private:
  iconv_t cd_;
};

char32_t DecodeUtf8(std::string_view sequence) {
  const auto b0 = static_cast<unsigned char>(sequence[0]);
  if (sequence.size() == 1) return b0;
  char32_t cp = b0 & (0x7F >> sequence.size());
  for (std::size_t i = 1; i < sequence.size(); ++i) cp = (cp << 6) | (static_cast<unsigned char>(sequence[i]) & 0x3F);
  return cp;
}

[[noreturn]] void ThrowUnencodable(std::string_view sequence) {
  char code[16];
  std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(DecodeUtf8(sequence)));
  throw AppError(error_code::kInvalidArgument, "文字「" + std::string(sequence) + "」（" + code +
                                       "）はコードページ932（シフトJIS）で表せません。");
}

[[noreturn]] void ThrowInvalidUtf8() {
  throw AppError(error_code::kInvalidArgument, "文字列に UTF-8 として正しくないバイトがあるため変換できません。");
}

}  // namespace

std::size_t Cp932CharLength(std::string_view text, std::size_t pos) {
  if (pos + 1 < text.size() && IsCp932LeadByte(static_cast<unsigned char>(text[pos])) &&
      IsCp932TrailByte(static_cast<unsigned char>(text[pos + 1]))) {
    return 2;
  }
  return 1;
}

std::size_t Cp932CutLength(std::string_view text, std::size_t maxBytes) {
  if (text.size() <= maxBytes) return text.size();
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t next = pos + Cp932CharLength(text, pos);
    if (next > maxBytes) break;
    pos = next;
  }
  return pos;
}

bool IsUtf8Text(std::string_view bytes) {
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") return true;
  bool beyondAscii = false;
  for (std::size_t pos = 0; pos < bytes.size();) {
    const std::size_t n = Utf8SequenceLength(bytes.substr(pos));
    if (n == 0) return false;
    beyondAscii = beyondAscii || n > 1;
    pos += n;
  }
  return beyondAscii;
}

std::string Utf8ToCp932(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  std::string_view rest = utf8;
  Converter converter(kCodePage, kUtf8);
  if (!converter.Run(rest, out)) {
    const std::size_t n = Utf8SequenceLength(rest);
    if (n == 0) ThrowInvalidUtf8();
    ThrowUnencodable(rest.substr(0, n));
  }
  // The converter maps a few characters one way only (U+301C to the byte pair
  // of U+FF5E, for example). Reading such a value back would give another
  // text, another folder name: refuse those characters as well.
  if (Cp932ToUtf8(out) != utf8) {
    std::size_t pos = 0;
    while (pos < utf8.size()) {
      const std::size_t n = Utf8SequenceLength(utf8.substr(pos));
      if (n == 0) ThrowInvalidUtf8();
      const std::string_view one = utf8.substr(pos, n);
      std::string bytes;
      std::string_view in = one;
      Converter single(kCodePage, kUtf8);
      if (!single.Run(in, bytes) || Cp932ToUtf8(bytes) != one) ThrowUnencodable(one);
      pos += n;
    }
    ThrowInvalidUtf8();
  }
  return out;
}

std::string Cp932ToUtf8(std::string_view cp932) {
  std::string out;
  out.reserve(cp932.size() * 3 / 2 + 4);
  std::string_view rest = cp932;
  Converter converter(kUtf8, kCodePage);
  while (!converter.Run(rest, out)) {
    out += "\xEF\xBF\xBD";
    rest.remove_prefix(Cp932CharLength(rest, 0));
  }
  return out;
}

}  // namespace tavolen::platform

namespace tavolen::platform {

std::optional<std::string> Cp932ToUtf8Exactly(std::string_view cp932) {
  std::string out;
  out.reserve(cp932.size() * 3 / 2 + 4);
  Converter converter(kUtf8, kCodePage);
  if (!converter.Run(cp932, out)) return std::nullopt;
  return out;
}

std::optional<std::string> ConvertText(std::string_view in, const char* from, const char* to) {
  Converter converter(to, from, false);
  if (!converter.opened()) return std::nullopt;
  std::string out;
  out.reserve(in.size() + 4);
  if (!converter.Run(in, out)) return std::nullopt;
  return out;
}

}  // namespace tavolen::platform
