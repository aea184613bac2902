#pragma once
// The drawings of a template as the save keeps them. The input: a 16-bit
// length, a byte that picks where the data is cut into records, that many
// bytes of drawing group data, then a sheet's drawing data; each is cut into
// records where the input's own bytes say (as writers cut them into
// MsoDrawingGroup / MsoDrawing and CONTINUE records), and the sheet has an
// Obj, a note and window settings after its drawing. What the reader accepts
// gets three new pictures (two alike), or the ids the inserts are checked
// against refuse one of them exactly when the save's plan refuses them: the
// group written with them has the planned size and reads again with the kept
// entries and the new ones; the sheet's records with them read again with the
// shapes counted and the last id the plan gave.

#include "shared.h"

namespace tavolen::fuzz {

void Drawing(Input in);

}  // namespace tavolen::fuzz
