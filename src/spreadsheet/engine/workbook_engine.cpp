#include "spreadsheet/engine/workbook_engine.h"

#include <cmath>
#include <filesystem>
#include <optional>

#include "platform/desktop/desktop_open.h"
#include "spreadsheet/cfb/compound_file.h"
#include "spreadsheet/document/text.h"
#include "spreadsheet/engine/address.h"
#include "spreadsheet/engine/format_codes.h"
#include "spreadsheet/engine/range_editor.h"
#include "spreadsheet/picture/picture_store.h"
#include "spreadsheet/xls/officeart_drawing_layer.h"
#include "spreadsheet/xls/officeart_template.h"
#include "spreadsheet/xls/records/setup.h"
#include "spreadsheet/xls/workbook_reader.h"
#include "spreadsheet/xls/workbook_writer.h"

namespace tavolen::spreadsheet {
namespace {

using engine::Area;
using engine::RangeEditor;
using engine::msoCTrue;
using engine::msoFalse;
using engine::msoTrue;
using engine::xlDownThenOver;

// Pictures come in at their pixel size at 96 pixels to the inch.
constexpr double kInsertedPointsPerPixel = 72.0 / 96.0;

[[noreturn]] void Refuse(const std::string& what) { throw AppError(error_code::kApplicationDefined, what); }
[[noreturn]] void NoObject() {
  throw AppError(error_code::kObjectNotSet, "オブジェクト変数または With ブロック変数が設定されていません。");
}

class WorkbookEngine final : public ApplicationBackend {
 public:
  explicit WorkbookEngine(EngineOptions options) : options_(std::move(options)) {}

  void WorkbooksOpen(const std::string& fullName) override {
    Alive();
    Book book;
    std::error_code ec;
    std::filesystem::path abs = std::filesystem::absolute(fullName, ec);
    book.fullName = ec ? fullName : abs.lexically_normal().string();
    book.file = cfb::CompoundFileReader::Open(fullName);
    book.wb = xls::ReadWorkbook(*book.file);
    book.active = FirstActiveSheet(*book.wb);
    book.pictureIds.resize(book.wb->sheets.size());
    book_.reset();  // the pictures of a workbook opened before go with it
    book_ = std::move(book);
    SelectA1();
  }

  void SetBuiltinDocumentProperty(int index, const std::string& value) override {
    Book& b = RequireBook();
    std::u16string check;
    if (!document::Utf8ToUtf16(value, check)) Refuse("プロパティの値に正しくない文字が含まれています。");
    switch (index) {
      case kPropertyTitle: b.wb->properties.title = value; break;
      case kPropertySubject: b.wb->properties.subject = value; break;
      case kPropertyComments: b.wb->properties.comments = value; break;
      default: Refuse("このドキュメント プロパティは設定できません。");
    }
  }

  void WorksheetsSelect(const std::string& name) override {
    Book& b = RequireBook();
    const int i = b.wb->FindSheet(name);
    if (i < 0) throw AppError(error_code::kSubscriptOutOfRange, "インデックスが有効範囲にありません。");
    FinishPicture();
    b.active = i;
    SelectA1();
  }

  void RangeSelect(const std::string& address) override {
    ActiveSheet();
    auto areas = engine::ParseRangeAddress(address);
    FinishPicture();
    SelectAreas(std::move(areas));
  }
  void RowsSelect(const std::string& address) override {
    ActiveSheet();
    auto areas = engine::ParseRowsAddress(address);
    FinishPicture();
    SelectAreas(std::move(areas));
  }

