#pragma once
// What the object model's range operations do to a BIFF8 sheet: column
// widths, row heights, cell values (the cell records), cell formats (XF
// records derived from the cells' own) and merged areas. Values come checked.

#include <functional>
#include <string>
#include <vector>

#include "spreadsheet/document/cell_area.h"
#include "spreadsheet/document/format_workbook.h"
#include "spreadsheet/xls/model/workbook.h"

namespace tavolen::spreadsheet::xls::model {

using document::Area;

class SheetEditor {
 public:
  SheetEditor(Workbook& wb, Sheet& sheet) : wb_(wb), sheet_(sheet) {}

  // ColumnWidth in characters (already validated) on columns col1..col2.
  void SetColumnWidth(std::uint16_t col1, std::uint16_t col2, double width);
  // RowHeight in points (already validated) on rows row1..row2.
  void SetRowHeight(std::uint32_t row1, std::uint32_t row2, double points);
  // Every cell of the areas becomes a Number cell, a blank cell or a string
  // cell (the text in the shared strings), keeping its format.
  void SetValue(const std::vector<Area>& areas, const document::CellValue& value);

  // Changes the format of every cell of the areas (and the row or column
  // format of whole rows or columns).
  using Change = std::function<void(CellFormat&)>;
  void Format(const std::vector<Area>& areas, const Change& change);

  // MergeCells = true / false on the rectangles.
  void SetMerged(const std::vector<document::CellRect>& rects, bool merged);

  // The stored width of a column without ColInfo of its own.
  std::uint16_t DefaultColumnWidth() const;

 private:
  std::uint16_t Converted(std::uint16_t xf, const Change& change, std::map<std::uint16_t, std::uint16_t>& cache);
  void FormatArea(const Area& area, const Change& change, std::map<std::uint16_t, std::uint16_t>& cache);

  Workbook& wb_;
  Sheet& sheet_;
};

}  // namespace tavolen::spreadsheet::xls::model
