#include "spreadsheet/xlsx/xlsx_engine.h"

#include <cmath>
#include <filesystem>
#include <map>
#include <optional>

#include "core/app_error.h"
#include "platform/desktop/desktop_open.h"
#include "spreadsheet/document/text.h"
#include "spreadsheet/engine/address.h"
#include "spreadsheet/engine/format_codes.h"
#include "spreadsheet/engine/range_editor.h"
#include "spreadsheet/picture/picture_store.h"
#include "spreadsheet/xlsx/xlsx_workbook.h"

namespace tavolen::spreadsheet::xlsx {
namespace {

using engine::Area;

// Pictures come in at their pixel size at 96 pixels to the inch.
constexpr double kInsertedPointsPerPixel = 72.0 / 96.0;
constexpr std::size_t kMaxChars = 32767;

[[noreturn]] void Refuse(const std::string& what) { throw AppError(error_code::kApplicationDefined, what); }
[[noreturn]] void NoObject() {
  throw AppError(91, "オブジェクト変数または With ブロック変数が設定されていません。");
}
[[noreturn]] void TooLarge() { Refuse("範囲が大きすぎるため、この操作はできません。"); }

class XlsxEngine final : public ApplicationBackend {
 public:
  XlsxEngine(std::function<void(const std::string&)> show, picture::PictureResources pictures)
      : show_(std::move(show)), pictures_(std::move(pictures)) {}

  void WorkbooksOpen(const std::string& fullName) override {
    Alive();
    std::error_code ec;
    std::filesystem::path abs = std::filesystem::absolute(fullName, ec);
    const std::string name = ec ? fullName : abs.lexically_normal().string();
    store_.reset();
    book_.reset();
    book_ = XlsxWorkbook::Open(fullName);
    fullName_ = name;
    active_ = book_->sheets().empty() ? -1 : 0;
    SelectA1();
  }

  void SetBuiltinDocumentProperty(int index, const std::string& value) override {
    XlsxWorkbook& b = RequireBook();
    std::u16string check;
    if (!document::Utf8ToUtf16(value, check)) Refuse("プロパティの値に正しくない文字が含まれています。");
    switch (index) {
      case kPropertyTitle: b.SetProperty("title", value); break;
      case kPropertySubject: b.SetProperty("subject", value); break;
      case kPropertyComments: b.SetProperty("description", value); break;
      default: Refuse("このドキュメント プロパティは設定できません。");
    }
  }

  void WorksheetsSelect(const std::string& name) override {
    XlsxWorkbook& b = RequireBook();
    const int i = b.FindSheet(name);
    if (i < 0) throw AppError(error_code::kSubscriptOutOfRange, "インデックスが有効範囲にありません。");
    FinishPicture();
    active_ = i;
    SelectA1();
  }

  void RangeSelect(const std::string& address) override {
    ActiveSheet();
    auto areas = engine::ParseRangeAddress(address, engine::kOoxmlSheet);
    FinishPicture();
    SelectAreas(std::move(areas));
  }
  void RowsSelect(const std::string& address) override {
    ActiveSheet();
    auto areas = engine::ParseRowsAddress(address, engine::kOoxmlSheet);
    FinishPicture();
    SelectAreas(std::move(areas));
  }

  void SetColumnsColumnWidth(const std::string& address, double width) override {
    WorksheetPart& sheet = ActiveSheet();
    auto areas = engine::ParseColumnsAddress(address, engine::kOoxmlSheet);
    CheckColumnWidth(width);
    for (const Area& a : areas) sheet.SetColumnWidth(a.rect.col1, a.rect.col2, StoredWidth(width));
  }
  void SetSelectionColumnWidth(double width) override {
    WorksheetPart& sheet = Editable();
    CheckColumnWidth(width);
    for (const Area& a : selection_) sheet.SetColumnWidth(a.rect.col1, a.rect.col2, StoredWidth(width));
  }
  void SetSelectionRowHeight(double height) override {
    WorksheetPart& sheet = Editable();
    if (!(height >= 0.0 && height <= 409.5)) Refuse("RowHeight プロパティを設定できません (0 から 409.5 ポイントまで)。");
    // Whole points and quarter points are what the file keeps.
    for (const Area& a : selection_) sheet.SetRowHeight(a.rect.row1, a.rect.row2, std::round(height * 20.0) / 20.0);
  }