  void SetColumnsColumnWidth(const std::string& address, double width) override {
    auto& sheet = ActiveSheet();
    auto areas = engine::ParseColumnsAddress(address);
    CheckColumnWidth(width);
    RangeEditor ed(*book_->wb, sheet);
    RangeEditor::ForEachColumnRun(areas, [&](std::uint16_t a, std::uint16_t z) { ed.SetColumnWidth(a, z, width); });
  }
  void SetSelectionColumnWidth(double width) override {
    RangeEditor ed = Editor();
    CheckColumnWidth(width);
    RangeEditor::ForEachColumnRun(selection_, [&](std::uint16_t a, std::uint16_t z) { ed.SetColumnWidth(a, z, width); });
  }
  void SetSelectionRowHeight(double height) override {
    RangeEditor ed = Editor();
    if (!(height >= 0.0 && height <= 409.5)) Refuse("RowHeight プロパティを設定できません (0 から 409.5 ポイントまで)。");
    RangeEditor::ForEachRowRun(selection_, [&](std::uint32_t a, std::uint32_t z) { ed.SetRowHeight(a, z, height); });
  }
  void SetSelectionFormulaR1C1(const std::string& text) override { Editor().SetValue(selection_, text); }

  void SetSelectionHorizontalAlignment(int value) override {
    const auto alc = engine::HorizontalCode(value);
    if (!alc) Refuse("HorizontalAlignment プロパティを設定できません。");
    Editor().Format(selection_, [alc = *alc](document::CellFormat& f) { f.setHorizontal(alc); });
  }
  void SetSelectionVerticalAlignment(int value) override {
    const auto alcV = engine::VerticalCode(value);
    if (!alcV) Refuse("VerticalAlignment プロパティを設定できません。");
    Editor().Format(selection_, [alcV = *alcV](document::CellFormat& f) { f.setVertical(alcV); });
  }
  void SetSelectionWrapText(bool value) override {
    Editor().Format(selection_, [value](document::CellFormat& f) { f.setWrap(value); });
  }
  void SetSelectionOrientation(int value) override {
    const auto trot = engine::RotationCode(value);
    if (!trot) Refuse("Orientation プロパティを設定できません。");
    Editor().Format(selection_, [trot = *trot](document::CellFormat& f) { f.setRotation(trot); });
  }
  void SetSelectionAddIndent(bool) override {
    // The file keeps no such flag: only the indent level itself is stored.
    Editor();
  }
  void SetSelectionShrinkToFit(bool value) override {
    Editor().Format(selection_, [value](document::CellFormat& f) { f.setShrinkToFit(value); });
  }
  void SetSelectionMergeCells(bool value) override { Editor().SetMerged(selection_, value); }

  void SetSelectionBorderLineStyle(int index, int value) override {
    if (!engine::IsLineStyle(value)) Refuse("Border クラスの LineStyle プロパティを設定できません。");
    Border(index, [value](document::CellFormat& f) { engine::ApplyLineStyle(f, value); });
  }
  void SetSelectionBorderWeight(int index, int value) override {
    if (!engine::IsLineWeight(value)) Refuse("Border クラスの Weight プロパティを設定できません。");
    Border(index, [value](document::CellFormat& f) { engine::ApplyLineWeight(f, value); });
  }
  void SetSelectionBorderColorIndex(int index, int value) override {
    const auto icv = engine::ColorCode(value);
    if (!icv) Refuse("Border クラスの ColorIndex プロパティを設定できません。");
    Border(index, [icv = *icv](document::CellFormat& f) { f.setBottomColor(icv); });
  }

