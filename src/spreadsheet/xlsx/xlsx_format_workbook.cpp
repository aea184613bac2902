/*
 * Adapts one open XlsxWorkbook to the format-neutral FormatWorkbook interface, in which sheets are
 * given by index and cells by areas. Most calls go straight on to book_; the work added here is
 * converting units, spreading areas over their cells, keeping the shared strings in step with the
 * cells and mapping old style indexes to new ones. Edits gather in the parts book_ holds in
 * memory, and Save writes them out together with the placed pictures.
 */
#include "spreadsheet/xlsx/xlsx_format_workbook.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>

#include "spreadsheet/xlsx/xlsx_workbook.h"

namespace tavolen::spreadsheet::xlsx {
namespace {

using document::Area;

class XlsxFormatWorkbook final : public document::FormatWorkbook {
 public:
  // Open throws on a file it refuses, so an instance exists only with a usable book_, and the
  // other methods use it without a check.
  explicit XlsxFormatWorkbook(const std::string& path) : book_(XlsxWorkbook::Open(path)) {}

  document::SheetBounds bounds() const override { return document::kOoxmlSheet; }
  int FindSheet(const std::string& name) const override { return book_->FindSheet(name); }
  int SavedActiveSheet() const override { return book_->activeSheet(); }
  bool IsWorksheet(int sheet) override { return book_->IsWorksheet(sheet); }

  void SetProperty(document::Property property, const std::string& value) override {
    switch (property) {
      case document::Property::kTitle: book_->SetProperty("title", value); break;
      case document::Property::kSubject: book_->SetProperty("subject", value); break;
      case document::Property::kComments: book_->SetProperty("description", value); break;
    }
  }

  void SetColumnWidth(int sheet, std::uint32_t col1, std::uint32_t col2, double width) override {
    // The <col width> holds the stored width: characters with the padding.
    book_->Worksheet(sheet).SetColumnWidth(col1, col2, book_->columnModel().stored(width) / 256.0);
  }
  // Rounding goes to the nearest 0.05 point: 15.03 becomes 300.6 twentieths, rounds to 301 and is
  // stored as 15.05.
  void SetRowHeight(int sheet, std::uint32_t row1, std::uint32_t row2, double points) override {
    // The file keeps what the application keeps: whole twentieths of a point.
    book_->Worksheet(sheet).SetRowHeight(row1, row2, std::round(points * 20.0) / 20.0);
  }
  // Writes the same value to each cell of the areas, both bounds included. Intern is called per
  // cell rather than once before the loops, so each cell that takes the string has its own call,
  // and Release answers each setter that reports a string replaced.
  void SetCellValue(int sheet, const std::vector<Area>& areas, const document::CellValue& value) override {
    using Kind = document::CellValue::Kind;
    WorksheetPart& ws = book_->Worksheet(sheet);
    for (const Area& a : areas) {
      for (std::uint32_t r = a.rect.row1; r <= a.rect.row2; ++r) {
        for (std::uint32_t c = a.rect.col1; c <= a.rect.col2; ++c) {
          bool hadString;
          if (value.kind == Kind::kBlank) {
            hadString = ws.SetCellBlank(r, c);
          } else if (value.kind == Kind::kNumber) {
            hadString = ws.SetCellNumber(r, c, value.number);
          } else {
            hadString = ws.SetCellSharedString(r, c, book_->strings().Intern(value.utf8));
          }
          if (hadString) book_->strings().Release();
        }
      }
    }
  }
  // Gives each cell, row or column a style made from the one it has now, so attributes the change
  // does not touch survive.
  void ApplyFormat(int sheet, const std::vector<Area>& areas, const document::FormatChange& change) override {
    WorksheetPart& ws = book_->Worksheet(sheet);
    std::map<std::uint32_t, std::uint32_t> cache;
    StylesPart& styles = book_->styles();
    const auto edit = [&change](XfEditor& f) { change.ApplyTo(f); };
    // Converts a style index once per call and remembers the result: a thousand cells sharing one
    // index cost one Convert and 999 lookups.
    auto converted = [&](std::uint32_t xf) {
      auto it = cache.find(xf);
      if (it != cache.end()) return it->second;
      const std::uint32_t out = styles.Convert(xf, edit);
      cache.emplace(xf, out);
      return out;
    };
    // A cell's own style outranks that of its row or column, so after a whole row or column is
    // restyled its cells must be converted as well, or they would keep their old look.
    auto eachCell = [&](const Area& a) {
      ws.ForEachCell(a.rect, [&](std::uint32_t r, std::uint32_t c) { ws.SetCellStyle(r, c, converted(ws.CellStyle(r, c))); });
    };
    for (const Area& a : areas) {
      if (a.wholeRows) {
        for (std::uint32_t r = a.rect.row1; r <= a.rect.row2; ++r) ws.SetRowStyle(r, converted(ws.RowStyle(r)));
        eachCell(a);
      } else if (a.wholeColumns) {
        for (std::uint32_t c = a.rect.col1; c <= a.rect.col2; ++c) ws.SetColumnStyle(c, converted(ws.ColumnStyle(c)));
        eachCell(a);
      } else {
        // An ordinary range visits every coordinate, so the cost grows with its area: 1000 rows by
        // 50 columns make 50,000 style writes, even when the conversion itself comes from the
        // cache.
        for (std::uint32_t r = a.rect.row1; r <= a.rect.row2; ++r) {
          for (std::uint32_t c = a.rect.col1; c <= a.rect.col2; ++c) ws.SetCellStyle(r, c, converted(ws.CellStyle(r, c)));
        }
      }
    }
  }
  void SetMerged(int sheet, const std::vector<document::CellRect>& rects, bool merged) override {
    book_->Worksheet(sheet).SetMerged(rects, merged);
  }
  void SetPageOrder(int sheet, bool overThenDown) override {
    book_->Worksheet(sheet).SetPageOrderOverThenDown(overThenDown);
  }
  document::StoredPageSetup PageSetup(int sheet) override { return book_->Worksheet(sheet).PageSetup(); }
  int ColumnPixels(int sheet, std::uint32_t col) override { return book_->ColumnPixels(sheet, col); }
  document::PageBreaks ManualPageBreaks(int sheet) override { return book_->Worksheet(sheet).PageBreaks(); }
  void SetManualPageBreaks(int sheet, const document::PageBreaks& breaks) override {
    book_->Worksheet(sheet).SetPageBreaks(breaks);
  }

  // A drawing part takes any number of pictures.
  void CheckPictureRoom(int) override {}
  // Nothing is recorded here, because the placed pictures arrive as an argument of Save.
  void AddPicture(int) override {}

  void Save(const document::SheetPictures& pictures, picture::PictureStore* store) override {
    book_->Save(pictures, store);
  }

 private:
  // Sole owner of the workbook; the worksheet and style references taken in the methods above
  // point into it.
  std::unique_ptr<XlsxWorkbook> book_;
};

}  // namespace

std::unique_ptr<document::FormatWorkbook> OpenXlsxWorkbook(const std::string& path) {
  return std::make_unique<XlsxFormatWorkbook>(path);
}

}  // namespace tavolen::spreadsheet::xlsx
