#include "spreadsheet/document/column_model.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace tavolen::spreadsheet::document {
namespace {

// Pixels of the em at 96 dpi, as a desktop font is asked for: the size in
// points times 96/72, rounded.
int EmPixels(double sizePoints) { return static_cast<int>(std::floor(sizePoints * 96.0 / 72.0 + 0.5)); }

// Folds a font name for comparison: full-width ASCII (U+FF01..U+FF5E) to
// ASCII, ASCII letters to lower case, spaces (also the ideographic space)
// dropped. Other characters are kept as UTF-8.
std::string FoldName(std::string_view name) {
  std::string out;
  for (std::size_t i = 0; i < name.size();) {
    const auto c = static_cast<unsigned char>(name[i]);
    if (c == 0xEF && i + 2 < name.size()) {
      // U+FF01..U+FF5E is EF BC 81..EF BD 9E.
      const auto c1 = static_cast<unsigned char>(name[i + 1]);
      const auto c2 = static_cast<unsigned char>(name[i + 2]);
      unsigned cp = ((c & 0x0Fu) << 12) | ((c1 & 0x3Fu) << 6) | (c2 & 0x3Fu);
      if (cp >= 0xFF01 && cp <= 0xFF5E) {
        char a = static_cast<char>(cp - 0xFF01 + 0x21);
        if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
        out.push_back(a);
        i += 3;
        continue;
      }
    }
    if (c == 0xE3 && i + 2 < name.size() && static_cast<unsigned char>(name[i + 1]) == 0x80 &&
        static_cast<unsigned char>(name[i + 2]) == 0x80) {  // U+3000
      i += 3;
      continue;
    }
    if (c == ' ') {
      ++i;
      continue;
    }
    out.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : static_cast<char>(c));
    ++i;
  }
  return out;
}

struct SizeWidth {
  int points;
  int mdw;
};

// Measured maximum digit widths at 96 dpi as the spreadsheet application
// reports them for Windows' own fonts (the per-size tables published with the
// open EPPlus library, which agree with the application's documented default
// column of 8.43 characters = 64 px for Arial 10 and Calibri 11).
constexpr SizeWidth kArial[] = {{6, 5},  {8, 6},   {10, 7},  {11, 8},  {12, 9},  {14, 11}, {16, 12},
                                {18, 13}, {20, 15}, {22, 16}, {24, 18}, {26, 19}, {28, 21}, {36, 27}};
constexpr SizeWidth kCalibri[] = {{6, 5},  {8, 6},   {10, 7},  {11, 7},  {12, 8},  {14, 10}, {16, 11},
                                  {18, 12}, {20, 14}, {22, 15}, {24, 16}, {26, 18}, {28, 19}, {36, 24}};
constexpr SizeWidth kTimes[] = {{6, 5},  {8, 6},   {10, 6},  {11, 7},  {12, 8},  {14, 9},  {16, 11},
                                {18, 12}, {20, 14}, {22, 14}, {24, 16}, {26, 18}, {28, 19}, {36, 24}};
constexpr SizeWidth kCourier[] = {{6, 5},  {8, 7},   {10, 8},  {11, 9},  {12, 10}, {14, 11}, {16, 13},
                                  {18, 14}, {20, 16}, {22, 17}, {24, 19}, {26, 21}, {28, 22}, {36, 29}};
constexpr SizeWidth kYuGothic[] = {{6, 5},  {8, 6},   {10, 7},  {11, 8},  {12, 9},  {14, 11}, {16, 12},
                                   {18, 13}, {20, 15}, {22, 16}, {24, 18}, {26, 19}, {28, 21}, {36, 27}};

enum class Family { kTable, kHalfEm };

struct FontEntry {
  const char* foldedName;
  Family family;
  const SizeWidth* table;
  std::size_t tableSize;
  double digitEm;  // digit advance in em, for sizes the table lacks
};

template <std::size_t N>
constexpr FontEntry Table(const char* name, const SizeWidth (&t)[N], double em) {
  return {name, Family::kTable, t, N, em};
}
constexpr FontEntry HalfEm(const char* name) { return {name, Family::kHalfEm, nullptr, 0, 0.5}; }

// Names folded as FoldName folds them.
const FontEntry kFonts[] = {
    // The Japanese gothic and mincho faces have digits exactly half an em
    // wide (the proportional "P" faces keep the digits half-width too), and
    // the application rounds half a pixel up: 11 pt = 15 px em gives the
    // 8-px digit of the Japanese default font (default column 8.38 = 72 px).
    HalfEm("msgothic"),
    HalfEm("msゴシック"),
    HalfEm("mspgothic"),
    HalfEm("mspゴシック"),
    HalfEm("msuigothic"),
    HalfEm("msmincho"),
    HalfEm("ms明朝"),
    HalfEm("mspmincho"),
    HalfEm("msp明朝"),
    Table("arial", kArial, 0.556),
    Table("liberationsans", kArial, 0.556),  // metric-compatible with Arial
    Table("calibri", kCalibri, 0.507),
    Table("carlito", kCalibri, 0.507),  // metric-compatible with Calibri
    Table("timesnewroman", kTimes, 0.5),
    Table("liberationserif", kTimes, 0.5),
    Table("couriernew", kCourier, 0.6),
    Table("liberationmono", kCourier, 0.6),
    Table("yugothic", kYuGothic, 0.556),
    Table("游ゴシック", kYuGothic, 0.556),
};

