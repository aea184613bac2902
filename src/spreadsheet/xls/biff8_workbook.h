#pragma once
// An Excel 97-2003 workbook (BIFF8 in a compound file) as the object model
// drives it: the workbook model read from the file (model/), edited by the
// sheet editor, saved with the pictures' drawing layer. Records the program
// does not change stay as they were read.

#include <memory>
#include <string>

#include "spreadsheet/document/format_workbook.h"

namespace tavolen::spreadsheet::xls {

// Opens the file `path` (AppError 1004 naming it when it is no BIFF8 workbook
// or is damaged); the workbook is saved to `fullName`, the same file by its
// absolute name.
std::unique_ptr<document::FormatWorkbook> OpenBiff8Workbook(const std::string& path, const std::string& fullName);

}  // namespace tavolen::spreadsheet::xls
