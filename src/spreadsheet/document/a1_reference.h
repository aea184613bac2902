#pragma once
// A1-style cell references: column letters ("A" to "XFD") and row numbers
// counted from 1, zero-based in the program. Both the object model's range
// addresses and the cell references a workbook file stores are read here.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "spreadsheet/document/cell_area.h"

namespace tavolen::spreadsheet::document {

// "A" for 0, "Z" for 25, "AA" for 26, ...
std::string ColumnLetters(std::uint32_t col);
// "B3" for row 2, column 1.
std::string CellReference(std::uint32_t row, std::uint32_t col);

// One reference of a range address as the application reads it: a cell
// ("B3", "$B$3", "b3"), a column ("B", "$B") or a row ("3", "$3"). Letters in
// either case, at most three of them and seven digits. None when the text is
// no such reference or names a row or column outside `bounds`.
struct AddressReference {
  std::optional<std::uint32_t> row;  // zero-based
  std::optional<std::uint32_t> col;
};
std::optional<AddressReference> ParseAddressReference(std::string_view text, SheetBounds bounds);

// A cell reference as a workbook file stores it (a cell's r attribute):
// upper-case letters, then the row, both present, no '$'. False for anything
// else, or a cell outside `bounds`.
bool ParseCellReference(std::string_view ref, SheetBounds bounds, std::uint32_t& row, std::uint32_t& col);

}  // namespace tavolen::spreadsheet::document
