#include "spreadsheet/xls/records/xf.h"

#include <algorithm>

#include "spreadsheet/xls/records/record_types.h"

namespace tavolen::spreadsheet::xls {

std::optional<model::CellFormat> ReadXf(const Record& r) {
  if (r.size < 20) return std::nullopt;
  model::CellFormat::Raw raw;
  std::copy(r.data, r.data + 20, raw.begin());
  return model::CellFormat(raw);
}

void AppendXf(Bytes& out, const model::CellFormat& f) {
  AppendRecord(out, rt::kXf, f.raw().data(), f.raw().size());
}

}  // namespace tavolen::spreadsheet::xls
