#include "spreadsheet/cfb/cfb_common.h"

#include <glib.h>

#include <cerrno>
#include <cstdio>
#include <mutex>

#include "spreadsheet/cfb/compound_file.h"

namespace tavolen::spreadsheet::cfb {
namespace detail {
namespace {

void SilentLog(const gchar*, GLogLevelFlags, const gchar*, gpointer) {}

// A name as it may appear in a message: control characters as \ooo.
std::string Printable(const std::string& name) {
  std::string out;
  for (unsigned char c : name) {
    if (c < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\%03o", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

}  // namespace

void SilenceLibgsf() {
  static std::once_flag once;
  std::call_once(once, [] {
    g_log_set_handler("libgsf:msole",
                      static_cast<GLogLevelFlags>(G_LOG_LEVEL_MASK | G_LOG_FLAG_FATAL | G_LOG_FLAG_RECURSION),
                      SilentLog, nullptr);
  });
}

std::string Quoted(const std::string& path) { return "「" + Printable(path) + "」"; }

std::string SystemErrorText(int err) {
  switch (err) {
    case ENOENT:
    case ENOTDIR:
      return "フォルダーまたはファイルが見つかりません。";
    case EACCES:
    case EPERM:
      return "アクセスが拒否されました。";
    case EROFS:
      return "書き込みが禁止されています。";
    case EIO:
      return "入出力エラーが発生しました。";
    case EISDIR:
      return "フォルダーです。";
    case EMFILE:
    case ENFILE:
      return "開いているファイルが多すぎます。";
    case ENAMETOOLONG:
      return "パスが長すぎます。";
    default:
      return "システム エラー " + std::to_string(err) + " が発生しました。";
  }
}

[[noreturn]] void Fail(std::string description) { throw AppError(kError, std::move(description)); }

[[noreturn]] void FailOpened(std::string description) {
  throw AppError(kError, std::move(description), ErrorKind::kOpenedFile);
}

[[noreturn]] void FailDamaged(const std::string& file) {
  FailOpened("ファイル" + Quoted(file) + "は壊れています (複合ドキュメントの構造が正しくありません)。");
}

[[noreturn]] void FailTruncated(const std::string& file) {
  FailOpened("ファイル" + Quoted(file) + "は途中で切れているか、壊れています。");
}

[[noreturn]] void FailStreamData(const std::string& file, const std::string& stream) {
  FailOpened("ファイル" + Quoted(file) + "のストリーム" + Quoted(stream) + "を読み込めません。ファイルが壊れています。");
}

bool ValidName(const std::string& name) {
  if (name.empty() || !g_utf8_validate(name.data(), static_cast<gssize>(name.size()), nullptr)) return false;
  if (name.find_first_of("/\\:!") != std::string::npos) return false;
  glong units = 0;
  gunichar2* utf16 = g_utf8_to_utf16(name.c_str(), -1, nullptr, &units, nullptr);
  g_free(utf16);
  return utf16 != nullptr && units <= 31;
}

std::string UpperKey(const std::string& name) {
  gchar* up = g_utf8_strup(name.c_str(), -1);
  std::string key = up ? up : name;
  g_free(up);
  return key;
}

}  // namespace detail

bool SameEntryName(const std::string& a, const std::string& b) { return detail::UpperKey(a) == detail::UpperKey(b); }

}  // namespace tavolen::spreadsheet::cfb
