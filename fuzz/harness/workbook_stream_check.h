#pragma once
// The workbook stream alone (the BIFF8 records, without the container): a
// workbook that reads is written back as a stream that reads again, with the
// same sheets.

#include "shared.h"

namespace tavolen::fuzz {

void WorkbookStream(Input in);

}  // namespace tavolen::fuzz
