#pragma once
// "ファイル生成": builds the photograph workbook from the main window's fields
// and image list.
//
// The run holds the output file (locked against a second run and office
// programs), copies the template "list.dat" (settings/file_locations.h: from
// AppFolder, or from the user's or the data folder of an installed copy) to a
// working copy beside the output, opens the copy in a new hidden spreadsheet
// application, fills the title, subject and comments, lays the photographs out
// (generation/sheet_layout.h), saves, puts the saved copy in the output's
// place, quits and reports "終了". Every failure ends the run with one message
// box titled "Tavolen" chosen by its error number; nothing escapes the run,
// and the output is then as it was before the run.
//
// State written (tavolen::State()): OutputFileName, ExcelSession,
// ExcelStarted and ListCursor, as commented step by step in the source.

#include <functional>
#include <memory>
#include <string>

#include "generation/run_form.h"
#include "generation/sheet_layout.h"
#include "spreadsheet/application.h"
#include "spreadsheet/engine/workbook_engine.h"

namespace tavolen::settings {
struct SettingsRecord;
}

namespace tavolen::generation {

// A run's hold on its output file (platform::OutputFile for the real run).
class OutputHold {
 public:
  virtual ~OutputHold() = default;
  // Where the run copies the template and works; the output's name stays untouched until PutInPlace.
  virtual std::string WorkingCopy() = 0;
  // The saved working copy takes the output's place.
  virtual void PutInPlace() = 0;
};

struct RunServices {
  // Starts a new, hidden spreadsheet application. Default: the workbook engine.
  spreadsheet::ApplicationFactory startApplication;
  // Copies a file over another one, throwing AppError. Default: platform::CopyFileOver.
  std::function<void(const std::string& from, const std::string& to)> copyFile;
  // Takes the output file for the run, throwing AppError (70 when it is in
  // use or read-only, 76 when its folder is missing). Default: platform::OutputFile::Take.
  std::function<std::unique_ptr<OutputHold>(const std::string& output)> takeOutput;

  // The real services; the workbook engine's picture stores share `pictures`
  // (the prepared-picture cache and the decode budget).
  RunServices();
  explicit RunServices(spreadsheet::picture::PictureResources pictures);
};

// The sheet that the template must contain.
inline constexpr const char* kSheetName = "Sheet1";
// The message of a run that reached its end.
inline constexpr const char* kDoneMessage = "終了";

// The output file name for the typed file name. For a BIFF8 template: as
// typed when its last four characters are ".XLS" in any letter case,
// otherwise followed by ".xls". For an Office Open XML template the same with
// the last five characters and ".XLSX" / ".xlsx".
std::string OutputFileNameFor(const std::string& typedName,
                              spreadsheet::WorkbookFormat format = spreadsheet::WorkbookFormat::kBiff8);

// The box (points) every photograph of a run is placed in, from the layout
// settings: the run sets it as each picture's height and width with the
// aspect ratio unlocked, so it is the size the engine prepares the pictures
// for, and the size to prepare them at ahead of a run. Throws AppError 6
// where the settings overflow it.
// With 縦横比を保つ the box is the most a picture takes (FitPicture gives
// each photograph's size in it from its upright proportions).
PictureSize PlacedPictureSize(const settings::SettingsRecord& settings);

// One run. Shows exactly one message box on `form`.
void GenerationRun(RunForm& form, const RunServices& services = RunServices());

}  // namespace tavolen::generation
