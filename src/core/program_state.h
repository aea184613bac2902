#pragma once
// The program's module-level state, shared by the windows and the generation
// run. There is one instance for the process; handlers read and write it in place.

#include <cstdint>
#include <memory>
#include <string>

namespace tavolen::spreadsheet {
class ApplicationBackend;  // spreadsheet/application.h
}  // namespace tavolen::spreadsheet

namespace tavolen {

struct ProgramState {
  // The program's folder followed by one folder separator.
  std::string AppFolder;
  // Where an installed program keeps the settings file and the template when
  // AppFolder holds no settings file (settings/file_locations.h): the user's
  // folder, the folder of the site's defaults (/etc/tavolen/) and the data
  // folder of the shipped copies, each followed by one folder separator.
  // Empty when not known; with no UserFolder everything is in AppFolder.
  std::string UserFolder;
  std::string SiteFolder;
  std::string DataFolder;
  // Full path of the file last clicked in the file list.
  std::string CurrentImagePath;
  // The workbook file name chosen by the last run that got past its input checks.
  std::string OutputFileName;
  // Loop counter over list entries, shared by the list actions and the run.
  std::int32_t ListCursor = 0;
  // Index of the last image-list entry while entries are removed.
  std::int32_t LastIndex = 0;
  // The spreadsheet application held by a run or by the review.
  std::shared_ptr<spreadsheet::ApplicationBackend> ExcelSession;
  // 1 once the current run has started an application, else 0.
  std::int32_t ExcelStarted = 0;
};

inline ProgramState& State() {
  static ProgramState state;
  return state;
}

}  // namespace tavolen
