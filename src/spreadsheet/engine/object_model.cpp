// The object model, once for both file formats: the active workbook and
// sheet, the selection and its active cell, the picture selected last, every
// check of a value and every message the application gives. What an
// operation does to the file is the format's (document::FormatWorkbook).

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <optional>

#include "core/app_error.h"
#include "spreadsheet/cfb/compound_file.h"
#include "spreadsheet/document/column_model.h"
#include "spreadsheet/document/format_codes.h"
#include "spreadsheet/document/format_workbook.h"
#include "spreadsheet/document/page_setup.h"
#include "spreadsheet/document/text.h"
#include "spreadsheet/engine/address.h"
#include "spreadsheet/engine/cell_value.h"
#include "spreadsheet/engine/unknown_sheet.h"
#include "spreadsheet/engine/workbook_engine.h"
#include "spreadsheet/picture/picture_store.h"
#include "spreadsheet/xls/biff8_workbook.h"
#include "spreadsheet/xlsx/xlsx_format_workbook.h"
#include "spreadsheet/xlsx/zip_package.h"

namespace tavolen::spreadsheet {
namespace {

using document::Area;
using document::FormatChange;
using What = document::FormatChange::What;

// Pictures come in at their pixel size at 96 pixels to the inch.
constexpr double kInsertedPointsPerPixel = 72.0 / 96.0;
// How far a picture may be moved from its cell (points): as far as a shape's
// size may be.
constexpr double kMaxShapeOffsetPoints = 169056.0;
// Columns are drawn in whole pixels at 96 dpi.
constexpr double kPointsPerPixel = 72.0 / 96.0;

[[noreturn]] void Refuse(const std::string& what) { throw AppError(error_code::kApplicationDefined, what); }
[[noreturn]] void NoObject() {
  throw AppError(error_code::kObjectNotSet, "オブジェクト変数または With ブロック変数が設定されていません。");
}
[[noreturn]] void TooLarge() { Refuse("範囲が大きすぎるため、この操作はできません。"); }

// A compound file that holds an encrypted Office Open XML package is what a
// password-protected .xlsx workbook is.
void RefuseEncryptedPackage(const std::string& path) {
  std::unique_ptr<cfb::CompoundFileReader> file;
  try {
    file = cfb::CompoundFileReader::Open(path);
  } catch (const AppError&) {
    return;  // opening it as BIFF8 says what is wrong with it
  }
  if (file->HasStream("EncryptedPackage") || file->HasStream("EncryptionInfo")) {
    Refuse("ファイル'" + path + "'はパスワードで暗号化された Excel ブック (.xlsx) です。"
           "暗号化されたブックは開けません。パスワードを解除して保存し直して下さい。");
  }
}

// The workbook in the format its content tells.
std::unique_ptr<document::FormatWorkbook> OpenFormatWorkbook(const std::string& path, const std::string& fullName) {
  const xlsx::FileKind kind = xlsx::SniffFile(path);
  if (kind == xlsx::FileKind::kZip) return xlsx::OpenXlsxWorkbook(path);
  if (kind == xlsx::FileKind::kCompoundFile) RefuseEncryptedPackage(path);
  return xls::OpenBiff8Workbook(path, fullName);
}

class ObjectModel final : public ApplicationBackend {
 public:
  explicit ObjectModel(EngineOptions options) : options_(std::move(options)) {}

  void WorkbooksOpen(const std::string& path) override {
    Alive();
    std::error_code ec;
    const std::filesystem::path abs = std::filesystem::absolute(path, ec);
    const std::string fullName = ec ? path : abs.lexically_normal().string();
    Book book;
    book.fullName = fullName;
    book.file = OpenFormatWorkbook(path, fullName);
    // On the sheet it was saved with active, as the application opens it.
    book.active = book.file->SavedActiveSheet();
    book_.reset();  // the pictures of a workbook opened before go with it
    book_ = std::move(book);
    SelectA1();
  }

  void SetBuiltinDocumentProperty(int index, const std::string& value) override {
    Book& b = RequireBook();
    std::u16string check;
    if (!document::Utf8ToUtf16(value, check)) Refuse("プロパティの値に正しくない文字が含まれています。");
    switch (index) {
      case kPropertyTitle: b.file->SetProperty(document::Property::kTitle, value); break;
      case kPropertySubject: b.file->SetProperty(document::Property::kSubject, value); break;
      case kPropertyComments: b.file->SetProperty(document::Property::kComments, value); break;
      default: Refuse("このドキュメント プロパティは設定できません。");
    }
  }

