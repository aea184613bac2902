#pragma once
// The spreadsheet application's column model: how a user-facing ColumnWidth
// (in characters of the workbook's default font) becomes the stored ColInfo
// width and, on screen, a whole number of pixels at 96 dpi.
//
// Everything rests on one number, the maximum digit width (mdw): the widest
// of the digits 0-9 of the default font (the font of the Normal style, FONT
// record 0), in whole pixels at 96 dpi. The application measures it with the
// font installed on its desktop; we never look at this machine's fonts and use
// a table of the fonts that templates actually carry instead (see
// MaxDigitWidthPx).
//
//   padding  = 2 * max(ceil(mdw / 4), 2) + 1 pixels (5 for mdw 4..8:
//              two pixels of margin on each side and one for the grid line)
//   stored   = Truncate((width * mdw + padding) / mdw * 256)   (1/256 chars)
//   pixels   = Truncate((stored + Truncate(128 / mdw)) / 256 * mdw)
//
// A ColumnWidth of 0 hides the column: stored 0, drawn 0 pixels wide.

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

namespace tavolen::spreadsheet::document {

// The largest ColumnWidth the application accepts, in characters.
inline constexpr double kMaxColumnWidth = 255.0;

// Maximum digit width in whole pixels at 96 dpi of the font `name` (UTF-8,
// as a FONT record names it; matched ignoring ASCII case, and the full-width
// Japanese spelling of a font is the same font as its Latin name) at
// `sizePoints` points. Unknown fonts fall back to a rule from the size (the
// digit advance of a common sans-serif font, 0.556 em), never below 1.
int MaxDigitWidthPx(std::string_view name, double sizePoints);

// The pixels a column has beyond its characters (margins and grid line).
int CellPaddingPx(int mdw);

// The stored ColInfo width (1/256 of a character, padding included) for a
// ColumnWidth in 0..255 characters. `mdw` must be at least 1.
std::uint16_t StoredColumnWidth(double columnWidth, int mdw);

// The width in whole pixels at 96 dpi that the application draws for a
// stored ColInfo width.
int ColumnWidthPx(std::uint16_t stored, int mdw);

// The ColumnWidth the application reports back for a stored width: the
// drawn pixels less the padding, in characters, to two decimals (0 for a
// column narrower than its padding).
double ColumnWidthFromStored(std::uint16_t stored, int mdw);

// Where a length laid along a sheet's columns (or rows) from the start of
// cell `start` ends, over cells drawn `size(i)` whole pixels wide: the cell
// it falls in, how many pixels into that cell, and that cell's size. Cells
// of 0 pixels (hidden) are stepped over; an end exactly on a border belongs
// to the next cell at 0. An end past cell `last` stops at the far edge of
// `last` (offSheet). Shared by the anchors of both formats' drawings.
struct CellStop {
  int index = 0;
  double inside = 0;  // pixels into cell `index`
  int size = 0;       // its pixels
  bool offSheet = false;
};
CellStop WalkCells(int start, double length, int last, const std::function<int(int)>& size);

// One axis of a sheet (its columns 0..last, or its rows) over the same
// `size` callback, summed once as far as it is asked about, so that where a
// cell starts and where a length ends take logarithmic time after the
// first question: a sheet's notes on its millionth row cost one pass.
class CellAxis {
 public:
  CellAxis(int last, std::function<int(int)> size);
  // The cell's pixels (the callback's, 0 when hidden); `cell` clamped to 0..last.
  int size(int cell) const;
  // The pixels of the cells before `cell`.
  double start(int cell) const;
  // As WalkCells.
  CellStop Stop(int start, double length) const;

 private:
  void SumTo(int cell) const;  // starts_ known for 0..cell + 1
  int last_;
  std::function<int(int)> size_;
  mutable std::vector<std::int64_t> starts_{0};  // starts_[i]: the pixels before cell i
};

// A workbook's column model, bound to the mdw of its default font.
class ColumnModel {
 public:
  explicit ColumnModel(int mdw);
  static ColumnModel ForFont(std::string_view name, double sizePoints) {
    return ColumnModel(MaxDigitWidthPx(name, sizePoints));
  }

  int maxDigitWidthPx() const { return mdw_; }
  int paddingPx() const { return CellPaddingPx(mdw_); }
  std::uint16_t stored(double columnWidth) const { return StoredColumnWidth(columnWidth, mdw_); }
  int pixels(std::uint16_t stored) const { return ColumnWidthPx(stored, mdw_); }
  double columnWidth(std::uint16_t stored) const { return ColumnWidthFromStored(stored, mdw_); }

 private:
  int mdw_;
};

}  // namespace tavolen::spreadsheet::document
