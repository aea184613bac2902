#pragma once
// The settings file's bytes: every key read as the settings store reads it
// (cut, converted, valid UTF-8, number texts that write and read back the
// same), a key written into the text keeps the others, and a file that loads
// is stored and loads again with the same values (or is refused and
// unchanged).

#include "shared.h"

namespace tavolen::fuzz {

void SettingsFile(Input in);

}  // namespace tavolen::fuzz
