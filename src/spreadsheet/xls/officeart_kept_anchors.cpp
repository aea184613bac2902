#include "spreadsheet/xls/officeart_kept_anchors.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "spreadsheet/xls/byte_io.h"
#include "spreadsheet/xls/officeart_anchor.h"
#include "spreadsheet/xls/officeart_drawing_layer.h"
#include "spreadsheet/xls/officeart_records.h"
#include "spreadsheet/xls/officeart_template.h"
#include "spreadsheet/xls/records/record_types.h"

namespace tavolen::spreadsheet::xls::officeart {
namespace {

constexpr std::uint16_t kMoveFlag = 0x0001;  // fMove: does not move with its cells
constexpr std::uint16_t kSizeFlag = 0x0002;  // fSize: does not size with its cells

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
  const std::string where = "シート '" + sheet.name + "' の図";
  const SheetDrawingRecords drawing = ReadSheetDrawingRecords(sheet, where);
  if (!drawing.present) return 0;
  const RecordData& d = drawing.data;
  std::vector<std::uint64_t> anchors;
  WalkDrawing(d, where, [&](std::uint16_t type, std::uint64_t body, std::uint32_t length) {
    if (type == kClientAnchor && length == kAnchorBytes) anchors.push_back(body);
  });
  if (anchors.empty()) return 0;
  // The new sizes measured once: every anchor below sums them from the
  // sheet's first row and column.
  const SheetGrid after(sheet, model);
  const auto oldCol = [&](int c) { return before.columnPx(c); };
  const auto oldRow = [&](int r) { return before.rowPx(r); };
  const auto newCol = [&](int c) { return after.columnPx(c); };
  const auto newRow = [&](int r) { return after.rowPx(r); };
  // Every new anchor first: the records' data is read in place, and is only
  // written once nothing more is read from it.
  std::vector<std::pair<std::uint64_t, ClientAnchor>> changes;
  for (const std::uint64_t at : anchors) {
    const Bytes bytes = d.Copy(at, kAnchorBytes);
    const ClientAnchor a = ReadAnchor(bytes.data());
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
    if (now != a) changes.emplace_back(at, now);
  }
  for (const auto& [at, now] : changes) {
    std::uint8_t bytes[kAnchorBytes];
    PutAnchor(bytes, now);
    for (std::size_t k = 0; k < kAnchorBytes; ++k) {
      // The record holding byte at + k: the one that ends at or after it.
      const RecordData::Place place = d.Locate(at + k + 1);
      sheet.records.Edit(place.record).data[place.offset - 1] = bytes[k];
    }
  }
  if (!changes.empty()) sheet.modified = true;
  return static_cast<int>(changes.size());
}

}  // namespace tavolen::spreadsheet::xls::officeart
