#include "generation/generation_run.h"

#include <cstdint>
#include <exception>
#include <filesystem>
#include <memory>
#include <new>
#include <system_error>
#include <utility>
#include <vector>

#include "core/app_error.h"
#include "core/program_state.h"
#include "generation/captions.h"
#include "generation/print_layout.h"
#include "generation/sheet_layout.h"
#include "platform/file_copy.h"
#include "platform/output_file.h"
#include "settings/settings.h"
#include "spreadsheet/engine/workbook_engine.h"
#include "spreadsheet/picture/save_progress.h"

namespace tavolen::generation {

namespace {

using spreadsheet::Application;

// Mouse pointer values.
constexpr int kHourglass = 11;
constexpr int kNormalPointer = 0;

// A line break inside a message.
constexpr const char* CR = "\r";

// The count of the image list as a signed 16-bit number.
std::int32_t ListCount(int count) {
  if (count < -32768 || count > 32767) throw AppError(error_code::kOverflow, "オーバーフローしました。");
  return count;
}

// The names that a failure's description may mention. The user never sees
// the working copy's name: a message about the copy before it is opened, or
// about what the opened copy holds (ErrorKind::kOpenedFile, whenever it is
// found), is one about the template; any other later one about the output.
struct RunNames {
  std::string templatePath;
  std::string outputPath;
  std::string workingCopy;
  bool opened = false;  // the working copy is open in the application

