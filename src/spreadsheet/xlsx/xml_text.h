#pragma once
// The characters of a text that XML 1.0 has no place for: the control
// characters but tab, line feed and carriage return (not even as a character
// reference: "&#1;" makes a part no reader accepts), and U+FFFE and U+FFFF.
// In UTF-8 text these are single bytes below 0x20 and the sequences EF BF BE
// and EF BF BF; no byte of another character looks like them.

#include <cstddef>
#include <string>
#include <string_view>

namespace tavolen::spreadsheet::xlsx {

// The length in bytes of the character XML cannot hold that starts at `at`,
// or 0 when the character there is one XML holds.
inline std::size_t NonXmlCharacterAt(std::string_view text, std::size_t at) {
  const auto c = static_cast<unsigned char>(text[at]);
  if (c < 0x20) return c == '\t' || c == '\n' || c == '\r' ? 0 : 1;
  if (c == 0xEF && at + 2 < text.size() && static_cast<unsigned char>(text[at + 1]) == 0xBF &&
      (static_cast<unsigned char>(text[at + 2]) | 1) == 0xBF) {
    return 3;
  }
  return 0;
}

// `text` (UTF-8) without the characters XML cannot hold.
inline std::string WithoutNonXmlCharacters(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t skip = NonXmlCharacterAt(text, i);
    if (skip == 0) out += text[i++];
    i += skip;
  }
  return out;
}

}  // namespace tavolen::spreadsheet::xlsx
