#pragma once
// Row: a row's height, flags and format.

#include <cstdint>

#include "spreadsheet/xls/model/sheet.h"
#include "spreadsheet/xls/record_stream.h"

namespace tavolen::spreadsheet::xls {

inline constexpr std::size_t kRowRecordSize = 16;

// Reads the row number and attributes; false when the record is too short.
bool ReadRow(const Record& r, std::uint32_t& rowNumber, model::Row& row);
// The record for a row whose cells span colMic..colMac-1 (0, 0 for none).
void AppendRow(Bytes& out, std::uint32_t rowNumber, const model::Row& row, std::uint16_t colMic,
               std::uint16_t colMac);

}  // namespace tavolen::spreadsheet::xls
