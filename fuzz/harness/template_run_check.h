#pragma once
// A template workbook (.xls) as a run uses it: opened by the engine, edited as
// a run edits Sheet1, saved and opened again (engine_run.h).

#include "shared.h"

namespace tavolen::fuzz {

void TemplateRun(Input in);

}  // namespace tavolen::fuzz
