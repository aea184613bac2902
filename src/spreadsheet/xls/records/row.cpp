#include "spreadsheet/xls/records/row.h"

#include "spreadsheet/xls/records/record_types.h"

namespace tavolen::spreadsheet::xls {

bool ReadRow(const Record& r, std::uint32_t& rowNumber, model::Row& row) {
  if (r.size < kRowRecordSize) return false;
  rowNumber = ReadU16(r.data);
  row.hasRecord = true;
  row.heightTwips = ReadU16(r.data + 6) & 0x7FFF;
  row.unused = ReadU16(r.data + 10);
  row.flags = ReadU16(r.data + 12);
  row.xfWord = ReadU16(r.data + 14);
  return true;
}

void AppendRow(Bytes& out, std::uint32_t rowNumber, const model::Row& row, std::uint16_t colMic,
               std::uint16_t colMac) {
  std::uint8_t d[kRowRecordSize];
  PutU16(d, static_cast<std::uint16_t>(rowNumber));
  PutU16(d + 2, colMic);
  PutU16(d + 4, colMac);
  PutU16(d + 6, row.heightTwips & 0x7FFF);
  PutU16(d + 8, 0);
  PutU16(d + 10, row.unused);
  // The high byte's lowest bit is reserved and always set.
  PutU16(d + 12, static_cast<std::uint16_t>(row.flags | 0x0100));
  PutU16(d + 14, row.xfWord);
  AppendRecord(out, rt::kRow, d, sizeof d);
}

}  // namespace tavolen::spreadsheet::xls
