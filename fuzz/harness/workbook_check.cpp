/*
 * Parses the input as a complete file; an AppError ends the check, and a workbook goes on to
 * CheckRewrite.
 */
#include "workbook_check.h"

#include <memory>

#include "core/app_error.h"
#include "spreadsheet/xls/workbook_reader.h"
#include "workbook_rewrite.h"

namespace tavolen::fuzz {

void Workbook(Input in) {
  std::unique_ptr<spreadsheet::xls::model::Workbook> wb;
  try {
    wb = spreadsheet::xls::ParseWorkbookBuffer(in.data(), in.size());
  } catch (const AppError&) {
    return;
  }
  Check(wb != nullptr, "no workbook and no error");
  CheckRewrite(*wb);
}

}  // namespace tavolen::fuzz
