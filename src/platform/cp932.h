#pragma once
// Code page 932 (the Windows form of Shift JIS): converting to and from the
// program's UTF-8 text, and walking byte strings character by character; and
// the one converter between character sets (iconv) behind it, which the
// workbook's summary information uses for its other code pages.
//
// A character is one byte, or a lead byte (0x81-0x9F, 0xE0-0xFC) followed by a
// trail byte (0x40-0x7E, 0x80-0xFC). Trail bytes include '[' 0x5B, '\' 0x5C and
// ']' 0x5D, so anything that looks for ASCII punctuation in such text has to
// step over whole characters.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tavolen::platform {

constexpr bool IsCp932LeadByte(unsigned char b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
constexpr bool IsCp932TrailByte(unsigned char b) { return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC); }

// Bytes taken by the character that starts at text[pos] (pos < text.size()):
// 2 for a lead byte followed by a trail byte, otherwise 1 (a lone lead byte at
// the end of the text, or before a byte that cannot follow it, counts alone).
std::size_t Cp932CharLength(std::string_view text, std::size_t pos);

// Length of the longest prefix of text that has at most maxBytes bytes and does
// not end in the middle of a double-byte character.
std::size_t Cp932CutLength(std::string_view text, std::size_t maxBytes);

// UTF-8 to code page 932. Throws AppError error_code::kInvalidArgument naming the first
// character that code page 932 cannot hold, or when utf8 is not valid UTF-8.
std::string Utf8ToCp932(std::string_view utf8);

// Whether a file's bytes are UTF-8 text rather than code page 932: they begin
// with the UTF-8 byte-order mark, or they hold bytes above 0x7F and all of
// them form valid UTF-8 (code page 932 text with Japanese in it practically
// never does: its lead bytes 0x81-0x9F stand alone in UTF-8).
bool IsUtf8Text(std::string_view bytes);

// Code page 932 to UTF-8. A byte sequence that is no character of the code page
// becomes U+FFFD, one per character; nothing throws but running out of memory.
std::string Cp932ToUtf8(std::string_view cp932);

// Code page 932 to UTF-8 when every byte is part of a character of the code
// page; nothing otherwise.
std::optional<std::string> Cp932ToUtf8Exactly(std::string_view cp932);

// `in` converted from the character set `from` to `to` (iconv's names, such
// as "CP932", "CP1252", "UTF-16LE"); nothing when a character has no
// counterpart, the input is not valid in `from`, or no converter between the
// two is known. Memory running out is AppError 7.
std::optional<std::string> ConvertText(std::string_view in, const char* from, const char* to);

}  // namespace tavolen::platform
