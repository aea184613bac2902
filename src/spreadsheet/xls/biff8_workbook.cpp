#include "spreadsheet/xls/biff8_workbook.h"

#include <cmath>
#include <map>
#include <optional>

#include "spreadsheet/cfb/compound_file.h"
#include "spreadsheet/xls/model/sheet_editor.h"
#include "spreadsheet/xls/model/workbook.h"
#include "spreadsheet/xls/officeart_drawing_layer.h"
#include "spreadsheet/xls/officeart_kept_anchors.h"
#include "spreadsheet/xls/officeart_template.h"
#include "spreadsheet/xls/records/setup.h"
#include "spreadsheet/xls/workbook_reader.h"
#include "spreadsheet/xls/workbook_writer.h"

namespace tavolen::spreadsheet::xls {
namespace {

using document::Area;

class Biff8Workbook final : public document::FormatWorkbook {
 public:
  Biff8Workbook(const std::string& path, const std::string& fullName)
      : fullName_(fullName), file_(cfb::CompoundFileReader::Open(path)), wb_(ReadWorkbook(*file_)) {}

  document::SheetBounds bounds() const override { return document::kBiff8Sheet; }
  int FindSheet(const std::string& name) const override { return wb_->FindSheet(name); }
  int SavedActiveSheet() const override {
    const std::size_t tab = wb_->activeSheet < wb_->boundSheetOrder.size() ? wb_->activeSheet : 0;
    return wb_->boundSheetOrder.empty() ? -1 : static_cast<int>(wb_->boundSheetOrder[tab]);
  }
  bool IsWorksheet(int sheet) override { return Sheet(sheet).modeled; }

  void SetProperty(document::Property property, const std::string& value) override {
    switch (property) {
      case document::Property::kTitle: wb_->properties.title = value; break;
      case document::Property::kSubject: wb_->properties.subject = value; break;
      case document::Property::kComments: wb_->properties.comments = value; break;
    }
  }

  void SetColumnWidth(int sheet, std::uint32_t col1, std::uint32_t col2, double width) override {
    KeepGrid(sheet);
    Editor(sheet).SetColumnWidth(static_cast<std::uint16_t>(col1), static_cast<std::uint16_t>(col2), width);
  }
  void SetRowHeight(int sheet, std::uint32_t row1, std::uint32_t row2, double points) override {
    KeepGrid(sheet);
    Editor(sheet).SetRowHeight(row1, row2, points);
  }
  void SetCellValue(int sheet, const std::vector<Area>& areas, const document::CellValue& value) override {
    Editor(sheet).SetValue(areas, value);
  }
  void ApplyFormat(int sheet, const std::vector<Area>& areas, const document::FormatChange& change) override {
    Editor(sheet).Format(areas, [&change](model::CellFormat& f) { change.ApplyTo(f); });
  }
  void SetMerged(int sheet, const std::vector<document::CellRect>& rects, bool merged) override {
    Editor(sheet).SetMerged(rects, merged);
  }
  void SetPageOrder(int sheet, bool overThenDown) override {
    model::Sheet& s = Sheet(sheet);
    SetSheetPageOrder(s.records, overThenDown);
    s.modified = true;
  }
  document::StoredPageSetup PageSetup(int sheet) override { return ReadSheetPageSetup(Sheet(sheet).records); }
  int ColumnPixels(int sheet, std::uint32_t col) override {
    model::Sheet& s = Sheet(sheet);
    if (col >= model::kColumnCount) return 0;
    const model::ColumnInfo& c = s.columns[col];
    if (c.present && (c.flags & 0x0001) != 0) return 0;  // hidden
    return wb_->columnModel().pixels(c.present ? c.width : Editor(sheet).DefaultColumnWidth());
  }
  document::PageBreaks ManualPageBreaks(int sheet) override { return ReadSheetPageBreaks(Sheet(sheet).records); }
  void SetManualPageBreaks(int sheet, const document::PageBreaks& breaks) override {
    model::Sheet& s = Sheet(sheet);
    WriteSheetPageBreaks(s.records, breaks);
    s.modified = true;
  }

  void CheckPictureRoom(int sheet) override {
    // The workbook's own drawings stay beside the new pictures; what cannot
    // be kept is refused before the first picture.
    if (!drawingIds_) drawingIds_ = officeart::CheckTemplateDrawings(*wb_);
    drawingIds_->CheckRoom(static_cast<std::size_t>(sheet));
  }
  void AddPicture(int sheet) override {
    CheckPictureRoom(sheet);
    drawingIds_->AddPicture(static_cast<std::size_t>(sheet));
    Sheet(sheet).modified = true;
  }

  void Save(const document::SheetPictures& pictures, picture::PictureStore* store) override {
    // The template's shapes that keep their size, over the columns and rows as they are now.
    for (const auto& [sheet, grid] : grids_) officeart::HoldKeptAnchors(Sheet(sheet), wb_->columnModel(), grid);
    grids_.clear();  // they hold now; a later change starts from here
    std::unique_ptr<DrawingLayer> drawing;
    if (store && HasPictures(pictures)) {
      // Waits for the pictures still being prepared; 1004 naming the file
      // of one that cannot be stored.
      auto layer = std::make_unique<officeart::PictureDrawingLayer>(*wb_, pictures, *store);
      if (!layer->empty()) drawing = std::move(layer);
    }
    SaveWorkbookFile(*wb_, file_.get(), fullName_, drawing.get());
  }

 private:
  model::Sheet& Sheet(int sheet) { return wb_->sheets.at(static_cast<std::size_t>(sheet)); }
  // The sheet's columns and rows as the template has them, before the first change.
  void KeepGrid(int sheet) {
    if (!grids_.count(sheet)) grids_.emplace(sheet, officeart::SheetGrid(Sheet(sheet), wb_->columnModel()));
  }
  model::SheetEditor Editor(int sheet) { return model::SheetEditor(*wb_, Sheet(sheet)); }
  static bool HasPictures(const document::SheetPictures& pictures) {
    for (const auto& s : pictures) {
      if (!s.empty()) return true;
    }
    return false;
  }

  std::string fullName_;
  std::unique_ptr<cfb::CompoundFileReader> file_;
  std::unique_ptr<model::Workbook> wb_;
  // The ids new pictures take beside the file's own drawings (set at the
  // first picture): what is left decides whether one more picture fits.
  std::optional<officeart::DrawingIds> drawingIds_;
  std::map<int, officeart::SheetGrid> grids_;
};

}  // namespace

std::unique_ptr<document::FormatWorkbook> OpenBiff8Workbook(const std::string& path, const std::string& fullName) {
  return std::make_unique<Biff8Workbook>(path, fullName);
}

}  // namespace tavolen::spreadsheet::xls