  void PicturesInsertSelect(const std::string& path) override {
    auto& sheet = ActiveSheet();
    Book& b = *book_;
    // The workbook's own drawings stay beside the new pictures; what
    // cannot be kept is refused before the first picture (1004).
    if (!b.drawingIds) b.drawingIds = xls::officeart::CheckTemplateDrawings(*b.wb);
    const auto s = static_cast<std::size_t>(b.active);
    // A picture for which the drawing, shape or object ids have run out is
    // refused here (1004), not at the save.
    b.drawingIds->CheckRoom(s);
    FinishPicture();
    if (!b.store) {
      b.store = std::make_unique<picture::PictureStore>(picture::StoreOptionsFor(b.fullName, options_.pictures));
    }
    const picture::PictureId id = b.store->Insert(path);  // 1004 naming the file
    const picture::PictureInfo& info = b.store->Info(id);
    document::Picture p;
    p.sourcePath = path;
    // The top-left corner on the active cell: the first cell of the range
    // selected last (a selected picture leaves it where it was).
    p.anchorRow = static_cast<std::uint16_t>(activeRow_);
    p.anchorCol = static_cast<std::uint16_t>(activeCol_);
    p.widthPoints = info.widthPx * kInsertedPointsPerPixel;
    p.heightPoints = info.heightPx * kInsertedPointsPerPixel;
    p.lockAspectRatio = true;
    b.drawingIds->AddPicture(s);
    sheet.pictures.push_back(p);
    b.pictureIds[s].push_back(id);
    sheet.modified = true;
    pictureSelected_ = true;
    selectedPicture_ = sheet.pictures.size() - 1;
    pictureSizeChanged_ = true;
  }
  void SetShapeRangeLockAspectRatio(int value) override {
    document::Picture& p = SelectedPicture();
    if (value != msoFalse && value != msoTrue && value != msoCTrue) {
      Refuse("ShapeRange クラスの LockAspectRatio プロパティを設定できません。");
    }
    p.lockAspectRatio = value != msoFalse;
  }
  void SetShapeRangeHeight(double points) override {
    document::Picture& p = SelectedPicture();
    CheckShapeSize(points, "Height");
    if (p.lockAspectRatio && p.heightPoints > 0) p.widthPoints *= points / p.heightPoints;
    p.heightPoints = points;
    pictureSizeChanged_ = true;
  }
  void SetShapeRangeWidth(double points) override {
    document::Picture& p = SelectedPicture();
    CheckShapeSize(points, "Width");
    if (p.lockAspectRatio && p.widthPoints > 0) p.heightPoints *= points / p.widthPoints;
    p.widthPoints = points;
    pictureSizeChanged_ = true;
  }

  void SetPageSetupOrder(int value) override {
    auto& sheet = ActiveSheet();
    if (value != xlDownThenOver && value != xlOverThenDown) Refuse("PageSetup クラスの Order プロパティを設定できません。");
    xls::SetSheetPageOrder(sheet.records, value == xlOverThenDown);
    sheet.modified = true;
  }

  void WorkbookSave() override {
    Book& b = RequireBook();
    FinishPicture();
    std::unique_ptr<xls::DrawingLayer> drawing;
    if (options_.drawingLayer) {
      drawing = options_.drawingLayer(*b.wb);
    } else if (b.store && HasPictures(*b.wb)) {
      // Waits for the pictures still being prepared; 1004 naming the file
      // of one that cannot be stored.
      auto layer = std::make_unique<xls::officeart::PictureDrawingLayer>(
          *b.wb, *b.store, [&b](std::size_t sheet, std::size_t i) { return b.pictureIds.at(sheet).at(i); });
      if (!layer->empty()) drawing = std::move(layer);
    }
    xls::SaveWorkbookFile(*b.wb, b.file.get(), b.fullName, drawing.get());
  }

  void Quit() override {
    Alive();
    // Nobody is asked anything: unsaved changes are dropped.
    book_.reset();
    selection_.clear();
    quit_ = true;
  }
  void SetDisplayAlerts(bool value) override {
    Alive();
    displayAlerts_ = value;
  }
  void SetVisible(bool value) override {
    Alive();
    visible_ = value;
    if (!value || !book_) return;
    if (options_.showWorkbook) {
      options_.showWorkbook(book_->fullName);
    } else {
      platform::OpenInDesktopSpreadsheet(book_->fullName);
    }
  }

 private:
  struct Book {
    std::string fullName;
    std::unique_ptr<cfb::CompoundFileReader> file;
    std::unique_ptr<document::Workbook> wb;
    int active = -1;
    // The inserted pictures: prepared in the background, stored at the save.
    std::unique_ptr<picture::PictureStore> store;
    std::vector<std::vector<picture::PictureId>> pictureIds;  // per sheet, per picture
    // The ids new pictures take beside the file's own drawings (set at the
    // first picture): what is left decides whether one more picture fits.
    std::optional<xls::officeart::DrawingIds> drawingIds;
  };

