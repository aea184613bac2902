#pragma once
// An Office Open XML package as template, run as a run uses it (engine_run.h).
// An input whose first byte is odd stands for one part of the
// LibreOffice-made fixture: its second byte picks the part, the rest is the
// part's new content, put back into the package (so that the fuzzer reaches
// the XML of every part the program reads); any other input is the package's
// bytes themselves.

#include "shared.h"

namespace tavolen::fuzz {

void XlsxPackage(Input in);

}  // namespace tavolen::fuzz
