#pragma once
// The checks a compound file from outside passes before libgsf sees it.
//
// libgsf copes with most damage by itself, but three things in a hostile file
// can hurt it: a huge allocation table count (it sizes a stack buffer from
// it), a long directory chain (it allocates memory in proportion and walks
// the directory tree by recursion) and a long mini allocation table chain
// (stack buffer again). CheckStructure() walks these parts first, the way
// libgsf will, and refuses files where they exceed what any real workbook
// needs.

#include <gsf/gsf-input.h>

namespace tavolen::spreadsheet::cfb::detail {

enum class Verdict { kOk, kDamaged, kTruncated };

// Reads the header, the allocation table locations, the directory chain and
// the mini allocation table chain of `input` (a file that starts with the
// compound file signature).
Verdict CheckStructure(GsfInput* input);

}  // namespace tavolen::spreadsheet::cfb::detail
