#pragma once
// A workbook as the program edits it: the workbook globals (records kept as
// read, except the parts below), the cell formats, the shared strings, the
// sheets in stream order and the summary properties; the records' bytes are
// read and written by xls/.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "spreadsheet/xls/model/cell_format.h"
#include "spreadsheet/document/column_model.h"
#include "spreadsheet/document/sheet_name.h"
#include "spreadsheet/xls/model/shared_strings.h"
#include "spreadsheet/xls/model/sheet.h"

namespace tavolen::spreadsheet::xls::model {

struct SummaryProperties {
  std::optional<std::string> title, subject, comments;  // UTF-8; unset: keep the file's
  bool any() const { return title || subject || comments; }
};

class Workbook {
 public:
  // Globals: every record from BOF to EOF in order, without the XF, SST and
  // EXTSST records (and the SST's CONTINUE records); BoundSheet8 records stay
  // and get their positions on writing.
  xls::GlobalRecords globals;
  bool hadSst = false;

  FormatTable formats;
  SharedStrings strings;
  std::vector<Sheet> sheets;               // in stream order
  std::vector<std::size_t> boundSheetOrder; // sheets' indices in the order of the BoundSheet8 records
  std::size_t activeSheet = 0;             // Window1's itabCur: the selected sheet, in BoundSheet8 order
  std::vector<std::uint8_t> streamTail;    // bytes after the last substream, kept

  std::string defaultFontName;  // FONT record 0 (UTF-8)
  double defaultFontPoints = 10;
  document::ColumnModel columnModel() const {
    return document::ColumnModel::ForFont(defaultFontName, defaultFontPoints);
  }

  SummaryProperties properties;  // set by the program

  // The sheet named `name` (ignoring case, as the spreadsheet application
  // compares names), or -1.
  int FindSheet(const std::string& name) const;
};

}  // namespace tavolen::spreadsheet::xls::model
