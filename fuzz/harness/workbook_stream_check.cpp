/*
 * Reads the input directly as a workbook stream and passes a readable workbook to CheckRewrite.
 */
#include "workbook_stream_check.h"

#include <cstdint>
#include <memory>
#include <vector>

#include "core/app_error.h"
#include "spreadsheet/xls/workbook_reader.h"
#include "workbook_rewrite.h"

namespace tavolen::fuzz {
namespace {

// Null stands for a refusal by AppError; other exceptions pass through and count as findings.
std::unique_ptr<spreadsheet::xls::model::Workbook> ReadStreamOrNothing(const std::vector<std::uint8_t>& bytes) {
  try {
    return spreadsheet::xls::ReadWorkbookStream(bytes, "input.xls");
  } catch (const AppError&) {
    return nullptr;
  }
}

}  // namespace

void WorkbookStream(Input in) {
  const std::vector<std::uint8_t> bytes(in.begin(), in.end());
  auto wb = ReadStreamOrNothing(bytes);
  if (wb) CheckRewrite(*wb);
}

}  // namespace tavolen::fuzz
