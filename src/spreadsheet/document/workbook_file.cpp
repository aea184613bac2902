#include "spreadsheet/document/workbook_file.h"

#include <exception>
#include <new>

#include "core/app_error.h"
#include "platform/file_replace.h"

namespace tavolen::spreadsheet::document {

void SaveInPlace(const std::string& path, const std::function<void(std::FILE* file)>& write) {
  // The replace owns the temporary file, the permissions, links and the
  // rename; every failure is the spreadsheet's 1004, naming the workbook.
  const std::string named = "'" + path + "'";
  try {
    platform::ReplaceFile(path, [&](platform::ReplacementFile& file) { write(file.Stream()); });
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const AppError& e) {
    const std::string& d = e.description();
    if (d.find(named) != std::string::npos) throw AppError(error_code::kApplicationDefined, d);
    throw AppError(error_code::kApplicationDefined, named + " を保存できません。" + d);
  } catch (const std::exception& e) {
    throw AppError(error_code::kApplicationDefined, named + " を保存できません。" + e.what());
  }
}

void RefuseTooManyCellFormats() {
  throw AppError(error_code::kApplicationDefined, "セルの書式が多すぎるため、書式を設定できません。");
}

}  // namespace tavolen::spreadsheet::document