  void WorksheetsSelect(const std::string& name) override {
    Book& b = RequireBook();
    const int i = b.file->FindSheet(name);
    if (i < 0) engine::RefuseUnknownSheet();
    FinishPicture();
    b.active = i;
    SelectA1();
  }

  void RangeSelect(const std::string& address) override {
    ActiveSheet();
    auto areas = engine::ParseRangeAddress(address, book_->file->bounds());
    FinishPicture();
    SelectAreas(std::move(areas));
  }
  void RowsSelect(const std::string& address) override {
    ActiveSheet();
    auto areas = engine::ParseRowsAddress(address, book_->file->bounds());
    FinishPicture();
    SelectAreas(std::move(areas));
  }

  void SetColumnsColumnWidth(const std::string& address, double width) override {
    const int sheet = ActiveSheet();
    const auto areas = engine::ParseColumnsAddress(address, book_->file->bounds());
    CheckColumnWidth(width);
    for (const Area& a : areas) book_->file->SetColumnWidth(sheet, a.rect.col1, a.rect.col2, width);
  }
  void SetSelectionColumnWidth(double width) override {
    const int sheet = Editable();
    CheckColumnWidth(width);
    for (const Area& a : selection_) book_->file->SetColumnWidth(sheet, a.rect.col1, a.rect.col2, width);
  }
  void SetSelectionRowHeight(double height) override {
    const int sheet = Editable();
    if (!(height >= 0.0 && height <= 409.5)) Refuse("RowHeight プロパティを設定できません (0 から 409.5 ポイントまで)。");
    for (const Area& a : selection_) book_->file->SetRowHeight(sheet, a.rect.row1, a.rect.row2, height);
  }

  void SetSelectionFormulaR1C1(const std::string& entered) override {
    const int sheet = Editable();
    // A leading apostrophe enters the rest as text, whatever it looks like
    // (a number, a date, "=…"), as the spreadsheet application takes it.
    const bool asText = !entered.empty() && entered[0] == '\'';
    const std::string text = asText ? entered.substr(1) : entered;
    if (!asText && !text.empty() && text[0] == '=') Refuse("数式の入力はサポートされていません。");
    document::CellValue value;
    if (!document::Utf8ToUtf16(text, value.utf16)) Refuse("文字列に正しくない文字が含まれています。");
    if (value.utf16.size() > engine::kMaxCellChars) Refuse("文字列が長すぎます (32,767 文字まで)。");
    std::uint64_t total = 0;
    for (const Area& a : selection_) total += a.rect.cells();
    if (total > engine::kMaxCellsPerOperation) TooLarge();
    if (text.empty()) {
      value.kind = document::CellValue::Kind::kBlank;
    } else if (!asText && engine::LooksLikeNumber(text, value.number)) {
      value.kind = document::CellValue::Kind::kNumber;
    } else {
      value.kind = document::CellValue::Kind::kText;
      value.utf8 = text;
    }
    book_->file->SetCellValue(sheet, selection_, value);
  }

  void SetSelectionHorizontalAlignment(int value) override {
    const auto alc = document::HorizontalCode(value);
    if (!alc) Refuse("HorizontalAlignment プロパティを設定できません。");
    Format(selection_, {What::kHorizontal, *alc});
  }
  void SetSelectionVerticalAlignment(int value) override {
    const auto alcV = document::VerticalCode(value);
    if (!alcV) Refuse("VerticalAlignment プロパティを設定できません。");
    Format(selection_, {What::kVertical, *alcV});
  }
  void SetSelectionWrapText(bool value) override { Format(selection_, {What::kWrap, value ? 1 : 0}); }
  void SetSelectionOrientation(int value) override {
    const auto trot = document::RotationCode(value);
    if (!trot) Refuse("Orientation プロパティを設定できません。");
    Format(selection_, {What::kRotation, *trot});
  }
  void SetSelectionAddIndent(bool) override {
    // The file keeps no such flag: only the indent level itself is stored.
    Editable();
  }
  void SetSelectionShrinkToFit(bool value) override { Format(selection_, {What::kShrinkToFit, value ? 1 : 0}); }
  void SetSelectionMergeCells(bool value) override {
    const int sheet = Editable();
    std::vector<document::CellRect> rects;
    for (const Area& a : selection_) rects.push_back(a.rect);
    book_->file->SetMerged(sheet, rects, value);
  }

