// The object model's operations and their refusals, and what reaches the file.
// The object model is one for both file formats: every test of ObjectModel
// runs on an Excel 97-2003 (.xls) and on an Excel 2007+ (.xlsx) template, and
// what it writes is read back by Gnumeric, which reads both. What only one
// format's records show is tested on that format (Biff8ObjectModel here, the
// OOXML parts in tests/spreadsheet/xlsx).

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cmath>
#include <csignal>
#include <limits>

#include "engine_test_support.h"
#include "spreadsheet/document/text.h"
#include "spreadsheet/xls/records/cells.h"
#include "spreadsheet/xls/records/record_types.h"
#include "spreadsheet/xls/records/setup.h"
#include "spreadsheet/xls/workbook_reader.h"
#include "spreadsheet/xls/workbook_writer.h"

namespace tavolen::spreadsheet {
namespace {

using namespace testing_support;

// Runs f and returns the number of the AppError it throws, or 0 when it throws nothing. Other
// exceptions pass through and fail the test. The description is written only on an AppError, so
// after a success the string keeps its earlier text.
template <class F>
int ErrorOf(F&& f, std::string* description = nullptr) {
  try {
    f();
  } catch (const AppError& e) {
    if (description) *description = e.description();
    return e.number();
  }
  return 0;
}

// A file format, by a template made by LibreOffice with Sheet1 and メモ.
struct Format {
  const char* name;
  std::string templatePath;
  std::string extension;
  std::string allRows;      // Rows() of every row of a sheet
  std::string pastLastRow;  // Rows() one past the last row
  // Columns() of the first column that does not exist: IW after IV, or XFE after XFD.
  std::string pastLastColumn;
  // Columns() of the last column. The part before the colon also serves to build a cell address.
  std::string lastColumn;
};
// GoogleTest calls this to show the parameter in its messages; without it the struct would be
// printed as raw bytes.
void PrintTo(const Format& f, std::ostream* os) { *os << f.name; }

// The sheets differ in size: 65,536 rows by 256 columns in .xls, 1,048,576 rows by 16,384 columns
// in .xlsx. Tests that touch an edge take it from here instead of writing it out.
const Format kFormats[] = {
    {"xls", DataPath("xls/lo-template.xls"), ".xls", "1:65536", "1:65537", "IW:IW", "IV:IV"},
    {"xlsx", DataPath("xlsx/lo-template.xlsx"), ".xlsx", "1:1048576", "1:1048577", "XFE:XFE", "XFD:XFD"},
};

// Gives each test its own copy of the template in its own folder. GoogleTest builds a new fixture
// for every test and parameter, so one test's saves do not reach another's workbook.
class ObjectModel : public ::testing::TestWithParam<Format> {
 protected:
  void SetUp() override { path_ = dir_.CopyIn(GetParam().templatePath, "book" + GetParam().extension); }
  // Gnumeric's reading of Sheet1 of `path` against `expected` (PATH=VALUE, see
  // expect_in_gnumeric.py); "" when all match, else what does not.
  static std::string InGnumeric(const std::string& path, const std::vector<std::string>& expected,
                                const std::string& sheet = "Sheet1") {
    std::string command = "/usr/bin/python3 " + ShellQuote(SourcePath("tests/spreadsheet/engine/expect_in_gnumeric.py")) +
                          " " + ShellQuote(path) + " --sheet " + ShellQuote(sheet);
    // Each expectation is quoted by itself, because values may hold blanks, brackets and double
    // quotes, as in merged=["B12:C13"], and must reach the script as one argument.
    for (const std::string& e : expected) command += " " + ShellQuote(e);
    std::string out;
    // The error output is joined to the normal output, so that a Python traceback shows up in the
    // failed expectation.
    const int rc = RunCommand(command + " 2>&1", out);
    // A failing command that prints nothing yields "exit N" instead of "", since an empty string
    // means that everything matched.
    return rc == 0 ? "" : out.empty() ? "exit " + std::to_string(rc) : out;
  }
  ScratchFolder dir_;
  std::string path_;
};

// BIFF8 records seen by xlrd and our own reader.
class Biff8ObjectModel : public ::testing::Test {
 protected:
  // The .xls template only: these tests look at records that an .xlsx file does not have.
  void SetUp() override { path_ = dir_.CopyIn(DataPath("xls/lo-template.xls"), "book.xls"); }
  ScratchFolder dir_;
  std::string path_;
};

TEST_P(ObjectModel, OperationsBeforeOpenAndAfterQuitFailCleanly) {
  Application x(StartWorkbookEngine());
  // While no workbook is open, each step that needs one gives 91, the error for an object variable
  // that is not set.
  EXPECT_EQ(ErrorOf([&] { x.Worksheets("Sheet1").Select(); }), 91);
  EXPECT_EQ(ErrorOf([&] { x.Range("A1").Select(); }), 91);
  EXPECT_EQ(ErrorOf([&] { x.Selection().RowHeight = 18; }), 91);
  EXPECT_EQ(ErrorOf([&] { x.ActiveWorkbook().Save(); }), 91);
  EXPECT_EQ(ErrorOf([&] { x.ActiveWorkbook().BuiltinDocumentProperties(1).Value = "t"; }), 91);
  x.Workbooks().Open(path_);
  x.Quit();
  // After Quit the number changes from 91 to the application's own. It applies to a second Quit
  // and to setting DisplayAlerts as well, although neither needs an open workbook.
  for (auto op : std::vector<std::function<void()>>{
           [&] { x.Workbooks().Open(path_); }, [&] { x.Range("A1").Select(); },
           [&] { x.ActiveWorkbook().Save(); }, [&] { x.Quit(); }, [&] { x.DisplayAlerts = false; }}) {
    EXPECT_EQ(ErrorOf(op), error_code::kApplicationDefined);
  }
}

TEST_P(ObjectModel, SheetNamesMatchIgnoringCase) {
  Application x(StartWorkbookEngine());
  x.Workbooks().Open(path_);
  x.Worksheets("sheet1").Select();
  x.Worksheets("SHEET1").Select();
  x.Worksheets("メモ").Select();
  std::string d;
  EXPECT_EQ(ErrorOf([&] { x.Worksheets("Sheet2").Select(); }, &d), error_code::kSubscriptOutOfRange);
  EXPECT_EQ(d, "インデックスが有効範囲にありません。");
  // Only letter case is forgiven: the trailing blank makes this a different name.
  EXPECT_EQ(ErrorOf([&] { x.Worksheets("Sheet1 ").Select(); }), error_code::kSubscriptOutOfRange);
}

TEST_P(ObjectModel, ValuesThePropertiesRefuse) {
  Application x(StartWorkbookEngine());
  x.Workbooks().Open(path_);
  x.Worksheets("Sheet1").Select();
  x.Range("D3:D10").Select();
  // NaN makes every ordered comparison false, so a check such as "below 0 or above 255" alone
  // would let it through. That is why width and height each have a NaN case.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* what;
    std::function<void()> op;
  };
  // The cases run in order on one Application with D3:D10 selected. A refused operation has to
  // leave that selection in place, because the later cases use it. The last one depends on it too:
  // setting a picture's height fails because cells, not a picture, are selected.
  const Case refused[] = {
      {"width 255.5", [&] { x.Selection().ColumnWidth = 255.5; }},
      {"width -1", [&] { x.Selection().ColumnWidth = -1; }},
      {"width NaN", [&] { x.Columns("B:B").ColumnWidth = nan; }},
      {"height 410", [&] { x.Selection().RowHeight = 410; }},
      {"height -0.5", [&] { x.Selection().RowHeight = -0.5; }},
      {"height NaN", [&] { x.Selection().RowHeight = nan; }},
      {"formula", [&] { x.Selection().FormulaR1C1 = std::string("=1+1"); }},
      {"bad UTF-8", [&] { x.Selection().FormulaR1C1 = std::string("\xff\xfe"); }},
      {"too long", [&] { x.Selection().FormulaR1C1 = std::string(32768, 'a'); }},
      {"halign 0", [&] { x.Selection().HorizontalAlignment = 0; }},
      {"valign right", [&] { x.Selection().VerticalAlignment = xlRight; }},
      {"orientation 91", [&] { x.Selection().Orientation = 91; }},
      {"border left", [&] { x.Selection().Borders(7).LineStyle = xlContinuous; }},
      {"line style 99", [&] { x.Selection().Borders(xlEdgeBottom).LineStyle = 99; }},
      {"weight 3", [&] { x.Selection().Borders(xlEdgeBottom).Weight = 3; }},
      {"colour 57", [&] { x.Selection().Borders(xlEdgeBottom).ColorIndex = 57; }},
      {"order 3", [&] { x.ActiveSheet().PageSetup().Order = 3; }},
      {"property 4", [&] { x.ActiveWorkbook().BuiltinDocumentProperties(4).Value = "k"; }},
      {"property text", [&] { x.ActiveWorkbook().BuiltinDocumentProperties(1).Value = "\xc3"; }},
      {"rows past the sheet", [&] { x.Rows(GetParam().pastLastRow).Select(); }},
      {"row 0", [&] { x.Range("D0").Select(); }},
      {"column past the sheet", [&] { x.Columns(GetParam().pastLastColumn).ColumnWidth = 2; }},
      {"picture", [&] { x.ActiveSheet().Pictures().Insert(DataPath("xls/lo-template.xls")).Select(); }},
      {"picture size", [&] { x.Selection().ShapeRange().Height = 10; }},
  };
  for (const Case& c : refused) {
    // Only the number is compared here; the wording of the refusals is checked in
    // EachRefusalSaysTheSameInBothFormats.
    EXPECT_EQ(ErrorOf(c.op), error_code::kApplicationDefined) << c.what;
  }
  std::string d;
  ErrorOf([&] { x.ActiveSheet().Pictures().Insert("p.jpg").Select(); }, &d);
  EXPECT_NE(d.find("p.jpg"), std::string::npos) << d;  // the missing file is named
  // The limits themselves are accepted.
  x.Selection().ColumnWidth = 255;
  // The accepted values are the ends of the ranges: 0 to 255 characters for a width, 0 to 409.5
  // points for a height. No ErrorOf is around them, so a refusal would escape as an exception and
  // fail the test.
  x.Selection().ColumnWidth = 0;
  x.Selection().RowHeight = 409.5;
  x.Selection().RowHeight = 0;
  x.Selection().Orientation = -90;
  x.Rows(GetParam().allRows).Select();
  x.Columns(GetParam().lastColumn).ColumnWidth = 2;
}

// Every refusal of the object model, with its number and its words, the same
// whatever the workbook's format.
TEST_P(ObjectModel, EachRefusalSaysTheSameInBothFormats) {
  Application x(StartWorkbookEngine());
  struct Case {
    std::function<void()> op;
    int number;
    const char* description;
  };
  // This has to run before Open below, since opening a workbook ends the state that gives error
  // 91.
  const Case beforeOpen[] = {
      {[&] { x.Range("A1").Select(); }, 91, "オブジェクト変数または With ブロック変数が設定されていません。"},
  };
  for (const Case& c : beforeOpen) {
    std::string d;
    EXPECT_EQ(ErrorOf(c.op, &d), c.number) << c.description;
    EXPECT_EQ(d, c.description);
  }
  x.Workbooks().Open(path_);
  x.Worksheets("Sheet1").Select();
  // The property cases below act on this selection; without one they would fail for another reason
  // and with other words.
  x.Range("D3:D10").Select();
  const Case cases[] = {
      {[&] { x.Worksheets("Sheet9").Select(); }, 9, "インデックスが有効範囲にありません。"},
      {[&] { x.Range("D0").Select(); }, 1004, "'D0' は正しいセル範囲のアドレスではありません。"},
      {[&] { x.Selection().ColumnWidth = 256; }, 1004, "ColumnWidth プロパティを設定できません (0 から 255 文字まで)。"},
      {[&] { x.Selection().RowHeight = 410; }, 1004, "RowHeight プロパティを設定できません (0 から 409.5 ポイントまで)。"},
      {[&] { x.Selection().FormulaR1C1 = std::string("=A1"); }, 1004, "数式の入力はサポートされていません。"},
      {[&] { x.Selection().FormulaR1C1 = std::string("\xff"); }, 1004, "文字列に正しくない文字が含まれています。"},
      {[&] { x.Selection().FormulaR1C1 = std::string(32768, 'x'); }, 1004, "文字列が長すぎます (32,767 文字まで)。"},
      {[&] { x.Selection().HorizontalAlignment = 0; }, 1004, "HorizontalAlignment プロパティを設定できません。"},
      {[&] { x.Selection().VerticalAlignment = xlRight; }, 1004, "VerticalAlignment プロパティを設定できません。"},
      {[&] { x.Selection().Orientation = 91; }, 1004, "Orientation プロパティを設定できません。"},
      {[&] { x.Selection().Borders(7).LineStyle = xlContinuous; }, 1004, "この罫線 (Borders の番号) はサポートされていません。"},
      {[&] { x.Selection().Borders(xlEdgeBottom).LineStyle = 99; }, 1004,
       "Border クラスの LineStyle プロパティを設定できません。"},
      {[&] { x.Selection().Borders(xlEdgeBottom).Weight = 3; }, 1004, "Border クラスの Weight プロパティを設定できません。"},
      {[&] { x.Selection().Borders(xlEdgeBottom).ColorIndex = 57; }, 1004,
       "Border クラスの ColorIndex プロパティを設定できません。"},
      {[&] { x.ActiveSheet().PageSetup().Order = 3; }, 1004, "PageSetup クラスの Order プロパティを設定できません。"},
      {[&] { x.ActiveWorkbook().BuiltinDocumentProperties(4).Value = "k"; }, 1004,
       "このドキュメント プロパティは設定できません。"},
      {[&] { x.ActiveWorkbook().BuiltinDocumentProperties(1).Value = "\xc3"; }, 1004,
       "プロパティの値に正しくない文字が含まれています。"},
      {[&] { x.Selection().ShapeRange().Height = 10; }, 1004, "図が選択されていないため、この操作はできません。"},
      {[&] { x.Range("A1:" + GetParam().lastColumn.substr(0, GetParam().lastColumn.find(':')) + "4097").Select();
             // With the letters cut out of lastColumn the range is A1:IV4097 or A1:XFD4097, that
             // is 256 * 4097 = 1,048,832 cells or 16,384 * 4097 = 67,125,248. Both lie within
             // their sheets, so the refusal is about the number of cells and not about the
             // address. The case stands last because it selects another range than the D3:D10 used
             // above.
             x.Selection().FormulaR1C1 = std::string("x"); },
       1004, "範囲が大きすぎるため、この操作はできません。"},
  };
  for (const Case& c : cases) {
    std::string d;
    EXPECT_EQ(ErrorOf(c.op, &d), c.number) << c.description;
    EXPECT_EQ(d, c.description);
  }
  // A picture selected refuses what works on cells; a sheet that is none refuses both.
  ScratchFolder photos;
  const std::string photo = photos.CopyIn(DataPath("picture/rose.jpg"), "rose.jpg");
  x.Range("B3").Select();
  // Selecting the inserted picture replaces the cell selection, so the row height set next meets a
  // picture and is refused with a message of its own.
  x.ActiveSheet().Pictures().Insert(photo).Select();
  std::string d;
  EXPECT_EQ(ErrorOf([&] { x.Selection().RowHeight = 18; }, &d), 1004);
  EXPECT_EQ(d, "選択されている図ではこの操作はできません。");
  x.ActiveWorkbook().Save();
  x.Quit();
  // After Quit the message says that the application has ended, unlike the one before Open, which
  // speaks of an object variable.
  EXPECT_EQ(ErrorOf([&] { x.Range("A1").Select(); }, &d), 1004);
  EXPECT_EQ(d, "アプリケーションは既に終了しています。");
}

// Both formats open on the sheet the workbook was saved with active (the
// second of three here), as the application does.
TEST_P(ObjectModel, OpensOnTheSheetItWasSavedWithActive) {
  const std::string path = dir_.CopyIn(DataPath("engine/second-sheet-active" + GetParam().extension),
                                       "active" + GetParam().extension);
  Application x(StartWorkbookEngine());
  x.Workbooks().Open(path);
  // No sheet is selected first, on purpose: the range then falls on whichever sheet Open made
  // active.
  x.Range("C2").Select();
  x.Selection().FormulaR1C1 = std::string("開いたシート");
  x.ActiveWorkbook().Save();
  x.Quit();
  // The text already in A1 shows that this is the expected sheet, and C2 shows that the new text
  // arrived there.
  EXPECT_EQ(InGnumeric(path, {"cells.C2=開いたシート", "cells.A1=写真"}, "Sheet1"), "");
  // The same cell of another sheet must have stayed empty, otherwise the text went to the wrong
  // place.
  EXPECT_EQ(InGnumeric(path, {"cells.C2=missing"}, "表紙"), "");
}

// What each cell operation writes, as Gnumeric reads it back from either format.
TEST_P(ObjectModel, WhatTheCellOperationsWriteReadsBackTheSame) {
  Application x(StartWorkbookEngine());
  x.Workbooks().Open(path_);
  x.Worksheets("Sheet1").Select();
  // A selection of two separate cells: the text and the alignments must reach both. The read-back
  // takes D2 for the horizontal alignment and I2 for the vertical one.
  x.Range("D2,I2").Select();
  x.Selection().FormulaR1C1 = std::string("Ｎｏ．1");
  x.Selection().HorizontalAlignment = xlRight;
  x.Selection().VerticalAlignment = xlBottom;
  x.Range("B40").Select();
  // Text that reads as a number is stored as one, here -2500. In the read-back, value type 40
  // marks a number and 60 a text.
  x.Selection().FormulaR1C1 = std::string("-2.5e3");
  x.Range("C40").Select();
  x.Selection().FormulaR1C1 = std::string(" 12");  // not a number: the blank stays
  // A leading apostrophe: the rest as text, a formula or a number alike.
  x.Range("B41").Select();
  x.Selection().FormulaR1C1 = std::string("'=A1");
  x.Range("B42").Select();
  x.Selection().FormulaR1C1 = std::string("'123");
  x.Range("D3:D10").Select();
  // The bottom edge of D3:D10 is the lower border of D10 alone. The inside horizontal lines are
  // the lower borders of D3 to D9. The expectations therefore look at D3, D9 and D10, and at D11
  // and C10, where no border may have spilled over.
  x.Selection().Borders(xlEdgeBottom).LineStyle = xlContinuous;
  x.Selection().Borders(xlEdgeBottom).Weight = xlHairline;
  x.Selection().Borders(xlInsideHorizontal).LineStyle = xlContinuous;
  x.Selection().Borders(xlInsideHorizontal).Weight = xlHairline;
  x.Range("E3").Select();
  // Wrapping, shrinking and rotation are set on one cell, so each must keep what the one before it
  // set.
  x.Selection().WrapText = true;
  x.Selection().ShrinkToFit = true;
  x.Selection().Orientation = 90;
  x.Range("B12:C13").Select();
  x.Selection().MergeCells = true;
  x.Range("E20:F20").Select();
  x.Selection().MergeCells = true;
  // Only the second cell of the merged E20:F20 is selected, yet the whole merge has to go. The
  // expected list of merges is complete, so just B12:C13 may remain.
  x.Range("F20").Select();
  x.Selection().MergeCells = false;  // what the selection touches goes
  x.ActiveSheet().PageSetup().Order = xlOverThenDown;
  x.ActiveWorkbook().Save();
  x.Quit();
  EXPECT_EQ(InGnumeric(path_, {"cells.D2=Ｎｏ．1", "cells.I2=Ｎｏ．1", "value_types.D2=60", "styles.D2.halign=right",
                               "styles.I2.valign=bottom", "cells.B40=-2500", "value_types.B40=40", "cells.C40= 12",
                               "value_types.C40=60", "cells.B41==A1", "value_types.B41=60", "cells.B42=123",
                               "value_types.B42=60", "styles.D3.bottom=hair", "styles.D9.bottom=hair",
                               "styles.D10.bottom=hair", "styles.D11.bottom=missing", "styles.C10.bottom=missing",
                               "styles.E3.wrap=true", "styles.E3.shrink=true", "styles.E3.rotation=90",
                               "merged=[\"B12:C13\"]", "print.order=r_then_d"}),
            "");
}

// A picture goes to the active cell and takes the height it is given (its
// width, which readers measure over their own column widths, is tested per
// format in picture_test.cpp and tests/e2e_xlsx).
TEST_P(ObjectModel, PicturesSitAtTheActiveCellAtTheirSize) {
  ScratchFolder photos;
  const std::string photo = photos.CopyIn(DataPath("picture/rose.jpg"), "rose.jpg");
  Application x(StartWorkbookEngine());
  x.Workbooks().Open(path_);
  x.Worksheets("Sheet1").Select();
  x.Rows("1:60").Select();
  x.Selection().RowHeight = 18;  // 24 pixels: the same in every reader's model
  // The selection covers several cells. Its first cell, C5, is the active one, and that is where
  // the picture is expected.
  x.Range("C5:E9").Select();
  x.ActiveSheet().Pictures().Insert(photo).Select();
  // With the ratio unlocked, height and width are set independently. Were it still locked, the
  // width of 183 would pull the height from 141 to about 183 * 46 / 70 = 120 points, and the
  // read-back below would fail.
  x.Selection().ShapeRange().LockAspectRatio = 0;  // msoFalse
  x.Selection().ShapeRange().Height = 141;
  x.Selection().ShapeRange().Width = 183;
  x.Range("G30").Select();
  x.ActiveSheet().Pictures().Insert(photo).Select();
  // The ratio of this second picture is left locked. Only its height is checked below; its width
  // follows as about 72 * 70 / 46 = 110 points.
  x.Selection().ShapeRange().Height = 72;  // in proportion: rose.jpg is 70 x 46 pixels
  x.ActiveWorkbook().Save();
  x.Quit();
  EXPECT_EQ(InGnumeric(path_, {"pictures.@C5.height_pt_exact=141.0", "pictures.@G30.height_pt_exact=72.0"}), "");
}

// A photograph taken with the camera turned is inserted at its upright size
// (has-lens-info.jpg: 205 x 102 pixels stored, EXIF orientation 6), reads
// back its size, and moves within the sheet from its cell, never above or
// left of it.
TEST_P(ObjectModel, PicturesStandUprightAndMoveFromTheirCell) {
  ScratchFolder photos;
  const std::string photo = photos.CopyIn(DataPath("picture/has-lens-info.jpg"), "turned.jpg");
  Application x(StartWorkbookEngine());
  x.Workbooks().Open(path_);
  x.Worksheets("Sheet1").Select();
  x.Rows("1:60").Select();
  x.Selection().RowHeight = 18;
  x.Range("C5").Select();
  x.ActiveSheet().Pictures().Insert(photo).Select();
  // At 96 pixels to the inch a pixel is 0.75 points. The stored 205 x 102 pixels must come out
  // turned: 102 * 0.75 = 76.5 points wide and 205 * 0.75 = 153.75 high. Both are exact in binary,
  // so they can be compared without a tolerance.
  EXPECT_EQ(static_cast<double>(x.Selection().ShapeRange().Width), 102 * 0.75);
  EXPECT_EQ(static_cast<double>(x.Selection().ShapeRange().Height), 205 * 0.75);
  x.Selection().ShapeRange().LockAspectRatio = 0;
  x.Selection().ShapeRange().Height = 141;
  x.Selection().ShapeRange().Width = 30;
  x.Selection().ShapeRange().IncrementTop(9);  // half of the 18-point row
  // The picture lies 9 points below the top of its cell, so moving it up by 10 would put it 1
  // point above. The refusal must leave the position alone: the file still has to show the offset
  // of half a row.
  EXPECT_THROW(x.Selection().ShapeRange().IncrementTop(-10), AppError);
  // The picture has not been moved sideways, so any step to the left would leave the cell.
  EXPECT_THROW(x.Selection().ShapeRange().IncrementLeft(-1), AppError);
  x.ActiveWorkbook().Save();
  x.Quit();
  EXPECT_EQ(InGnumeric(path_, {"pictures.@C5.height_pt_exact=141.0", "pictures.@C5.offsets.1=0.5"}), "");
}

// The shipped template's page setup, and manual breaks set, replaced and
// read back by Gnumeric and by the model itself after a save.
TEST_P(ObjectModel, PageSetupAndManualBreaks) {
  // The shipped .xls template carries the extension .dat. The copy gets the extension of its
  // format.
  const std::string shipped = dir_.CopyIn(SourcePath(std::string("templates/list.") +
                                                      (GetParam().extension == ".xls" ? "dat" : "xlsx")),
                                          "shipped" + GetParam().extension);
  Application x(StartWorkbookEngine());
  x.Workbooks().Open(shipped);
  x.Worksheets("Sheet1").Select();
  const PageSetupValues page = x.ActiveSheet().PageSetup().Values();
  // A4 is 210 x 297 mm: 210 / 25.4 * 72 = 595.28 points and 297 / 25.4 * 72 = 841.89. The margins
  // are written in centimetres and converted the same way, so 1.9 cm is about 53.9 points.
  EXPECT_NEAR(page.paperWidth, 595.28, 0.01);  // A4 portrait
  EXPECT_NEAR(page.paperHeight, 841.89, 0.01);
  EXPECT_NEAR(page.topMargin, 1.9 / 2.54 * 72, 0.1);
  EXPECT_NEAR(page.bottomMargin, 1.9 / 2.54 * 72, 0.1);
  EXPECT_NEAR(page.leftMargin, 1.5 / 2.54 * 72, 0.1);
  EXPECT_EQ(page.zoom, 100);
  EXPECT_FALSE(page.fitToPages);
  // A break is given as the one-based number of the row or column that follows it: 6 is a break
  // before column F.
  EXPECT_EQ(x.ActiveSheet().VPageBreaks().Locations(), std::vector<std::int32_t>{6});
  EXPECT_EQ(x.ActiveSheet().HPageBreaks().Locations(), std::vector<std::int32_t>{});
  // Widths in whole pixels of the template's 8-pixel digits: 48 characters are 389 pixels.
  x.Columns("B:B").ColumnWidth = 48;
  x.Columns("C:D").ColumnWidth = 2;
  // A width is 8 pixels a character plus 5 of padding: 48 * 8 + 5 = 389 and 2 * 8 + 5 = 21.
  // Width() adds the columns up, so B:D is 431 pixels, or 323.25 points.
  EXPECT_DOUBLE_EQ(x.Columns("B:B").Width(), 389 * 0.75);
  EXPECT_DOUBLE_EQ(x.Columns("B:D").Width(), (389 + 21 + 21) * 0.75);
  EXPECT_EQ(ErrorOf([&] { x.ActiveSheet().HPageBreaks().Add("A1"); }), 1004);  // nothing before row 1
  // This clears the template's own break before column F too. The F1 added below is therefore a
  // new break, not the old one left over.
  x.ActiveSheet().ResetAllPageBreaks();
  // Row 81 is added before row 41, and row 41 twice. The list must still come back sorted and
  // without duplicates. The column of the address plays no part in a row break.
  x.ActiveSheet().HPageBreaks().Add("C81");
  x.ActiveSheet().HPageBreaks().Add("A41");
  x.ActiveSheet().HPageBreaks().Add("A41");  // once is enough
  x.ActiveSheet().VPageBreaks().Add("F1");
  EXPECT_EQ(x.ActiveSheet().HPageBreaks().Locations(), (std::vector<std::int32_t>{41, 81}));
  x.ActiveWorkbook().Save();
  x.Quit();
  // Gnumeric reads an .xlsx sheet's <rowBreaks> as column breaks and its
  // <colBreaks> as row breaks (LibreOffice's own .xlsx files too); what
  // LibreOffice prints of them the end-to-end suite checks.
  if (GetParam().extension == ".xls") {
    EXPECT_EQ(InGnumeric(shipped, {"print.horizontal_breaks_before=[41, 81]", "print.vertical_breaks_before=[\"F\"]"}),
              "");
  } else {
    // The same numbers read as the other kind: 41 is column AO (1 * 26 + 15), 81 is CC (3 * 26 +
    // 3), and column 6 turns up as row 6.
    EXPECT_EQ(InGnumeric(shipped, {"print.vertical_breaks_before=[\"AO\", \"CC\"]", "print.horizontal_breaks_before=[6]"}),
              "");
  }
  // A second Application sees only what was saved, so this checks the file and not the first one's
  // memory.
  Application y(StartWorkbookEngine());
  y.Workbooks().Open(shipped);
  y.Worksheets("Sheet1").Select();
  EXPECT_EQ(y.ActiveSheet().HPageBreaks().Locations(), (std::vector<std::int32_t>{41, 81}));
  EXPECT_EQ(y.ActiveSheet().VPageBreaks().Locations(), std::vector<std::int32_t>{6});
  y.ActiveSheet().ResetAllPageBreaks();
  y.ActiveWorkbook().Save();
  y.Quit();
  EXPECT_EQ(InGnumeric(shipped, {"print.horizontal_breaks_before=[]", "print.vertical_breaks_before=[]"}), "");
}

TEST_F(Biff8ObjectModel, TextsNumbersAndBlanks) {
  Application x(StartWorkbookEngine());
  x.Workbooks().Open(path_);
  x.Worksheets("Sheet1").Select();
  struct Case {
    const char* cell;
    std::string text;
    std::uint16_t type;
    double number;
  };
  // The text decides the kind of cell. A sign, a decimal point and a complete exponent make a
  // number. "1e", "-" and a leading blank leave it a text, and an empty string gives a blank cell.
  const Case cases[] = {
      {"A1", "12", xls::rt::kNumber, 12},        {"A2", "-3.5", xls::rt::kNumber, -3.5},
      {"A3", "1.5e3", xls::rt::kNumber, 1500},   {"A4", ".5", xls::rt::kNumber, 0.5},
      {"A5", "12a", xls::rt::kLabelSst, 0},      {"A6", "Ｎｏ．1", xls::rt::kLabelSst, 0},
      {"A7", "1e", xls::rt::kLabelSst, 0},       {"A8", " 1", xls::rt::kLabelSst, 0},
      {"A9", "", xls::rt::kBlank, 0},            {"A10", "-", xls::rt::kLabelSst, 0},
  };
  for (const Case& c : cases) {
    x.Range(c.cell).Select();
    x.Selection().FormulaR1C1 = c.text;
  }
  x.ActiveWorkbook().Save();
  x.Quit();
  auto wb = xls::ParseWorkbookFile(path_);
  auto& sheet = wb->sheets[static_cast<std::size_t>(wb->FindSheet("Sheet1"))];
  // The position in the table doubles as the zero-based row, so the cases must stay in the order
  // A1, A2, A3 with no gaps.
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    auto row = sheet.rows.find(static_cast<std::uint32_t>(i));
    ASSERT_NE(row, sheet.rows.end()) << c.cell;
    const xls::model::Cell* cell = row->second.Find(0);
    ASSERT_NE(cell, nullptr) << c.cell;
    EXPECT_EQ(cell->type, c.type) << c.cell;
    if (c.type == xls::rt::kNumber) {
      // The number follows three two-byte fields, the row, the column and the format index, so it
      // starts at byte 6.
      EXPECT_EQ(xls::ReadF64(cell->data.data() + 6), c.number) << c.cell;
    }
    if (c.type == xls::rt::kLabelSst) {
      // The cell holds only an index into the workbook's shared strings. The text has to be
      // fetched from there and converted back to UTF-8 before comparing.
      const auto& s = wb->strings.at(xls::LabelSstIndex(*cell));
      EXPECT_EQ(document::Utf16ToUtf8(s.text), c.text) << c.cell;
    }
  }
}

