#pragma once
// An Office Open XML workbook (.xlsx) as the object model drives it: the
// operations carried out on the package's parts (xlsx_workbook.h), which
// keeps every part the program does not change as it was.

#include <memory>
#include <string>

#include "spreadsheet/document/format_workbook.h"

namespace tavolen::spreadsheet::xlsx {

// Opens the package at `path`, which it is saved back to (AppError 1004
// naming it when it is no workbook the program can use; see XlsxWorkbook::Open).
std::unique_ptr<document::FormatWorkbook> OpenXlsxWorkbook(const std::string& path);

}  // namespace tavolen::spreadsheet::xlsx
