/*
 * Builds a stream from a workbook already read, reads that stream and compares the sheets in
 * order. The caller has accepted the workbook, so an AppError while writing or rereading is a
 * failure here, not a refusal.
 */
#include "workbook_rewrite.h"

#include <cstdint>
#include <memory>
#include <vector>

#include "core/app_error.h"
#include "shared.h"
#include "spreadsheet/xls/workbook_reader.h"
#include "spreadsheet/xls/workbook_writer.h"

namespace tavolen::fuzz {

void CheckRewrite(spreadsheet::xls::model::Workbook& wb) {
  using namespace spreadsheet;
  std::vector<std::uint8_t> written;
  try {
    written = xls::BuildWorkbookStream(wb);
  } catch (const AppError& e) {
    Check(false, "a workbook that reads does not write: " + e.description());
  }
  std::unique_ptr<xls::model::Workbook> again;
  try {
    again = xls::ReadWorkbookStream(written, "rewritten.xls");
  } catch (const AppError& e) {
    Check(false, "the rewritten workbook does not read: " + e.description());
  }
  // Must come before the loop, which indexes both lists by the first workbook's count.
  Check(again->sheets.size() == wb.sheets.size(), "the rewritten workbook has another number of sheets");
  for (std::size_t i = 0; i < wb.sheets.size(); ++i) {
    Check(again->sheets[i].name == wb.sheets[i].name, "sheet name after rewriting");
    Check(again->sheets[i].modeled == wb.sheets[i].modeled, "sheet kind after rewriting");
  }
}

}  // namespace tavolen::fuzz