TEST_F(Biff8ObjectModel, LongTextsSplitOverRecordsReadBackWhole) {
  std::string japanese, latin;
  while (japanese.size() < 32767 * 3) japanese += "写真帳";  // 32,767 characters of 3 UTF-8 bytes
  // The loop overshoots, since it appends 9 bytes at a time: 10,923 rounds give 98,307 bytes.
  // Cutting back to 98,301, a multiple of 3, leaves exactly 32,767 characters and splits none.
  japanese.resize(32767 * 3);
  // A BIFF8 record holds at most 8,224 bytes of data. The Japanese text needs 65,534 bytes at two
  // a character, and this one 20,000 at one a character, so both kinds of text have to continue
  // over several records.
  for (int i = 0; i < 20000; ++i) latin += static_cast<char>('a' + i % 26);
  Application x(StartWorkbookEngine());
  x.Workbooks().Open(path_);
  x.Worksheets("Sheet1").Select();
  x.Range("A1").Select();
  x.Selection().FormulaR1C1 = japanese;
  x.Range("A2").Select();
  x.Selection().FormulaR1C1 = latin;
  x.Range("A3").Select();
  x.Selection().FormulaR1C1 = latin.substr(0, 100) + "ü";  // still one byte a character
  x.ActiveWorkbook().Save();
  x.Quit();
  std::string out;
  // The script prints the length and a hash of each text, so a mismatch gives a short message and
  // not pages of text.
  ASSERT_EQ(RunCommand("/usr/bin/python3 -c " +
                           ShellQuote("import xlrd,sys,hashlib\n"
                                 "s=xlrd.open_workbook(sys.argv[1],formatting_info=True).sheet_by_name('Sheet1')\n"
                                 "for r in range(3):\n"
                                 "  v=s.cell_value(r,0); print(len(v), hashlib.md5(v.encode()).hexdigest())") +
                           " " + ShellQuote(path_),
                       out),
            0)
      << out;
  // printf %s is used because it adds no newline, which would change the hash. The final substr
  // drops the newline that cut prints.
  auto md5 = [](const std::string& s) {
    std::string o;
    RunCommand("printf %s " + ShellQuote(s) + " | md5sum | cut -c1-32", o);
    return o.substr(0, 32);
  };
  EXPECT_EQ(out, "32767 " + md5(japanese) + "\n20000 " + md5(latin) + "\n101 " + md5(latin.substr(0, 100) + "ü") + "\n");
}

