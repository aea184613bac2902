#pragma once
// The string forms of BIFF8 record fields: ShortXLUnicodeString (8-bit
// count) and XLUnicodeString (16-bit count), each a count, a flags byte
// (bit 0: two bytes per character) and the characters.

#include <cstdint>
#include <optional>
#include <string>

#include "spreadsheet/xls/byte_io.h"

namespace tavolen::spreadsheet::xls {

// Reads a string at the cursor; nothing when the data is too short.
std::optional<std::u16string> ReadShortUnicodeString(ByteCursor& c);
// Appends the characters alone (compressed when every character fits one byte).
void AppendUnicodeChars(Bytes& out, const std::u16string& s);
bool FitsCompressed(const std::u16string& s);

}  // namespace tavolen::spreadsheet::xls
