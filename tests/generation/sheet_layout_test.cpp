/*
 * Checks the arithmetic that lays photographs out on the ledger sheet, from sizes in centimetres
 * to column widths, row ranges, cell addresses and picture sizes. RowsPerImage turns a height into
 * the row count R, which LayoutRows and PlaceImage take. PlaceImage also takes a running slot and
 * returns the next one, so a sequence of photographs is placed in order from 0, each call fed with
 * the slot of the call before. A worked example fixes the numbers, edge cases follow, and closed
 * formulas are compared over random settings. Refused input shows as error 11 for division by zero
 * and 6 for overflow.
 */
#include "generation/sheet_layout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "core/app_error.h"
#include "support/error_number.h"

namespace tavolen::generation {
namespace {

using test_support::ErrorNumberOf;

// Gives the description of the AppError that f throws, or an empty text when f returns normally.
// Exceptions of other types pass through and fail the test.
template <class F>
std::string ErrorTextOf(F f) {
  try {
    f();
  } catch (const AppError& e) {
    return e.description();
  }
  return "";
}

// The label's prefix in full-width characters; the number follows it in ordinary digits, as in
// "Ｎｏ．3".
const std::string kNo = "Ｎｏ．";

// ---- the worked example: H 5, W 6.5, C 4, G 1, P 2, k 3, n 7 ----

TEST(SheetLayoutTest, WorkedExampleColumnsRowsAndPictureSize) {
  ColumnWidths columns = LayoutColumns(6.5, 4);
  EXPECT_EQ(columns.narrowColumns, "A:A,C:C,E:E,F:F,H:H,J:J");
  EXPECT_EQ(columns.narrowWidth, 2);
  EXPECT_EQ(columns.pictureColumnWidth, 32);  // floor(31.07) + 1
  EXPECT_EQ(columns.commentColumnWidth, 20);  // floor(19.12) + 1

  std::int32_t R = RowsPerImage(5);  // 7.847... rounds to 8, plus 1
  EXPECT_EQ(R, 9);

  RowRange rows = LayoutRows(7, 3, R);  // (floor(7/3 + 7/3) + 1) × 27
  EXPECT_EQ(rows.rowCount, 135);
  EXPECT_EQ(rows.address, "1:135");
  EXPECT_EQ(rows.rowHeight, 18);

  PictureSize picture = LayoutPicture(5, 6.5);
  EXPECT_EQ(picture.height, 141);  // floor(141.25)
  EXPECT_EQ(picture.width, 183);   // floor(183.625)
}

// One call of PlaceImage: the photograph's index and the slot going in, then the expected results.
struct WorkedRow {
  int i;
  int rc;
  Block block;
  int slotBefore;
  int a;
  const char* labelCell;  // "" when there is no label
  const char* labelText;
  const char* anchor;
  int slotAfterGroupEnd;  // b after the left-group step, before the final + 1
  const char* ruledD;
  const char* ruledI;
  int slotReturned;
};

// At i = 2 the left group ends: the slot falls from 2 by k = 3 to -1 and becomes 0 with the final
// + 1, so the right group starts at row 3 beside the left one. After i = 5 it is not set back, and
// i = 6 starts the second band at 2 × 2 + 3 × 9 + 1 = 32.
TEST(SheetLayoutTest, WorkedExamplePlacementsEveryColumn) {
  const std::vector<WorkedRow> table = {
      {0, 1, Block::kLeft, 0, 3, "D2", "Ｎｏ．1", "B3", 0, "D3:D10", "I3:I10", 1},
      {1, 1, Block::kLeft, 1, 12, "", "", "B12", 1, "D12:D19", "I12:I19", 2},
      {2, 1, Block::kLeft, 2, 21, "", "", "B21", -1, "D21:D28", "I21:I28", 0},
      {3, 2, Block::kRight, 0, 3, "I2", "Ｎｏ．2", "G3", 0, "D3:D10", "I3:I10", 1},
      {4, 2, Block::kRight, 1, 12, "", "", "G12", 1, "D12:D19", "I12:I19", 2},
      {5, 2, Block::kRight, 2, 21, "", "", "G21", 2, "D21:D28", "I21:I28", 3},
      {6, 3, Block::kLeft, 3, 32, "D31", "Ｎｏ．3", "B32", 3, "D32:D39", "I32:I39", 4},
  };
  BlockSlot slot = 0;
  for (const WorkedRow& row : table) {
    SCOPED_TRACE("i = " + std::to_string(row.i));
    // Stops the test at the first wrong slot, because every later row depends on it.
    ASSERT_EQ(slot, row.slotBefore);
    ImagePlacement p = PlaceImage(row.i, slot, /*G=*/1, /*P=*/2, /*k=*/3, /*R=*/9);
    EXPECT_EQ(p.groupCounter, row.rc);
    EXPECT_EQ(p.block, row.block);
    EXPECT_EQ(p.topRow, row.a);
    EXPECT_EQ(p.hasPageLabel, std::string(row.labelCell) != "");
    // A photograph that does not start a group must give empty texts, not those of the label
    // before.
    EXPECT_EQ(p.pageLabelCell, row.labelCell);
    EXPECT_EQ(p.pageLabelText, row.labelText);
    EXPECT_EQ(p.anchorCell, row.anchor);
    // PlaceImage returns only the final slot, so the value before the last + 1 is worked out
    // backwards from it.
    EXPECT_EQ(p.nextSlot - 1, row.slotAfterGroupEnd);
    EXPECT_EQ(p.ruledRangeD, row.ruledD);
    EXPECT_EQ(p.ruledRangeI, row.ruledI);
    EXPECT_EQ(p.nextSlot, row.slotReturned);
    slot = p.nextSlot;
  }
}

// ---- k = 0 ----

TEST(SheetLayoutTest, ZeroImagesPerPageFailsFirstAtTheRowRange) {
  // Columns and rows per image do not divide by k and succeed.
  EXPECT_EQ(LayoutColumns(6.5, 4).pictureColumnWidth, 32);
  std::int32_t R = RowsPerImage(5);
  // The number and the text are checked by separate calls, as each helper runs the function
  // itself.
  EXPECT_EQ(ErrorNumberOf([&] { LayoutRows(7, 0, R); }), 11);
  EXPECT_EQ(ErrorTextOf([&] { LayoutRows(7, 0, R); }), "0 で除算しました。");
  // Also with no photographs: the division itself is refused.
  EXPECT_EQ(ErrorNumberOf([&] { LayoutRows(0, 0, R); }), 11);
  // A placement would divide by k as well.
  EXPECT_EQ(ErrorNumberOf([&] { PlaceImage(0, 0, 1, 2, 0, R); }), 11);
}

// ---- k = 1: every photograph is a group of its own ----

TEST(SheetLayoutTest, OneImagePerPageAlternatesBlocksAndLabelsEveryPhotograph) {
  const std::int32_t G = 1, P = 2, R = 9;
  BlockSlot slot = 0;
  for (std::int32_t i = 0; i < 9; ++i) {
    SCOPED_TRACE(i);
    ImagePlacement p = PlaceImage(i, slot, G, P, 1, R);
    // Two photographs share a band when k = 1. Photographs 0 and 1 stand at row 1 × 2 + 0 + 1 = 3,
    // photographs 2 and 3 at 2 × 2 + 9 + 1 = 14.
    const std::int32_t q = i / 2;
    EXPECT_EQ(p.block, i % 2 == 0 ? Block::kLeft : Block::kRight);
    EXPECT_EQ(p.topRow, (q + 1) * P + q * R + G);
    ASSERT_TRUE(p.hasPageLabel);
    EXPECT_EQ(p.pageLabelText, kNo + std::to_string(i + 1));
    // The label stands in the row directly above the photograph.
    EXPECT_EQ(p.pageLabelCell, std::string(i % 2 == 0 ? "D" : "I") + std::to_string(p.topRow - 1));
    EXPECT_EQ(p.anchorCell, std::string(i % 2 == 0 ? "B" : "G") + std::to_string(p.topRow));
    slot = p.nextSlot;
  }
}

// ---- n = 1 ----

TEST(SheetLayoutTest, SinglePhotographForSeveralGroupSizes) {
  const std::int32_t R = 9, G = 1, P = 2;
  struct Case {
    std::uint8_t k;
    double N;
  };
  // The row count is (floor(2n / k) + 1) × k × R. For k = 2 that is (1 + 1) × 2 = 4 times R;
  // rounding 1/2 down on each side before adding would give only 2 times R.
  for (Case c : {Case{1, 3.0 * R}, Case{2, 4.0 * R}, Case{3, 3.0 * R}, Case{4, 4.0 * R}, Case{255, 255.0 * R}}) {
    SCOPED_TRACE(int(c.k));
    RowRange rows = LayoutRows(1, c.k, R);
    EXPECT_EQ(rows.rowCount, c.N);
    // Converted to a whole number first, since to_string of a double would add decimals.
    EXPECT_EQ(rows.address, "1:" + std::to_string(static_cast<long>(c.N)));
    ImagePlacement p = PlaceImage(0, 0, G, P, c.k, R);
    EXPECT_EQ(p.block, Block::kLeft);
    EXPECT_EQ(p.pageLabelCell, "D" + std::to_string(P + G - 1));
    EXPECT_EQ(p.pageLabelText, kNo + "1");
    EXPECT_EQ(p.anchorCell, "B" + std::to_string(P + G));
  }
}

// ---- partial groups ----

TEST(SheetLayoutTest, PartialLastGroupAndMissingRightGroup) {
  // k = 4, n = 5: a full left group, then one photograph in the right group.
  EXPECT_EQ(LayoutRows(5, 4, 9).rowCount, 3 * 4 * 9);  // (10 div 4 + 1) × 36
  BlockSlot slot = 0;
  std::vector<ImagePlacement> placements;
  for (int i = 0; i < 5; ++i) {
    placements.push_back(PlaceImage(i, slot, 1, 2, 4, 9));
    slot = placements.back().nextSlot;
  }
  EXPECT_EQ(placements[4].block, Block::kRight);
  // The slots run 0, 1, 2, 3 for the full left group and then return to 3 - 4 + 1 = 0, so the
  // fifth photograph is level with the first: 2 + 0 + 1 = 3.
  EXPECT_EQ(placements[4].anchorCell, "G3");
  EXPECT_EQ(placements[4].pageLabelCell, "I2");
  EXPECT_EQ(placements[4].pageLabelText, kNo + "2");
  EXPECT_EQ(slot, 1);

  // k = 3, n = 2: the band has no right group; the left photographs still
  // rule the same rows of column I.
  ImagePlacement first = PlaceImage(0, 0, 1, 2, 3, 9);
  ImagePlacement second = PlaceImage(1, first.nextSlot, 1, 2, 3, 9);
  EXPECT_EQ(second.block, Block::kLeft);
  EXPECT_EQ(second.ruledRangeI, "I12:I19");
  EXPECT_EQ(LayoutRows(2, 3, 9).rowCount, 54);  // (4 div 3 + 1) × 27
}

// ---- rows 0 and below, one-row and reversed ranges ----

TEST(SheetLayoutTest, SmallGapsGiveRowZeroAndNegativeRows) {
  struct Case {
    std::uint8_t P, G;
    const char* labelCell;
    const char* anchor;
    const char* ruledD;
  };
  // The addresses are put together without asking whether the row exists. With both gaps 0 the
  // photograph starts at row 0, its label falls on row -1 and the ruling ends at 0 + 9 - 0 - 1 =
  // 8.
  const std::vector<Case> cases = {
      {0, 0, "D-1", "B0", "D0:D8"},
      {1, 0, "D0", "B1", "D1:D9"},
      {0, 1, "D0", "B1", "D1:D8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.P) + "+" + std::to_string(c.G));
    ImagePlacement p = PlaceImage(0, 0, c.G, c.P, 3, 9);
    EXPECT_EQ(p.pageLabelCell, c.labelCell);
    EXPECT_EQ(p.anchorCell, c.anchor);
    EXPECT_EQ(p.ruledRangeD, c.ruledD);
  }
}

TEST(SheetLayoutTest, ImageGapAtOrBeyondRowsPerImageGivesOneRowOrReversedRanges) {
  // R = 9: G = 8 rules one row, G = 9 and more give end rows above the start.
  struct Case {
    std::uint8_t G;
    const char* ruledD;
    const char* ruledI;
  };
  for (Case c : {Case{8, "D10:D10", "I10:I10"}, Case{9, "D11:D10", "I11:I10"}, Case{20, "D22:D10", "I22:I10"}}) {
    SCOPED_TRACE(int(c.G));
    // The end row is P + R - 1 = 2 + 9 - 1 = 10 whatever G is, because G moves the start down and
    // shortens the range by as much. With G = 20 the start is 22 and the range runs backwards.
    ImagePlacement p = PlaceImage(0, 0, c.G, 2, 3, 9);
    EXPECT_EQ(p.ruledRangeD, c.ruledD);
    EXPECT_EQ(p.ruledRangeI, c.ruledI);
  }
}

// ---- rounding ----

TEST(SheetLayoutTest, RowsPerImageRoundsExactHalvesToEven) {
  struct Case {
    double H;
    double quotient;  // H × 28.25 / 18, exactly a half
    std::int32_t R;
  };
  // The quotients 56.5, 2.5 and 0.5 tell rounding to even from rounding halves up; 169.5 and 3.5
  // tell it from cutting the fraction off. The hexadecimal literals give the exact doubles whose
  // quotient is a half.
  const std::vector<Case> cases = {
      {36, 56.5, 57},                         // 56.5 -> 56
      {108, 169.5, 171},                      // 169.5 -> 170
      {0x1.97c9a0d97c9a1p+0, 2.5, 3},         // 2.5 -> 2
      {0x1.1d738a31d738ap+1, 3.5, 5},         // 3.5 -> 4
      {0x1.463ae71463ae7p-2, 0.5, 1},         // 0.5 -> 0
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.H);
    // If the quotient were off by its last bit, the case would pass or fail without testing a tie
    // at all.
    ASSERT_EQ(c.H * 28.25 / 18, c.quotient);  // the case really is a half
    EXPECT_EQ(RowsPerImage(c.H), c.R);
  }
  // Small and zero heights: R = 1; negative heights as computed.
  EXPECT_EQ(RowsPerImage(0.3), 1);
  EXPECT_EQ(RowsPerImage(0), 1);
  EXPECT_EQ(RowsPerImage(-5), -7);  // -7.847 -> -8, + 1
}

TEST(SheetLayoutTest, ColumnWidthsAndPictureSizeFloorWithoutRounding) {
  struct Case {
    double cm;
    double columnWidth;  // floor(cm × 4.78) + 1
    double points;       // floor(cm × 28.25)
  };
  // The negative case separates floor from cutting off: -4.78 goes to -5 and gives -4 after the +
  // 1, and -28.25 goes to -29. Cutting off would give -3 and -28.
  const std::vector<Case> cases = {
      {6.5, 32, 183}, {4, 20, 113}, {0, 1, 0}, {0.2, 1, 5}, {10, 48, 282}, {-1, -4, -29},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cm);
    EXPECT_EQ(LayoutColumns(c.cm, c.cm).pictureColumnWidth, c.columnWidth);
    EXPECT_EQ(LayoutColumns(0, c.cm).commentColumnWidth, c.columnWidth);
    // The other size is 0 here and in the next check, so a height and width taken for each other
    // would show.
    EXPECT_EQ(LayoutPicture(c.cm, 0).height, c.points);
    EXPECT_EQ(LayoutPicture(0, c.cm).width, c.points);
  }
}

// ---- overflow ----

TEST(SheetLayoutTest, OverflowFailsWithSix) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // R at the top of the 32-bit range still converts; one more does not.
  EXPECT_EQ(RowsPerImage(1368308163.8230088), 2147483647);
  struct Case {
    const char* what;
    std::function<void()> f;
  };
  // Each case passes the 32-bit limit 2147483647, or leaves the range of doubles, at a different
  // step. 255 × 8421505 is 2147483775, just too large, while 255 × 8421504 is 2147483520 and fits.
  // The last case uses R = 0, so that the products stay 0 and only the + 1 on the slot can fail.
  const std::vector<Case> cases = {
      {"R just beyond 32 bits", [] { RowsPerImage(1368308165); }},
      {"R far beyond", [] { RowsPerImage(1e300); }},
      {"R below the range", [] { RowsPerImage(-1368308170); }},
      {"H x 28.25 overflows", [] { RowsPerImage(1e308); }},
      {"H is NaN", [=] { RowsPerImage(nan); }},
      {"H is infinite", [=] { RowsPerImage(inf); }},
      {"W x 4.78 overflows", [] { LayoutColumns(1e308, 1); }},
      {"C is NaN", [=] { LayoutColumns(1, nan); }},
      {"picture height overflows", [] { LayoutPicture(1e307, 1); }},
      {"k x R beyond 32 bits", [] { LayoutRows(1, 255, 8421505); }},
      {"b x R beyond 32 bits", [] { PlaceImage(1, 3, 1, 2, 255, 1000000000); }},
      {"top row beyond 32 bits", [] { PlaceImage(0, 1, 255, 255, 3, 2147483647 - 300); }},
      {"end row beyond 32 bits", [] { PlaceImage(0, 0, 0, 255, 3, 2147483647 - 100); }},
      {"next slot beyond 32 bits", [] { PlaceImage(1, 2147483647, 0, 0, 3, 0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ErrorNumberOf(c.f), 6);
    EXPECT_EQ(ErrorTextOf(c.f), "オーバーフローしました。");
  }
  // k x R just inside the range is fine.
  EXPECT_EQ(LayoutRows(1, 255, 8421504).rowCount, 255.0 * 8421504);
}

// ---- number texts ----

TEST(SheetLayoutTest, NumberTextIsPlainDecimal) {
  struct Case {
    double value;
    const char* text;
  };
  // Negative zero must lose its sign, and fifteen-digit values must appear in full, without an
  // exponent.
  for (Case c : {Case{0, "0"}, Case{-0.0, "0"}, Case{135, "135"}, Case{-1, "-1"}, Case{65537, "65537"},
                 Case{140735340806144.0, "140735340806144"}, Case{999999999999999.0, "999999999999999"},
                 Case{0.5, "0.5"}}) {
    EXPECT_EQ(NumberText(c.value), c.text);
  }
  // The smallest 32-bit value has no positive counterpart, so code that negated it to write its
  // digits would overflow.
  EXPECT_EQ(NumberText(std::int32_t{-2147483647 - 1}), "-2147483648");
  EXPECT_EQ(NumberText(std::int32_t{42}), "42");
}

// ---- the closed forms, over many random settings ----

TEST(SheetLayoutTest, PlacementsFollowTheClosedFormsForRandomSettings) {
  // The fixed seed makes a failing round repeatable with the same standard library.
  std::mt19937 random(20240611);
  // Group sizes start at 1, since 0 is refused with error 11; the gaps may be any byte value, 0
  // included.
  std::uniform_int_distribution<int> byte(0, 255), groupSize(1, 255), count(1, 3000);
  std::uniform_real_distribution<double> height(0.1, 30);
  for (int round = 0; round < 300; ++round) {
    // The first 20 rounds go through group sizes 1 to 4, which end a group often; later rounds
    // draw from the whole range.
    const std::int64_t k = round < 20 ? 1 + round % 4 : groupSize(random);
    // The settings are held in 64 bits so that the expected values are computed without the 32-bit
    // limits of the functions under test.
    const std::int64_t G = byte(random), P = byte(random);
    const std::int32_t n = count(random);
    const double H = height(random);
    const std::int64_t R = RowsPerImage(H);
    SCOPED_TRACE("k=" + std::to_string(k) + " G=" + std::to_string(G) + " P=" + std::to_string(P) +
                 " n=" + std::to_string(n) + " R=" + std::to_string(R));

    EXPECT_EQ(LayoutRows(n, static_cast<std::uint8_t>(k), static_cast<std::int32_t>(R)).rowCount,
              static_cast<double>((2 * n / k + 1) * k * R));

    BlockSlot slot = 0;
    for (std::int64_t i = 0; i < n; ++i) {
      // q is the band, j the place within the group and g the group. For k = 3 and i = 7 they are
      // 1, 1 and 2, so the slot is 1 × 3 + 1 = 4.
      const std::int64_t q = i / (2 * k), j = i % k, g = i / k;
      ASSERT_EQ(slot, q * k + j) << "i=" << i;
      ImagePlacement p = PlaceImage(static_cast<std::int32_t>(i), slot, static_cast<std::uint8_t>(G),
                                    static_cast<std::uint8_t>(P), static_cast<std::uint8_t>(k),
                                    static_cast<std::int32_t>(R));
      const bool left = g % 2 == 0;
      // Every band up to this one adds one page gap, and every slot above adds R rows. With P = 2,
      // G = 1 and R = 9, i = 7 at k = 3 gives 2 × 2 + 4 × 9 + 1 = 41, and the ruling ends at 41 +
      // 9 - 1 - 1 = 48.
      const std::int64_t a = (q + 1) * P + (q * k + j) * R + G;
      const std::int64_t e = a + R - G - 1;
      ASSERT_EQ(p.block, left ? Block::kLeft : Block::kRight) << "i=" << i;
      ASSERT_EQ(p.topRow, a) << "i=" << i;
      ASSERT_EQ(p.anchorCell, (left ? "B" : "G") + std::to_string(a)) << "i=" << i;
      ASSERT_EQ(p.hasPageLabel, j == 0) << "i=" << i;
      if (j == 0) {
        ASSERT_EQ(p.pageLabelCell, (left ? "D" : "I") + std::to_string(a - 1)) << "i=" << i;
        ASSERT_EQ(p.pageLabelText, kNo + std::to_string(g + 1)) << "i=" << i;
      }
      ASSERT_EQ(p.ruledRangeD, "D" + std::to_string(a) + ":D" + std::to_string(e)) << "i=" << i;
      ASSERT_EQ(p.ruledRangeI, "I" + std::to_string(a) + ":I" + std::to_string(e)) << "i=" << i;
      // Passes on the slot PlaceImage returned, not one computed here, so the chain of calls
      // itself is tested.
      slot = p.nextSlot;
    }
  }
}

// The largest picture of the photograph's proportions that fits the box,
// centred; off, or with proportions that are no positive number, the box.
TEST(FitPicture, Table) {
  // The box is 141 high and 183 wide; the proportion given to FitPicture is width divided by
  // height.
  const PictureSize box{141, 183, true};
  PictureSize off = box;
  off.keepAspectRatio = false;
  struct Case {
    const char* what;
    PictureSize box;
    double proportion;
    PictureFit fit;
  };
  // For 0.75 the full height gives a width of 141 × 0.75 = 105.75, and half of the 77.25 left over
  // is 38.625. For 4:3 the full height would need 188, more than 183, so the width rules: the
  // height is 137.25 and 1.875 stays free above. The empty box comes back unchanged, still 183
  // wide.
  const Case cases[] = {
      {"3:4 portrait: as high, narrower", box, 0.75, {141, 105.75, 38.625, 0}},
      {"4:3 landscape: as wide, lower", box, 4.0 / 3, {137.25, 183, 0, 1.875}},
      {"the box's own proportion", box, 183.0 / 141, {141, 183, 0, 0}},
      {"a panorama", box, 10, {18.3, 183, 0, 61.35}},
      {"off", off, 0.75, {141, 183, 0, 0}},
      {"zero", box, 0, {141, 183, 0, 0}},
      {"not a number", box, NAN, {141, 183, 0, 0}},
      {"infinite", box, INFINITY, {141, 183, 0, 0}},
      {"an empty box", PictureSize{0, 183, true}, 0.75, {0, 183, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const PictureFit f = FitPicture(c.box, c.proportion);
    // Compared within a tolerance, because proportions such as 4.0 / 3 have no exact double.
    EXPECT_NEAR(f.height, c.fit.height, 1e-9);
    EXPECT_NEAR(f.width, c.fit.width, 1e-9);
    EXPECT_NEAR(f.left, c.fit.left, 1e-9);
    EXPECT_NEAR(f.top, c.fit.top, 1e-9);
  }
}

}  // namespace
}  // namespace tavolen::generation