  void SetSelectionBorderLineStyle(int index, int value) override {
    if (!document::IsLineStyle(value)) Refuse("Border クラスの LineStyle プロパティを設定できません。");
    Border(index, {What::kLineStyle, value});
  }
  void SetSelectionBorderWeight(int index, int value) override {
    if (!document::IsLineWeight(value)) Refuse("Border クラスの Weight プロパティを設定できません。");
    Border(index, {What::kLineWeight, value});
  }
  void SetSelectionBorderColorIndex(int index, int value) override {
    const auto icv = document::ColorCode(value);
    if (!icv) Refuse("Border クラスの ColorIndex プロパティを設定できません。");
    Border(index, {What::kLineColor, *icv});
  }

  void PicturesInsertSelect(const std::string& path) override {
    const int sheet = ActiveSheet();
    Book& b = *book_;
    // What the sheet cannot take is refused before the photograph is read.
    b.file->CheckPictureRoom(sheet);
    FinishPicture();
    if (!b.store) {
      b.store = std::make_unique<picture::PictureStore>(picture::StoreOptionsFor(b.fullName, options_.pictures));
    }
    const picture::PictureId id = b.store->Insert(path);  // 1004 naming the file
    const picture::PictureInfo& info = b.store->Info(id);
    document::PlacedPicture p;
    p.id = id;
    p.sourcePath = path;
    // The top-left corner on the active cell: the first cell of the range
    // selected last (a selected picture leaves it where it was).
    p.row = activeRow_;
    p.col = activeCol_;
    // At its upright size: a photograph taken with the camera turned stands
    // as its EXIF orientation says.
    p.widthPoints = info.UprightWidthPx() * kInsertedPointsPerPixel;
    p.heightPoints = info.UprightHeightPx() * kInsertedPointsPerPixel;
    p.lockAspectRatio = true;
    b.file->AddPicture(sheet);
    auto& pictures = PicturesOf(sheet);
    pictures.push_back(std::move(p));
    pictureSelected_ = true;
    selectedPicture_ = pictures.size() - 1;
    pictureSizeChanged_ = true;
  }
  void SetShapeRangeLockAspectRatio(int value) override {
    document::PlacedPicture& p = SelectedPicture();
    if (value != document::msoFalse && value != document::msoTrue && value != document::msoCTrue) {
      Refuse("ShapeRange クラスの LockAspectRatio プロパティを設定できません。");
    }
    p.lockAspectRatio = value != document::msoFalse;
  }
  void SetShapeRangeHeight(double points) override {
    document::PlacedPicture& p = SelectedPicture();
    CheckShapeSize(points, "Height");
    if (p.lockAspectRatio && p.heightPoints > 0) p.widthPoints *= points / p.heightPoints;
    p.heightPoints = points;
    pictureSizeChanged_ = true;
  }
  void SetShapeRangeWidth(double points) override {
    document::PlacedPicture& p = SelectedPicture();
    CheckShapeSize(points, "Width");
    if (p.lockAspectRatio && p.widthPoints > 0) p.heightPoints *= points / p.widthPoints;
    p.widthPoints = points;
    pictureSizeChanged_ = true;
  }

  double ShapeRangeHeight() override { return SelectedPicture().heightPoints; }
  double ShapeRangeWidth() override { return SelectedPicture().widthPoints; }
  // The picture stays anchored to its cell: it moves within the sheet from
  // there, never above or left of the cell.
  void ShapeRangeIncrementLeft(double points) override {
    MoveShape(SelectedPicture().leftPoints, points, "IncrementLeft");
  }
  void ShapeRangeIncrementTop(double points) override {
    MoveShape(SelectedPicture().topPoints, points, "IncrementTop");
  }

  void SetPageSetupOrder(int value) override {
    const int sheet = ActiveSheet();
    if (value != document::xlDownThenOver && value != xlOverThenDown) {
      Refuse("PageSetup クラスの Order プロパティを設定できません。");
    }
    book_->file->SetPageOrder(sheet, value == xlOverThenDown);
  }

