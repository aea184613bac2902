#pragma once
// A workbook in its file format, as the object model (engine/) drives it.
// The object model keeps the selection, checks every value and says what is
// wrong; a file format only carries out the few operations whose effect on
// its own records or parts differs, on values already checked. Everything a
// format does not change it keeps as it was read.
//
// Sheets are numbered as the format lists them (0 .. n-1). Every operation
// may throw AppError 1004 for what the file itself cannot hold (too many cell
// formats, a damaged part read late, no room for one more picture).

#include <cstdint>
#include <string>
#include <vector>

#include "spreadsheet/document/cell_area.h"
#include "spreadsheet/document/format_codes.h"
#include "spreadsheet/document/page_setup.h"
#include "spreadsheet/document/placed_picture.h"
#include "spreadsheet/picture/picture_store.h"

namespace tavolen::spreadsheet::document {

// What FormatWorkbook::SetCellValue writes: a blank cell, a number or a text.
struct CellValue {
  enum class Kind { kBlank, kNumber, kText };
  Kind kind = Kind::kBlank;
  double number = 0;
  std::string utf8;       // the text, both ways
  std::u16string utf16;
};

// The summary properties the program sets.
enum class Property { kTitle, kSubject, kComments };

class FormatWorkbook {
 public:
  virtual ~FormatWorkbook() = default;

  // How many rows and columns a sheet has in this format.
  virtual SheetBounds bounds() const = 0;
  // The sheet of that name (compared as SameSheetName does), or -1.
  virtual int FindSheet(const std::string& name) const = 0;
  // The sheet that was active when the workbook was saved (the first shown
  // one when the file says none), or -1 when it has no sheet.
  virtual int SavedActiveSheet() const = 0;
  // Whether the sheet is a worksheet the program can edit (not a chart,
  // macro or dialog sheet).
  virtual bool IsWorksheet(int sheet) = 0;

  virtual void SetProperty(Property property, const std::string& value) = 0;

  // Column widths in characters (0 to 255), row heights in points (0 to 409.5).
  virtual void SetColumnWidth(int sheet, std::uint32_t col1, std::uint32_t col2, double width) = 0;
  virtual void SetRowHeight(int sheet, std::uint32_t row1, std::uint32_t row2, double points) = 0;
  // The value of every cell of the areas (none made of whole rows or columns).
  virtual void SetCellValue(int sheet, const std::vector<Area>& areas, const CellValue& value) = 0;
  // The change on every cell of the areas, and on the row or column format
  // of areas made of whole rows or columns.
  virtual void ApplyFormat(int sheet, const std::vector<Area>& areas, const FormatChange& change) = 0;
  // Merges each rectangle of more than one cell (`merged`), or unmerges; the
  // merged areas they touch go either way.
  virtual void SetMerged(int sheet, const std::vector<CellRect>& rects, bool merged) = 0;
  virtual void SetPageOrder(int sheet, bool overThenDown) = 0;
  // The sheet's paper, margins and scaling as its file stores them.
  virtual StoredPageSetup PageSetup(int sheet) = 0;
  // A column's width in whole pixels at 96 dpi, by the column model.
  virtual int ColumnPixels(int sheet, std::uint32_t col) = 0;
  // The sheet's manual page breaks, and replacing them all.
  virtual PageBreaks ManualPageBreaks(int sheet) = 0;
  virtual void SetManualPageBreaks(int sheet, const PageBreaks& breaks) = 0;

  // Before a picture is inserted: 1004 when the sheet's drawing cannot take
  // one more (ids used up, or the workbook's own drawings cannot be kept).
  virtual void CheckPictureRoom(int sheet) = 0;
  // A picture was inserted on the sheet.
  virtual void AddPicture(int sheet) = 0;

  // Writes the workbook to its file, replacing it only when all went well;
  // the pictures' stored forms come from `store` (nullptr: no pictures).
  virtual void Save(const SheetPictures& pictures, picture::PictureStore* store) = 0;
};

}  // namespace tavolen::spreadsheet::document
