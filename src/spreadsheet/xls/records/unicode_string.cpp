#include "spreadsheet/xls/records/unicode_string.h"

#include <algorithm>

namespace tavolen::spreadsheet::xls {
namespace {

std::optional<std::u16string> ReadChars(ByteCursor& c, std::size_t cch) {
  const std::uint8_t flags = c.U8();
  if (!c.ok()) return std::nullopt;
  const bool wide = (flags & 0x01) != 0;
  if (!c.Has(cch * (wide ? 2 : 1))) return std::nullopt;
  std::u16string s(cch, u'\0');
  for (std::size_t i = 0; i < cch; ++i) s[i] = wide ? static_cast<char16_t>(c.U16()) : static_cast<char16_t>(c.U8());
  return s;
}

}  // namespace

std::optional<std::u16string> ReadShortUnicodeString(ByteCursor& c) {
  const std::size_t cch = c.U8();
  if (!c.ok()) return std::nullopt;
  return ReadChars(c, cch);
}

bool FitsCompressed(const std::u16string& s) {
  return std::all_of(s.begin(), s.end(), [](char16_t ch) { return ch < 0x100; });
}

void AppendUnicodeChars(Bytes& out, const std::u16string& s) {
  if (FitsCompressed(s)) {
    for (char16_t ch : s) out.push_back(static_cast<std::uint8_t>(ch));
  } else {
    for (char16_t ch : s) AppendU16(out, static_cast<std::uint16_t>(ch));
  }
}

}  // namespace tavolen::spreadsheet::xls
