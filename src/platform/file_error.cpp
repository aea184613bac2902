#include "platform/file_error.h"

#include <cerrno>

#include "core/app_error.h"

namespace tavolen::platform {

bool IsDiskFull(int error) { return error == ENOSPC || error == EDQUOT || error == EFBIG; }

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

void FailDiskFull(const std::string& folder) {
  throw AppError(error_code::kDiskFull,
                 "ディスクの空き容量が足りません。フォルダ「" + folder + "」のあるディスクがいっぱいです。");
}

int FileErrorNumber(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR: return error_code::kPathNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
    case EBUSY:
    case ETXTBSY:
    case kReadOnlyFile:
    case kHeldOpen: return error_code::kPermissionDenied;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return error_code::kDiskFull;
    default: return error_code::kPathFileAccessError;
  }
}

void FailFile(int error, const std::string& path, FileAction action) {
  const std::string file = "ファイル「" + path + "」";
  const bool reading = action == FileAction::kRead;
  std::string text;
  switch (error) {
    case ENOENT:
    case ENOTDIR: text = reading ? file + "が見つかりません。" : file + "のフォルダが見つかりません。"; break;
    case EACCES:
    case EPERM: text = file + (reading ? "を読み込む権限がありません。" : "に書き込む権限がありません。"); break;
    case EROFS: text = file + "は読み取り専用のファイルシステムにあるため書き込めません。"; break;
    case EBUSY:
    case ETXTBSY: text = file + "は使用中のため書き込めません。"; break;
    case kReadOnlyFile: text = file + "は読み取り専用のため書き込めません。"; break;
    case kHeldOpen:
      throw AppError(error_code::kPermissionDenied, file + "は他のプログラムが開いているため書き込めません。",
                     ErrorKind::kHeldOpen);
    case ENOSPC:
    case EDQUOT:
    case EFBIG: FailDiskFull(FolderOf(path));
    case EISDIR: text = file + (reading ? "はフォルダのため読み込めません。" : "はフォルダのため書き込めません。"); break;
    case kNotRegularFile:
      text = file + (reading ? "は通常のファイルではないため読み込めません。" : "は通常のファイルではないため書き込めません。");
      break;
    case kUntrustedLink:
      text = file + "は共有フォルダにある他のユーザーのシンボリックリンクのため、リンク先には書き込みません。";
      break;
    case ENAMETOOLONG: text = file + "の名前が長すぎます。"; break;
    case EIO: text = file + (reading ? "を読み込めません（入出力エラー）。" : "に書き込めません（入出力エラー）。"); break;
    default:
      text = file + (reading ? "を読み込めません" : "に書き込めません") + "（システムエラー " + std::to_string(error) + "）。";
      break;
  }
  throw AppError(FileErrorNumber(error), text);
}

}  // namespace tavolen::platform
