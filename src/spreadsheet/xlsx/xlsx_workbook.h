#pragma once
// An Office Open XML workbook package (.xlsx, transitional conformance) as
// the program edits it. XlsxWorkbook owns the package: it reads only the
// parts the program changes (content types, relationships, core properties,
// styles, shared strings, the edited worksheet and its drawing) and, on
// saving, writes those again and copies every other part as its compressed
// bytes. New pictures go to xl/media/, stored, streamed from the picture
// store; a picture whose bytes equal a stored one shares its part.
//
// Open refuses, with AppError 1004 and a message that says what the file is,
// a damaged or cut archive, a package without a workbook part, a
// strict-conformance package, a macro-enabled (.xlsm) or binary (.xlsb)
// workbook and a ZIP bomb.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "spreadsheet/document/column_model.h"
#include "spreadsheet/document/placed_picture.h"
#include "spreadsheet/picture/picture_store.h"
#include "spreadsheet/xlsx/content_types.h"
#include "spreadsheet/xlsx/core_properties.h"
#include "spreadsheet/xlsx/drawing_part.h"
#include "spreadsheet/xlsx/legacy_drawing.h"
#include "spreadsheet/xlsx/relationships.h"
#include "spreadsheet/xlsx/shared_strings_part.h"
#include "spreadsheet/xlsx/styles_part.h"
#include "spreadsheet/xlsx/workbook_part.h"
#include "spreadsheet/xlsx/worksheet_part.h"
#include "spreadsheet/xlsx/zip_package.h"

namespace tavolen::spreadsheet::xlsx {

class XlsxWorkbook {
 public:
  // `path` is the file; it stays open (read only) until the workbook goes.
  static std::unique_ptr<XlsxWorkbook> Open(const std::string& path);
  ~XlsxWorkbook();

  const std::string& path() const { return path_; }

  // Core properties: "title", "subject", "description".
  void SetProperty(const std::string& element, const std::string& value);

  const std::vector<SheetEntry>& sheets() const { return workbook_.sheets; }
  // The sheet of that name (compared as the application compares sheet names), or -1.
  int FindSheet(const std::string& name) const;
  // The worksheet part of sheet `index`, read when first asked for. 1004
  // when it is no worksheet (a chart sheet) or is damaged.
  WorksheetPart& Worksheet(int index);

  StylesPart& styles() { return styles_; }
  SharedStringsPart& strings();
  document::ColumnModel columnModel() const {
    return document::ColumnModel::ForFont(styles_.defaultFontName(), styles_.defaultFontPoints());
  }
  // The pixels the application draws a column of sheet `index` in, and a
  // row (its height in points at 96 dpi, whole pixels); both as the sheet
  // stands now.
  int ColumnPixels(int index, std::uint32_t col);
  int RowPixels(int index, std::uint32_t row);

  // The sheet the workbook was saved with active (its first one when the
  // file says none or names one it does not have), -1 with no sheet.
  int activeSheet() const;
  // Whether sheet `index` is a worksheet (not a chart sheet). 1004 when its
  // part is missing or damaged.
  bool IsWorksheet(int index);

  // Writes the package to `path()`, atomically (a temporary file in the same
  // folder renamed over it), with `pictures` placed on their sheets from
  // `store`.
  void Save(const document::SheetPictures& pictures, picture::PictureStore* store);

 private:
  XlsxWorkbook() = default;
  // A worksheet the program edits, read with the parts its pictures go to, so
  // that a damaged one is found when the sheet is selected, not at the save.
  struct LoadedSheet {
    std::string part;
    std::unique_ptr<WorksheetPart> worksheet;
    std::unique_ptr<Relationships> rels;  // the sheet's relationships
    std::string drawingPart;              // "" when the sheet has no drawing
    std::unique_ptr<DrawingPart> drawing;
    std::unique_ptr<Relationships> drawingRels;
    std::string legacyPart;                 // "" when the sheet has no notes' drawing
    std::unique_ptr<LegacyDrawing> legacy;  // when it holds notes that keep their size
  };
  PixelGrid Grid(int index);
  void WritePackage(std::FILE* out, const document::SheetPictures& pictures, picture::PictureStore* store);
  std::string NewPartName(const std::string& folder, const std::string& stem, const std::string& ext) const;

  std::string path_;
  std::unique_ptr<PackageReader> package_;
  ContentTypes contentTypes_;
  Relationships packageRels_{""};
  std::string workbookPart_;
  WorkbookPart workbook_;
  std::unique_ptr<Relationships> workbookRels_;
  std::string stylesPart_;
  bool stylesNew_ = false;
  StylesPart styles_;
  std::string stringsPart_;
  std::unique_ptr<SharedStringsPart> strings_;
  bool stringsNew_ = false;
  std::string corePart_;
  std::unique_ptr<CoreProperties> core_;
  bool coreNew_ = false;
  std::vector<LoadedSheet> loaded_;
  std::vector<std::string> newParts_;  // names taken by parts this save adds
};

}  // namespace tavolen::spreadsheet::xlsx
