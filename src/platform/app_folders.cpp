#include "platform/app_folders.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <vector>

#ifdef _WIN32
#include <windows.h>

#include <filesystem>
#else
#include <dirent.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "core/app_error.h"
#include "platform/folder_separator.h"

namespace tavolen::platform {
namespace {

constexpr std::int32_t kPathFileAccess = 75;

char FoldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameIgnoringAsciiCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return FoldAscii(x) == FoldAscii(y); });
}

std::string WithSeparator(std::string folder) {
  if (folder.empty() || folder.back() != kFolderSeparator) folder += kFolderSeparator;
  return folder;
}

#ifdef _WIN32
std::string Utf8(const std::wstring& wide) {
  if (wide.empty()) return {};
  const int size = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr,
                                       nullptr);
  std::string text(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), text.data(), size, nullptr, nullptr);
  return text;
}

std::wstring Wide(const std::string& utf8) {
  if (utf8.empty()) return {};
  const int size = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), size);
  return wide;
}
#endif

#ifndef _WIN32
// $VARIABLE/tavolen/ when the variable holds an absolute path (relative
// paths in these variables are to be ignored), else HOME/homeSubfolder/tavolen/.
std::string UserFolderOf(const char* variable, const char* homeSubfolder) {
  if (const char* value = std::getenv(variable); value != nullptr && value[0] == '/') {
    return WithSeparator(value) + "tavolen/";
  }
  std::string home;
  if (const char* homeVariable = std::getenv("HOME"); homeVariable != nullptr && homeVariable[0] == '/') {
    home = homeVariable;
  } else if (const passwd* account = ::getpwuid(::getuid()); account != nullptr && account->pw_dir != nullptr &&
                                                             account->pw_dir[0] == '/') {
    home = account->pw_dir;
  } else {
    return {};
  }
  return WithSeparator(home) + homeSubfolder + "/tavolen/";
}
#endif

}  // namespace

std::string ExecutableFolder() {
#ifdef _WIN32
  std::wstring buffer(32768, L'\0');
  const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
  if (length == 0 || length >= buffer.size()) return ".";
  buffer.resize(length);
  const std::string path = Utf8(buffer);
#else
  std::string path(4096, '\0');
  const ssize_t length = ::readlink("/proc/self/exe", path.data(), path.size());
  if (length <= 0 || static_cast<std::size_t>(length) >= path.size()) return ".";
  path.resize(static_cast<std::size_t>(length));
#endif
  const std::size_t separator = path.rfind(kFolderSeparator);
  if (separator == std::string::npos) return ".";
  return separator == 0 ? std::string(1, kFolderSeparator) : path.substr(0, separator);
}

std::string UserSettingsFolder() {
#ifdef _WIN32
  const wchar_t* appData = _wgetenv(L"APPDATA");
  if (appData == nullptr || *appData == L'\0') return {};
  return WithSeparator(Utf8(appData)) + "Tavolen\\";
#else
  return UserFolderOf("XDG_CONFIG_HOME", ".config");
#endif
}

std::string UserCacheFolder() {
#ifdef _WIN32
  const wchar_t* localAppData = _wgetenv(L"LOCALAPPDATA");
  if (localAppData == nullptr || *localAppData == L'\0') return {};
  return WithSeparator(Utf8(localAppData)) + "Tavolen\\cache\\";
#else
  return UserFolderOf("XDG_CACHE_HOME", ".cache");
#endif
}

namespace {

// The folder that holds folder, and the name of folder in it (empty when it
// has none to drop: ".", "..", the root).
struct Parent {
  std::string folder;
  std::string name;
};

Parent ParentOf(std::string folder) {
  while (folder.size() > 1 && folder.back() == kFolderSeparator) folder.pop_back();
  const std::size_t separator = folder.rfind(kFolderSeparator);
  std::string name = separator == std::string::npos ? folder : folder.substr(separator + 1);
  if (name.empty() || name == "." || name == "..") {
    return {WithSeparator(folder) + "..", {}};  // no name to drop: go up through it
  }
  if (separator == std::string::npos) return {".", name};
  return {separator == 0 ? std::string(1, kFolderSeparator) : folder.substr(0, separator), name};
}

std::string Subfolder(const std::string& parent, const char* name) {
  return WithSeparator(parent) + name + kFolderSeparator + "tavolen" + kFolderSeparator;
}

}  // namespace

std::string InstalledDataFolder(const std::string& programFolder) {
  return Subfolder(ParentOf(programFolder).folder, "share");
}

std::string InstalledSiteFolder(const std::string& programFolder) {
  const std::string prefix = ParentOf(programFolder).folder;
  const Parent above = ParentOf(prefix);
  return Subfolder(above.name == "usr" ? above.folder : prefix, "etc");
}

std::optional<std::string> FindNameIgnoringCase(const std::string& folder, const std::string& name) {
#ifdef _WIN32
  // The file systems of Windows ignore letter case themselves.
  if (GetFileAttributesW(Wide(folder + name).c_str()) != INVALID_FILE_ATTRIBUTES) return name;
  return std::nullopt;
#else
  struct stat info {};
  if (::lstat((folder + name).c_str(), &info) == 0) return name;
  DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
  if (dir == nullptr) return std::nullopt;
  std::vector<std::string> matches;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string candidate = entry->d_name;
    if (SameIgnoringAsciiCase(candidate, name)) matches.push_back(candidate);
  }
  ::closedir(dir);
  if (matches.empty()) return std::nullopt;
  return *std::min_element(matches.begin(), matches.end());
#endif
}

void CreateFolders(const std::string& folder) {
#ifdef _WIN32
  std::error_code error;
  std::filesystem::create_directories(std::filesystem::path(Wide(folder)), error);
  if (!error) return;
  const std::int32_t number = error == std::errc::permission_denied ? error_code::kPermissionDenied
                              : error == std::errc::not_a_directory ? error_code::kPathNotFound
                                                                    : kPathFileAccess;
  throw AppError(number, "フォルダ「" + folder + "」を作成できません。");
#else
  // Every prefix that ends before a separator, from the top down.
  for (std::size_t end = folder.find('/', 1);; end = folder.find('/', end + 1)) {
    const std::string part = folder.substr(0, end);
    if (!part.empty() && ::mkdir(part.c_str(), 0700) != 0) {
      const int err = errno;
      struct stat info {};
      if (err == EEXIST && ::stat(part.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
        // There already.
      } else {
        const std::int32_t number = (err == EACCES || err == EPERM || err == EROFS) ? error_code::kPermissionDenied
                                    : (err == EEXIST || err == ENOTDIR || err == ENOENT) ? error_code::kPathNotFound
                                                                                         : kPathFileAccess;
        throw AppError(number, "フォルダ「" + part + "」を作成できません。");
      }
    }
    if (end == std::string::npos) break;
  }
#endif
}

}  // namespace tavolen::platform
