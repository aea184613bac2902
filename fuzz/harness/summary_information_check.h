#pragma once
// The summary property set: rewritten unchanged it keeps every value (up to
// alignment padding) and every text; title, subject and comments set as a run
// sets them read back, and no property is lost.

#include "shared.h"

namespace tavolen::fuzz {

void SummaryInformation(Input in);

}  // namespace tavolen::fuzz