TEST_P(ObjectModel, QuitDropsUnsavedChanges) {
  // Both settings must behave alike: Quit neither saves the changed row heights nor fails because
  // of them.
  for (bool alerts : {false, true}) {
    const auto before = ReadFile(path_);
    Application x(StartWorkbookEngine());
    x.Workbooks().Open(path_);
    x.DisplayAlerts = alerts;
    x.Worksheets("Sheet1").Select();
    x.Rows("1:10").Select();
    x.Selection().RowHeight = 30;
    x.Quit();
    EXPECT_EQ(ReadFile(path_), before) << alerts;
  }
}

TEST_P(ObjectModel, VisibleHandsTheFullNameToTheDesktop) {
  std::vector<std::string> shown;
  EngineOptions options;
  // The callback stands in for the desktop and collects each name it is given. The vector is
  // declared before the Application, so it outlives every call.
  options.showWorkbook = [&](const std::string& name) { shown.push_back(name); };
  Application x(StartWorkbookEngine(options));
  x.Visible = true;  // nothing open yet: nothing to show
  EXPECT_TRUE(shown.empty());
  const fs::path cwd = fs::current_path();
  // The folder is changed only around Open, so that the workbook is opened by a relative name. It
  // is changed back before Visible is set, so the full name cannot come from the current folder of
  // that later moment. The current folder belongs to the whole process, and other tests rely on it
  // too.
  fs::current_path(dir_.path());
  x.Workbooks().Open("book" + GetParam().extension);
  fs::current_path(cwd);
  x.Visible = false;
  EXPECT_TRUE(shown.empty());
  // Only this assignment, true with a workbook open, may call the callback, and only once.
  x.Visible = true;
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(fs::path(shown[0]), fs::canonical(path_));
}