  void SetSelectionFormulaR1C1(const std::string& text) override {
    WorksheetPart& sheet = Editable();
    if (!text.empty() && text[0] == '=') Refuse("数式の入力はサポートされていません。");
    std::u16string utf16;
    if (!document::Utf8ToUtf16(text, utf16)) Refuse("文字列に正しくない文字が含まれています。");
    if (utf16.size() > kMaxChars) Refuse("文字列が長すぎます (32,767 文字まで)。");
    std::uint64_t total = 0;
    for (const Area& a : selection_) total += a.rect.cells();
    if (total > engine::kMaxCellsPerOperation) TooLarge();
    double number = 0;
    const bool isNumber = engine::LooksLikeNumber(text, number);
    std::optional<std::uint32_t> index;
    for (const Area& a : selection_) {
      for (std::uint32_t r = a.rect.row1; r <= a.rect.row2; ++r) {
        for (std::uint32_t c = a.rect.col1; c <= a.rect.col2; ++c) {
          bool hadString;
          if (text.empty()) {
            hadString = sheet.SetCellBlank(r, c);
          } else if (isNumber) {
            hadString = sheet.SetCellNumber(r, c, number);
          } else {
            hadString = sheet.SetCellSharedString(r, c, book_->strings().Intern(text));
          }
          if (hadString) book_->strings().Release();
        }
      }
    }
  }

  void SetSelectionHorizontalAlignment(int value) override {
    const auto alc = engine::HorizontalCode(value);
    if (!alc) Refuse("HorizontalAlignment プロパティを設定できません。");
    Format(selection_, [alc = *alc](XfEditor& f) { f.setHorizontal(alc); });
  }
  void SetSelectionVerticalAlignment(int value) override {
    const auto alcV = engine::VerticalCode(value);
    if (!alcV) Refuse("VerticalAlignment プロパティを設定できません。");
    Format(selection_, [alcV = *alcV](XfEditor& f) { f.setVertical(alcV); });
  }
  void SetSelectionWrapText(bool value) override {
    Format(selection_, [value](XfEditor& f) { f.setWrap(value); });
  }
  void SetSelectionOrientation(int value) override {
    const auto trot = engine::RotationCode(value);
    if (!trot) Refuse("Orientation プロパティを設定できません。");
    Format(selection_, [trot = *trot](XfEditor& f) { f.setRotation(trot); });
  }
  void SetSelectionAddIndent(bool) override {
    // The file keeps no such flag: only the indent level itself is stored.
    Editable();
  }
  void SetSelectionShrinkToFit(bool value) override {
    Format(selection_, [value](XfEditor& f) { f.setShrinkToFit(value); });
  }
  void SetSelectionMergeCells(bool value) override {
    WorksheetPart& sheet = Editable();
    std::vector<document::CellRect> rects;
    for (const Area& a : selection_) rects.push_back(a.rect);
    sheet.SetMerged(rects, value);
  }

  void SetSelectionBorderLineStyle(int index, int value) override {
    if (!engine::IsLineStyle(value)) Refuse("Border クラスの LineStyle プロパティを設定できません。");
    Border(index, [value](XfEditor& f) { engine::ApplyLineStyle(f, value); });
  }
  void SetSelectionBorderWeight(int index, int value) override {
    if (!engine::IsLineWeight(value)) Refuse("Border クラスの Weight プロパティを設定できません。");
    Border(index, [value](XfEditor& f) { engine::ApplyLineWeight(f, value); });
  }
  void SetSelectionBorderColorIndex(int index, int value) override {
    const auto icv = engine::ColorCode(value);
    if (!icv) Refuse("Border クラスの ColorIndex プロパティを設定できません。");
    Border(index, [icv = *icv](XfEditor& f) { f.setBottomColor(icv); });
  }

