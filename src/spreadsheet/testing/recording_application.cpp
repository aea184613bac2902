#include "spreadsheet/testing/recording_application.h"

#include <algorithm>
#include <cstdint>

#include "core/decimal_text.h"
#include "spreadsheet/document/column_model.h"
#include "spreadsheet/engine/address.h"
#include "spreadsheet/engine/unknown_sheet.h"

namespace tavolen::spreadsheet::testing {

namespace {

std::string Bool(bool value) { return value ? "True" : "False"; }
std::string Int(int value) { return std::to_string(value); }

// Refuses an address as the sheet does: the engine's own parser decides.
template <class Parse>
void CheckAddress(Parse parse, const std::string& address, const std::string& what) {
  try {
    parse(address);
  } catch (const AppError&) {
    throw AppError(error_code::kApplicationDefined,
                   "アプリケーション定義またはオブジェクト定義のエラーです。(" + what + " " + address + ")");
  }
}

}  // namespace

std::string Quoted(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    out += c;
    if (c == '"') out += '"';
  }
  return out + "\"";
}

std::string NumberLiteral(double value) { return DecimalText(value); }

RecordingApplication::RecordingApplication(std::shared_ptr<CallLog> log) : log_(std::move(log)) {}

void RecordingApplication::FailCall(std::string prefix, AppError error, int occurrence) {
  rules_.push_back(FailRule{std::move(prefix), std::nullopt, occurrence, 0, std::move(error)});
}

void RecordingApplication::FailCallAt(std::size_t index, AppError error) {
  rules_.push_back(FailRule{std::nullopt, index, 1, 0, std::move(error)});
}

void RecordingApplication::Call(const std::string& line) {
  const std::size_t index = ownCalls_++;
  log_->Add(line);
  for (auto& rule : rules_) {
    bool matches = rule.index ? *rule.index == index : line.rfind(*rule.prefix, 0) == 0;
    if (!matches) continue;
    ++rule.seen;
    if (rule.index || rule.occurrence == 0 || rule.seen == rule.occurrence) throw rule.error;
  }
  if (quit_) throw AppError(error_code::kServerUnavailable, "リモート サーバーが存在しないか、使用できる状態ではありません。");
}

void RecordingApplication::WorkbooksOpen(const std::string& fullName) {
  Call("Workbooks.Open(" + Quoted(fullName) + ")");
}

void RecordingApplication::SetBuiltinDocumentProperty(int index, const std::string& value) {
  Call("ActiveWorkbook.BuiltinDocumentProperties(" + Int(index) + ").Value = " + Quoted(value));
}

void RecordingApplication::WorksheetsSelect(const std::string& name) {
  Call("Worksheets(" + Quoted(name) + ").Select");
  if (std::find(sheetNames_.begin(), sheetNames_.end(), name) == sheetNames_.end()) {
    engine::RefuseUnknownSheet();
  }
}

void RecordingApplication::RangeSelect(const std::string& address) {
  Call("Range(" + Quoted(address) + ").Select");
  lastRange_ = address;
  if (checkAddresses_) CheckAddress([](const std::string& a) { engine::ParseRangeAddress(a, document::kBiff8Sheet); }, address, "Range");
}

void RecordingApplication::RowsSelect(const std::string& address) {
  Call("Rows(" + Quoted(address) + ").Select");
  lastRange_.clear();
  if (checkAddresses_) CheckAddress([](const std::string& a) { engine::ParseRowsAddress(a, document::kBiff8Sheet); }, address, "Rows");
}

void RecordingApplication::SetColumnsColumnWidth(const std::string& address, double width) {
  Call("Columns(" + Quoted(address) + ").ColumnWidth = " + NumberLiteral(width));
  if (checkAddresses_) CheckAddress([](const std::string& a) { engine::ParseColumnsAddress(a, document::kBiff8Sheet); }, address, "Columns");
  try {
    for (const auto& a : engine::ParseColumnsAddress(address, document::kBiff8Sheet)) {
      for (std::uint32_t c = a.rect.col1; c <= a.rect.col2; ++c) columnWidths_[c] = width;
    }
  } catch (const AppError&) {
  }
}

void RecordingApplication::SetSelectionColumnWidth(double width) {
  Call("Selection.ColumnWidth = " + NumberLiteral(width));
  try {
    for (const auto& a : engine::ParseRangeAddress(lastRange_, document::kBiff8Sheet)) {
      if (!a.wholeColumns) continue;
      for (std::uint32_t c = a.rect.col1; c <= a.rect.col2; ++c) columnWidths_[c] = width;
    }
  } catch (const AppError&) {
  }
}

void RecordingApplication::SetSelectionRowHeight(double height) {
  Call("Selection.RowHeight = " + NumberLiteral(height));
}

void RecordingApplication::SetSelectionFormulaR1C1(const std::string& text) {
  Call("Selection.FormulaR1C1 = " + Quoted(text));
}

void RecordingApplication::SetSelectionHorizontalAlignment(int value) {
  Call("Selection.HorizontalAlignment = " + Int(value));
}

void RecordingApplication::SetSelectionVerticalAlignment(int value) {
  Call("Selection.VerticalAlignment = " + Int(value));
}

void RecordingApplication::SetSelectionWrapText(bool value) { Call("Selection.WrapText = " + Bool(value)); }

void RecordingApplication::SetSelectionOrientation(int value) { Call("Selection.Orientation = " + Int(value)); }

