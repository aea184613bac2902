#include "spreadsheet/engine/range_editor.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/app_error.h"
#include "spreadsheet/document/text.h"
#include "spreadsheet/xls/byte_io.h"
#include "spreadsheet/xls/records/cells.h"
#include "spreadsheet/xls/records/col_info.h"
#include "spreadsheet/xls/records/record_types.h"

namespace tavolen::spreadsheet::engine {
namespace {

[[noreturn]] void TooLarge() {
  throw AppError(error_code::kApplicationDefined, "範囲が大きすぎるため、この操作はできません。");
}

}  // namespace

bool LooksLikeNumber(const std::string& t, double& value) {
  std::size_t i = 0;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
  std::size_t digits = 0;
  while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i, ++digits;
  if (i < t.size() && t[i] == '.') {
    ++i;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i, ++digits;
  }
  if (digits == 0) return false;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    std::size_t exp = 0;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i, ++exp;
    if (exp == 0) return false;
  }
  if (i != t.size()) return false;
  value = std::strtod(t.c_str(), nullptr);
  return std::isfinite(value);
}

void RangeEditor::SetColumnWidth(std::uint16_t col1, std::uint16_t col2, double width) {
  const std::uint16_t stored = wb_.columnModel().stored(width);
  const std::uint16_t xf = wb_.formats.DefaultCellFormat();
  for (std::uint32_t c = col1; c <= col2 && c < document::kColumnCount; ++c) {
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

void RangeEditor::SetRowHeight(std::uint32_t row1, std::uint32_t row2, double points) {
  const auto twips = static_cast<std::uint16_t>(std::lround(points * 20.0));
  for (std::uint32_t r = row1; r <= row2 && r < document::kRowCount; ++r) {
    document::Row& row = sheet_.rows[r];
    if (!row.hasRecord) {
      row.hasRecord = true;
      row.flags = 0x0100;
      row.xfWord = 0x000F;
      row.unused = 0;
    }
    row.heightTwips = twips;
    row.flags |= document::Row::kUnsynced;
    if (twips == 0) {
      row.flags |= document::Row::kDyZero;
    } else {
      row.flags = static_cast<std::uint16_t>(row.flags & ~document::Row::kDyZero);
    }
  }
  sheet_.modified = true;
}

void RangeEditor::SetValue(const std::vector<Area>& areas, const std::string& text) {
  if (!text.empty() && text[0] == '=') {
    throw AppError(error_code::kApplicationDefined, "数式の入力はサポートされていません。");
  }
  std::u16string utf16;
  if (!document::Utf8ToUtf16(text, utf16)) {
    throw AppError(error_code::kApplicationDefined, "文字列に正しくない文字が含まれています。");
  }
  if (utf16.size() > document::SharedStrings::kMaxChars) {
    throw AppError(error_code::kApplicationDefined, "文字列が長すぎます (32,767 文字まで)。");
  }
  std::uint64_t total = 0;
  for (const Area& a : areas) total += a.rect.cells();
  if (total > kMaxCellsPerOperation) TooLarge();

  double number = 0;
  const bool isNumber = LooksLikeNumber(text, number);
  const std::uint16_t def = wb_.formats.DefaultCellFormat();
  for (const Area& a : areas) {
    for (std::uint32_t r = a.rect.row1; r <= a.rect.row2; ++r) {
      for (std::uint32_t c = a.rect.col1; c <= a.rect.col2; ++c) {
        const auto col = static_cast<std::uint16_t>(c);
        const std::uint16_t inherited = sheet_.InheritedXf(r, col, def);
        bool created = false;
        document::Cell& cell = sheet_.rows[r].At(col, created);
        const std::uint16_t xf = created ? inherited : cell.xf();
        if (!created && cell.type == xls::rt::kLabelSst) wb_.strings.DropReference();
        if (text.empty()) {
          cell = xls::MakeBlank(r, col, xf);
        } else if (isNumber) {
          cell = xls::MakeNumber(r, col, xf, number);
        } else {
          cell = xls::MakeLabelSst(r, col, xf, wb_.strings.Intern(utf16));
          wb_.strings.AddReference();
        }
      }
    }
  }
  sheet_.modified = true;
}

std::uint16_t RangeEditor::Converted(std::uint16_t xf, const Change& change,
                                     std::map<std::uint16_t, std::uint16_t>& cache) {
  auto it = cache.find(xf);
  if (it != cache.end()) return it->second;
  const std::uint16_t base = wb_.formats.valid(xf) ? xf : wb_.formats.DefaultCellFormat();
  document::CellFormat f = wb_.formats.at(base);
  change(f);
  const std::uint16_t out = wb_.formats.Intern(f);
  cache.emplace(xf, out);
  return out;
}

std::uint16_t RangeEditor::DefaultColumnWidth() const {
  const double chars = xls::DefaultColumnChars(sheet_.records);
  return wb_.columnModel().stored(std::min(chars, 255.0));
}

void RangeEditor::FormatArea(const Area& a, const Change& change, std::map<std::uint16_t, std::uint16_t>& cache) {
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
        if (document::Cell* cell = row.Find(col)) {
          cell->setXf(Converted(cell->xf(), change, cache));
        } else if (row.hasRecord && row.hasFormat()) {
          bool created = false;
          row.At(col, created) = xls::MakeBlank(rn, col, Converted(row.xf(), change, cache));
        }
      }
    }
    return;
  }
  if (a.wholeRows) {
    for (std::uint32_t r = a.rect.row1; r <= a.rect.row2; ++r) {
      document::Row& row = sheet_.rows[r];
      if (!row.hasRecord) {
        row.hasRecord = true;
        row.heightTwips = sheet_.defaultRowTwips;
        row.flags = 0x0100;
        row.xfWord = def;
      }
      const std::uint16_t from = row.hasFormat() ? row.xf() : def;
      row.flags |= document::Row::kGhostDirty;
      row.xfWord = static_cast<std::uint16_t>((row.xfWord & 0xF000) | (Converted(from, change, cache) & 0x0FFF));
      for (std::uint16_t c = 0; c < document::kColumnCount; ++c) {
        if (document::Cell* cell = row.Find(c)) {
          cell->setXf(Converted(cell->xf(), change, cache));
        } else if (sheet_.columns[c].present && sheet_.columns[c].xf != def) {
          bool created = false;
          row.At(c, created) = xls::MakeBlank(r, c, Converted(sheet_.columns[c].xf, change, cache));
        }
      }
    }
    return;
  }
  for (std::uint32_t r = a.rect.row1; r <= a.rect.row2; ++r) {
    for (std::uint32_t c = a.rect.col1; c <= a.rect.col2; ++c) {
      const auto col = static_cast<std::uint16_t>(c);
      const std::uint16_t inherited = sheet_.InheritedXf(r, col, def);
      bool created = false;
      document::Cell& cell = sheet_.rows[r].At(col, created);
      if (created) {
        cell = xls::MakeBlank(r, col, Converted(inherited, change, cache));
      } else {
        cell.setXf(Converted(cell.xf(), change, cache));
      }
    }
  }
}

