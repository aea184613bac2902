// Windows: the shell's "open" verb, which starts (or reuses) the program
// associated with the file's type.
#include "platform/desktop/desktop_open.h"

#include <windows.h>
#include <shellapi.h>

#include "core/app_error.h"

namespace tavolen::platform {
namespace {

std::wstring Wide(const std::string& text) {
  if (text.empty()) return {};
  int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()), nullptr, 0);
  if (n <= 0) return {};
  std::wstring wide(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()), wide.data(), n);
  return wide;
}

}  // namespace

void OpenInDesktopSpreadsheet(const std::string& fullName) {
  const std::wstring wide = Wide(fullName);
  const DWORD attributes = wide.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    throw AppError(error_code::kFileNotFound, "ファイルが見つかりません: " + fullName);
  }
  // Above 32 means the shell started (or reused) the associated program.
  const auto result = reinterpret_cast<INT_PTR>(
      ShellExecuteW(nullptr, L"open", wide.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  if (result <= 32) {
    throw AppError(kNoProgramForFile, "次のファイルを表示できるプログラムがありません: " + fullName);
  }
}

}  // namespace tavolen::platform
