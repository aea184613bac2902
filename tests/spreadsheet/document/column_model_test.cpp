#include "spreadsheet/document/column_model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace tavolen::spreadsheet::document {
namespace {

struct FontCase {
  std::string name;
  double points;
  int mdw;
};

TEST(ColumnModel, MaxDigitWidthOfKnownFonts) {
  const FontCase cases[] = {
      {"ＭＳ Ｐゴシック", 11, 8},  // the Japanese default: default column 8.38 = 72 px
      {"MS PGothic", 11, 8},
      {"ms pgothic", 11, 8},
      {"ＭＳ ゴシック", 11, 8},
      {"ＭＳ Ｐゴシック", 10, 7},
      {"ＭＳ Ｐゴシック", 12, 8},
      {"ＭＳ Ｐゴシック", 9, 6},
      {"ＭＳ 明朝", 11, 8},
      {"Arial", 10, 7},  // default column 8.43 = 64 px
      {"ARIAL", 10, 7},
      {"Arial", 11, 8},
      {"Liberation Sans", 10, 7},
      {"Calibri", 11, 7},
      {"Calibri", 12, 8},
      {"Times New Roman", 10, 6},
      {"Courier New", 10, 8},
      {"游ゴシック", 11, 8},
      // Sizes drawn at the same 15-pixel em as 11 pt keep the 8-pixel digit
      // (11.45 pt = 15.27 px, 11.4 pt = 15.2 px); 11.75 pt is a 16-pixel em,
      // still 8 px for the half-em faces, 12.5 pt a 17-pixel em.
      {"ＭＳ Ｐゴシック", 11.45, 8},
      {"ＭＳ Ｐゴシック", 11.4, 8},
      {"ＭＳ Ｐゴシック", 11.75, 8},
      {"ＭＳ Ｐゴシック", 12.5, 9},
      {"Noto Sans CJK JP", 11.4, 8},
      {"Noto Sans CJK JP", 11.45, 8},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MaxDigitWidthPx(c.name, c.points), c.mdw) << c.name << " " << c.points;
  }
}

TEST(ColumnModel, UnknownFontsFallBackFromTheSize) {
  EXPECT_EQ(MaxDigitWidthPx("Sans", 10), 7);
  EXPECT_EQ(MaxDigitWidthPx("", 11), 8);
  EXPECT_EQ(MaxDigitWidthPx("Whatever", 20), 15);
  // Nonsense sizes never give a zero or negative width.
  EXPECT_EQ(MaxDigitWidthPx("Whatever", 0), MaxDigitWidthPx("Whatever", 11));
  EXPECT_EQ(MaxDigitWidthPx("Whatever", -3), MaxDigitWidthPx("Whatever", 11));
  EXPECT_GE(MaxDigitWidthPx("Whatever", 0.5), 1);
  EXPECT_GE(MaxDigitWidthPx("Whatever", 1e300), 1);
}

TEST(ColumnModel, PaddingGrowsWithWideDigits) {
  EXPECT_EQ(CellPaddingPx(4), 5);
  EXPECT_EQ(CellPaddingPx(7), 5);
  EXPECT_EQ(CellPaddingPx(8), 5);
  EXPECT_EQ(CellPaddingPx(9), 7);
  EXPECT_EQ(CellPaddingPx(12), 7);
  EXPECT_EQ(CellPaddingPx(13), 9);
  EXPECT_EQ(CellPaddingPx(1), 5);
}

struct WidthCase {
  double width;
  int mdw;
  std::uint16_t stored;
  int pixels;
  double readBack;
};

