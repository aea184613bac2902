#pragma once
// The notes of a sheet's legacy drawing (xl/drawings/vmlDrawingN.vml) whose
// box keeps its size when the cells under it change: a note whose
// x:ClientData says x:SizeWithCells (present, or True: the spreadsheet
// application reads this flag and x:MoveWithCells the other way round from
// their names, as the .xls anchor's fSize and fMove). Its box is the
// x:Anchor: "left column, left offset, top row, top offset, right column,
// right offset, bottom row, bottom offset", offsets in whole pixels at 96 dpi
// into those cells. Where the template's columns and rows drew the box is
// taken when the sheet is first read; after the run's changes the anchor is
// laid again over the new columns and rows: a note that moves with its cells
// (no x:MoveWithCells, or False) keeps its offset into its top-left cell, one
// that does not keeps its place, and both keep their size. The rest of the part stays
// byte for byte; notes that size with their cells are left as they are.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tavolen::spreadsheet::xlsx {

// A sheet's columns and rows in whole pixels.
struct PixelGrid {
  std::function<int(int col)> columnPx;
  std::function<int(int row)> rowPx;
};

class LegacyDrawing {
 public:
  // Reads the part's notes that keep their size and where `grid` (the
  // template's columns and rows) draws them.
  void Load(std::string text, const PixelGrid& grid);
  bool anyKept() const { return !notes_.empty(); }
  // The part's text with every kept note's anchor laid over `grid`; nothing
  // when no anchor changed.
  std::optional<std::string> Hold(const PixelGrid& grid) const;

 private:
  struct Note {
    std::size_t at = 0, length = 0;  // the x:Anchor text in text_
    int col = 0, row = 0;             // its top-left cell
    int colOffPx = 0, rowOffPx = 0;   // and the corner in it
    double x = 0, y = 0, w = 0, h = 0;  // the box over the template's grid, pixels
    bool moves = true;
  };
  std::string text_;
  std::vector<Note> notes_;
};

}  // namespace tavolen::spreadsheet::xlsx