TEST_F(Biff8ObjectModel, PageOrderGoesIntoANewSetupWhenTheSheetHasNone) {
  // A template without a Setup record on Sheet1.
  {
    // The block drops this reader and its model before the object model opens the same file below.
    auto file = cfb::CompoundFileReader::Open(path_);
    auto wb = xls::ReadWorkbook(*file);
    auto& sheet = wb->sheets[static_cast<std::size_t>(wb->FindSheet("Sheet1"))];
    sheet.records.RemoveAll(xls::rt::kSetup);
    // The record list was edited directly, not through the object model, so the flag is set by
    // hand.
    sheet.modified = true;
    xls::SaveWorkbookFile(*wb, file.get(), path_, nullptr);
  }
  // The first round finds no Setup record and has to add one. The second finds the one just
  // written and has to change it, so the count below stays at 1 in both rounds. The value 1 stands
  // for down, then over.
  for (int order : {xlOverThenDown, 1}) {
    Application x(StartWorkbookEngine());
    x.Workbooks().Open(path_);
    x.Worksheets("Sheet1").Select();
    x.ActiveSheet().PageSetup().Order = order;
    x.ActiveWorkbook().Save();
    x.Quit();
    auto wb = xls::ParseWorkbookFile(path_);
    const auto& sheet = wb->sheets[static_cast<std::size_t>(wb->FindSheet("Sheet1"))];
    const auto n = std::count_if(sheet.records.begin(), sheet.records.end(),
                                 [](const xls::model::RawRecord& r) { return r.type == xls::rt::kSetup; });
    EXPECT_EQ(n, 1);
    for (const auto& r : sheet.records) {
      if (r.type == xls::rt::kSetup) {
        EXPECT_EQ(xls::SetupOverThenDown(r.data), order == xlOverThenDown);
      }
    }
  }
  std::string out;
  // The last round wrote the order 1, so an independent reader must now report down, then over.
  EXPECT_EQ(RunCommand("/usr/bin/python3 " + ShellQuote(SourcePath("tests/tools/read_workbook.py")) + " " + ShellQuote(path_) +
                           " --no-libreoffice --get biff.setup.order",
                       out),
            0)
      << out;
  EXPECT_NE(out.find("down_then_over"), std::string::npos) << out;
}

