#pragma once
// A1-style addresses as the spreadsheet application reads them: cells ("B3",
// "$B$3"), ranges ("D3:D10"; reversed "D12:D10" is the same cells), whole
// columns ("A:A", "B:D"), whole rows ("1:135") and unions of these joined by
// ',' ("A:A,C:C,E:E"). A BIFF8 sheet has rows 1 to 65,536 and columns A to IV,
// an OOXML sheet rows 1 to 1,048,576 and columns A to XFD.

#include <string_view>
#include <vector>

#include "spreadsheet/document/sheet.h"

namespace tavolen::spreadsheet::engine {

struct Area {
  document::CellRect rect;  // zero-based, ordered
  bool wholeRows = false;   // every column of its rows ("1:135")
  bool wholeColumns = false;  // every row of its columns ("A:A")
};

struct SheetBounds {
  std::uint32_t rows;
  std::uint32_t columns;
};
inline constexpr SheetBounds kBiff8Sheet{document::kRowCount, document::kColumnCount};
inline constexpr SheetBounds kOoxmlSheet{1048576, 16384};

// Range(address): throws AppError 1004 for an address the sheet refuses.
std::vector<Area> ParseRangeAddress(std::string_view address, SheetBounds bounds = kBiff8Sheet);
// Rows(address): "3", "1:135", or a union of these.
std::vector<Area> ParseRowsAddress(std::string_view address, SheetBounds bounds = kBiff8Sheet);
// Columns(address): "B", "B:B", "A:C", or a union of these.
std::vector<Area> ParseColumnsAddress(std::string_view address, SheetBounds bounds = kBiff8Sheet);

}  // namespace tavolen::spreadsheet::engine
