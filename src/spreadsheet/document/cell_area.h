#pragma once
// Rectangles of cells and the areas a range address names, zero-based, in
// the bounds of the sheet they belong to.

#include <cstdint>

namespace tavolen::spreadsheet::document {

// A rectangle of cells, zero-based and inclusive.
struct CellRect {
  std::uint32_t row1 = 0, row2 = 0;
  std::uint16_t col1 = 0, col2 = 0;
  bool Contains(std::uint32_t r, std::uint16_t c) const { return r >= row1 && r <= row2 && c >= col1 && c <= col2; }
  bool Intersects(const CellRect& o) const {
    return row1 <= o.row2 && o.row1 <= row2 && col1 <= o.col2 && o.col1 <= col2;
  }
  std::uint64_t cells() const { return std::uint64_t(row2 - row1 + 1) * (col2 - col1 + 1); }
};

// One area of a range: a rectangle, or whole rows or columns of the sheet.
struct Area {
  CellRect rect;               // ordered
  bool wholeRows = false;      // every column of its rows ("1:135")
  bool wholeColumns = false;   // every row of its columns ("A:A")
};

// How many rows and columns a sheet of a file format has.
struct SheetBounds {
  std::uint32_t rows;
  std::uint32_t columns;
};
inline constexpr SheetBounds kBiff8Sheet{65536, 256};
inline constexpr SheetBounds kOoxmlSheet{1048576, 16384};

}  // namespace tavolen::spreadsheet::document
