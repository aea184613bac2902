#pragma once
// MergeCells: the sheet's merged areas, at most 1,026 per record.

#include <vector>

#include "spreadsheet/xls/model/sheet.h"
#include "spreadsheet/xls/record_stream.h"

namespace tavolen::spreadsheet::xls {

// Appends the areas the record lists (reversed or out-of-sheet areas are
// dropped); false when the record is malformed.
bool ReadMergeCells(const Record& r, std::vector<document::CellRect>& areas);
void AppendMergeCells(Bytes& out, const std::vector<document::CellRect>& areas);

}  // namespace tavolen::spreadsheet::xls