void RangeEditor::Format(const std::vector<Area>& areas, const Change& change) {
  std::uint64_t total = 0;
  for (const Area& a : areas) {
    if (!a.wholeColumns && !a.wholeRows) total += a.rect.cells();
  }
  if (total > kMaxCellsPerOperation) TooLarge();
  std::map<std::uint16_t, std::uint16_t> cache;
  for (const Area& a : areas) FormatArea(a, change, cache);
  sheet_.modified = true;
}

void RangeEditor::FormatBottomEdge(const std::vector<Area>& areas, const Change& change) {
  std::vector<Area> edges;
  for (const Area& a : areas) {
    Area e;
    e.rect = a.rect;
    e.rect.row1 = a.rect.row2;
    edges.push_back(e);
  }
  Format(edges, change);
}

void RangeEditor::FormatInsideHorizontal(const std::vector<Area>& areas, const Change& change) {
  std::vector<Area> inside;
  for (const Area& a : areas) {
    if (a.rect.row2 == a.rect.row1) continue;
    Area e = a;
    e.rect.row2 = a.rect.row2 - 1;
    inside.push_back(e);
  }
  Format(inside, change);
}

void RangeEditor::SetMerged(const std::vector<Area>& areas, bool merged) {
  std::vector<document::CellRect> kept;
  for (const auto& m : sheet_.merged) {
    const bool hit = std::any_of(areas.begin(), areas.end(), [&](const Area& a) { return a.rect.Intersects(m); });
    if (!hit) kept.push_back(m);
  }
  if (merged) {
    for (const Area& a : areas) {
      if (a.rect.cells() > 1) kept.push_back(a.rect);
    }
  }
  if (kept.size() != sheet_.merged.size() || merged) {
    sheet_.merged = std::move(kept);
    sheet_.modified = true;
  }
}

void RangeEditor::ForEachColumnRun(const std::vector<Area>& areas,
                                   const std::function<void(std::uint16_t, std::uint16_t)>& fn) {
  for (const Area& a : areas) fn(a.rect.col1, a.rect.col2);
}

void RangeEditor::ForEachRowRun(const std::vector<Area>& areas,
                                const std::function<void(std::uint32_t, std::uint32_t)>& fn) {
  for (const Area& a : areas) fn(a.rect.row1, a.rect.row2);
}

}  // namespace tavolen::spreadsheet::engine
