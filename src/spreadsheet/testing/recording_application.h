#pragma once
// A spreadsheet application for tests: it records every call as a line of
// text in the object model's own notation and can be told to fail chosen
// calls.
//
//   Workbooks.Open("/o/a.xls")
//   Range("A:A,C:C,E:E,F:F,H:H,J:J").Select
//   Selection.ColumnWidth = 2
//   Columns("B:B").ColumnWidth = 32
//   Selection.Borders(9).LineStyle = 1
//   ActiveSheet.Pictures.Insert("/p/x.jpg").Select
//   Selection.ShapeRange.Height = 141
//
// Texts are quoted with embedded quotes doubled; numbers print as plain
// decimals (whole values without ".0"); booleans as True / False.
//
// Like the real sheet, it refuses by default (AppError 1004) the addresses
// that the engine's address parser refuses (outside columns A to IV and rows
// 1 to 65536, malformed); and
// it refuses (AppError 9) a worksheet name that the workbook does not have.
// A refused or failed call is recorded all the same, as the last line.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/app_error.h"
#include "spreadsheet/application.h"

namespace tavolen::spreadsheet::testing {

// Lines shared by every party of a test (the application, fake copies, fake
// windows), so that their order can be compared as one list.
class CallLog {
 public:
  void Add(std::string line) { lines_.push_back(std::move(line)); }
  const std::vector<std::string>& Lines() const { return lines_; }
  void Clear() { lines_.clear(); }

 private:
  std::vector<std::string> lines_;
};

class RecordingApplication : public ApplicationBackend {
 public:
  explicit RecordingApplication(std::shared_ptr<CallLog> log = std::make_shared<CallLog>());

  // Every line recorded in the log (including lines others added to it).
  const std::vector<std::string>& Calls() const { return log_->Lines(); }
  const std::shared_ptr<CallLog>& Log() const { return log_; }

  // Fails the `occurrence`-th call (1-based) whose line starts with `prefix`;
  // occurrence 0 fails every such call.
  void FailCall(std::string prefix, AppError error, int occurrence = 1);
  // Fails the call with this 0-based number among this instance's own calls.
  void FailCallAt(std::size_t index, AppError error);

  // The worksheet names of the open workbook (default: "Sheet1" only).
  void SetSheetNames(std::vector<std::string> names) { sheetNames_ = std::move(names); }
  // What ActiveSheet.PageSetup reads (default: A4 portrait, the default
  // margins, 100 %) and the manual breaks the workbook starts with.
  void SetPageSetup(const PageSetupValues& values) { pageSetup_ = values; }
  void SetPageBreaks(std::vector<std::int32_t> rows, std::vector<std::int32_t> columns) {
    hBreaks_ = std::move(rows);
    vBreaks_ = std::move(columns);
  }
  // Columns(a).Width reads the widths set so far in whole pixels of 8-pixel
  // digits (a column never set is 8.43 characters wide).
  // The manual breaks the workbook holds now (first rows / columns, from 1).
  const std::vector<std::int32_t>& HPageBreaks() const { return hBreaks_; }
  const std::vector<std::int32_t>& VPageBreaks() const { return vBreaks_; }
  // Turns the address checks off (on by default).
  void SetCheckAddresses(bool check) { checkAddresses_ = check; }
  // The size (points) an inserted picture reads as until it is sized (default
  // 0 x 0: a picture whose proportions are unknown).
  void SetInsertedPictureSize(double width, double height) {
    insertedWidth_ = width;
    insertedHeight_ = height;
  }

  // What the application was left with.
  std::size_t OwnCallCount() const { return ownCalls_; }
  bool QuitCalled() const { return quit_; }
  bool Saved() const { return saved_; }

  // ApplicationBackend
  void WorkbooksOpen(const std::string& fullName) override;
  void SetBuiltinDocumentProperty(int index, const std::string& value) override;
  void WorksheetsSelect(const std::string& name) override;
  void RangeSelect(const std::string& address) override;
  void RowsSelect(const std::string& address) override;
  void SetColumnsColumnWidth(const std::string& address, double width) override;
  void SetSelectionColumnWidth(double width) override;
  void SetSelectionRowHeight(double height) override;
  void SetSelectionFormulaR1C1(const std::string& text) override;
  void SetSelectionHorizontalAlignment(int value) override;
  void SetSelectionVerticalAlignment(int value) override;
  void SetSelectionWrapText(bool value) override;
  void SetSelectionOrientation(int value) override;
  void SetSelectionAddIndent(bool value) override;
  void SetSelectionShrinkToFit(bool value) override;
  void SetSelectionMergeCells(bool value) override;
  void SetSelectionBorderLineStyle(int index, int value) override;
  void SetSelectionBorderWeight(int index, int value) override;
  void SetSelectionBorderColorIndex(int index, int value) override;
  void PicturesInsertSelect(const std::string& path) override;
  void SetShapeRangeLockAspectRatio(int value) override;
  void SetShapeRangeHeight(double points) override;
  void SetShapeRangeWidth(double points) override;
  double ShapeRangeHeight() override;
  double ShapeRangeWidth() override;
  void ShapeRangeIncrementLeft(double points) override;
  void ShapeRangeIncrementTop(double points) override;
  void SetPageSetupOrder(int value) override;
  PageSetupValues GetPageSetup() override;
  double GetColumnsWidth(const std::string& address) override;
  std::vector<std::int32_t> GetHPageBreaks() override;
  std::vector<std::int32_t> GetVPageBreaks() override;
  void ResetAllPageBreaks() override;
  void AddHPageBreak(const std::string& cell) override;
  void AddVPageBreak(const std::string& cell) override;
  void WorkbookSave() override;
  void Quit() override;
  void SetDisplayAlerts(bool value) override;
  void SetVisible(bool value) override;

 private:
  struct FailRule {
    std::optional<std::string> prefix;
    std::optional<std::size_t> index;
    int occurrence = 1;
    int seen = 0;
    AppError error;
  };
  // Records the line, then throws if a rule says this call fails.
  void Call(const std::string& line);

  std::shared_ptr<CallLog> log_;
  std::vector<FailRule> rules_;
  std::vector<std::string> sheetNames_{"Sheet1"};
  bool checkAddresses_ = true;
  double insertedWidth_ = 0, insertedHeight_ = 0;
  double shapeWidth_ = 0, shapeHeight_ = 0;
  PageSetupValues pageSetup_;
  std::vector<std::int32_t> hBreaks_, vBreaks_;
  std::string lastRange_;
  std::map<std::uint32_t, double> columnWidths_;  // characters, by column from 0
  std::size_t ownCalls_ = 0;
  bool quit_ = false;
  bool saved_ = false;
};

// A factory for GenerationRun and the review: records "Excel.Application" in
// the application's log and hands out `app`.
ApplicationFactory RecordingFactory(std::shared_ptr<RecordingApplication> app);

// Text helpers, also for tests that build expected lines.
std::string Quoted(const std::string& text);
std::string NumberLiteral(double value);

}  // namespace tavolen::spreadsheet::testing
