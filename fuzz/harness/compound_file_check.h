#pragma once
// The compound file container (the .xls container): every entry listed can be
// read whole and in chunks, with the listed size; a copy of the file (what
// saving a template does) lists and holds the same.

#include "shared.h"

namespace tavolen::fuzz {

void CompoundFile(Input in);

}  // namespace tavolen::fuzz
