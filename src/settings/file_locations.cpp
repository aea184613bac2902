#include "settings/file_locations.h"

#include <filesystem>
#include <optional>

#include "core/app_error.h"
#include "core/program_state.h"
#include "platform/app_folders.h"
#include "settings/atomic_file.h"
#include "settings/settings.h"

namespace tavolen::settings {
namespace {

// folder followed by the name under which it holds the file, or by the exact
// name when it holds none.
std::string FileIn(const std::string& folder, const char* name) {
  return folder + platform::FindNameIgnoringCase(folder, name).value_or(name);
}

bool Holds(const std::string& folder, const char* name) {
  return !folder.empty() && platform::FindNameIgnoringCase(folder, name).has_value();
}

// The site's folder when it holds the file, else the data folder.
const std::string& DefaultsFolderOf(const char* name) {
  const ProgramState& state = State();
  return Holds(state.SiteFolder, name) ? state.SiteFolder : state.DataFolder;
}

bool InProgramFolder() {
  const ProgramState& state = State();
  return state.UserFolder.empty() || Holds(state.AppFolder, kSettingsFileName);
}

}  // namespace

std::string SettingsFolder() { return InProgramFolder() ? State().AppFolder : State().UserFolder; }

std::string SettingsFilePath() { return FileIn(SettingsFolder(), kSettingsFileName); }

std::string TemplateFilePath() {
  const ProgramState& state = State();
  if (InProgramFolder()) return FileIn(state.AppFolder, kTemplateFileName);
  const std::string& defaults = DefaultsFolderOf(kTemplateFileName);
  if (Holds(state.UserFolder, kTemplateFileName) || defaults.empty()) {
    return FileIn(state.UserFolder, kTemplateFileName);
  }
  return FileIn(defaults, kTemplateFileName);
}

void UseInstalledFolders(const std::string& programFolder) {
  State().UserFolder = platform::UserSettingsFolder();
  State().SiteFolder = platform::InstalledSiteFolder(programFolder);
  State().DataFolder = platform::InstalledDataFolder(programFolder);
}

void PrepareUserSettings() {
  const ProgramState& state = State();
  if (InProgramFolder()) return;
  // A user's file that is there holds the settings, unless it is empty (a
  // disk that filled up, a file emptied by hand): that one is made again too.
  std::string file = state.UserFolder + kSettingsFileName;
  if (Holds(state.UserFolder, kSettingsFileName)) {
    file = FileIn(state.UserFolder, kSettingsFileName);
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec) || std::filesystem::file_size(file, ec) != 0 || ec) return;
  }
  try {
    platform::CreateFolders(state.UserFolder);
    // Without a site's or a shipped copy the load reports the missing file.
    const std::string& defaults = DefaultsFolderOf(kSettingsFileName);
    if (!Holds(defaults, kSettingsFileName)) return;
    const std::optional<std::string> bytes = ReadWholeFile(FileIn(defaults, kSettingsFileName));
    if (bytes) ReplaceFileContent(file, *bytes);
  } catch (const AppError& error) {
    throw AppError(error.number(), "設定ファイル「" + file + "」を作成できません。" + error.description());
  }
}

}  // namespace tavolen::settings
