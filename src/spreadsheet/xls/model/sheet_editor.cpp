#include "spreadsheet/xls/model/sheet_editor.h"

#include <algorithm>
#include <cmath>

#include "spreadsheet/xls/byte_io.h"
#include "spreadsheet/xls/records/cells.h"
#include "spreadsheet/xls/records/col_info.h"
#include "spreadsheet/xls/records/record_types.h"

namespace tavolen::spreadsheet::xls::model {

void SheetEditor::SetColumnWidth(std::uint16_t col1, std::uint16_t col2, double width) {
  const std::uint16_t stored = wb_.columnModel().stored(width);
  const std::uint16_t xf = wb_.formats.DefaultCellFormat();
  for (std::uint32_t c = col1; c <= col2 && c < kColumnCount; ++c) {
    auto& col = sheet_.columns[c];
    if (!col.present) {
      col.present = true;
      col.xf = xf;
      col.flags = 0;
    }
    col.width = stored;
    col.flags = static_cast<std::uint16_t>((col.flags & ~0x0007) | 0x0002 | (stored == 0 ? 0x0001 : 0));
  }
  sheet_.modified = true;
}

void SheetEditor::SetRowHeight(std::uint32_t row1, std::uint32_t row2, double points) {
  const auto twips = static_cast<std::uint16_t>(std::lround(points * 20.0));
  for (std::uint32_t r = row1; r <= row2 && r < kRowCount; ++r) {
    Row& row = sheet_.rows[r];
    if (!row.hasRecord) {
      row.hasRecord = true;
      row.flags = 0x0100;
      row.xfWord = 0x000F;
      row.unused = 0;
    }
    row.heightTwips = twips;
    row.flags |= Row::kUnsynced;
    if (twips == 0) {
      row.flags |= Row::kDyZero;
    } else {
      row.flags = static_cast<std::uint16_t>(row.flags & ~Row::kDyZero);
    }
  }
  sheet_.modified = true;
}

void SheetEditor::SetValue(const std::vector<Area>& areas, const document::CellValue& value) {
  using Kind = document::CellValue::Kind;
  const std::uint16_t def = wb_.formats.DefaultCellFormat();
  for (const Area& a : areas) {
    for (std::uint32_t r = a.rect.row1; r <= a.rect.row2; ++r) {
      Row& row = sheet_.rows[r];
      for (std::uint32_t c = a.rect.col1; c <= a.rect.col2; ++c) {
        const auto col = static_cast<std::uint16_t>(c);
        bool created = false;
        Cell& cell = row.At(col, created);
        const std::uint16_t xf = created ? sheet_.InheritedXf(row, col, def) : cell.xf();
        if (!created && cell.type == rt::kLabelSst) wb_.strings.DropReference();
        if (value.kind == Kind::kBlank) {
          cell = MakeBlank(r, col, xf);
        } else if (value.kind == Kind::kNumber) {
          cell = MakeNumber(r, col, xf, value.number);
        } else {
          cell = MakeLabelSst(r, col, xf, wb_.strings.Intern(value.utf16));
          wb_.strings.AddReference();
        }
      }
    }
  }
  sheet_.modified = true;
}

std::uint16_t SheetEditor::Converted(std::uint16_t xf, const Change& change,
                                     std::map<std::uint16_t, std::uint16_t>& cache) {
  auto it = cache.find(xf);
  if (it != cache.end()) return it->second;
  const std::uint16_t base = wb_.formats.valid(xf) ? xf : wb_.formats.DefaultCellFormat();
  CellFormat f = wb_.formats.at(base);
  change(f);
  const std::uint16_t out = wb_.formats.Intern(f);
  cache.emplace(xf, out);
  return out;
}

std::uint16_t SheetEditor::DefaultColumnWidth() const {
  const double chars = DefaultColumnChars(sheet_.records);
  return wb_.columnModel().stored(std::min(chars, 255.0));
}

void SheetEditor::FormatArea(const Area& a, const Change& change, std::map<std::uint16_t, std::uint16_t>& cache) {
  const std::uint16_t def = wb_.formats.DefaultCellFormat();
  if (a.wholeColumns) {
    for (std::uint32_t c = a.rect.col1; c <= a.rect.col2; ++c) {
      auto& col = sheet_.columns[c];
      if (!col.present) {
        col.present = true;
        col.width = DefaultColumnWidth();
        col.xf = def;
        col.flags = 0;
      }
      col.xf = Converted(col.xf, change, cache);
    }
    for (auto& [rn, row] : sheet_.rows) {
      if (rn < a.rect.row1 || rn > a.rect.row2) continue;
      for (std::uint32_t c = a.rect.col1; c <= a.rect.col2; ++c) {
        const auto col = static_cast<std::uint16_t>(c);
        if (Cell* cell = row.Find(col)) {
          cell->setXf(Converted(cell->xf(), change, cache));
        } else if (row.hasRecord && row.hasFormat()) {
          bool created = false;
          row.At(col, created) = MakeBlank(rn, col, Converted(row.xf(), change, cache));
        }
      }
    }
    return;
  }
  if (a.wholeRows) {
    for (std::uint32_t r = a.rect.row1; r <= a.rect.row2; ++r) {
      Row& row = sheet_.rows[r];
      if (!row.hasRecord) {
        row.hasRecord = true;
        row.heightTwips = sheet_.defaultRowTwips;
        row.flags = 0x0100;
        row.xfWord = def;
      }
      const std::uint16_t from = row.hasFormat() ? row.xf() : def;
      row.flags |= Row::kGhostDirty;
      row.xfWord = static_cast<std::uint16_t>((row.xfWord & 0xF000) | (Converted(from, change, cache) & 0x0FFF));
      for (std::uint16_t c = 0; c < kColumnCount; ++c) {
        if (Cell* cell = row.Find(c)) {
          cell->setXf(Converted(cell->xf(), change, cache));
        } else if (sheet_.columns[c].present && sheet_.columns[c].xf != def) {
          bool created = false;
          row.At(c, created) = MakeBlank(r, c, Converted(sheet_.columns[c].xf, change, cache));
        }
      }
    }
    return;
  }
  for (std::uint32_t r = a.rect.row1; r <= a.rect.row2; ++r) {
    Row& row = sheet_.rows[r];
    for (std::uint32_t c = a.rect.col1; c <= a.rect.col2; ++c) {
      const auto col = static_cast<std::uint16_t>(c);
      bool created = false;
      Cell& cell = row.At(col, created);
      if (created) {
        cell = MakeBlank(r, col, Converted(sheet_.InheritedXf(row, col, def), change, cache));
      } else {
        cell.setXf(Converted(cell.xf(), change, cache));
      }
    }
  }
}

void SheetEditor::Format(const std::vector<Area>& areas, const Change& change) {
  std::map<std::uint16_t, std::uint16_t> cache;
  for (const Area& a : areas) FormatArea(a, change, cache);
  sheet_.modified = true;
}

void SheetEditor::SetMerged(const std::vector<document::CellRect>& rects, bool merged) {
  std::vector<document::CellRect> kept;
  for (const auto& m : sheet_.merged) {
    const bool hit = std::any_of(rects.begin(), rects.end(), [&](const document::CellRect& a) { return a.Intersects(m); });
    if (!hit) kept.push_back(m);
  }
  if (merged) {
    for (const auto& a : rects) {
      if (a.cells() > 1) kept.push_back(a);
    }
  }
  if (kept.size() != sheet_.merged.size() || merged) {
    sheet_.merged = std::move(kept);
    sheet_.modified = true;
  }
}

}  // namespace tavolen::spreadsheet::xls::model
