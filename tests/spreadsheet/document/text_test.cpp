/*
 * Checks that sheet names match whatever their letter case, and that UTF-8 and UTF-16 convert both
 * ways.
 */
#include <gtest/gtest.h>

#include "spreadsheet/document/sheet_name.h"
#include "spreadsheet/document/text.h"

namespace tavolen::spreadsheet::document {
namespace {

TEST(SheetNames, CompareIgnoringCaseAsTheApplicationDoes) {
  EXPECT_TRUE(SameSheetName("Sheet1", "sheet1"));
  EXPECT_TRUE(SameSheetName("ＳＨＥＥＴ", "ｓｈｅｅｔ"));
  EXPECT_TRUE(SameSheetName("Ärger", "ärger"));
  EXPECT_TRUE(SameSheetName("写真", "写真"));
  EXPECT_FALSE(SameSheetName("Sheet1", "Sheet 1"));
  // Only the first letter is full-width here: case is folded, width is not.
  EXPECT_FALSE(SameSheetName("Sheet1", "Ｓheet1"));
  EXPECT_FALSE(SameSheetName("写真", "写"));
}

TEST(Text, Utf8RoundTripsAndRefusesMalformedInput) {
  std::u16string u;
  ASSERT_TRUE(Utf8ToUtf16("Ｎｏ．1 写真 😀", u));
  EXPECT_EQ(u.size(), 10u);  // the emoji takes two units
  EXPECT_EQ(Utf16ToUtf8(u), "Ｎｏ．1 写真 😀");
  // An impossible byte, two overlong forms, a surrogate, a value past U+10FFFF and a cut sequence.
  for (const char* bad : {"\xff", "\xc0\x80", "\xe0\x80\x80", "\xed\xa0\x80", "\xf4\x90\x80\x80", "\xe3\x81"}) {
    EXPECT_FALSE(Utf8ToUtf16(bad, u)) << bad;
  }
  // A lone surrogate becomes U+FFFD.
  EXPECT_EQ(Utf16ToUtf8(std::u16string(1, u'\xD800')), "\xEF\xBF\xBD");
}

}  // namespace
}  // namespace tavolen::spreadsheet::document