  void PicturesInsertSelect(const std::string& path) override {
    ActiveSheet();
    FinishPicture();
    if (!store_) {
      store_ = std::make_unique<picture::PictureStore>(picture::StoreOptionsFor(fullName_, pictures_));
    }
    const picture::PictureId id = store_->Insert(path);  // 1004 naming the file
    const picture::PictureInfo& info = store_->Info(id);
    SheetPicture p;
    p.id = id;
    p.sourcePath = path;
    p.row = activeRow_;
    p.col = activeCol_;
    p.widthPoints = info.widthPx * kInsertedPointsPerPixel;
    p.heightPoints = info.heightPx * kInsertedPointsPerPixel;
    p.lockAspectRatio = true;
    auto& pics = book_->pictures(active_);
    pics.push_back(p);
    pictureSelected_ = true;
    selectedPicture_ = pics.size() - 1;
    pictureSizeChanged_ = true;
  }
  void SetShapeRangeLockAspectRatio(int value) override {
    SheetPicture& p = SelectedPicture();
    if (value != engine::msoFalse && value != engine::msoTrue && value != engine::msoCTrue) {
      Refuse("ShapeRange クラスの LockAspectRatio プロパティを設定できません。");
    }
    p.lockAspectRatio = value != engine::msoFalse;
  }
  void SetShapeRangeHeight(double points) override {
    SheetPicture& p = SelectedPicture();
    CheckShapeSize(points, "Height");
    if (p.lockAspectRatio && p.heightPoints > 0) p.widthPoints *= points / p.heightPoints;
    p.heightPoints = points;
    pictureSizeChanged_ = true;
  }
  void SetShapeRangeWidth(double points) override {
    SheetPicture& p = SelectedPicture();
    CheckShapeSize(points, "Width");
    if (p.lockAspectRatio && p.widthPoints > 0) p.heightPoints *= points / p.widthPoints;
    p.widthPoints = points;
    pictureSizeChanged_ = true;
  }

  void SetPageSetupOrder(int value) override {
    WorksheetPart& sheet = ActiveSheet();
    if (value != engine::xlDownThenOver && value != xlOverThenDown) {
      Refuse("PageSetup クラスの Order プロパティを設定できません。");
    }
    sheet.SetPageOrderOverThenDown(value == xlOverThenDown);
  }

  void WorkbookSave() override {
    XlsxWorkbook& b = RequireBook();
    FinishPicture();
    b.Save(store_.get());
  }

  void Quit() override {
    Alive();
    // Nobody is asked anything: unsaved changes are dropped.
    store_.reset();
    book_.reset();
    selection_.clear();
    quit_ = true;
  }
  void SetDisplayAlerts(bool) override { Alive(); }
  void SetVisible(bool value) override {
    Alive();
    if (!value || !book_) return;
    if (show_) {
      show_(fullName_);
    } else {
      platform::OpenInDesktopSpreadsheet(fullName_);
    }
  }

 private:
  void Alive() const {
    if (quit_) Refuse("アプリケーションは既に終了しています。");
  }
  XlsxWorkbook& RequireBook() {
    Alive();
    if (!book_) NoObject();
    return *book_;
  }
  WorksheetPart& ActiveSheet() {
    XlsxWorkbook& b = RequireBook();
    if (active_ < 0) Refuse("作業中のシートはワークシートではないため、この操作はできません。");
    return b.Worksheet(active_);
  }
  WorksheetPart& Editable() {
    WorksheetPart& sheet = ActiveSheet();
    if (pictureSelected_) Refuse("選択されている図ではこの操作はできません。");
    return sheet;
  }
  double StoredWidth(double width) const { return book_->columnModel().stored(width) / 256.0; }
  static void CheckColumnWidth(double width) {
    if (!(width >= 0.0 && width <= document::kMaxColumnWidth)) {
      Refuse("ColumnWidth プロパティを設定できません (0 から 255 文字まで)。");
    }
  }
  static void CheckShapeSize(double points, const char* what) {
    if (!(points >= 0.0) || !std::isfinite(points)) {
      Refuse(std::string("ShapeRange クラスの ") + what + " プロパティを設定できません。");
    }
  }