TEST_F(Biff8ObjectModel, SplitsAndMergesColumnRanges) {
  // The template has one ColInfo for K:IV.
  Application x(StartWorkbookEngine());
  x.Workbooks().Open(path_);
  x.Worksheets("Sheet1").Select();
  // Widening M alone has to cut the range K:IV into the part before M, M itself and the part after
  // it. P:Q then cuts the later part again, and N:O closes the gap between the two.
  x.Columns("M:M").ColumnWidth = 5;
  x.Columns("P:Q").ColumnWidth = 5;
  x.Columns("N:O").ColumnWidth = 5;  // M:Q now alike: one range again
  x.ActiveWorkbook().Save();
  x.Quit();
  std::string out;
  // The columns printed lie on both sides of each border, counted from zero: K and L before the
  // changed block, M and Q at its ends, R just after it and IV at the sheet's end.
  ASSERT_EQ(RunCommand("/usr/bin/python3 -c " +
                           ShellQuote("import xlrd,sys\n"
                                 "b=xlrd.open_workbook(sys.argv[1],formatting_info=True)\n"
                                 "s=b.sheet_by_name('Sheet1')\n"
                                 "print(' '.join('%d:%d' % (c, s.colinfo_map[c].width) for c in (10,11,12,16,17,255)))") +
                           " " + ShellQuote(path_),
                       out),
            0)
      << out;
  // 5 characters of 8 pixels plus 5 pixels of padding, in 1/256 of a character: 45 * 256 / 8 =
  // 1440.
  const int five = (5 * 8 + 5) * 256 / 8;
  // The stored width that the columns outside M:Q must still have after the splitting.
  const std::string wide = std::to_string(2341);
  EXPECT_EQ(out, "10:" + wide + " 11:" + wide + " 12:" + std::to_string(five) + " 16:" + std::to_string(five) +
                     " 17:" + wide + " 255:" + wide + "\n");
  auto wb = xls::ParseWorkbookFile(path_);
  const auto& cols = wb->sheets[static_cast<std::size_t>(wb->FindSheet("Sheet1"))].columns;
  EXPECT_EQ(cols[12].width, cols[16].width);
}

