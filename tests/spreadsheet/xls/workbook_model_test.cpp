/*
 * Exercises the table that numbers cell format records: originals keep the order they were added
 * in, equal cell formats share one index, unused additions can be dropped with a map from old to
 * new indices, and a full table throws. The two helpers zero a raw record and set one byte, so
 * formats from CellXf differ only by font until a setter runs. One test sets fields on a single
 * format and reads the neighbouring raw bits.
 */
#include <gtest/gtest.h>

#include "core/app_error.h"
#include "spreadsheet/xls/model/cell_format.h"
#include "spreadsheet/xls/model/workbook.h"

namespace tavolen::spreadsheet::xls::model {
namespace {

using document::kAutomaticColor;
namespace line = document::line;
namespace halign = document::halign;
namespace valign = document::valign;

CellFormat CellXf(std::uint8_t font) {
  CellFormat::Raw raw{};
  raw[0] = font;
  return CellFormat(raw);
}
CellFormat StyleXf() {
  CellFormat::Raw raw{};
  raw[4] = 0xF4;  // fStyle, parent 0xFFF
  return CellFormat(raw);
}

TEST(FormatTable, EqualCellFormatsAreShared) {
  FormatTable t;
  // Fifteen styles take indices 0 to 14, so the two cell formats land at 15 and 16 and the first
  // new one gets 17.
  for (int i = 0; i < 15; ++i) t.AddOriginal(StyleXf());
  t.AddOriginal(CellXf(0));
  t.AddOriginal(CellXf(1));
  EXPECT_EQ(t.DefaultCellFormat(), 15);
  EXPECT_EQ(t.Intern(CellXf(1)), 16);  // an original one
  CellFormat hair = CellXf(0);
  hair.setBottomLine(line::kHair);
  hair.setBottomColor(kAutomaticColor);
  const auto a = t.Intern(hair);
  EXPECT_EQ(a, 17);
  EXPECT_EQ(t.Intern(hair), a);
  EXPECT_EQ(t.size(), 18u);
  // A style is never shared with a cell format.
  EXPECT_EQ(t.Intern(StyleXf()), 18);
}

TEST(FormatTable, FieldsChangeOnlyTheirBits) {
  CellFormat f = CellXf(3);
  f.setHorizontal(halign::kRight);
  f.setVertical(valign::kBottom);
  f.setWrap(true);
  f.setWrap(false);
  f.setRotation(90);
  f.setIndent(2);
  f.setShrinkToFit(true);
  f.setBottomLine(line::kHair);
  f.setBottomColor(kAutomaticColor);
  EXPECT_EQ(f.font(), 3);
  EXPECT_EQ(f.horizontal(), halign::kRight);
  EXPECT_EQ(f.vertical(), valign::kBottom);
  EXPECT_FALSE(f.wrap());
  EXPECT_EQ(f.rotation(), 90);
  EXPECT_EQ(f.indent(), 2);
  EXPECT_TRUE(f.shrinkToFit());
  EXPECT_EQ(f.bottomLine(), line::kHair);
  EXPECT_EQ(f.bottomColor(), kAutomaticColor);
  // The other borders and colours are untouched.
  EXPECT_EQ(f.raw()[10], 0);
  // Bytes 11 and 14 are shared: the bottom line is the high nibble of byte 11 and the bottom
  // colour starts at bit 7 of byte 14. The masks pick out the neighbours' bits alone.
  EXPECT_EQ(f.raw()[11] & 0x0F, 0);
  EXPECT_EQ(f.raw()[14] & 0x7F, 0);
  EXPECT_EQ(f.raw()[9] & 0x30, 0x30);  // alignment and border marked as the cell's own
}

TEST(FormatTable, DroppingUnusedAddedFormatsRenumbers) {
  FormatTable t;
  t.AddOriginal(CellXf(0));
  const auto a = t.Intern(CellXf(1));
  const auto b = t.Intern(CellXf(2));
  const auto c = t.Intern(CellXf(3));
  std::vector<bool> used(t.size(), false);
  // Indices 0 and 1 stay unmarked. The original at 0 survives all the same, the addition at 1
  // goes, and 2 and 3 move down to 1 and 2.
  used[b] = true;
  used[c] = true;
  const auto map = t.DropUnusedAdded(used);
  EXPECT_EQ(t.size(), 3u);
  EXPECT_EQ(map[0], 0);
  EXPECT_EQ(map[b], 1);
  EXPECT_EQ(map[c], 2);
  EXPECT_EQ(t.at(1), CellXf(2));
  (void)a;
  EXPECT_EQ(t.Intern(CellXf(3)), 2);  // still found after renumbering
}

TEST(FormatTable, AFullTableRefusesMore) {
  FormatTable t;
  t.AddOriginal(CellXf(0));
  for (std::size_t i = 1; i < FormatTable::kMaxFormats; ++i) {
    CellFormat f = CellXf(0);
    // Each i needs its own pair of rotation and indent (300 gives 44 and 1), because a repeated
    // format would be shared and the table would never fill.
    f.setRotation(static_cast<int>(i % 256));
    f.setIndent(static_cast<int>(i / 256));
    t.Intern(f);
  }
  CellFormat extra = CellXf(9);
  try {
    t.Intern(extra);
    ADD_FAILURE();
  } catch (const AppError& e) {
    EXPECT_EQ(e.number(), error_code::kApplicationDefined);
  }
}

}  // namespace
}  // namespace tavolen::spreadsheet::xls::model
