#include "spreadsheet/xls/officeart_kept_anchors.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "spreadsheet/xls/byte_io.h"
#include "spreadsheet/xls/officeart_anchor.h"
#include "spreadsheet/xls/officeart_drawing_layer.h"
#include "spreadsheet/xls/officeart_records.h"
#include "spreadsheet/xls/records/record_types.h"

namespace tavolen::spreadsheet::xls::officeart {
namespace {

constexpr std::uint16_t kMoveFlag = 0x0001;  // fMove: does not move with its cells
constexpr std::uint16_t kSizeFlag = 0x0002;  // fSize: does not size with its cells
constexpr std::size_t kAnchorSize = 18;

// The bytes of the sheet's drawing (its MsoDrawing records' data end to
// end), each with the record and offset it came from.
struct DrawingBytes {
  std::vector<std::uint8_t> data;
  std::vector<std::pair<std::size_t, std::size_t>> from;
};

DrawingBytes Collect(const model::Sheet& sheet) {
  DrawingBytes d;
  for (std::size_t i = 0; i < sheet.records.size(); ++i) {
    const RawRecord& r = sheet.records[i];
    if (r.type != rt::kMsoDrawing) continue;
    for (std::size_t k = 0; k < r.data.size(); ++k) {
      d.data.push_back(r.data[k]);
      d.from.emplace_back(i, k);
    }
  }
  return d;
}

// The positions of the client anchors in the drawing's records: containers
// are entered, every other record stepped over.
void FindAnchors(const std::vector<std::uint8_t>& d, std::size_t at, std::size_t end, int depth,
                 std::vector<std::size_t>& anchors) {
  while (at + 8 <= end) {
    const std::uint16_t verInst = ReadU16(d.data() + at);
    const std::uint16_t type = ReadU16(d.data() + at + 2);
    const std::uint32_t length = ReadU32(d.data() + at + 4);
    const std::size_t body = at + 8;
    const std::size_t next = length > end - body ? end : body + length;
    if ((verInst & 0x000F) == 0x000F && depth < 16) {
      FindAnchors(d, body, next, depth + 1, anchors);
    } else if (type == kClientAnchor && length == kAnchorSize && next == body + kAnchorSize) {
      anchors.push_back(body);
    }
    at = next;
  }
}


void PutAnchor(std::uint8_t* p, const ClientAnchor& a) {
  const std::uint16_t v[] = {a.flags, a.colL, a.dxL, a.rwT, a.dyT, a.colR, a.dxR, a.rwB, a.dyB};
  for (std::size_t i = 0; i < 9; ++i) PutU16(p + 2 * i, v[i]);
}

}  // namespace

SheetGrid::SheetGrid(const model::Sheet& sheet, const document::ColumnModel& model) {
  for (int c = 0; c <= kLastColumn; ++c) columns_.push_back(SheetColumnPx(sheet, model, c));
  for (const auto& [r, row] : sheet.rows) {
    if (row.hasRecord) rows_[static_cast<int>(r)] = SheetRowPx(sheet, static_cast<int>(r));
  }
  defaultRowPx_ = RowHeightPx(sheet.defaultRowTwips);
}

int SheetGrid::columnPx(int col) const {
  return col >= 0 && col < static_cast<int>(columns_.size()) ? columns_[static_cast<std::size_t>(col)] : 0;
}

int SheetGrid::rowPx(int row) const {
  const auto it = rows_.find(row);
  return it == rows_.end() ? defaultRowPx_ : it->second;
}

int HoldKeptAnchors(model::Sheet& sheet, const document::ColumnModel& model, const SheetGrid& before) {
  DrawingBytes d = Collect(sheet);
  std::vector<std::size_t> anchors;
  FindAnchors(d.data, 0, d.data.size(), 0, anchors);
  const auto oldCol = [&](int c) { return before.columnPx(c); };
  const auto oldRow = [&](int r) { return before.rowPx(r); };
  const auto newCol = [&](int c) { return SheetColumnPx(sheet, model, c); };
  const auto newRow = [&](int r) { return SheetRowPx(sheet, r); };
  int changed = 0;
  for (const std::size_t at : anchors) {
    const ClientAnchor a = ReadAnchor(d.data.data() + at);
    if ((a.flags & kSizeFlag) == 0) continue;  // sizes with its cells
    const PixelRect was = AnchorRect(a, oldCol, oldRow);
    double x = was.left, y = was.top;
    if ((a.flags & kMoveFlag) == 0) {
      // It moves with its top-left cell: the same offset into that cell.
      ClientAnchor corner;
      corner.colL = corner.colR = a.colL;
      corner.rwT = corner.rwB = a.rwT;
      const PixelRect cell = AnchorRect(corner, newCol, newRow);
      x = cell.left + std::min(a.dxL / 1024.0 * oldCol(a.colL), static_cast<double>(newCol(a.colL)));
      y = cell.top + std::min(a.dyT / 256.0 * oldRow(a.rwT), static_cast<double>(newRow(a.rwT)));
    }
    ClientAnchor now = AnchorAt(x, y, was.right - was.left, was.bottom - was.top, newCol, newRow);
    now.flags = a.flags;
    if (now == a) continue;
    std::uint8_t bytes[kAnchorSize];
    PutAnchor(bytes, now);
    for (std::size_t k = 0; k < kAnchorSize; ++k) {
      const auto [record, offset] = d.from[at + k];
      sheet.records.Edit(record).data[offset] = bytes[k];
    }
    ++changed;
  }
  if (changed) sheet.modified = true;
  return changed;
}

}  // namespace tavolen::spreadsheet::xls::officeart
