#pragma once
// Cell records: LabelSst, Blank and Number as the program writes them, the
// multi-cell records MulBlank and MulRk split into one record per cell, and
// which record types belong to the cell table.

#include <cstdint>
#include <vector>

#include "spreadsheet/xls/model/sheet.h"
#include "spreadsheet/xls/record_stream.h"

namespace tavolen::spreadsheet::xls {

// A record holding one cell (rw, col, ixfe first).
bool IsSingleCellRecord(std::uint16_t type);
// A record that follows a formula cell and belongs to it.
bool IsFormulaFollower(std::uint16_t type);

model::Cell MakeBlank(std::uint32_t row, std::uint16_t col, std::uint16_t xf);
model::Cell MakeLabelSst(std::uint32_t row, std::uint16_t col, std::uint16_t xf, std::uint32_t isst);
model::Cell MakeNumber(std::uint32_t row, std::uint16_t col, std::uint16_t xf, double value);

// The shared string a LabelSst cell points to.
std::uint32_t LabelSstIndex(const model::Cell& c);

// Splits MulBlank / MulRk into Blank / Rk cells; false when malformed.
bool SplitMultiCell(const Record& r, std::uint32_t& rowNumber, std::vector<model::Cell>& cells);

}  // namespace tavolen::spreadsheet::xls