  using Change = std::function<void(XfEditor&)>;
  void Format(const std::vector<Area>& areas, const Change& change) {
    WorksheetPart& sheet = Editable();
    std::uint64_t total = 0;
    for (const Area& a : areas) {
      if (!a.wholeColumns && !a.wholeRows) total += a.rect.cells();
    }
    if (total > engine::kMaxCellsPerOperation) TooLarge();
    std::map<std::uint32_t, std::uint32_t> cache;
    StylesPart& styles = book_->styles();
    auto converted = [&](std::uint32_t xf) {
      auto it = cache.find(xf);
      if (it != cache.end()) return it->second;
      const std::uint32_t out = styles.Convert(xf, change);
      cache.emplace(xf, out);
      return out;
    };
    for (const Area& a : areas) {
      if (a.wholeRows) {
        for (std::uint32_t r = a.rect.row1; r <= a.rect.row2; ++r) sheet.SetRowStyle(r, converted(sheet.RowStyle(r)));
        sheet.ForEachCell(a.rect, [&](std::uint32_t r, std::uint32_t c) { sheet.SetCellStyle(r, c, converted(sheet.CellStyle(r, c))); });
      } else if (a.wholeColumns) {
        for (std::uint32_t c = a.rect.col1; c <= a.rect.col2; ++c) {
          sheet.SetColumnStyle(c, converted(sheet.ColumnStyle(c)));
        }
        sheet.ForEachCell(a.rect, [&](std::uint32_t r, std::uint32_t c) { sheet.SetCellStyle(r, c, converted(sheet.CellStyle(r, c))); });
      } else {
        for (std::uint32_t r = a.rect.row1; r <= a.rect.row2; ++r) {
          for (std::uint32_t c = a.rect.col1; c <= a.rect.col2; ++c) {
            sheet.SetCellStyle(r, c, converted(sheet.CellStyle(r, c)));
          }
        }
      }
    }
  }
  void Border(int index, const Change& change) {
    Editable();
    std::vector<Area> target;
    if (index == xlEdgeBottom) {
      for (const Area& a : selection_) {
        Area e = a;
        e.rect.row1 = a.rect.row2;
        e.wholeRows = e.wholeColumns = false;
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

  SheetPicture& SelectedPicture() {
    ActiveSheet();
    auto& pics = book_->pictures(active_);
    if (!pictureSelected_ || selectedPicture_ >= pics.size()) Refuse("図が選択されていないため、この操作はできません。");
    return pics[selectedPicture_];
  }
  // The selected picture's size is final once the selection moves on: its
  // stored form is prepared in the background from then on.
  void FinishPicture() {
    if (!pictureSelected_ || !pictureSizeChanged_ || !book_ || !store_) return;
    pictureSizeChanged_ = false;
    auto& pics = book_->pictures(active_);
    if (selectedPicture_ >= pics.size()) return;
    const SheetPicture& p = pics[selectedPicture_];
    store_->Prepare(p.id, p.widthPoints, p.heightPoints);
  }
  void SelectAreas(std::vector<Area> areas) {
    selection_ = std::move(areas);
    pictureSelected_ = false;
    activeRow_ = selection_.empty() ? 0 : selection_.front().rect.row1;
    activeCol_ = selection_.empty() ? 0 : selection_.front().rect.col1;
  }
  void SelectA1() { SelectAreas(engine::ParseRangeAddress("A1", engine::kOoxmlSheet)); }

  std::function<void(const std::string&)> show_;
  picture::PictureResources pictures_;
  bool quit_ = false;
  std::unique_ptr<XlsxWorkbook> book_;
  std::unique_ptr<picture::PictureStore> store_;
  std::string fullName_;
  int active_ = -1;
  std::vector<Area> selection_;
  std::uint32_t activeRow_ = 0;
  std::uint32_t activeCol_ = 0;
  bool pictureSelected_ = false;
  std::size_t selectedPicture_ = 0;
  bool pictureSizeChanged_ = false;
};

}  // namespace

std::shared_ptr<ApplicationBackend> StartXlsxEngine(std::function<void(const std::string&)> showWorkbook,
                                                    picture::PictureResources pictures) {
  return std::make_shared<XlsxEngine>(std::move(showWorkbook), std::move(pictures));
}

}  // namespace tavolen::spreadsheet::xlsx
