#pragma once
// The failures of reading and writing .xls workbooks, as AppError 1004 with a
// Japanese description that names the file (what the opened file holds,
// refused, is ErrorKind::kOpenedFile).

#include <string>

#include "core/app_error.h"

namespace tavolen::spreadsheet::xls {

[[noreturn]] inline void FailNotBiff8(const std::string& path, const std::string& what) {
  throw AppError(error_code::kApplicationDefined,
                 "'" + path + "' は Excel 97-2003 形式 (BIFF8) のブックではないため開けません。" + what,
                 ErrorKind::kOpenedFile);
}
[[noreturn]] inline void FailDamaged(const std::string& path, const std::string& what) {
  throw AppError(error_code::kApplicationDefined, "'" + path + "' は壊れているため開けません（" + what + "）。",
                 ErrorKind::kOpenedFile);
}

}  // namespace tavolen::spreadsheet::xls
