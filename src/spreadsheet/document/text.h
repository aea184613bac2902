#pragma once
// UTF-8 (the program's texts) and UTF-16 (the workbook's strings).

#include <string>
#include <string_view>

namespace tavolen::spreadsheet::document {

// False when `utf8` is not well-formed UTF-8 (overlong forms, surrogates and
// code points past U+10FFFF included); `out` is then unspecified.
bool Utf8ToUtf16(std::string_view utf8, std::u16string& out);
// Unpaired surrogates become U+FFFD.
std::string Utf16ToUtf8(std::u16string_view utf16);

// A file name's bytes as UTF-8 text, for a name shown in a workbook: UTF-8 as
// it is; a name that is no UTF-8 but valid code page 932 (files unpacked from
// an archive made on Japanese Windows) decoded from that; anything else with
// each byte that is no UTF-8 replaced by U+FFFD.
std::string FileNameText(std::string_view name);

}  // namespace tavolen::spreadsheet::document
