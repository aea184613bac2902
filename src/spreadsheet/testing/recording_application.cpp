#include "spreadsheet/testing/recording_application.h"

#include "core/decimal_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>

namespace tavolen::spreadsheet::testing {

namespace {

constexpr int kLastColumn = 256;    // IV
constexpr long kLastRow = 65536;

std::string Bool(bool value) { return value ? "True" : "False"; }
std::string Int(int value) { return std::to_string(value); }

// Reads an optional "$" and a column name (A..IV, any case) at `pos`.
bool ParseColumn(const std::string& s, std::size_t& pos) {
  std::size_t p = pos;
  if (p < s.size() && s[p] == '$') ++p;
  int column = 0;
  std::size_t start = p;
  while (p < s.size() && p - start < 4) {
    char c = s[p];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c < 'A' || c > 'Z') break;
    column = column * 26 + (c - 'A' + 1);
    ++p;
  }
  if (p == start || column > kLastColumn) return false;
  if (p < s.size() && ((s[p] >= 'a' && s[p] <= 'z') || (s[p] >= 'A' && s[p] <= 'Z'))) return false;
  pos = p;
  return true;
}

// Reads an optional "$" and a row number (1..65536) at `pos`.
bool ParseRow(const std::string& s, std::size_t& pos) {
  std::size_t p = pos;
  if (p < s.size() && s[p] == '$') ++p;
  long row = 0;
  std::size_t start = p;
  while (p < s.size() && s[p] >= '0' && s[p] <= '9') {
    row = row * 10 + (s[p] - '0');
    if (row > kLastRow) return false;
    ++p;
  }
  if (p == start || row < 1) return false;
  pos = p;
  return true;
}

bool ParseCell(const std::string& s, std::size_t& pos) {
  std::size_t p = pos;
  if (!ParseColumn(s, p) || !ParseRow(s, p)) return false;
  pos = p;
  return true;
}

// The whole of `s` is one area of the given kinds.
bool IsArea(const std::string& s, bool cells, bool columns, bool rows, bool singleColumnOrRow) {
  std::size_t pos = 0;
  if (cells) {
    pos = 0;
    if (ParseCell(s, pos)) {
      if (pos == s.size()) return true;
      if (s[pos] == ':' && ParseCell(s, ++pos) && pos == s.size()) return true;
    }
  }
  if (columns) {
    pos = 0;
    if (ParseColumn(s, pos)) {
      if (pos == s.size() && singleColumnOrRow) return true;
      if (pos < s.size() && s[pos] == ':' && ParseColumn(s, ++pos) && pos == s.size()) return true;
    }
  }
  if (rows) {
    pos = 0;
    if (ParseRow(s, pos)) {
      if (pos == s.size() && singleColumnOrRow) return true;
      if (pos < s.size() && s[pos] == ':' && ParseRow(s, ++pos) && pos == s.size()) return true;
    }
  }
  return false;
}

template <class AreaCheck>
bool EveryArea(const std::string& address, AreaCheck check) {
  if (address.empty()) return false;
  std::size_t start = 0;
  for (;;) {
    std::size_t comma = address.find(',', start);
    std::string area = address.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    if (!check(area)) return false;
    if (comma == std::string::npos) return true;
    start = comma + 1;
  }
}

[[noreturn]] void Refuse(const std::string& what) {
  throw AppError(error_code::kApplicationDefined, "アプリケーション定義またはオブジェクト定義のエラーです。(" + what + ")");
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

bool IsValidRangeAddress(const std::string& address) {
  return EveryArea(address, [](const std::string& a) { return IsArea(a, true, true, true, false); });
}

bool IsValidRowsAddress(const std::string& address) {
  return EveryArea(address, [](const std::string& a) { return IsArea(a, false, false, true, true); });
}

bool IsValidColumnsAddress(const std::string& address) {
  return EveryArea(address, [](const std::string& a) { return IsArea(a, false, true, false, true); });
}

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
    throw AppError(error_code::kSubscriptOutOfRange, "インデックスが有効範囲にありません。");
  }
}

void RecordingApplication::RangeSelect(const std::string& address) {
  Call("Range(" + Quoted(address) + ").Select");
  if (checkAddresses_ && !IsValidRangeAddress(address)) Refuse("Range " + address);
}

void RecordingApplication::RowsSelect(const std::string& address) {
  Call("Rows(" + Quoted(address) + ").Select");
  if (checkAddresses_ && !IsValidRowsAddress(address)) Refuse("Rows " + address);
}

void RecordingApplication::SetColumnsColumnWidth(const std::string& address, double width) {
  Call("Columns(" + Quoted(address) + ").ColumnWidth = " + NumberLiteral(width));
  if (checkAddresses_ && !IsValidColumnsAddress(address)) Refuse("Columns " + address);
}

void RecordingApplication::SetSelectionColumnWidth(double width) {
  Call("Selection.ColumnWidth = " + NumberLiteral(width));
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
}

void RecordingApplication::SetShapeRangeLockAspectRatio(int value) {
  Call("Selection.ShapeRange.LockAspectRatio = " + Int(value));
}

void RecordingApplication::SetShapeRangeHeight(double points) {
  Call("Selection.ShapeRange.Height = " + NumberLiteral(points));
}

void RecordingApplication::SetShapeRangeWidth(double points) {
  Call("Selection.ShapeRange.Width = " + NumberLiteral(points));
}

void RecordingApplication::SetPageSetupOrder(int value) { Call("ActiveSheet.PageSetup.Order = " + Int(value)); }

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