  std::string ForTheUser(std::string text, ErrorKind kind) const {
    const std::string& name = opened && kind != ErrorKind::kOpenedFile ? outputPath : templatePath;
    std::vector<std::string> forms{workingCopy};
    std::error_code ec;
    // The spreadsheet names an open workbook by its full, normalized path.
    const std::filesystem::path absolute = std::filesystem::absolute(workingCopy, ec);
    if (!ec) forms.push_back(absolute.lexically_normal().string());
    for (const std::string& form : forms) {
      if (form.empty() || form == name) continue;
      for (std::size_t at = text.find(form); at != std::string::npos; at = text.find(form, at + name.size())) {
        text.replace(at, form.size(), name);
      }
    }
    return text;
  }
};

std::int32_t Checked32(std::int64_t value) {
  if (value < INT32_MIN || value > INT32_MAX) throw AppError(error_code::kOverflow, "オーバーフローしました。");
  return static_cast<std::int32_t>(value);
}

bool TemplateIsThere() {
  std::error_code ec;
  return std::filesystem::is_regular_file(settings::TemplateFilePath(), ec);
}

bool FolderIsThere(const std::string& folder) {
  std::error_code ec;
  return !folder.empty() && std::filesystem::is_directory(folder, ec);
}

// The error path: one message box, then what the number calls for.
void ReportFailure(RunForm& form, const ErrorReport& failure) {
  ProgramState& state = State();
  const std::int32_t number = failure.number;
  const std::string& description = failure.description;
  switch (number) {
    case error_code::kPermissionDenied:
      if (failure.kind == ErrorKind::kHeldOpen) {
        // A spreadsheet program or another run holds the file: the known
        // message, then the file and who holds it.
        std::string held = std::string("Excelファイルが開かれています。") + CR + "Excelファイルを閉じて下さい。" + CR +
                           "本ソフトを終了します。" + CR + description;
        const std::string holder = platform::LockHolder(form.PathText() + State().OutputFileName);
        if (!holder.empty()) held += std::string(CR) + "使用中: " + holder;
        form.ShowMessage(held, kMessageTitle);
      } else {
        // Nothing holds it, but the folder or the file may not be written
        // (read-only, another user's, a read-only mount): the description
        // names it and says why.
        form.ShowMessage(description, kMessageTitle);
      }
      form.SetMousePointer(kNormalPointer);
      form.EnableWindow();
      break;
    case error_code::kPathNotFound:
      // The copy cannot tell which of its two names lacks a folder: when the
      // template is there, it is the output folder.
      if (TemplateIsThere() && form.FileNameText().find('/') != std::string::npos && FolderIsThere(form.PathText())) {
        // The folder is there: the name holds a folder separator, which no file name can hold.
        form.ShowMessage(std::string("ファイル名に使用できない文字「/」が含まれています。") + CR + form.FileNameText(),
                         kMessageTitle);
      } else if (TemplateIsThere()) {
        form.ShowMessage(std::string("出力フォルダが存在しません。") + CR + form.PathText(), kMessageTitle);
      } else {
        form.ShowMessage(std::string("ファイルが存在しません。") + CR + "list.datを同一フォルダに格納下さい。",
                         kMessageTitle);
      }
      form.SetMousePointer(kNormalPointer);
      break;
    case error_code::kProjectProtected:
      form.ShowMessage(std::string("プロジェクトが保護されています。") + CR + "保護を解除してから選択下さい。" + CR +
                           "本ソフトを終了します。",
                       kMessageTitle);
      form.SetMousePointer(kNormalPointer);
      form.EnableWindow();
      break;
    default:
      form.ShowMessage("ｴﾗｰNo:" + std::to_string(number) + CR + "場所、ｴﾗｰNo、内容を控え連絡下さい。" + "内容:" +
                           description,
                       kMessageTitle);
      if (state.ExcelStarted == 1 && state.ExcelSession) {
        // The unsaved workbook is dropped without a question. An application
        // that no longer answers is left alone: the window must come back.
        try {
          Application excel(state.ExcelSession);
          excel.DisplayAlerts = false;
          excel.Quit();
        } catch (...) {
        }
      }
      form.EnableWindow();
      form.SetMousePointer(kNormalPointer);
      break;
  }
}

// The caption of photograph i (its own, else the pattern), its placeholders
// filled, into the comment column beside the picture: line j in row a + j,
// left aligned and shrunk to fit the cell, so it never runs into the next
// column; the cells keep their ruled borders. Written as text, whatever it
// looks like (the leading apostrophe marks a text cell). Nothing at all
// where there is no caption.
void WriteCaption(Application& excel, RunForm& form, std::int32_t i, const ImagePlacement& placement,
                  std::size_t lineLimit, const CaptionLines& pattern) {
  CaptionLines own = TrimmedCaption(form.CaptionAt(i));
  const CaptionLines& lines = own.empty() ? pattern : own;
  if (lines.empty()) return;
  const std::string photo = form.ImageAt(i);
  CheckCaptionLineCount(lines.size(), lineLimit, photo);
  CaptionFiller filler(photo, i + 1);
  const CaptionLines filled = filler.Fill(lines);
  const std::string column = placement.block == Block::kLeft ? "D" : "I";
  const std::int32_t last = Checked32(static_cast<std::int64_t>(placement.topRow) + static_cast<std::int64_t>(filled.size()) - 1);
  excel.Range(column + NumberText(placement.topRow) + ":" + column + NumberText(last)).Select();
  {
    auto cells = excel.Selection();
    cells.HorizontalAlignment = spreadsheet::xlLeft;
    cells.ShrinkToFit = true;
  }
  for (std::size_t j = 0; j < filled.size(); ++j) {
    if (filled[j].empty()) continue;
    excel.Range(column + NumberText(Checked32(static_cast<std::int64_t>(placement.topRow) + static_cast<std::int64_t>(j))))
        .Select();
    excel.Selection().FormulaR1C1 = "'" + filled[j];
  }
}

// Everything after the input checks: the output held and the template
// copied to a working copy beside it, the sheet laid out and the
// photographs placed, the workbook saved into the output's place, and the
// message "終了".
void BuildWorkbook(RunForm& form, const RunServices& services, RunNames& names) {
  ProgramState& state = State();
  settings::SettingsRecord& Settings = settings::Settings();

  // The hourglass pointer while the run works.
  form.SetMousePointer(kHourglass);

  // No application of this run yet.
  state.ExcelStarted = 0;

  // The output file's name.
  // The ending follows the template's format: ".xls" for a BIFF8 template,
  // ".xlsx" for an Office Open XML one, so that name and content agree.
  const std::string templatePath = settings::TemplateFilePath();
  state.OutputFileName = OutputFileNameFor(form.FileNameText(), spreadsheet::WorkbookFormatOf(templatePath));

  // Number of photographs.
  const std::int32_t n = ListCount(form.ImageCount());

  // The output is held for this run (locked against other runs and office
  // programs), and the template is copied into a working copy beside it: an
  // earlier workbook of that name stays as it is until the save puts the new
  // one in its place, so a failed run leaves it unchanged (and leaves nothing
  // where there was none).
  names.templatePath = templatePath;
  names.outputPath = form.PathText() + state.OutputFileName;
  const std::unique_ptr<OutputHold> output = services.takeOutput(names.outputPath);
  names.workingCopy = output->WorkingCopy();
  services.copyFile(templatePath, names.workingCopy);

  // A new hidden application.
  state.ExcelSession = services.startApplication();
  if (!state.ExcelSession) {
    throw AppError(error_code::kCannotCreateObject, "ActiveX コンポーネントはオブジェクトを作成できません。");
  }
  state.ExcelStarted = 1;
  {
    Application excel(state.ExcelSession);

    // Open the working copy.
    excel.Workbooks().Open(names.workingCopy);
    names.opened = true;

    // Title, subject, comments.
    excel.ActiveWorkbook().BuiltinDocumentProperties(spreadsheet::kPropertyTitle).Value = form.TitleText();
    excel.ActiveWorkbook().BuiltinDocumentProperties(spreadsheet::kPropertySubject).Value = form.SubTitleText();
    excel.ActiveWorkbook().BuiltinDocumentProperties(spreadsheet::kPropertyComments).Value = form.CommentText();

    // The photographs go on Sheet1.
    excel.Worksheets(kSheetName).Select();

    // Column widths.
    SheetLayout layout;
    layout.columns = LayoutColumns(Settings.ImageWidthCm, Settings.CommentWidthCm);
    SetLedgerColumnWidths(excel, layout.columns);

    // Rows per photograph, then the rows in use.
    layout.RowsPerImage = RowsPerImage(Settings.ImageHeightCm);
    layout.rows = LayoutRows(n, Settings.ImagesPerPage, layout.RowsPerImage);
    const std::size_t captionLineLimit = CaptionLineLimit(Settings.ImageHeightCm);

    // Every row of the range gets the common height.
    excel.Rows(layout.rows.address).Select();
    excel.Selection().RowHeight = layout.rows.rowHeight;

    // The photographs, in list order.
    BlockSlot slot = 0;
    const std::int32_t last = n - 1;
    for (state.ListCursor = 0; state.ListCursor <= last; ++state.ListCursor) {
      const std::int32_t i = state.ListCursor;

      // Progress on the label: "3/7".
      form.SetProgress(std::to_string(i + 1) + "/" + std::to_string(n));

      // Where the photograph goes: its cell, its group's page label, its ruled rows.
      ImagePlacement placement = PlaceImage(i, slot, Settings.ImageGapRows, Settings.PageGapRows,
                                            Settings.ImagesPerPage, layout.RowsPerImage);

      // The page number above the first photograph of a group.
      if (placement.hasPageLabel) {
        excel.Range(placement.pageLabelCell).Select();
        auto label = excel.Selection();
        label.FormulaR1C1 = placement.pageLabelText;
        label.HorizontalAlignment = spreadsheet::xlRight;
        label.VerticalAlignment = spreadsheet::xlBottom;
        label.WrapText = false;
        label.Orientation = 0;
        label.AddIndent = false;
        label.ShrinkToFit = false;
        label.MergeCells = false;
      }

      // The picture is inserted at the active cell.
      excel.Range(placement.anchorCell).Select();

      // Insert the photograph and select it.
      excel.ActiveSheet().Pictures().Insert(form.ImageAt(i)).Select();

      // Fixed size, aspect ratio not kept.
      layout.picture = PlacedPictureSize(Settings);
      excel.Selection().ShapeRange().LockAspectRatio = 0;
      if (!layout.picture.keepAspectRatio) {
        excel.Selection().ShapeRange().Height = layout.picture.height;
        excel.Selection().ShapeRange().Width = layout.picture.width;
      } else {
        // 縦横比を保つ: the photograph's own proportions (upright, as
        // inserted), as large as the box allows, centred in it.
        spreadsheet::ShapeRangeObject shape = excel.Selection().ShapeRange();
        const double insertedWidth = shape.Width;
        const double insertedHeight = shape.Height;
        const PictureFit fit = FitPicture(layout.picture, insertedWidth / insertedHeight);
        shape.Height = fit.height;
        shape.Width = fit.width;
        if (fit.left > 0) shape.IncrementLeft(fit.left);
        if (fit.top > 0) shape.IncrementTop(fit.top);
      }

      // The comment rows of both blocks are ruled.
      for (const std::string& ruled : {placement.ruledRangeD, placement.ruledRangeI}) {
        excel.Range(ruled).Select();
        for (int edge : {spreadsheet::xlEdgeBottom, spreadsheet::xlInsideHorizontal}) {
          excel.Selection().Borders(edge).LineStyle = spreadsheet::xlContinuous;
          excel.Selection().Borders(edge).Weight = spreadsheet::xlHairline;
          excel.Selection().Borders(edge).ColorIndex = spreadsheet::xlColorIndexAutomatic;
        }
      }

      // The caption beside the picture, line by line down its rows.
      WriteCaption(excel, form, i, placement, captionLineLimit, Settings.CaptionPattern);

      // The slot of the next photograph in its group.
      slot = placement.nextSlot;
    }

    // Print over, then down.
    excel.ActiveSheet().PageSetup().Order = spreadsheet::xlOverThenDown;

    // Page breaks from the template's page setup: every group starts a page
    // under its label, no photograph or its comment rows is cut.
    {
      const SheetPrintFrame frame = ReadPrintFrame(excel);
      const PrintPlan plan = PlanPrint(LedgerRowsFor(Settings, n), frame.page, frame.columns, frame.breaks);
      ApplyPrintPlan(excel, plan, frame.breaks);
    }

    // A1 is the active cell in the saved workbook.
    excel.Range("A1").Select();

    // The save prepares and writes the pictures; while it does, the
    // label goes on with how many are ready ("保存中 37/120").
    {
      spreadsheet::picture::SaveProgressScope saving([&form](std::size_t done, std::size_t total) {
        form.ShowSaveProgress("保存中 " + std::to_string(done) + "/" + std::to_string(total));
      });
      excel.ActiveWorkbook().Save();
      // The finished workbook takes the output's place.
      output->PutInPlace();
      // A finished run shows n/n, as after the last photograph.
      if (saving.reported()) form.SetProgress(std::to_string(n) + "/" + std::to_string(n));
    }

    // The application quits.
    excel.Quit();
  }

  // Release the application.
  state.ExcelSession.reset();
  state.ExcelStarted = 0;

  // Normal mouse pointer.
  form.SetMousePointer(kNormalPointer);

  // The review button (cmdExcel) works from now on.
  form.EnableReview();

  // The message "終了".
  form.ShowMessage(kDoneMessage, kMessageTitle);
}

}  // namespace

namespace {

// The hold of platform::OutputFile.
class PlatformOutputHold final : public OutputHold {
 public:
  explicit PlatformOutputHold(std::unique_ptr<platform::OutputFile> file) : file_(std::move(file)) {}
  std::string WorkingCopy() override { return file_->WorkingCopy(); }
  void PutInPlace() override { file_->PutInPlace(); }

