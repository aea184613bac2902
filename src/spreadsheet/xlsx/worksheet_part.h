#pragma once
// One worksheet part (xl/worksheets/sheetN.xml) as the program edits it:
// column widths and formats (<cols>), rows with their heights and cells
// (<sheetData>), merged areas, the page order and the sheet's drawing. The
// rest of the part stays as it was; new elements go where the schema's fixed
// order of a sheet's children puts them. Rows and columns are zero-based here.

#include <pugixml.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "spreadsheet/document/cell_area.h"
#include "spreadsheet/document/page_setup.h"

namespace tavolen::spreadsheet::xlsx {

inline constexpr std::uint32_t kSheetRows = document::kOoxmlSheet.rows;
inline constexpr std::uint32_t kSheetColumns = document::kOoxmlSheet.columns;

class WorksheetPart {
 public:
  void Load(const std::string& bytes, const std::string& partName, const std::string& fileName);
  // Serializes the part; `styleMap` maps every format index the part uses to
  // its index after the unused added formats were dropped (empty: unchanged).
  std::string Save(const std::vector<std::uint32_t>& styleMap);
  bool changed() const { return changed_; }
  // Marks every cell format the part's cells, rows and columns use.
  void MarkUsedStyles(std::vector<bool>& used) const;

  // Column widths, in characters with the cell padding (the <col width>).
  void SetColumnWidth(std::uint32_t col1, std::uint32_t col2, double width);
  // The stored width of a column ("" when it has none of its own).
  double ColumnWidth(std::uint32_t col, double fallback) const;
  double defaultColumnWidth() const { return defaultColWidth_; }
  bool hasDefaultColumnWidth() const { return hasDefaultColWidth_; }
  double baseColumnWidth() const { return baseColWidth_; }
  void SetRowHeight(std::uint32_t row1, std::uint32_t row2, double points);
  double RowHeight(std::uint32_t row) const;

  // Cell formats. The format a cell has, or would take when created there
  // (its row's, else its column's, else 0).
  std::uint32_t CellStyle(std::uint32_t row, std::uint32_t col) const;
  void SetCellStyle(std::uint32_t row, std::uint32_t col, std::uint32_t xf);
  // The formats of whole rows or columns (and of their cells).
  std::uint32_t RowStyle(std::uint32_t row) const;
  void SetRowStyle(std::uint32_t row, std::uint32_t xf);
  std::uint32_t ColumnStyle(std::uint32_t col) const;
  void SetColumnStyle(std::uint32_t col, std::uint32_t xf);
  // Calls `fn` for every cell that exists in the rectangle.
  void ForEachCell(const document::CellRect& rect, const std::function<void(std::uint32_t, std::uint32_t)>& fn) const;

  // Cell values. Return true when the cell held a shared text before.
  bool SetCellSharedString(std::uint32_t row, std::uint32_t col, std::uint32_t index);
  bool SetCellNumber(std::uint32_t row, std::uint32_t col, double value);
  bool SetCellBlank(std::uint32_t row, std::uint32_t col);

  void SetMerged(const std::vector<document::CellRect>& areas, bool merged);
  void SetPageOrderOverThenDown(bool over);
  // The paper, margins and scaling (<pageMargins>, <pageSetup>, the
  // fit-to-page flag of <sheetPr>); what the part lacks takes the defaults.
  document::StoredPageSetup PageSetup() const;
  // The manual breaks (<rowBreaks>, <colBreaks>), and replacing them.
  document::PageBreaks PageBreaks() const;
  void SetPageBreaks(const document::PageBreaks& breaks);

  // The relationship id of the sheet's drawing ("" when none).
  std::string DrawingRelationshipId() const;
  // The relationship id of its legacy drawing, the notes' boxes ("" when none).
  std::string LegacyDrawingRelationshipId() const;
  void SetDrawingRelationshipId(const std::string& id, const std::string& relationshipsPrefix);
  // The prefix (with colon) the part binds to the relationships namespace.
  std::string RelationshipsPrefix();

 private:
  pugi::xml_node Row(std::uint32_t row, bool create);
  pugi::xml_node Cell(std::uint32_t row, std::uint32_t col, bool create);
  pugi::xml_node InsertInOrder(const char* local);
  void ClearValue(pugi::xml_node c, bool& hadSharedString);
  void WriteColumns();
  void UpdateDimension();

  pugi::xml_document doc_;
  pugi::xml_node root_, sheetData_;
  std::map<std::uint32_t, pugi::xml_node> rows_;
  // Column attributes (other than min and max), one entry per described column.
  std::map<std::uint32_t, std::vector<std::pair<std::string, std::string>>> columns_;
  bool columnsChanged_ = false;
  double defaultRowHeight_ = 15;
  double defaultColWidth_ = 0;
  bool hasDefaultColWidth_ = false;
  double baseColWidth_ = 8;
  bool changed_ = false;
};

}  // namespace tavolen::spreadsheet::xlsx
