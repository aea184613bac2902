#pragma once
// ColInfo: width, format and flags of a range of columns.

#include <array>

#include "spreadsheet/xls/model/sheet.h"
#include "spreadsheet/xls/record_stream.h"

namespace tavolen::spreadsheet::xls {

using ColumnTable = std::array<model::ColumnInfo, model::kColumnCount>;

// Fills the columns the record covers; false when it is too short or its
// range is reversed. A last column of 256 (some writers) means 255.
bool ReadColInfo(const Record& r, ColumnTable& columns);
// One ColInfo record per run of neighbouring columns that are alike.
void AppendColInfos(Bytes& out, const ColumnTable& columns);

// The sheet's DefColWidth: the width, in whole characters, of the columns
// without ColInfo (8 when the sheet has none).
int DefaultColumnChars(const SheetRecords& records);

}  // namespace tavolen::spreadsheet::xls