  void Alive() const {
    if (quit_) Refuse("アプリケーションは既に終了しています。");
  }
  Book& RequireBook() {
    Alive();
    if (!book_) NoObject();
    return *book_;
  }
  document::Sheet& ActiveSheet() {
    Book& b = RequireBook();
    if (b.active < 0 || !b.wb->sheets[static_cast<std::size_t>(b.active)].modeled) {
      Refuse("作業中のシートはワークシートではないため、この操作はできません。");
    }
    return b.wb->sheets[static_cast<std::size_t>(b.active)];
  }
  RangeEditor Editor() {
    auto& sheet = ActiveSheet();
    if (pictureSelected_) Refuse("選択されている図ではこの操作はできません。");
    return RangeEditor(*book_->wb, sheet);
  }
  template <class F>
  void Border(int index, F&& change) {
    RangeEditor ed = Editor();
    if (index == xlEdgeBottom) {
      ed.FormatBottomEdge(selection_, change);
    } else if (index == xlInsideHorizontal) {
      ed.FormatInsideHorizontal(selection_, change);
    } else {
      Refuse("この罫線 (Borders の番号) はサポートされていません。");
    }
  }
  static void CheckColumnWidth(double width) {
    if (!(width >= 0.0 && width <= document::kMaxColumnWidth)) {
      Refuse("ColumnWidth プロパティを設定できません (0 から 255 文字まで)。");
    }
  }
  document::Picture& SelectedPicture() {
    auto& sheet = ActiveSheet();
    if (!pictureSelected_ || selectedPicture_ >= sheet.pictures.size()) {
      Refuse("図が選択されていないため、この操作はできません。");
    }
    return sheet.pictures[selectedPicture_];
  }
  static void CheckShapeSize(double points, const char* what) {
    if (!(points >= 0.0) || !std::isfinite(points)) {
      Refuse(std::string("ShapeRange クラスの ") + what + " プロパティを設定できません。");
    }
  }
  // The selected picture's size is final once the selection moves on: its
  // stored form is prepared in the background from then on.
  void FinishPicture() {
    if (!pictureSelected_ || !pictureSizeChanged_ || !book_ || !book_->store) return;
    pictureSizeChanged_ = false;
    const auto s = static_cast<std::size_t>(book_->active);
    const auto& sheet = book_->wb->sheets[s];
    if (selectedPicture_ >= sheet.pictures.size()) return;
    const document::Picture& p = sheet.pictures[selectedPicture_];
    book_->store->Prepare(book_->pictureIds[s][selectedPicture_], p.widthPoints, p.heightPoints);
  }
  static bool HasPictures(const document::Workbook& wb) {
    for (const auto& s : wb.sheets) {
      if (!s.pictures.empty()) return true;
    }
    return false;
  }
  // A range becomes the selection; its first cell the active cell.
  void SelectAreas(std::vector<Area> areas) {
    selection_ = std::move(areas);
    pictureSelected_ = false;
    activeRow_ = selection_.empty() ? 0 : selection_.front().rect.row1;
    activeCol_ = selection_.empty() ? 0 : selection_.front().rect.col1;
  }
  void SelectA1() { SelectAreas(engine::ParseRangeAddress("A1")); }
  static int FirstActiveSheet(const document::Workbook& wb) {
    const std::size_t tab = wb.activeSheet < wb.boundSheetOrder.size() ? wb.activeSheet : 0;
    return wb.boundSheetOrder.empty() ? -1 : static_cast<int>(wb.boundSheetOrder[tab]);
  }

  EngineOptions options_;
  bool quit_ = false;
  bool displayAlerts_ = true;
  bool visible_ = false;
  std::optional<Book> book_;
  std::vector<Area> selection_;
  std::uint32_t activeRow_ = 0;  // the active cell, zero-based
  std::uint16_t activeCol_ = 0;
  bool pictureSelected_ = false;
  std::size_t selectedPicture_ = 0;  // on the active sheet
  bool pictureSizeChanged_ = false;  // not yet handed to the store
};

}  // namespace

std::shared_ptr<ApplicationBackend> StartBiff8Engine(EngineOptions options) {
  return std::make_shared<WorkbookEngine>(std::move(options));
}

}  // namespace tavolen::spreadsheet
