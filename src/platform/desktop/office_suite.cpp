#include "platform/desktop/office_suite.h"

#include <dirent.h>

#include <filesystem>
#include <optional>
#include <set>
#include <vector>

#include "platform/desktop/desktop_open.h"
#include "platform/desktop/process_spawn.h"

namespace tavolen::platform {
namespace {

namespace fs = std::filesystem;

std::string Canonical(const std::string& path) {
  std::error_code ec;
  const fs::path canonical = fs::canonical(path, ec);
  return ec ? path : canonical.string();
}

bool IsLibreOfficeStarter(const std::string& executable) {
  static const std::set<std::string> starters{"soffice", "soffice.bin", "libreoffice", "loffice", "localc",
                                              "oosplash"};
  return starters.count(fs::path(executable).filename().string()) != 0 ||
         starters.count(fs::path(Canonical(executable)).filename().string()) != 0;
}

// LibreOffice's program folder for one of its starters: where the starter
// really lies, else where soffice on PATH really lies.
std::optional<std::string> LibreOfficeProgramFolder(const std::string& executable) {
  std::vector<std::string> candidates{Canonical(executable)};
  if (const auto soffice = desktop::FindOnPath("soffice")) candidates.push_back(Canonical(*soffice));
  for (const std::string& c : candidates) {
    const fs::path folder = fs::path(c).parent_path();
    std::error_code ec;
    if (fs::exists(folder / "soffice.bin", ec) || fs::exists(folder / "oosplash", ec)) return folder.string();
  }
  return std::nullopt;
}

}  // namespace

std::string desktop::ProgramOf(const std::string& executable) {
  return IsLibreOfficeStarter(executable) ? "libreoffice" : Canonical(executable);
}

bool CanShowWindows(const std::string& executable) {
  if (!IsLibreOfficeStarter(executable)) return true;
  const auto folder = LibreOfficeProgramFolder(executable);
  if (!folder) return true;  // a starter we cannot place: let it try
  // A build with a user interface has a plug-in per window system
  // (libvclplug_gtk3lo.so, libvclplug_genlo.so, ...); one without has none.
  DIR* dir = ::opendir(folder->c_str());
  if (dir == nullptr) return true;
  bool found = false;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name.rfind("libvclplug_", 0) == 0 && name.find("svp") == std::string::npos) {
      found = true;
      break;
    }
  }
  ::closedir(dir);
  return found;
}

}  // namespace tavolen::platform
