// The recording double is what the run tests stand on: its lines, its
// refusals and its injected failures must be right.

#include "spreadsheet/testing/recording_application.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "spreadsheet/application.h"
#include "support/error_number.h"

namespace tavolen::spreadsheet::testing {
namespace {

using test_support::ErrorNumberOf;

TEST(RecordingApplicationTest, RecordsTheObjectModelNotationThroughTheFacade) {
  auto backend = std::make_shared<RecordingApplication>();
  Application excel(backend);
  excel.Workbooks().Open("/o/a \"b\".xls");
  excel.ActiveWorkbook().BuiltinDocumentProperties(kPropertyTitle).Value = "題名";
  excel.Worksheets("Sheet1").Select();
  excel.Range("A:A,C:C,E:E,F:F,H:H,J:J").Select();
  excel.Selection().ColumnWidth = 2;
  excel.Columns("B:B").ColumnWidth = 32.5;
  excel.Rows("1:135").Select();
  excel.Selection().RowHeight = 18;
  excel.Selection().WrapText = false;
  excel.Selection().Borders(xlEdgeBottom).LineStyle = xlContinuous;
  excel.ActiveSheet().Pictures().Insert("/p/x.jpg").Select();
  excel.Selection().ShapeRange().Height = 141;
  excel.ActiveSheet().PageSetup().Order = xlOverThenDown;
  excel.ActiveWorkbook().Save();
  excel.DisplayAlerts = false;
  excel.Visible = true;
  excel.Quit();
  const std::vector<std::string> expected = {
      "Workbooks.Open(\"/o/a \"\"b\"\".xls\")",
      "ActiveWorkbook.BuiltinDocumentProperties(1).Value = \"題名\"",
      "Worksheets(\"Sheet1\").Select",
      "Range(\"A:A,C:C,E:E,F:F,H:H,J:J\").Select",
      "Selection.ColumnWidth = 2",
      "Columns(\"B:B\").ColumnWidth = 32.5",
      "Rows(\"1:135\").Select",
      "Selection.RowHeight = 18",
      "Selection.WrapText = False",
      "Selection.Borders(9).LineStyle = 1",
      "ActiveSheet.Pictures.Insert(\"/p/x.jpg\").Select",
      "Selection.ShapeRange.Height = 141",
      "ActiveSheet.PageSetup.Order = 2",
      "ActiveWorkbook.Save",
      "Application.DisplayAlerts = False",
      "Application.Visible = True",
      "Application.Quit",
  };
  EXPECT_EQ(backend->Calls(), expected);
  EXPECT_TRUE(backend->Saved());
  EXPECT_TRUE(backend->QuitCalled());
}

// Every object of the model may be kept in a variable and used later, after
// the temporaries it came from are gone (the sanitizer pass catches an
// object that still points into one of them).
TEST(RecordingApplicationTest, ObjectsKeptInVariablesStillReachTheApplication) {
  auto backend = std::make_shared<RecordingApplication>();
  Application excel(backend);
  auto picture = excel.ActiveSheet().Pictures().Insert("/p/x.jpg");
  auto pictures = excel.ActiveSheet().Pictures();
  auto second = pictures.Insert("/p/y.jpg");
  auto border = excel.Selection().Borders(xlEdgeBottom);
  auto shape = excel.Selection().ShapeRange();
  auto range = excel.Range("B3");
  auto sheet = excel.Worksheets("Sheet1");
  auto setup = excel.ActiveSheet().PageSetup();
  auto columns = excel.Columns("B:B");
  auto property = excel.ActiveWorkbook().BuiltinDocumentProperties(kPropertyTitle);
  picture.Select();
  second.Select();
  border.Weight = xlHairline;
  shape.Width = 10;
  range.Select();
  sheet.Select();
  setup.Order = xlOverThenDown;
  columns.ColumnWidth = 3;
  property.Value = "x";
  const std::vector<std::string> expected = {
      "ActiveSheet.Pictures.Insert(\"/p/x.jpg\").Select",
      "ActiveSheet.Pictures.Insert(\"/p/y.jpg\").Select",
      "Selection.Borders(9).Weight = 1",
      "Selection.ShapeRange.Width = 10",
      "Range(\"B3\").Select",
      "Worksheets(\"Sheet1\").Select",
      "ActiveSheet.PageSetup.Order = 2",
      "Columns(\"B:B\").ColumnWidth = 3",
      "ActiveWorkbook.BuiltinDocumentProperties(1).Value = \"x\"",
  };
  EXPECT_EQ(backend->Calls(), expected);

  // An object outlives the Application that made it: it holds the instance.
  std::weak_ptr<RecordingApplication> watch;
  std::optional<WorkbookObject> book;
  {
    auto instance = std::make_shared<RecordingApplication>();
    watch = instance;
    book.emplace(Application(instance).ActiveWorkbook());
  }
  ASSERT_FALSE(watch.expired());
  book->Save();
  EXPECT_TRUE(watch.lock()->Saved());
}

TEST(RecordingApplicationTest, RefusesTheAddressesTheEngineRefuses) {
  struct Case {
    std::string address;
    bool range, rows;
  };
  const std::vector<Case> cases = {
      {"A1", true, false},
      {"B3", true, false},
      {"iv65536", true, false},
      {"$D$3:$D$10", true, false},
      {"D21:D19", true, false},  // reversed ranges are taken
      {"A:A,C:C,E:E,F:F,H:H,J:J", true, false},
      {"1:135", true, true},
      {"65536", false, true},
      {"1:65536", true, true},
      {"D0", false, false},
      {"D-1", false, false},
      {"D65537", false, false},
      {"IW1", false, false},
      {"1:65556", false, false},
      {"0:5", false, false},
      {"D3:D", false, false},
      {"", false, false},
      {"A1,", false, false},
      {" A1", false, false},
      {"B", false, false},
      {"A1B", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    RecordingApplication app;
    EXPECT_EQ(ErrorNumberOf([&] { app.RangeSelect(c.address); }), c.range ? 0 : 1004);
    EXPECT_EQ(ErrorNumberOf([&] { app.RowsSelect(c.address); }), c.rows ? 0 : 1004);
    EXPECT_EQ(app.Calls().size(), 2u);  // refused calls are recorded too
  }
  RecordingApplication columns;
  EXPECT_EQ(ErrorNumberOf([&] { columns.SetColumnsColumnWidth("B:B", 2); }), 0);
  EXPECT_EQ(ErrorNumberOf([&] { columns.SetColumnsColumnWidth("B", 2); }), 0);
  EXPECT_EQ(ErrorNumberOf([&] { columns.SetColumnsColumnWidth("B3", 2); }), 1004);

  RecordingApplication lenient;
  lenient.SetCheckAddresses(false);
  EXPECT_EQ(ErrorNumberOf([&] { lenient.RangeSelect("D-1"); }), 0);
}

TEST(RecordingApplicationTest, FailsChosenCallsByPrefixOccurrenceOrIndex) {
  RecordingApplication app;
  app.FailCall("Range(\"B", AppError(1004, "second B"), 2);
  app.FailCallAt(4, AppError(7, "fifth call"));
  EXPECT_EQ(ErrorNumberOf([&] { app.RangeSelect("B3"); }), 0);
  EXPECT_EQ(ErrorNumberOf([&] { app.RangeSelect("D3"); }), 0);
  EXPECT_EQ(ErrorNumberOf([&] { app.RangeSelect("B12"); }), 1004);
  EXPECT_EQ(ErrorNumberOf([&] { app.RangeSelect("B21"); }), 0);
  EXPECT_EQ(ErrorNumberOf([&] { app.WorkbookSave(); }), 7);
  EXPECT_FALSE(app.Saved());
  EXPECT_EQ(app.OwnCallCount(), 5u);

  RecordingApplication every;
  every.FailCall("Selection.", AppError(50289, "protected"), 0);
  EXPECT_EQ(ErrorNumberOf([&] { every.SetSelectionRowHeight(18); }), 50289);
  EXPECT_EQ(ErrorNumberOf([&] { every.SetSelectionColumnWidth(2); }), 50289);
  EXPECT_EQ(ErrorNumberOf([&] { every.RangeSelect("A1"); }), 0);
}

TEST(RecordingApplicationTest, UnknownSheetAndCallsAfterQuitFail) {
  RecordingApplication app;
  EXPECT_EQ(ErrorNumberOf([&] { app.WorksheetsSelect("Sheet1"); }), 0);
  EXPECT_EQ(ErrorNumberOf([&] { app.WorksheetsSelect("Sheet2"); }), 9);
  app.SetSheetNames({"Sheet2"});
  EXPECT_EQ(ErrorNumberOf([&] { app.WorksheetsSelect("Sheet2"); }), 0);
  app.Quit();
  EXPECT_EQ(ErrorNumberOf([&] { app.SetDisplayAlerts(false); }), 462);
}

TEST(RecordingApplicationTest, FactoryRecordsTheStartInTheSharedLog) {
  auto log = std::make_shared<CallLog>();
  log->Add("before");
  auto app = std::make_shared<RecordingApplication>(log);
  ApplicationFactory factory = RecordingFactory(app);
  std::shared_ptr<ApplicationBackend> started = factory();
  EXPECT_EQ(started, app);
  started->WorkbookSave();
  EXPECT_EQ(log->Lines(), (std::vector<std::string>{"before", "Excel.Application", "ActiveWorkbook.Save"}));
}

TEST(RecordingApplicationTest, NumberLiteralsArePlain) {
  EXPECT_EQ(NumberLiteral(2), "2");
  EXPECT_EQ(NumberLiteral(-4105), "-4105");
  EXPECT_EQ(NumberLiteral(-0.0), "0");
  EXPECT_EQ(NumberLiteral(32.5), "32.5");
  EXPECT_EQ(NumberLiteral(140735340806144.0), "140735340806144");
}

}  // namespace
}  // namespace tavolen::spreadsheet::testing
