#pragma once
// The whole open of a workbook file (.xls) from bytes; a workbook that opens
// is written back as a stream that reads again, with the same sheets.

#include "shared.h"

namespace tavolen::fuzz {

void Workbook(Input in);

}  // namespace tavolen::fuzz
