#include "spreadsheet/xls/records/col_info.h"

#include <algorithm>

#include "spreadsheet/xls/records/record_types.h"

namespace tavolen::spreadsheet::xls {

bool ReadColInfo(const Record& r, ColumnTable& columns) {
  if (r.size < 10) return false;
  const unsigned first = ReadU16(r.data);
  const unsigned last = std::min<unsigned>(ReadU16(r.data + 2), 255);
  if (first > last) return false;
  for (unsigned c = first; c <= last; ++c) {
    auto& col = columns[c];
    col.present = true;
    col.width = ReadU16(r.data + 4);
    col.xf = ReadU16(r.data + 6);
    col.flags = ReadU16(r.data + 8);
  }
  return true;
}

void AppendColInfos(Bytes& out, const ColumnTable& columns) {
  std::size_t c = 0;
  while (c < columns.size()) {
    if (!columns[c].present) {
      ++c;
      continue;
    }
    std::size_t e = c;
    while (e + 1 < columns.size() && columns[e + 1].present && columns[e + 1].width == columns[c].width &&
           columns[e + 1].xf == columns[c].xf && columns[e + 1].flags == columns[c].flags) {
      ++e;
    }
    Bytes d;
    AppendU16(d, static_cast<std::uint16_t>(c));
    AppendU16(d, static_cast<std::uint16_t>(e));
    AppendU16(d, columns[c].width);
    AppendU16(d, columns[c].xf);
    AppendU16(d, columns[c].flags);
    AppendU16(d, 0);
    AppendRecord(out, rt::kColInfo, d);
    c = e + 1;
  }
}

int DefaultColumnChars(const SheetRecords& records) {
  int chars = 8;
  for (const RawRecord& r : records) {
    if (r.type == rt::kDefColWidth && r.data.size() >= 2) chars = ReadU16(r.data.data());
  }
  return chars;
}

}  // namespace tavolen::spreadsheet::xls
