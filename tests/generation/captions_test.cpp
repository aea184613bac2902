#include "generation/captions.h"

#include <gtest/gtest.h>
#include <utime.h>

#include <ctime>
#include <string>
#include <vector>

#include "core/app_error.h"
#include "generation/photo_list.h"
#include "support/files.h"
#include "support/scratch_folder.h"

namespace tavolen::generation {
namespace {

using test_support::DataPath;
using test_support::ScratchFolder;

// IMG_0001.JPG: DateTimeOriginal 2002:09:13 18:59:18.
const std::string kWithDate = DataPath("picture/IMG_0001.JPG");

TEST(CaptionPlaceholders, AreFilledFromThePhotograph) {
  struct Case {
    const char* line;
    const char* filled;
  };
  const Case cases[] = {
      {"撮影日 {撮影日}", "撮影日 2002/09/13"},
      {"{撮影時刻}", "18:59"},
      {"{ファイル名}", "IMG_0001.JPG"},
      {"{フォルダ名}", "picture"},
      {"No.{番号}", "No.12"},
      {"{撮影日}{撮影日}", "2002/09/132002/09/13"},
      // Literal braces; unknown names and unclosed braces stay as typed.
      {"{{撮影日}}", "{撮影日}"},
      {"a}}b{{c", "a}b{c"},
      {"{工種}", "{工種}"},
      {"{撮影日", "{撮影日"},
      {"}{", "}{"},
      {"{}", "{}"},
      {"ふつうの行", "ふつうの行"},
  };
  CaptionFiller filler(kWithDate, 12);
  for (const Case& c : cases) EXPECT_EQ(filler.Fill(std::string(c.line)), c.filled) << c.line;
}

TEST(CaptionPlaceholders, TakeTheFileDateWithoutExifAndNothingWithoutAFile) {
  ScratchFolder folder("captions");
  const std::string plain = folder.File("写真.jpg");
  test_support::WriteFile(plain, std::string("\xFF\xD8\xFF\xD9", 4));
  std::tm local{};
  local.tm_year = 2023 - 1900;
  local.tm_mon = 10;  // November
  local.tm_mday = 5;
  local.tm_hour = 7;
  local.tm_min = 4;
  local.tm_sec = 30;
  local.tm_isdst = -1;
  const utimbuf times{std::mktime(&local), std::mktime(&local)};
  ASSERT_EQ(::utime(plain.c_str(), &times), 0);
  CaptionFiller filler(plain, 1);
  EXPECT_EQ(filler.Fill(std::string("{撮影日} {撮影時刻} {ファイル名}")), "2023/11/05 07:04 写真.jpg");

  CaptionFiller missing(folder.File("ない.jpg"), 3);
  EXPECT_EQ(missing.Fill(std::string("[{撮影日}][{撮影時刻}]{番号}")), "[][]3");
}

TEST(CaptionText, ControlCharactersAndBrokenBytesAreCleaned) {
  EXPECT_EQ(CleanCaptionText("a\tb"), "a b");
  EXPECT_EQ(CleanCaptionText(std::string("a\x01\x0B\x1F\x7F" "b\0c", 8)), "abc");
  EXPECT_EQ(CleanCaptionText("x\xC2\x85y"), "xy");                      // U+0085, a C1 control
  EXPECT_EQ(CleanCaptionText("\x8E\x82^"), "\xEF\xBF\xBD\xEF\xBF\xBD^");  // a lead byte without its sequence, a lone trail byte
  EXPECT_EQ(CleanCaptionText("\xED\xA0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");   // a surrogate
  EXPECT_EQ(CleanCaptionText("基礎工 ①"), "基礎工 ①");
  // Names of files bring them too: the filled lines are cleaned.
  CaptionFiller filler("/photos/a\x01" "b.jpg", 1);
  EXPECT_EQ(filler.Fill(CaptionLines{"{ファイル名}"}), CaptionLines{"ab.jpg"});
}

TEST(CaptionText, LinesFromATextLoseTheirTrailingEmptyLines) {
  EXPECT_EQ(CaptionFromText("a\r\nb\rc\nd"), (CaptionLines{"a", "b", "c", "d"}));
  EXPECT_EQ(CaptionFromText("\na\n\n"), (CaptionLines{"", "a"}));
  EXPECT_EQ(CaptionFromText("\n\n"), CaptionLines{});
  EXPECT_EQ(CaptionFromText(""), CaptionLines{});
  EXPECT_EQ(CaptionText({"a", "", "b"}), "a\n\nb");
}

// The one limit the run, the batch command's list check and the windows'
// caption boxes apply: a picture's rows.
TEST(CaptionLineCount, TheLimitIsThePicturesRows) {
  struct Case {
    double heightCm;
    std::size_t limit;
  };
  const Case cases[] = {{5, 9}, {0, 1}, {0.3, 1}, {10, 17}, {-5, 0}};
  for (const Case& c : cases) EXPECT_EQ(CaptionLineLimit(c.heightCm), c.limit) << c.heightCm;
  EXPECT_THROW(CaptionLineLimit(1e12), AppError);
  EXPECT_EQ(CaptionLineLimitText(9), "コメントは写真 1 枚につき 9 行（写真の行数）までです。");
}

TEST(CaptionLineCount, IsRefusedPastThePicturesRowsNamingThePhotograph) {
  EXPECT_NO_THROW(CheckCaptionLineCount(9, 9, "/p/a.jpg"));
  EXPECT_NO_THROW(CheckCaptionLineCount(0, 1, "/p/a.jpg"));
  try {
    CheckCaptionLineCount(10, 9, "/p/a.jpg");
    FAIL() << "ten lines on nine rows were taken";
  } catch (const AppError& error) {
    EXPECT_EQ(error.number(), error_code::kInvalidArgument);
    EXPECT_NE(error.description().find("/p/a.jpg"), std::string::npos);
    EXPECT_NE(error.description().find("10"), std::string::npos);
    EXPECT_NE(error.description().find(CaptionLineLimitText(9)), std::string::npos);
  }
  EXPECT_THROW(CheckCaptionLineCount(1, 0, "/p/a.jpg"), AppError);
}

TEST(PhotoList, LinesReadAndWritten) {
  struct Case {
    std::string line;
    PhotoEntry entry;
  };
  const Case cases[] = {
      {"/p/a.jpg", {"/p/a.jpg", {}}},
      {"/p/a.jpg\t基礎工\t{撮影日}", {"/p/a.jpg", {"基礎工", "{撮影日}"}}},
      {"/p/写 真.jpg\t\tb", {"/p/写 真.jpg", {"", "b"}}},
      {"/p/a.jpg\t\t", {"/p/a.jpg", {}}},  // only empty lines: no caption
      {"/p/a.jpg\tx\x01y", {"/p/a.jpg", {"xy"}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParsePhotoListLine(c.line), c.entry) << c.line;
    // Written and read again, it is the same entry.
    EXPECT_EQ(ParsePhotoListLine(PhotoListLine(c.entry)), c.entry) << c.line;
  }
  EXPECT_EQ(PhotoListLine({"/p/a.jpg", {"a", "", "b", ""}}), "/p/a.jpg\ta\t\tb");
  for (const char* path : {"/p/a\tb.jpg", "/p/a\nb.jpg", "/p/a\rb.jpg"}) {
    EXPECT_THROW(PhotoListLine({path, {}}), AppError) << path;
  }
}

}  // namespace
}  // namespace tavolen::generation
