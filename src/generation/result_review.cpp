#include "generation/result_review.h"

#include <utility>

#include "core/app_error.h"
#include "core/program_state.h"
#include "generation/run_form.h"

namespace tavolen::generation {
namespace {

// The one message of a review that could not show the workbook: which file,
// the number and what went wrong. A line break is CR alone.
std::string FailureText(const std::string& fullName, std::int32_t number, const std::string& description) {
  return "ファイルを表示できませんでした。\r"
         "ファイル:" + fullName + "\r"
         "ｴﾗｰNo:" + std::to_string(number) + "\r"
         "内容:" + description;
}

}  // namespace

void ResultReview(const std::string& pathText, const ReviewServices& services) {
  ProgramState& state = State();
  // The same name the run gave its copy: the folder text and the file name
  // joined as they are.
  const std::string fullName = pathText + state.OutputFileName;

  bool failed = true;
  std::int32_t number = 0;
  std::string description;
  try {
    // The review has an application of its own from here on.
    state.ExcelStarted = 1;
    // A new, hidden instance, replacing any earlier one.
    if (!services.startApplication) {
      throw AppError(error_code::kCannotCreateObject, "表計算アプリケーションを起動できません。");
    }
    std::shared_ptr<spreadsheet::ApplicationBackend> instance = services.startApplication();
    if (!instance) {
      throw AppError(error_code::kCannotCreateObject, "表計算アプリケーションを起動できません。");
    }
    state.ExcelSession = instance;
    spreadsheet::Application excel(std::move(instance));
    // Open the workbook of the last run.
    excel.Workbooks().Open(fullName);
    // Show it: the desktop's spreadsheet program takes it over.
    excel.Visible = true;
    failed = false;
  } catch (...) {
    ErrorReport report = CurrentErrorReport();
    number = report.number;
    description = std::move(report.description);
  }

  if (failed) {
    // The program keeps running; the instance stays held, unshown and not told to quit.
    if (services.showMessage) services.showMessage(FailureText(fullName, number, description), kMessageTitle);
    return;
  }
  // Done: the program ends at once, saving nothing.
  if (services.endProgram) services.endProgram();
}

}  // namespace tavolen::generation
