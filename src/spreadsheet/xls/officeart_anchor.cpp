#include "spreadsheet/xls/officeart_anchor.h"

#include <algorithm>
#include <cmath>

#include "spreadsheet/document/column_model.h"
#include "spreadsheet/xls/byte_io.h"

namespace tavolen::spreadsheet::xls::officeart {
namespace {

struct Edge {
  int index;
  std::uint16_t offset;
};

// The cell the end of `length` pixels from the start of cell `start` falls
// in and the offset there in 1/`units` of that cell (off the sheet: the
// last cell's far edge).
Edge Walk(int start, double length, int last, int units, const std::function<int(int)>& size) {
  const document::CellStop stop = document::WalkCells(start, length, last, size);
  if (stop.offSheet) return {stop.index, static_cast<std::uint16_t>(units - 1)};
  const long scaled = std::lround(stop.inside / stop.size * units);
  return {stop.index, static_cast<std::uint16_t>(std::min<long>(scaled, units - 1))};
}

// The anchor of a rectangle from its four edges.
ClientAnchor FromEdges(const Edge& left, const Edge& top, const Edge& right, const Edge& bottom) {
  ClientAnchor a;
  a.colL = static_cast<std::uint16_t>(left.index);
  a.dxL = left.offset;
  a.rwT = static_cast<std::uint16_t>(top.index);
  a.dyT = top.offset;
  a.colR = static_cast<std::uint16_t>(right.index);
  a.dxR = right.offset;
  a.rwB = static_cast<std::uint16_t>(bottom.index);
  a.dyB = bottom.offset;
  return a;
}

}  // namespace

int RowHeightPx(int twips) { return static_cast<int>(std::floor(std::max(0, twips) * 96.0 / 1440.0 + 0.5)); }

ClientAnchor AnchorPicture(int col, int row, double widthPt, double heightPt,
                           const std::function<int(int col)>& columnPx, const std::function<int(int row)>& rowPx,
                           double leftPt, double topPt) {
  // The top-left corner: the first shown cell at or after (col, row), moved
  // by the offset.
  const Edge cellLeft = Walk(col, 0.0, kLastColumn, 1024, columnPx);
  const Edge cellTop = Walk(row, 0.0, kLastRow, 256, rowPx);
  const double leftPx = PointsToPixels(std::max(0.0, std::isfinite(leftPt) ? leftPt : 0.0));
  const double topPx = PointsToPixels(std::max(0.0, std::isfinite(topPt) ? topPt : 0.0));
  const Edge left = leftPx > 0 ? Walk(cellLeft.index, leftPx, kLastColumn, 1024, columnPx) : cellLeft;
  const Edge top = topPx > 0 ? Walk(cellTop.index, topPx, kLastRow, 256, rowPx) : cellTop;
  const Edge right = Walk(cellLeft.index, leftPx + PointsToPixels(std::max(0.0, widthPt)), kLastColumn, 1024, columnPx);
  const Edge bottom = Walk(cellTop.index, topPx + PointsToPixels(std::max(0.0, heightPt)), kLastRow, 256, rowPx);
  return FromEdges(left, top, right, bottom);
}

ClientAnchor AnchorAt(double xPx, double yPx, double wPx, double hPx, const std::function<int(int col)>& columnPx,
                      const std::function<int(int row)>& rowPx) {
  const Edge left = Walk(0, xPx, kLastColumn, 1024, columnPx);
  const Edge top = Walk(0, yPx, kLastRow, 256, rowPx);
  const double leftIn = left.offset / 1024.0 * std::max(0, columnPx(left.index));
  const double topIn = top.offset / 256.0 * std::max(0, rowPx(top.index));
  const Edge right = Walk(left.index, leftIn + std::max(0.0, wPx), kLastColumn, 1024, columnPx);
  const Edge bottom = Walk(top.index, topIn + std::max(0.0, hPx), kLastRow, 256, rowPx);
  return FromEdges(left, top, right, bottom);
}

PixelRect AnchorRect(const ClientAnchor& a, const std::function<int(int col)>& columnPx,
                     const std::function<int(int row)>& rowPx) {
  const auto along = [](int cell, int offset, int units, const std::function<int(int)>& size) {
    double at = 0;
    for (int i = 0; i < cell; ++i) at += std::max(0, size(i));
    return at + std::min(offset, units) / static_cast<double>(units) * std::max(0, size(cell));
  };
  return {along(a.colL, a.dxL, 1024, columnPx), along(a.rwT, a.dyT, 256, rowPx), along(a.colR, a.dxR, 1024, columnPx),
          along(a.rwB, a.dyB, 256, rowPx)};
}

ClientAnchor ReadAnchor(const std::uint8_t* p) {
  ClientAnchor a;
  a.flags = ReadU16(p);
  a.colL = ReadU16(p + 2);
  a.dxL = ReadU16(p + 4);
  a.rwT = ReadU16(p + 6);
  a.dyT = ReadU16(p + 8);
  a.colR = ReadU16(p + 10);
  a.dxR = ReadU16(p + 12);
  a.rwB = ReadU16(p + 14);
  a.dyB = ReadU16(p + 16);
  return a;
}

void PutAnchor(std::uint8_t* p, const ClientAnchor& a) {
  const std::uint16_t v[] = {a.flags, a.colL, a.dxL, a.rwT, a.dyT, a.colR, a.dxR, a.rwB, a.dyB};
  for (std::size_t i = 0; i < 9; ++i) PutU16(p + 2 * i, v[i]);
}

}  // namespace tavolen::spreadsheet::xls::officeart
