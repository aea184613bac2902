#pragma once
// A1-style addresses as the spreadsheet application reads them: cells ("B3",
// "$B$3"), ranges ("D3:D10"; reversed "D12:D10" is the same cells), whole
// columns ("A:A", "B:D"), whole rows ("1:135") and unions of these joined by
// ',' ("A:A,C:C,E:E"), within the bounds of the sheet's file format.

#include <string_view>
#include <vector>

#include "spreadsheet/document/cell_area.h"

namespace tavolen::spreadsheet::engine {

using document::Area;
using document::SheetBounds;

// Range(address): throws AppError 1004 for an address the sheet refuses.
std::vector<Area> ParseRangeAddress(std::string_view address, SheetBounds bounds);
// Rows(address): "3", "1:135", or a union of these.
std::vector<Area> ParseRowsAddress(std::string_view address, SheetBounds bounds);
// Columns(address): "B", "B:B", "A:C", or a union of these.
std::vector<Area> ParseColumnsAddress(std::string_view address, SheetBounds bounds);

}  // namespace tavolen::spreadsheet::engine
