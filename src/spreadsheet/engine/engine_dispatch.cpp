// Workbooks.Open decides by the file's content which workbook engine carries
// out the operations that follow: the BIFF8 one or the Office Open XML one.

#include <memory>

#include "core/app_error.h"
#include "spreadsheet/cfb/compound_file.h"
#include "spreadsheet/engine/workbook_engine.h"
#include "spreadsheet/xlsx/xlsx_engine.h"
#include "spreadsheet/xlsx/zip_package.h"

namespace tavolen::spreadsheet {
namespace {

// A compound file that holds an encrypted Office Open XML package is what a
// password-protected .xlsx workbook is.
void RefuseEncryptedPackage(const std::string& path) {
  std::unique_ptr<cfb::CompoundFileReader> file;
  try {
    file = cfb::CompoundFileReader::Open(path);
  } catch (const AppError&) {
    return;  // the BIFF8 side says what is wrong with it
  }
  if (file->HasStream("EncryptedPackage") || file->HasStream("EncryptionInfo")) {
    throw AppError(error_code::kApplicationDefined,
                   "ファイル'" + path + "'はパスワードで暗号化された Excel ブック (.xlsx) です。"
                   "暗号化されたブックは開けません。パスワードを解除して保存し直して下さい。");
  }
}

class DispatchingEngine final : public ApplicationBackend {
 public:
  explicit DispatchingEngine(EngineOptions options)
      : options_(std::move(options)), current_(StartBiff8Engine(options_)) {}

  void WorkbooksOpen(const std::string& fullName) override {
    if (!quit_) {
      const xlsx::FileKind kind = xlsx::SniffFile(fullName);
      if (kind == xlsx::FileKind::kCompoundFile) RefuseEncryptedPackage(fullName);
      const bool ooxml = kind == xlsx::FileKind::kZip;
      if (ooxml != ooxml_) {
        // The other engine takes over; the workbook open before goes with it.
        current_ = ooxml ? xlsx::StartXlsxEngine(options_.showWorkbook, options_.pictures) : StartBiff8Engine(options_);
        ooxml_ = ooxml;
      }
    }
    current_->WorkbooksOpen(fullName);
  }
  void SetBuiltinDocumentProperty(int index, const std::string& value) override {
    current_->SetBuiltinDocumentProperty(index, value);
  }
  void WorksheetsSelect(const std::string& name) override { current_->WorksheetsSelect(name); }
  void RangeSelect(const std::string& address) override { current_->RangeSelect(address); }
  void RowsSelect(const std::string& address) override { current_->RowsSelect(address); }
  void SetColumnsColumnWidth(const std::string& address, double width) override {
    current_->SetColumnsColumnWidth(address, width);
  }
  void SetSelectionColumnWidth(double width) override { current_->SetSelectionColumnWidth(width); }
  void SetSelectionRowHeight(double height) override { current_->SetSelectionRowHeight(height); }
  void SetSelectionFormulaR1C1(const std::string& text) override { current_->SetSelectionFormulaR1C1(text); }
  void SetSelectionHorizontalAlignment(int value) override { current_->SetSelectionHorizontalAlignment(value); }
  void SetSelectionVerticalAlignment(int value) override { current_->SetSelectionVerticalAlignment(value); }
  void SetSelectionWrapText(bool value) override { current_->SetSelectionWrapText(value); }
  void SetSelectionOrientation(int value) override { current_->SetSelectionOrientation(value); }
  void SetSelectionAddIndent(bool value) override { current_->SetSelectionAddIndent(value); }
  void SetSelectionShrinkToFit(bool value) override { current_->SetSelectionShrinkToFit(value); }
  void SetSelectionMergeCells(bool value) override { current_->SetSelectionMergeCells(value); }
  void SetSelectionBorderLineStyle(int index, int value) override { current_->SetSelectionBorderLineStyle(index, value); }
  void SetSelectionBorderWeight(int index, int value) override { current_->SetSelectionBorderWeight(index, value); }
  void SetSelectionBorderColorIndex(int index, int value) override {
    current_->SetSelectionBorderColorIndex(index, value);
  }
  void PicturesInsertSelect(const std::string& path) override { current_->PicturesInsertSelect(path); }
  void SetShapeRangeLockAspectRatio(int value) override { current_->SetShapeRangeLockAspectRatio(value); }
  void SetShapeRangeHeight(double points) override { current_->SetShapeRangeHeight(points); }
  void SetShapeRangeWidth(double points) override { current_->SetShapeRangeWidth(points); }
  void SetPageSetupOrder(int value) override { current_->SetPageSetupOrder(value); }
  void WorkbookSave() override { current_->WorkbookSave(); }
  void Quit() override {
    current_->Quit();
    quit_ = true;
  }
  void SetDisplayAlerts(bool value) override { current_->SetDisplayAlerts(value); }
  void SetVisible(bool value) override { current_->SetVisible(value); }

 private:
  EngineOptions options_;
  std::shared_ptr<ApplicationBackend> current_;
  bool ooxml_ = false;
  bool quit_ = false;
};

}  // namespace

std::shared_ptr<ApplicationBackend> StartWorkbookEngine(EngineOptions options) {
  return std::make_shared<DispatchingEngine>(std::move(options));
}

WorkbookFormat WorkbookFormatOf(const std::string& path) {
  return xlsx::SniffFile(path) == xlsx::FileKind::kZip ? WorkbookFormat::kOfficeOpenXml : WorkbookFormat::kBiff8;
}

}  // namespace tavolen::spreadsheet
