#include "spreadsheet/xls/model/sheet.h"

#include <algorithm>


namespace tavolen::spreadsheet::xls::model {

Cell* Row::Find(std::uint16_t col) {
  auto it = std::lower_bound(cells.begin(), cells.end(), col, [](const Cell& c, std::uint16_t v) { return c.col < v; });
  return it != cells.end() && it->col == col ? &*it : nullptr;
}

Cell& Row::At(std::uint16_t col, bool& created) {
  auto it = std::lower_bound(cells.begin(), cells.end(), col, [](const Cell& c, std::uint16_t v) { return c.col < v; });
  created = it == cells.end() || it->col != col;
  if (created) {
    it = cells.insert(it, Cell{});
    it->col = col;
  }
  return *it;
}

std::uint16_t Sheet::InheritedXf(const Row& row, std::uint16_t col, std::uint16_t defaultXf) const {
  if (row.hasRecord && row.hasFormat()) return row.xf();
  if (col < kColumnCount && columns[col].present) return columns[col].xf;
  return defaultXf;
}

}  // namespace tavolen::spreadsheet::xls::model