TEST_F(Biff8ObjectModel, RowHeightsOverTheWholeSheetKeepOtherRowAttributes) {
  Application x(StartWorkbookEngine());
  x.Workbooks().Open(path_);
  x.Worksheets("Sheet1").Select();
  x.Rows("5:5").Select();
  // Aligning the whole of row 5 gives the row a format of its own. The height set over all the
  // rows next must not wipe it out.
  x.Selection().HorizontalAlignment = xlRight;  // a row format
  x.Rows("1:65536").Select();
  x.Selection().RowHeight = 18;
  x.ActiveWorkbook().Save();
  x.Quit();
  std::string out;
  ASSERT_EQ(RunCommand("/usr/bin/python3 -c " +
                           ShellQuote("import xlrd,sys\n"
                                 "b=xlrd.open_workbook(sys.argv[1],formatting_info=True)\n"
                                 "s=b.sheet_by_name('Sheet1')\n"
                                 "m=s.rowinfo_map\n"
                                 "print(len(m), set(r.height for r in m.values()), all(r.has_default_height==0 for r in m.values()),"
                                 " m[4].has_default_xf_index, b.xf_list[m[4].xf_index].alignment.hor_align, m[65535].height)") +
                           " " + ShellQuote(path_),
                       out),
            0)
      << out;
  // All 65,536 rows are present, each 360 twentieths of a point high (18 * 20) and none marked as
  // default height. The fifth row still has its own format, whose alignment 3 is right, and the
  // last row has the height too.
  EXPECT_EQ(out, "65536 {360} True 1 3 360\n");
}