int RoundHalfUp(double v) { return static_cast<int>(std::floor(v + 0.5)); }

}  // namespace

int MaxDigitWidthPx(std::string_view name, double sizePoints) {
  if (!(sizePoints > 0.0) || !std::isfinite(sizePoints)) sizePoints = 11.0;
  sizePoints = std::min(sizePoints, 409.0);
  const std::string folded = FoldName(name);
  const int em = EmPixels(sizePoints);
  for (const FontEntry& f : kFonts) {
    if (folded != f.foldedName) continue;
    if (f.family == Family::kHalfEm) return std::max(1, (em + 1) / 2);
    for (std::size_t i = 0; i < f.tableSize; ++i) {
      if (std::fabs(f.table[i].points - sizePoints) < 1e-9) return f.table[i].mdw;
    }
    return std::max(1, RoundHalfUp(em * f.digitEm));
  }
  // Unknown font: the digit advance of Arial (1139/2048 em) at this size.
  return std::max(1, RoundHalfUp(em * 0.556));
}

int CellPaddingPx(int mdw) {
  mdw = std::max(mdw, 1);
  return 2 * std::max((mdw + 3) / 4, 2) + 1;
}

std::uint16_t StoredColumnWidth(double columnWidth, int mdw) {
  mdw = std::max(mdw, 1);
  if (!(columnWidth > 0.0)) return 0;
  columnWidth = std::min(columnWidth, kMaxColumnWidth);
  const double stored = std::trunc((columnWidth * mdw + CellPaddingPx(mdw)) / mdw * 256.0);
  return static_cast<std::uint16_t>(std::min(stored, 65535.0));
}

int ColumnWidthPx(std::uint16_t stored, int mdw) {
  mdw = std::max(mdw, 1);
  return static_cast<int>(std::trunc((static_cast<double>(stored) + std::trunc(128.0 / mdw)) / 256.0 * mdw));
}

double ColumnWidthFromStored(std::uint16_t stored, int mdw) {
  mdw = std::max(mdw, 1);
  const int px = ColumnWidthPx(stored, mdw) - CellPaddingPx(mdw);
  if (px <= 0) return 0.0;
  return std::trunc(static_cast<double>(px) / mdw * 100.0 + 0.5) / 100.0;
}

CellStop WalkCells(int start, double length, int last, const std::function<int(int)>& size) {
  return CellAxis(last, size).Stop(start, length);
}

CellAxis::CellAxis(int last, std::function<int(int)> size) : last_(std::max(0, last)), size_(std::move(size)) {}

void CellAxis::SumTo(int cell) const {
  cell = std::clamp(cell, 0, last_);
  while (static_cast<int>(starts_.size()) <= cell + 1) {
    const int i = static_cast<int>(starts_.size()) - 1;
    starts_.push_back(starts_.back() + std::max(0, size_(i)));
  }
}

int CellAxis::size(int cell) const {
  cell = std::clamp(cell, 0, last_);
  SumTo(cell);
  return static_cast<int>(starts_[static_cast<std::size_t>(cell) + 1] - starts_[static_cast<std::size_t>(cell)]);
}

double CellAxis::start(int cell) const {
  cell = std::clamp(cell, 0, last_);
  SumTo(cell);
  return static_cast<double>(starts_[static_cast<std::size_t>(cell)]);
}

CellStop CellAxis::Stop(int start, double length) const {
  const int first = std::clamp(start, 0, last_);
  const double rest = std::max(0.0, std::isfinite(length) ? length : 0.0);
  SumTo(first);
  const std::int64_t from = starts_[static_cast<std::size_t>(first)];
  // Sum on until a cell ends past the length's end, or the axis does.
  while (static_cast<double>(starts_.back() - from) <= rest && static_cast<int>(starts_.size()) <= last_ + 1) {
    SumTo(std::min(last_, 2 * static_cast<int>(starts_.size())));
  }
  if (static_cast<double>(starts_.back() - from) <= rest) {  // past the last cell
    const int px = size(last_);
    return {last_, static_cast<double>(px), px, true};
  }
  // The cell i >= first with start(i) - from <= rest < start(i + 1) - from,
  // which is no hidden one: an end on a border belongs to the next cell.
  const auto begin = starts_.begin() + first + 1;
  const auto it = std::upper_bound(begin, starts_.end(), rest, [from](double r, std::int64_t s) {
    return r < static_cast<double>(s - from);
  });
  const int i = static_cast<int>(it - starts_.begin()) - 1;
  const int px = static_cast<int>(starts_[static_cast<std::size_t>(i) + 1] - starts_[static_cast<std::size_t>(i)]);
  return {i, rest - static_cast<double>(starts_[static_cast<std::size_t>(i)] - from), px, false};
}

ColumnModel::ColumnModel(int mdw) : mdw_(std::max(mdw, 1)) {}

}  // namespace tavolen::spreadsheet::document
