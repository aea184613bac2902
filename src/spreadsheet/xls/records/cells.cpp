#include "spreadsheet/xls/records/cells.h"

#include "spreadsheet/xls/records/record_types.h"

namespace tavolen::spreadsheet::xls {
namespace {

model::Cell Start(std::uint16_t type, std::uint32_t row, std::uint16_t col, std::uint16_t xf) {
  model::Cell c;
  c.col = col;
  c.type = type;
  AppendU16(c.data, static_cast<std::uint16_t>(row));
  AppendU16(c.data, col);
  AppendU16(c.data, xf);
  return c;
}

}  // namespace

bool IsSingleCellRecord(std::uint16_t type) {
  switch (type) {
    case rt::kBlank:
    case rt::kNumber:
    case rt::kLabelSst:
    case rt::kLabel:
    case rt::kRString:
    case rt::kRk:
    case rt::kBoolErr:
    case rt::kFormula:
      return true;
    default:
      return false;
  }
}

bool IsFormulaFollower(std::uint16_t type) {
  return type == rt::kString || type == rt::kShrFmla || type == rt::kArray || type == rt::kTable;
}

model::Cell MakeBlank(std::uint32_t row, std::uint16_t col, std::uint16_t xf) {
  return Start(rt::kBlank, row, col, xf);
}

model::Cell MakeLabelSst(std::uint32_t row, std::uint16_t col, std::uint16_t xf, std::uint32_t isst) {
  auto c = Start(rt::kLabelSst, row, col, xf);
  AppendU32(c.data, isst);
  return c;
}

model::Cell MakeNumber(std::uint32_t row, std::uint16_t col, std::uint16_t xf, double value) {
  auto c = Start(rt::kNumber, row, col, xf);
  AppendF64(c.data, value);
  return c;
}

std::uint32_t LabelSstIndex(const model::Cell& c) {
  return c.type == rt::kLabelSst && c.data.size() >= 10 ? ReadU32(c.data.data() + 6) : 0xFFFFFFFFu;
}

bool SplitMultiCell(const Record& r, std::uint32_t& rowNumber, std::vector<model::Cell>& cells) {
  // rw, colFirst, then per cell ixfe (MulBlank) or ixfe + RK value (MulRk), then colLast.
  const std::size_t per = r.type == rt::kMulRk ? 6 : 2;
  if (r.size < 6 || (r.size - 6) % per != 0) return false;
  rowNumber = ReadU16(r.data);
  const unsigned first = ReadU16(r.data + 2);
  const std::size_t n = (r.size - 6) / per;
  const unsigned last = ReadU16(r.data + r.size - 2);
  if (n == 0 || last != first + n - 1 || last > 255) return false;
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint8_t* p = r.data + 4 + per * i;
    const auto col = static_cast<std::uint16_t>(first + i);
    if (r.type == rt::kMulRk) {
      auto c = Start(rt::kRk, rowNumber, col, ReadU16(p));
      AppendBytes(c.data, p + 2, 4);
      cells.push_back(std::move(c));
    } else {
      cells.push_back(MakeBlank(rowNumber, col, ReadU16(p)));
    }
  }
  return true;
}

}  // namespace tavolen::spreadsheet::xls
