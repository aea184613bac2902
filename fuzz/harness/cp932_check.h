#pragma once
// Conversions between code page 932 and UTF-8, and cutting texts at a byte
// limit: code page 932 text always becomes valid UTF-8; what converts back
// reads the same; cutting never splits a character.

#include "shared.h"

namespace tavolen::fuzz {

void Cp932(Input in);

}  // namespace tavolen::fuzz
