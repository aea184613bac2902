// The print plan: where the run puts page breaks and how many pages the
// ledger prints on, over the shipped template's page and others.

#include "generation/print_layout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "spreadsheet/document/column_model.h"

namespace tavolen::generation {
namespace {

// The shipped template's page: A4 portrait at 100 %, margins 1.9 cm top and
// bottom, 1.5 cm left and right (as the template stores them, in inches).
spreadsheet::PageSetupValues ShippedPage() {
  spreadsheet::PageSetupValues p;
  p.leftMargin = p.rightMargin = 0.5902777777777778 * 72;
  p.topMargin = p.bottomMargin = 0.7486111111111111 * 72;
  p.headerMargin = p.footerMargin = 0.31527777777777777 * 72;
  return p;
}

// Columns A to J for the settings, in the column model of 8-pixel digits.
LedgerColumns Columns(const settings::SettingsRecord& s) {
  const ColumnWidths w = LayoutColumns(s.ImageWidthCm, s.CommentWidthCm);
  const spreadsheet::document::ColumnModel model(8);
  const auto points = [&](double chars) { return model.pixels(model.stored(chars)) * 0.75; };
  const double narrow = points(w.narrowWidth), picture = points(w.pictureColumnWidth),
               comment = points(w.commentColumnWidth);
  return {narrow, picture, narrow, comment, narrow, narrow, picture, narrow, comment, narrow};
}

settings::SettingsRecord Settings(double H, double W, double C, int G, int P, int k) {
  settings::SettingsRecord s;
  s.ImageHeightCm = H;
  s.ImageWidthCm = W;
  s.CommentWidthCm = C;
  s.ImageGapRows = static_cast<std::uint8_t>(G);
  s.PageGapRows = static_cast<std::uint8_t>(P);
  s.ImagesPerPage = static_cast<std::uint8_t>(k);
  return s;
}

struct Case {
  const char* what;
  settings::SettingsRecord settings;
  int photos;
  TemplateBreaks templateBreaks;
  std::vector<std::int32_t> rowBreaks;
  std::vector<std::int32_t> columnBreaks;
  int pages;
};

TEST(PrintLayout, BreaksAndPagesOnTheShippedPage) {
  const std::vector<Case> cases = {
      // One band of three groups' rows fills a page exactly: the reader
      // breaks before every label by itself, and the template's break
      // before F stays as it is.
      {"shipped settings", Settings(7.5, 10, 5, 1, 1, 3), 30, {{}, {6}}, {}, {6}, 10},
      // A left group alone still rules column I: its right page prints.
      {"shipped, one group", Settings(7.5, 10, 5, 1, 1, 3), 3, {{}, {6}}, {}, {6}, 2},
      {"shipped, four photos", Settings(7.5, 10, 5, 1, 1, 3), 4, {{}, {6}}, {}, {6}, 2},
      // Bands of 29 rows: a break before each label from the second on.
      {"worked example", Settings(5, 6.5, 4, 1, 2, 3), 30, {{}, {6}}, {31, 60, 89, 118}, {6}, 10},
      // Four 12-row photographs do not fit 40 rows: the fourth goes on over
      // the next page, which starts with its gap row.
      {"a group taller than the page", Settings(7, 9, 5, 1, 1, 4), 30, {{}, {6}},
       {37, 50, 86, 99, 135, 148, 184}, {6}, 16},
      // The photograph fills its rows: the page goes on at the next one.
      {"no row between photographs", Settings(4, 5, 3, 1, 1, 6), 30, {{}, {6}}, {37, 44, 80, 87, 123}, {6}, 12},
      // Column B and D do not fit side by side: the reader breaks before D
      // by itself; a page of a right block without photographs prints only
      // where its comment column is.
      {"blocks wider than the page", Settings(9, 12, 6, 2, 3, 2), 30, {{}, {6}},
       {37, 70, 103, 136, 169, 202, 235}, {6}, 31},
      // The template's breaks: kept between groups (row 30, column F),
      // dropped inside a group (row 10, column C) and below the ledger.
      {"the template's breaks", Settings(5, 6.5, 4, 1, 2, 3), 9, {{10, 30, 500}, {3, 6}}, {30, 31}, {6}, 4},
      {"no photographs", Settings(7.5, 10, 5, 1, 1, 3), 0, {{10}, {6}}, {10}, {6}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const PrintPlan plan = PlanPrint(LedgerRowsFor(c.settings, c.photos), ShippedPage(), Columns(c.settings),
                                     c.templateBreaks);
    EXPECT_EQ(plan.rowBreaks, c.rowBreaks);
    EXPECT_EQ(plan.columnBreaks, c.columnBreaks);
    EXPECT_EQ(plan.pages, c.pages);
  }
}

TEST(PrintLayout, PagesWideEnoughForBothBlocksTakeBandsWhole) {
  // A3 landscape: the ten columns fit across, so no column break is
  // written and both groups of a band print on one page.
  spreadsheet::PageSetupValues a3 = ShippedPage();
  a3.paperWidth = 1190.55;
  a3.paperHeight = 841.89;
  const settings::SettingsRecord s = Settings(5, 6.5, 4, 1, 2, 3);
  const PrintPlan plan = PlanPrint(LedgerRowsFor(s, 30), a3, Columns(s), {});
  EXPECT_EQ(plan.columnBreaks, std::vector<std::int32_t>{});
  EXPECT_EQ(plan.columnPages, 1);
  EXPECT_EQ(plan.rowBreaks, (std::vector<std::int32_t>{31, 60, 89, 118}));
  EXPECT_EQ(plan.pages, 5);
}

TEST(PrintLayout, ScalingChangesWhatAPageHolds) {
  const settings::SettingsRecord s = Settings(7, 9, 5, 1, 1, 4);
  // At 70 % a page takes 58 rows: a whole band of four 12-row photographs.
  spreadsheet::PageSetupValues small = ShippedPage();
  small.zoom = 70;
  PrintPlan plan = PlanPrint(LedgerRowsFor(s, 30), small, Columns(s), {{}, {6}});
  EXPECT_EQ(plan.rowBreaks, (std::vector<std::int32_t>{50, 99, 148}));
  EXPECT_EQ(plan.pages, 8);
  // Fitted to one page across: the scale that fits A to J (55 %).
  spreadsheet::PageSetupValues fitted = ShippedPage();
  fitted.fitToPages = true;
  fitted.fitToPagesWide = 1;
  fitted.fitToPagesTall = 0;
  EXPECT_EQ(PrintScale(fitted, Columns(s)), 55);
  plan = PlanPrint(LedgerRowsFor(s, 30), fitted, Columns(s), {});
  EXPECT_EQ(plan.columnBreaks, std::vector<std::int32_t>{});
  EXPECT_EQ(plan.pages, 4);
}

TEST(PrintLayout, ManyGroupsKeepToTheBreaksASheetHolds) {
  const settings::SettingsRecord s = Settings(5, 6.5, 4, 1, 2, 1);
  const PrintPlan plan = PlanPrint(LedgerRowsFor(s, 32767), ShippedPage(), Columns(s), {});
  EXPECT_EQ(plan.rowBreaks.size(), kMaxManualBreaks);
  EXPECT_EQ(plan.pages, 32767 + 1);  // the last band's right page prints its ruled rows
}

}  // namespace
}  // namespace tavolen::generation
