#pragma once
// The template's shapes that keep their size when their cells change (the
// fSize bit of their client anchor: a logo, a stamp box, a note marked "move
// but do not size with cells", or with fMove too "do not move or size"):
// after the run has changed column widths and row heights, their anchors are
// computed again from the place and size the template drew them at, so that
// they keep their size (and, the absolute ones, their place). Shapes that
// size with their cells are left as they are.

#include <functional>
#include <map>
#include <vector>

#include "spreadsheet/document/column_model.h"
#include "spreadsheet/xls/model/sheet.h"

namespace tavolen::spreadsheet::xls::officeart {

// A sheet's columns and rows in whole pixels, as they were at one moment.
class SheetGrid {
 public:
  SheetGrid() = default;
  SheetGrid(const model::Sheet& sheet, const document::ColumnModel& model);
  int columnPx(int col) const;
  int rowPx(int row) const;

 private:
  std::vector<int> columns_;
  std::map<int, int> rows_;  // rows of their own height
  int defaultRowPx_ = 0;
};

// Rewrites, in the sheet's drawing records (its MsoDrawing records and the
// CONTINUE records its data goes on in, read as the template reader reads
// them), the client anchor of every shape that keeps its size, from `before`
// (the template's grid) to the sheet's grid now. Returns how many anchors
// changed. A damaged drawing fails with AppError 1004 and is left as it was.
int HoldKeptAnchors(model::Sheet& sheet, const document::ColumnModel& model, const SheetGrid& before);

}  // namespace tavolen::spreadsheet::xls::officeart
