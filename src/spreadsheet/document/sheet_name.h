#pragma once
// Sheet names compared as the spreadsheet application compares them.

#include <string>

namespace tavolen::spreadsheet::document {

// Case-insensitive for ASCII and for the Latin-1, Greek, Cyrillic and
// full-width letters; UTF-8 that is not well-formed compares byte for byte.
bool SameSheetName(const std::string& a, const std::string& b);

}  // namespace tavolen::spreadsheet::document
