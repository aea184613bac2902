#pragma once
// A photograph as a run places it: the shipped template opened by the engine,
// the photograph inserted at B3 and sized, the workbook saved. A picture the
// engine refuses (or a refused save) leaves the copy as it was; a saved one
// opens again and holds a drawing group; nothing is left beside it.

#include "shared.h"

namespace tavolen::fuzz {

void PhotoRun(Input in);

}  // namespace tavolen::fuzz
