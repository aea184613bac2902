#pragma once
// Telling what a file that is no compound file is, from its first bytes, for
// the message that refuses it.

#include <cstddef>
#include <cstdint>
#include <string>

namespace tavolen::spreadsheet::cfb::detail {

// Throws AppError 1004 saying what the file looks like instead: an Excel
// 2007+ .xlsx workbook, another ZIP file, an old Excel file without
// container, an HTML or XML file, a text/CSV file, or something else.
[[noreturn]] void FailNotCompound(const std::string& file, const std::uint8_t* head, std::size_t n);

}  // namespace tavolen::spreadsheet::cfb::detail
