#pragma once
// What both workbook targets check of a workbook that reads: it is written as
// a stream that reads again, with the same sheets.

#include "spreadsheet/xls/model/workbook.h"

namespace tavolen::fuzz {

void CheckRewrite(spreadsheet::xls::model::Workbook& wb);

}  // namespace tavolen::fuzz
