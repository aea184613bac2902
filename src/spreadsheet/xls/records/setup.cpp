#include "spreadsheet/xls/records/setup.h"

#include <algorithm>
#include <initializer_list>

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

namespace {

constexpr std::uint16_t kWsBoolFitToPage = 0x0100;
constexpr std::uint16_t kSetupNoOrientation = 0x0040;

// The first record of `type` before the cell table, or npos.
std::size_t FindHeaderRecord(const SheetRecords& records, std::uint16_t type) {
  return records.Find(type, 0, records.at(SheetPlace::kCellTable));
}

bool ReadMargin(const SheetRecords& records, std::uint16_t type, double& inches) {
  const std::size_t i = FindHeaderRecord(records, type);
  if (i == SheetRecords::npos || records[i].data.size() < 8) return false;
  const double v = ReadF64(records[i].data.data());
  if (!(v >= 0 && v < 100)) return false;
  inches = v;
  return true;
}

std::vector<std::uint32_t> ReadBreaks(const SheetRecords& records, std::uint16_t type) {
  std::vector<std::uint32_t> out;
  const std::size_t i = FindHeaderRecord(records, type);
  if (i == SheetRecords::npos) return out;
  const Bytes& d = records[i].data;
  if (d.size() < 2) return out;
  const std::size_t count = ReadU16(d.data());
  for (std::size_t k = 0; k < count && 2 + 6 * k + 6 <= d.size(); ++k) {
    const std::uint32_t at = ReadU16(d.data() + 2 + 6 * k);
    if (at > 0) out.push_back(at);
  }
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

RawRecord BreaksRecord(std::uint16_t type, const std::vector<std::uint32_t>& at) {
  RawRecord r{type, {}};
  const std::size_t count = std::min(at.size(), kMaxPageBreaks);
  AppendU16(r.data, static_cast<std::uint16_t>(count));
  for (std::size_t k = 0; k < count; ++k) {
    AppendU16(r.data, static_cast<std::uint16_t>(at[k]));
    AppendU16(r.data, 0);
    // The break runs across every column (row) of the sheet.
    AppendU16(r.data, type == rt::kHorizontalPageBreaks ? 0x00FF : 0xFFFF);
  }
  return r;
}

// Where a new break record goes: before the first of `after` that the sheet
// has, else before its column information.
std::size_t BreakRecordPlace(const SheetRecords& records, std::initializer_list<std::uint16_t> before) {
  const std::size_t table = records.at(SheetPlace::kCellTable);
  std::size_t at = std::min(records.at(SheetPlace::kColInfo), records.Find(rt::kDefColWidth, 0, table));
  for (std::uint16_t type : before) at = std::min(at, records.Find(type, 0, table));
  return at;
}

}  // namespace

document::StoredPageSetup ReadSheetPageSetup(const SheetRecords& records) {
  document::StoredPageSetup s;
  s.leftInches = s.rightInches = 0.75;
  s.topInches = s.bottomInches = 1.0;
  ReadMargin(records, rt::kLeftMargin, s.leftInches);
  ReadMargin(records, rt::kRightMargin, s.rightInches);
  ReadMargin(records, rt::kTopMargin, s.topInches);
  ReadMargin(records, rt::kBottomMargin, s.bottomInches);
  const std::size_t setup = FindHeaderRecord(records, rt::kSetup);
  if (setup != SheetRecords::npos && records[setup].data.size() >= kSetupSize) {
    const std::uint8_t* d = records[setup].data.data();
    const std::uint16_t grbit = ReadU16(d + 10);
    s.fitWidth = ReadU16(d + 6);
    s.fitHeight = ReadU16(d + 8);
    const double hdr = ReadF64(d + 16);
    const double ftr = ReadF64(d + 24);
    if (hdr >= 0 && hdr < 100) s.headerInches = hdr;
    if (ftr >= 0 && ftr < 100) s.footerInches = ftr;
    if ((grbit & kSetupNoPrinterData) == 0) {
      s.paperSize = ReadU16(d);
      s.scale = ReadU16(d + 2);
      s.portrait = (grbit & kSetupNoOrientation) != 0 || (grbit & kSetupPortrait) != 0;
    }
  }
  const std::size_t wsbool = FindHeaderRecord(records, rt::kWsBool);
  if (wsbool != SheetRecords::npos && records[wsbool].data.size() >= 2) {
    s.fitToPage = (ReadU16(records[wsbool].data.data()) & kWsBoolFitToPage) != 0;
  }
  return s;
}

document::PageBreaks ReadSheetPageBreaks(const SheetRecords& records) {
  return {ReadBreaks(records, rt::kHorizontalPageBreaks), ReadBreaks(records, rt::kVerticalPageBreaks)};
}

void WriteSheetPageBreaks(SheetRecords& records, const document::PageBreaks& breaks) {
  records.RemoveAll(rt::kHorizontalPageBreaks);
  records.RemoveAll(rt::kVerticalPageBreaks);
  const std::initializer_list<std::uint16_t> header = {rt::kHeader,      rt::kFooter,    rt::kHCenter,
                                                       rt::kVCenter,     rt::kLeftMargin, rt::kRightMargin,
                                                       rt::kTopMargin,   rt::kBottomMargin, rt::kSetup};
  if (!breaks.columns.empty()) {
    records.Insert(BreakRecordPlace(records, header), BreaksRecord(rt::kVerticalPageBreaks, breaks.columns));
  }
  if (!breaks.rows.empty()) {
    const std::size_t vertical = FindHeaderRecord(records, rt::kVerticalPageBreaks);
    const std::size_t at = std::min(vertical, BreakRecordPlace(records, header));
    records.Insert(at, BreaksRecord(rt::kHorizontalPageBreaks, breaks.rows));
  }
}

}  // namespace tavolen::spreadsheet::xls