TEST(ColumnModel, StoredWidthPixelsAndReadBack) {
  const WidthCase cases[] = {
      {2, 8, 672, 21, 2},        // the narrow spacer columns
      {32, 8, 8352, 261, 32},    // picture column
      {20, 8, 5280, 165, 20},    // comment column
      {8.38, 8, 2305, 72, 8.38}, // default column of the Japanese default font
      {8.43, 7, 2340, 64, 8.43}, // default column of Arial 10 / Calibri 11
      {1, 7, 438, 12, 1},
      {255, 8, 65440, 2045, 255},
      {0, 8, 0, 0, 0},           // hidden
  };
  for (const auto& c : cases) {
    const ColumnModel m(c.mdw);
    EXPECT_EQ(m.stored(c.width), c.stored) << c.width << " mdw " << c.mdw;
    EXPECT_EQ(m.pixels(c.stored), c.pixels) << c.width << " mdw " << c.mdw;
    EXPECT_DOUBLE_EQ(m.columnWidth(c.stored), c.readBack) << c.width << " mdw " << c.mdw;
  }
}

TEST(ColumnModel, WidthsOutsideTheRangeAreClamped) {
  EXPECT_EQ(StoredColumnWidth(-1, 8), 0);
  EXPECT_EQ(StoredColumnWidth(1000, 8), StoredColumnWidth(255, 8));
  EXPECT_EQ(StoredColumnWidth(255, 1), 65535);  // (255 + 5) * 256 does not fit 16 bits
  EXPECT_EQ(ColumnModel(0).maxDigitWidthPx(), 1);
}

TEST(ColumnModel, PixelWidthsAreMonotonic) {
  for (int mdw : {6, 7, 8, 9}) {
    int last = -1;
    for (int tenth = 0; tenth <= 2550; ++tenth) {
      const int px = ColumnWidthPx(StoredColumnWidth(tenth / 10.0, mdw), mdw);
      ASSERT_GE(px, last) << tenth << " mdw " << mdw;
      last = px;
    }
  }
}

// Cells of 10, 0 (hidden), 20, 30 pixels, then 5 each up to cell 9: where a
// length laid from a cell ends.
TEST(CellAxis, WhereALengthEnds) {
  const auto size = [](int i) { return i == 0 ? 10 : i == 1 ? 0 : i == 2 ? 20 : i == 3 ? 30 : 5; };
  struct Case {
    const char* what;
    int start;
    double length;
    CellStop want;
  };
  const Case cases[] = {
      {"inside the first cell", 0, 4.5, {0, 4.5, 10, false}},
      {"on a border: the next shown cell at 0", 0, 10, {2, 0, 20, false}},
      {"over the hidden cell", 0, 29.25, {2, 19.25, 20, false}},
      {"from a hidden cell: the next shown one", 1, 0, {2, 0, 20, false}},
      {"from a later cell", 3, 31, {4, 1, 5, false}},
      {"to the last cell", 0, 89.5, {9, 4.5, 5, false}},
      {"past the last cell: its far edge", 0, 90, {9, 5, 5, true}},
      {"far past it", 4, 1e9, {9, 5, 5, true}},
      {"a start past the last cell is the last", 12, 1, {9, 1, 5, false}},
      {"a negative start is the first", -3, 1, {0, 1, 10, false}},
      {"a negative length is none", 2, -7, {2, 0, 20, false}},
      {"no number is none", 3, std::nan(""), {3, 0, 30, false}},
  };
  const CellAxis axis(9, size);  // asked in turn, summed as far as asked
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const CellStop got : {axis.Stop(c.start, c.length), WalkCells(c.start, c.length, 9, size),
                               CellAxis(9, size).Stop(c.start, c.length)}) {
      EXPECT_EQ(got.index, c.want.index);
      EXPECT_DOUBLE_EQ(got.inside, c.want.inside);
      EXPECT_EQ(got.size, c.want.size);
      EXPECT_EQ(got.offSheet, c.want.offSheet);
    }
  }
  EXPECT_EQ(axis.start(4), 60);
  EXPECT_EQ(axis.size(1), 0);
  EXPECT_EQ(axis.start(99), axis.start(9));  // clamped to the last cell
}

}  // namespace
}  // namespace tavolen::spreadsheet::document
