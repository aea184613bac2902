#pragma once
// XF: one cell or style format, 20 bytes.

#include <optional>

#include "spreadsheet/xls/model/cell_format.h"
#include "spreadsheet/xls/record_stream.h"

namespace tavolen::spreadsheet::xls {

std::optional<model::CellFormat> ReadXf(const Record& r);
void AppendXf(Bytes& out, const model::CellFormat& f);

}  // namespace tavolen::spreadsheet::xls
