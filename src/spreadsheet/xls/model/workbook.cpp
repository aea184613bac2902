#include "spreadsheet/xls/model/workbook.h"

#include "spreadsheet/document/sheet_name.h"

namespace tavolen::spreadsheet::xls::model {

int Workbook::FindSheet(const std::string& name) const {
  for (std::size_t i : boundSheetOrder) {
    if (document::SameSheetName(sheets[i].name, name)) return static_cast<int>(i);
  }
  return -1;
}

}  // namespace tavolen::spreadsheet::xls::model