TEST_F(Biff8ObjectModel, MergeCellsFalseUnmergesWhatTheSelectionTouches) {
  {
    Application x(StartWorkbookEngine());
    x.Workbooks().Open(path_);
    x.Worksheets("Sheet1").Select();
    x.Range("B2:C3").Select();
    x.Selection().MergeCells = true;
    x.Range("E5:F5").Select();
    x.Selection().MergeCells = true;
    x.ActiveWorkbook().Save();
    x.Quit();
  }
  // Reads the file again on each call, so it reports the merges as saved at that moment.
  auto merged = [&] {
    auto wb = xls::ParseWorkbookFile(path_);
    return wb->sheets[static_cast<std::size_t>(wb->FindSheet("Sheet1"))].merged;
  };
  ASSERT_EQ(merged().size(), 2u);
  Application x(StartWorkbookEngine());
  x.Workbooks().Open(path_);
  x.Worksheets("Sheet1").Select();
  // C3 is the bottom right cell of B2:C3, not the one that holds the merge's value, and still the
  // whole merge must go.
  x.Range("C3").Select();
  x.Selection().MergeCells = false;
  x.ActiveWorkbook().Save();
  x.Quit();
  const auto left = merged();
  ASSERT_EQ(left.size(), 1u);
  // What is left is E5:F5, whose first cell is row 4 and column 4 counted from zero.
  EXPECT_EQ(left[0].row1, 4u);
  EXPECT_EQ(left[0].col1, 4);
}

// ---- templates that are no workbook the engine opens ---------------------------

struct BadTemplate {
  const char* file;
  const char* says;  // part of the description; empty: any
};