  PageSetupValues GetPageSetup() override {
    const int sheet = ActiveSheet();
    return document::PageSetupOf(book_->file->PageSetup(sheet));
  }
  double GetColumnsWidth(const std::string& address) override {
    const int sheet = ActiveSheet();
    const auto areas = engine::ParseColumnsAddress(address, book_->file->bounds());
    long pixels = 0;
    for (const Area& a : areas) {
      for (std::uint32_t c = a.rect.col1; c <= a.rect.col2; ++c) pixels += book_->file->ColumnPixels(sheet, c);
    }
    return static_cast<double>(pixels) * kPointsPerPixel;
  }
  std::vector<std::int32_t> GetHPageBreaks() override { return FromZero(book_->file->ManualPageBreaks(ActiveSheet()).rows); }
  std::vector<std::int32_t> GetVPageBreaks() override {
    return FromZero(book_->file->ManualPageBreaks(ActiveSheet()).columns);
  }
  void ResetAllPageBreaks() override {
    const int sheet = ActiveSheet();
    if (book_->file->ManualPageBreaks(sheet) == document::PageBreaks{}) return;
    book_->file->SetManualPageBreaks(sheet, {});
  }
  void AddHPageBreak(const std::string& cell) override { AddPageBreak(cell, true); }
  void AddVPageBreak(const std::string& cell) override { AddPageBreak(cell, false); }

  void WorkbookSave() override {
    Book& b = RequireBook();
    FinishPicture();
    b.file->Save(b.pictures, b.store.get());
  }

  void Quit() override {
    Alive();
    // Nobody is asked anything: unsaved changes are dropped.
    book_.reset();
    selection_.clear();
    quit_ = true;
  }
  void SetDisplayAlerts(bool) override {
    // Nothing here ever asks: there is no alert to turn off.
    Alive();
  }
  void SetVisible(bool value) override {
    Alive();
    if (!value || !book_) return;
    if (options_.showWorkbook) options_.showWorkbook(book_->fullName);
  }

 private:
  struct Book {
    std::string fullName;
    std::unique_ptr<document::FormatWorkbook> file;
    int active = -1;
    // The inserted pictures: prepared in the background, stored at the save.
    std::unique_ptr<picture::PictureStore> store;
    document::SheetPictures pictures;  // per sheet
  };

