#pragma once
// Window1: the workbook window's position, size and options, and which sheet
// is selected when the workbook opens.

#include <cstdint>
#include <optional>

#include "spreadsheet/xls/record_stream.h"

namespace tavolen::spreadsheet::xls {

// itabCur: the selected sheet, in the order of the BoundSheet8 records;
// nothing when the record is too short to hold it.
std::optional<std::uint16_t> ReadWindow1ActiveTab(const Record& r);

}  // namespace tavolen::spreadsheet::xls