TEST(BadTemplates, FailWithAClearErrorNamingTheFile) {
  const BadTemplate cases[] = {
      {"biff5.xls", "Excel 5.0/95"},
      {"encrypted.xls", "暗号化"},
      {"text.xls", ""},
      {"empty.xls", ""},
      {"truncated-signature.xls", ""},
      {"truncated-in-header.xls", ""},
      {"truncated-header-only.xls", ""},
      {"truncated-two-sectors.xls", ""},
      {"truncated-half.xls", ""},
      {"missing.xls", ""},
  };
  ScratchFolder dir;
  for (const BadTemplate& c : cases) {
    // A name that is not among the test data gets a path in the scratch folder where no file
    // exists, which is the missing-file case.
    const std::string path = fs::exists(DataPath(std::string("xls/") + c.file))
                                 ? dir.CopyIn(DataPath(std::string("xls/") + c.file), c.file)
                                 : dir.File(c.file);
    Application x(StartWorkbookEngine());
    std::string d;
    EXPECT_EQ(ErrorOf([&] { x.Workbooks().Open(path); }, &d), error_code::kApplicationDefined) << c.file;
    // The message must give the full path, not just the file name.
    EXPECT_NE(d.find(path), std::string::npos) << c.file << ": " << d;
    EXPECT_NE(d.find(c.says), std::string::npos) << c.file << ": " << d;
    // Nothing is open afterwards.
    EXPECT_EQ(ErrorOf([&] { x.Worksheets("Sheet1").Select(); }), 91) << c.file;
  }
}

TEST(BadTemplates, AFileCutAtItsLastByteIsReadOrRefusedButNeverOverrun) {
  ScratchFolder dir;
  const std::string path = dir.CopyIn(DataPath("xls/truncated-last-byte.xls"), "t.xls");
  Application x(StartWorkbookEngine());
  // The steps after Open are inside as well, because damage at the end of the file may come to
  // light only when a sheet is used or the workbook is saved. An exception other than AppError
  // escapes ErrorOf and fails the test.
  const int rc = ErrorOf([&] {
    x.Workbooks().Open(path);
    x.Worksheets("Sheet1").Select();
    x.ActiveWorkbook().Save();
  });
  EXPECT_TRUE(rc == 0 || rc == error_code::kApplicationDefined) << rc;
}

TEST(BadTemplates, NoSheet1) {
  ScratchFolder dir;
  Application x(StartWorkbookEngine());
  x.Workbooks().Open(dir.CopyIn(DataPath("xls/no-sheet1.xls"), "n.xls"));
  // The workbook itself opens: a missing Sheet1 is an error only when the sheet is asked for, and
  // the other sheet can still be selected.
  EXPECT_EQ(ErrorOf([&] { x.Worksheets("Sheet1").Select(); }), error_code::kSubscriptOutOfRange);
  x.Worksheets("写真").Select();
}

// ---- a save that fails leaves the file as it was -------------------------------

std::vector<std::string> Listing(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  // A directory is listed in no particular order, so the names are sorted to make the comparison
  // dependable.
  std::sort(names.begin(), names.end());
  return names;
}

TEST_P(ObjectModel, ASaveThatRunsOutOfSpaceLeavesTheFileUntouched) {
  const auto before = ReadFile(path_);
  Application x(StartWorkbookEngine());
  x.Workbooks().Open(path_);
  x.Worksheets("Sheet1").Select();
  x.Rows("1:65536").Select();
  x.Selection().RowHeight = 18;  // a stream far larger than the limit below

  // A file-size limit makes every write past 16 KB fail, as a full disk does.
  struct rlimit old {};
  ::getrlimit(RLIMIT_FSIZE, &old);
  // The default action of SIGXFSZ ends the process. Ignored, it lets the write past the limit fail
  // with an error that the save can report.
  auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old;
  // Only the soft limit is lowered. The hard limit keeps its value, so the old setting can be
  // restored afterwards without special rights.
  small.rlim_cur = 16 * 1024;
  ::setrlimit(RLIMIT_FSIZE, &small);
  std::string d;
  // The limit holds for every file the process writes, so it covers the save alone. ErrorOf
  // catches the AppError, so the lines that lift the limit and restore the signal handler are
  // reached.
  const int rc = ErrorOf([&] { x.ActiveWorkbook().Save(); }, &d);
  ::setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldHandler);

  // Whichever write of the save meets the limit, the message is the full disk's, naming the folder.
  EXPECT_EQ(rc, error_code::kDiskFull) << d;
  EXPECT_EQ(d, "ディスクの空き容量が足りません。フォルダ「" + fs::path(path_).parent_path().string() +
                   "」のあるディスクがいっぱいです。");
  EXPECT_EQ(ReadFile(path_), before);
  // The workbook must be the only file in the folder: a failed save may leave no partly written
  // file behind.
  EXPECT_EQ(Listing(dir_.path()), std::vector<std::string>{"book" + GetParam().extension});
  // The workbook is still open and saves once there is room again.
  x.ActiveWorkbook().Save();
  // The second save has no ErrorOf around it, so it must succeed, and the changed bytes show that
  // the row heights were kept through the failure.
  EXPECT_NE(ReadFile(path_), before);
}

TEST_P(ObjectModel, ASaveIntoAFolderThatIsGoneFailsNamingTheFile) {
  // A subfolder is used so that it can be removed while the fixture's own folder stays.
  const fs::path sub = dir_.path() / "sub";
  fs::create_directory(sub);
  const std::string path = (sub / ("b" + GetParam().extension)).string();
  fs::copy_file(path_, path);
  Application x(StartWorkbookEngine());
  x.Workbooks().Open(path);
  fs::remove_all(sub);
  std::string d;
  EXPECT_EQ(ErrorOf([&] { x.ActiveWorkbook().Save(); }, &d), error_code::kApplicationDefined);
  EXPECT_NE(d.find(path), std::string::npos) << d;
  // The save must fail without creating the folder again.
  EXPECT_FALSE(fs::exists(sub));
}

TEST_P(ObjectModel, ASaveKeepsTheFilesPermissions) {
  // The mode is 0640, which differs from the 0644 a new file gets under the usual umask of 022 and
  // from the 0600 of mkstemp. A save that put a new file in place without carrying the permissions
  // over would therefore show.
  fs::permissions(path_, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  Application x(StartWorkbookEngine());
  x.Workbooks().Open(path_);
  x.ActiveWorkbook().Save();
  EXPECT_EQ(fs::status(path_).permissions() & fs::perms::mask,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

// The last argument names each run after its format, so a failure reads as ".../xls" or ".../xlsx"
// instead of "/0" or "/1". GoogleTest requires these names to be unique and made of letters,
// digits and underscores, which also binds the names in kFormats.
INSTANTIATE_TEST_SUITE_P(Formats, ObjectModel, ::testing::ValuesIn(kFormats),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tavolen::spreadsheet
