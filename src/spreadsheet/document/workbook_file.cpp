#include "spreadsheet/document/workbook_file.h"

#include <exception>
#include <new>

#include "core/app_error.h"
#include "platform/file_replace.h"

namespace tavolen::spreadsheet::document {

void SaveInPlace(const std::string& path, const std::function<void(std::FILE* file)>& write) {
  // The replace owns the temporary file, the permissions, links and the
  // rename; every failure is the spreadsheet's 1004, naming the workbook,
  // but a full disk (61) and memory running out (7).
  const std::string named = "'" + path + "'";
  try {
    platform::ReplaceFile(path, [&](platform::ReplacementFile& file) { write(file.Stream()); });
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const AppError& e) {
    // A full disk says so, naming the folder, whichever file filled it;
    // memory running out is 7 wherever it happens.
    if (e.number() == error_code::kDiskFull || e.number() == error_code::kOutOfMemory) throw;
    const std::string& d = e.description();
    if (d.find(named) != std::string::npos) throw AppError(error_code::kApplicationDefined, d, e.kind());
    throw AppError(error_code::kApplicationDefined, named + " を保存できません。" + d, e.kind());
  } catch (const std::exception& e) {
    throw AppError(error_code::kApplicationDefined, named + " を保存できません。" + e.what());
  }
}

void RefuseTooManyCellFormats() {
  throw AppError(error_code::kApplicationDefined, "セルの書式が多すぎるため、書式を設定できません。");
}

}  // namespace tavolen::spreadsheet::document