  void Alive() const {
    if (quit_) Refuse("アプリケーションは既に終了しています。");
  }
  Book& RequireBook() {
    Alive();
    if (!book_) NoObject();
    return *book_;
  }
  // The active sheet, which every range operation needs to be a worksheet.
  int ActiveSheet() {
    Book& b = RequireBook();
    if (b.active < 0 || !b.file->IsWorksheet(b.active)) {
      Refuse("作業中のシートはワークシートではないため、この操作はできません。");
    }
    return b.active;
  }
  // The active sheet, for an operation on the selected cells.
  int Editable() {
    const int sheet = ActiveSheet();
    if (pictureSelected_) Refuse("選択されている図ではこの操作はできません。");
    return sheet;
  }
  void Format(const std::vector<Area>& areas, const FormatChange& change) {
    const int sheet = Editable();
    std::uint64_t total = 0;
    for (const Area& a : areas) {
      if (!a.wholeColumns && !a.wholeRows) total += a.rect.cells();
    }
    if (total > engine::kMaxCellsPerOperation) TooLarge();
    book_->file->ApplyFormat(sheet, areas, change);
  }
  // The bottom border of the areas' last rows (edge) or of every row but the
  // last (inside).
  void Border(int index, const FormatChange& change) {
    Editable();
    std::vector<Area> target;
    if (index == xlEdgeBottom) {
      for (const Area& a : selection_) {
        Area e;
        e.rect = a.rect;
        e.rect.row1 = a.rect.row2;
        target.push_back(e);
      }
    } else if (index == xlInsideHorizontal) {
      for (const Area& a : selection_) {
        if (a.rect.row2 == a.rect.row1) continue;
        Area e = a;
        e.rect.row2 = a.rect.row2 - 1;
        target.push_back(e);
      }
    } else {
      Refuse("この罫線 (Borders の番号) はサポートされていません。");
    }
    Format(target, change);
  }
  static std::vector<std::int32_t> FromZero(const std::vector<std::uint32_t>& at) {
    std::vector<std::int32_t> out;
    for (std::uint32_t v : at) out.push_back(static_cast<std::int32_t>(v) + 1);
    return out;
  }
  // A break before the cell's row (column); none before the first.
  void AddPageBreak(const std::string& cell, bool rows) {
    const int sheet = ActiveSheet();
    const auto areas = engine::ParseRangeAddress(cell, book_->file->bounds());
    if (areas.size() != 1) Refuse("PageBreaks クラスの Add メソッドが失敗しました。");
    const std::uint32_t at = rows ? areas.front().rect.row1 : areas.front().rect.col1;
    if (at == 0) Refuse("PageBreaks クラスの Add メソッドが失敗しました。");
    document::PageBreaks breaks = book_->file->ManualPageBreaks(sheet);
    std::vector<std::uint32_t>& list = rows ? breaks.rows : breaks.columns;
    const auto place = std::lower_bound(list.begin(), list.end(), at);
    if (place != list.end() && *place == at) return;
    list.insert(place, at);
    book_->file->SetManualPageBreaks(sheet, breaks);
  }
  static void CheckColumnWidth(double width) {
    if (!(width >= 0.0 && width <= document::kMaxColumnWidth)) {
      Refuse("ColumnWidth プロパティを設定できません (0 から 255 文字まで)。");
    }
  }
  static void MoveShape(double& offset, double points, const char* method) {
    const double moved = offset + points;
    if (!std::isfinite(points) || moved < 0 || moved > kMaxShapeOffsetPoints) {
      Refuse(std::string("ShapeRange クラスの ") + method + " メソッドが失敗しました。");
    }
    offset = moved;
  }
  static void CheckShapeSize(double points, const char* what) {
    if (!(points >= 0.0) || !std::isfinite(points)) {
      Refuse(std::string("ShapeRange クラスの ") + what + " プロパティを設定できません。");
    }
  }
  std::vector<document::PlacedPicture>& PicturesOf(int sheet) {
    auto& all = book_->pictures;
    const auto s = static_cast<std::size_t>(sheet);
    if (all.size() <= s) all.resize(s + 1);
    return all[s];
  }
  document::PlacedPicture& SelectedPicture() {
    const int sheet = ActiveSheet();
    auto& pictures = PicturesOf(sheet);
    if (!pictureSelected_ || selectedPicture_ >= pictures.size()) {
      Refuse("図が選択されていないため、この操作はできません。");
    }
    return pictures[selectedPicture_];
  }
  // The selected picture's size is final once the selection moves on: its
  // stored form is prepared in the background from then on.
  void FinishPicture() {
    if (!pictureSelected_ || !pictureSizeChanged_ || !book_ || !book_->store) return;
    pictureSizeChanged_ = false;
    const auto& pictures = PicturesOf(book_->active);
    if (selectedPicture_ >= pictures.size()) return;
    const document::PlacedPicture& p = pictures[selectedPicture_];
    book_->store->Prepare(p.id, p.widthPoints, p.heightPoints);
  }
  // A range becomes the selection; its first cell the active cell.
  void SelectAreas(std::vector<Area> areas) {
    selection_ = std::move(areas);
    pictureSelected_ = false;
    activeRow_ = selection_.empty() ? 0 : selection_.front().rect.row1;
    activeCol_ = selection_.empty() ? 0 : selection_.front().rect.col1;
  }
  void SelectA1() { SelectAreas(engine::ParseRangeAddress("A1", book_->file->bounds())); }

  EngineOptions options_;
  bool quit_ = false;
  std::optional<Book> book_;
  std::vector<Area> selection_;
  std::uint32_t activeRow_ = 0;  // the active cell, zero-based
  std::uint32_t activeCol_ = 0;
  bool pictureSelected_ = false;
  std::size_t selectedPicture_ = 0;  // on the active sheet
  bool pictureSizeChanged_ = false;  // not yet handed to the store
};

}  // namespace

namespace engine {
void RefuseUnknownSheet() {
  throw AppError(error_code::kSubscriptOutOfRange, "インデックスが有効範囲にありません。");
}
}  // namespace engine

std::shared_ptr<ApplicationBackend> StartWorkbookEngine(EngineOptions options) {
  return std::make_shared<ObjectModel>(std::move(options));
}

WorkbookFormat WorkbookFormatOf(const std::string& path) {
  return xlsx::SniffFile(path) == xlsx::FileKind::kZip ? WorkbookFormat::kOfficeOpenXml : WorkbookFormat::kBiff8;
}

}  // namespace tavolen::spreadsheet
