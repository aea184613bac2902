#include "spreadsheet/document/workbook_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/app_error.h"
#include "support/files.h"
#include "support/scratch_folder.h"

namespace tavolen::spreadsheet::document {
namespace {

// What a save's failures become: the spreadsheet's 1004 naming the workbook,
// of the same kind; a full disk and memory running out keep their own numbers
// and texts, which say the cause wherever it met the save.
TEST(SaveInPlace, FailuresAre1004NamingTheWorkbookButAFullDiskAndMemoryKeepTheirOwn) {
  test_support::ScratchFolder dir("save-in-place");
  const std::string path = (dir.path() / "book.xls").string();
  test_support::WriteFile(path, "before");
  struct Case {
    const char* what;
    AppError thrown;
    AppError expected;
  };
  const std::string full = "ディスクの空き容量が足りません。フォルダ「" + dir.path().string() + "」のあるディスクがいっぱいです。";
  const std::vector<Case> cases = {
      {"a full disk", AppError(error_code::kDiskFull, full), AppError(error_code::kDiskFull, full)},
      {"memory", AppError(error_code::kOutOfMemory, kOutOfMemoryText), AppError(error_code::kOutOfMemory, kOutOfMemoryText)},
      {"another failure", AppError(error_code::kPathFileAccessError, "壊れた。"),
       AppError(error_code::kApplicationDefined, "'" + path + "' を保存できません。壊れた。")},
      {"damage in the opened file", AppError(error_code::kApplicationDefined, "'" + path + "' の部品が壊れています。", ErrorKind::kOpenedFile),
       AppError(error_code::kApplicationDefined, "'" + path + "' の部品が壊れています。", ErrorKind::kOpenedFile)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      SaveInPlace(path, [&](std::FILE*) { throw c.thrown; });
      ADD_FAILURE() << "no error";
    } catch (const AppError& e) {
      EXPECT_EQ(e.number(), c.expected.number());
      EXPECT_EQ(e.description(), c.expected.description());
      EXPECT_EQ(e.kind(), c.expected.kind());
    }
    EXPECT_EQ(test_support::ReadFile(path), "before");
  }
}

}  // namespace
}  // namespace tavolen::spreadsheet::document
