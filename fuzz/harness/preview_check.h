#pragma once
// The main window's preview of a clicked photograph: the JPEG decoded at the
// smallest scale that still covers the preview box. Any bytes give a picture
// or a null image; a picture covers the box unless the photograph is smaller,
// and is never larger than the photograph. (Needs Qt, so only its fuzz
// program runs it; it needs no display.)

#include "shared.h"

namespace tavolen::fuzz {

void Preview(Input in);

}  // namespace tavolen::fuzz