 private:
  std::unique_ptr<platform::OutputFile> file_;
};

}  // namespace

RunServices::RunServices() : RunServices(spreadsheet::picture::PictureResources{}) {}

RunServices::RunServices(spreadsheet::picture::PictureResources pictures)
    : startApplication([pictures] {
        spreadsheet::EngineOptions options;
        options.pictures = pictures;
        return spreadsheet::StartWorkbookEngine(std::move(options));
      }),
      copyFile(platform::CopyFileOver),
      takeOutput([](const std::string& path) -> std::unique_ptr<OutputHold> {
        return std::make_unique<PlatformOutputHold>(platform::OutputFile::Take(path));
      }) {}

PictureSize PlacedPictureSize(const settings::SettingsRecord& settings) {
  PictureSize box = LayoutPicture(settings.ImageHeightCm, settings.ImageWidthCm);
  box.keepAspectRatio = settings.KeepAspectRatio;
  return box;
}

std::string OutputFileNameFor(const std::string& typedName, spreadsheet::WorkbookFormat format) {
  const bool ooxml = format == spreadsheet::WorkbookFormat::kOfficeOpenXml;
  const std::string ending = ooxml ? ".xlsx" : ".xls";
  // The last four (five) characters (UTF-8 sequences), or the whole text if shorter.
  std::size_t start = typedName.size();
  for (std::size_t characters = 0; characters < ending.size() && start > 0;) {
    --start;
    if ((static_cast<unsigned char>(typedName[start]) & 0xC0) != 0x80) ++characters;
  }
  std::string tail = typedName.substr(start);
  for (char& c : tail) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return tail == (ooxml ? ".XLSX" : ".XLS") ? typedName : typedName + ending;
}

void GenerationRun(RunForm& form, const RunServices& services) {
  ErrorReport failure;
  RunNames names;
  // From here on every failure goes to the error path.
  try {
    // Input checks; their boxes carry the application title.
    if (form.PathText().empty()) {
      form.ShowMessage("フォルダを指定下さい。", "");
      return;
    }
    if (form.FileNameText().empty()) {
      form.ShowMessage("ファイル名を指定下さい。", "");
      return;
    }
    if (form.ImageCount() <= 0) {
      form.ShowMessage("ファイルを選択下さい。", "");
      return;
    }
    BuildWorkbook(form, services, names);
    return;
  } catch (...) {
    failure = CurrentErrorReport();
    try {
      failure.description = names.ForTheUser(std::move(failure.description), failure.kind);
    } catch (...) {
    }
  }
  // Nothing leaves the run, not even a failure to report a failure.
  try {
    ReportFailure(form, failure);
  } catch (...) {
  }
}

}  // namespace tavolen::generation