void RecordingApplication::SetSelectionAddIndent(bool value) { Call("Selection.AddIndent = " + Bool(value)); }

void RecordingApplication::SetSelectionShrinkToFit(bool value) { Call("Selection.ShrinkToFit = " + Bool(value)); }

void RecordingApplication::SetSelectionMergeCells(bool value) { Call("Selection.MergeCells = " + Bool(value)); }

void RecordingApplication::SetSelectionBorderLineStyle(int index, int value) {
  Call("Selection.Borders(" + Int(index) + ").LineStyle = " + Int(value));
}

void RecordingApplication::SetSelectionBorderWeight(int index, int value) {
  Call("Selection.Borders(" + Int(index) + ").Weight = " + Int(value));
}

void RecordingApplication::SetSelectionBorderColorIndex(int index, int value) {
  Call("Selection.Borders(" + Int(index) + ").ColorIndex = " + Int(value));
}

void RecordingApplication::PicturesInsertSelect(const std::string& path) {
  Call("ActiveSheet.Pictures.Insert(" + Quoted(path) + ").Select");
  shapeWidth_ = insertedWidth_;
  shapeHeight_ = insertedHeight_;
}

void RecordingApplication::SetShapeRangeLockAspectRatio(int value) {
  Call("Selection.ShapeRange.LockAspectRatio = " + Int(value));
}

void RecordingApplication::SetShapeRangeHeight(double points) {
  Call("Selection.ShapeRange.Height = " + NumberLiteral(points));
  shapeHeight_ = points;
}

void RecordingApplication::SetShapeRangeWidth(double points) {
  Call("Selection.ShapeRange.Width = " + NumberLiteral(points));
  shapeWidth_ = points;
}

// Read back as the sizes set last (0 before any).
double RecordingApplication::ShapeRangeHeight() {
  Call("? Selection.ShapeRange.Height");
  return shapeHeight_;
}

double RecordingApplication::ShapeRangeWidth() {
  Call("? Selection.ShapeRange.Width");
  return shapeWidth_;
}

void RecordingApplication::ShapeRangeIncrementLeft(double points) {
  Call("Selection.ShapeRange.IncrementLeft " + NumberLiteral(points));
}

void RecordingApplication::ShapeRangeIncrementTop(double points) {
  Call("Selection.ShapeRange.IncrementTop " + NumberLiteral(points));
}

void RecordingApplication::SetPageSetupOrder(int value) { Call("ActiveSheet.PageSetup.Order = " + Int(value)); }

PageSetupValues RecordingApplication::GetPageSetup() {
  Call("ActiveSheet.PageSetup");
  return pageSetup_;
}

double RecordingApplication::GetColumnsWidth(const std::string& address) {
  Call("Columns(" + Quoted(address) + ").Width");
  const document::ColumnModel model(8);
  long pixels = 0;
  for (const auto& a : engine::ParseColumnsAddress(address, document::kBiff8Sheet)) {
    for (std::uint32_t c = a.rect.col1; c <= a.rect.col2; ++c) {
      const auto it = columnWidths_.find(c);
      pixels += model.pixels(model.stored(it == columnWidths_.end() ? 8.43 : it->second));
    }
  }
  return static_cast<double>(pixels) * 0.75;
}

std::vector<std::int32_t> RecordingApplication::GetHPageBreaks() {
  Call("ActiveSheet.HPageBreaks");
  return hBreaks_;
}

std::vector<std::int32_t> RecordingApplication::GetVPageBreaks() {
  Call("ActiveSheet.VPageBreaks");
  return vBreaks_;
}

void RecordingApplication::ResetAllPageBreaks() {
  Call("ActiveSheet.ResetAllPageBreaks");
  hBreaks_.clear();
  vBreaks_.clear();
}

namespace {
void AddBreak(std::vector<std::int32_t>& list, std::int32_t at) {
  const auto place = std::lower_bound(list.begin(), list.end(), at);
  if (place == list.end() || *place != at) list.insert(place, at);
}
}  // namespace

void RecordingApplication::AddHPageBreak(const std::string& cell) {
  Call("ActiveSheet.HPageBreaks.Add(Range(" + Quoted(cell) + "))");
  const auto areas = engine::ParseRangeAddress(cell, document::kBiff8Sheet);
  AddBreak(hBreaks_, static_cast<std::int32_t>(areas.at(0).rect.row1) + 1);
}

void RecordingApplication::AddVPageBreak(const std::string& cell) {
  Call("ActiveSheet.VPageBreaks.Add(Range(" + Quoted(cell) + "))");
  const auto areas = engine::ParseRangeAddress(cell, document::kBiff8Sheet);
  AddBreak(vBreaks_, static_cast<std::int32_t>(areas.at(0).rect.col1) + 1);
}

void RecordingApplication::WorkbookSave() {
  Call("ActiveWorkbook.Save");
  saved_ = true;
}

void RecordingApplication::Quit() {
  Call("Application.Quit");
  quit_ = true;
}

void RecordingApplication::SetDisplayAlerts(bool value) { Call("Application.DisplayAlerts = " + Bool(value)); }

void RecordingApplication::SetVisible(bool value) { Call("Application.Visible = " + Bool(value)); }

ApplicationFactory RecordingFactory(std::shared_ptr<RecordingApplication> app) {
  return [app]() -> std::shared_ptr<ApplicationBackend> {
    app->Log()->Add("Excel.Application");
    return app;
  };
}

}  // namespace tavolen::spreadsheet::testing
