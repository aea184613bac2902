#include "spreadsheet/xls/records/setup.h"

#include <algorithm>

#include "spreadsheet/xls/records/record_types.h"

namespace tavolen::spreadsheet::xls {

bool SetSetupOverThenDown(Bytes& data, bool overThenDown) {
  if (data.size() < kSetupSize) return false;
  std::uint16_t grbit = ReadU16(data.data() + 10);
  grbit = overThenDown ? static_cast<std::uint16_t>(grbit | kSetupLeftToRight)
                       : static_cast<std::uint16_t>(grbit & ~kSetupLeftToRight);
  PutU16(data.data() + 10, grbit);
  return true;
}

bool SetupOverThenDown(const Bytes& data) {
  return data.size() >= kSetupSize && (ReadU16(data.data() + 10) & kSetupLeftToRight) != 0;
}

Bytes DefaultSetup() {
  Bytes d;
  AppendU16(d, 0);    // iPaperSize (undefined: fNoPls)
  AppendU16(d, 100);  // iScale
  AppendU16(d, 1);    // iPageStart
  AppendU16(d, 1);    // iFitWidth
  AppendU16(d, 1);    // iFitHeight
  AppendU16(d, kSetupPortrait | kSetupNoPrinterData);
  AppendU16(d, 0);    // iRes
  AppendU16(d, 0);    // iVRes
  AppendF64(d, 0.3);  // numHdr
  AppendF64(d, 0.3);  // numFtr
  AppendU16(d, 1);    // iCopies
  return d;
}

void SetSheetPageOrder(SheetRecords& records, bool overThenDown) {
  const std::size_t table = records.at(SheetPlace::kCellTable);
  for (std::size_t i = records.Find(rt::kSetup, 0, table); i != SheetRecords::npos;
       i = records.Find(rt::kSetup, i + 1, table)) {
    if (SetSetupOverThenDown(records.Edit(i).data, overThenDown)) return;
  }
  const std::size_t at = std::min(records.at(SheetPlace::kColInfo), records.Find(rt::kDefColWidth, 0, table));
  RawRecord setup{rt::kSetup, DefaultSetup()};
  SetSetupOverThenDown(setup.data, overThenDown);
  records.Insert(at, std::move(setup));
}

}  // namespace tavolen::spreadsheet::xls
