#pragma once
// A photograph's bytes: the probe and, where the placed size calls for it,
// the decode and re-encode. The placed size is picked by the input's length,
// so that mutations reach every scale: the smallest factor, middle ones and
// keeping the original. A stored picture is a smaller JPEG of the promised
// size and colour layout.

#include "shared.h"

namespace tavolen::fuzz {

void Picture(Input in);

}  // namespace tavolen::fuzz
