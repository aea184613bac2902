#include "platform/cp932.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "core/app_error.h"
#include "core/app_error.h"

namespace tavolen::platform {
namespace {

struct Encoding {
  const char* text;
  std::string bytes;
};

void PrintTo(const Encoding& c, std::ostream* out) { *out << c.text; }

class Cp932Encoding : public ::testing::TestWithParam<Encoding> {};

TEST_P(Cp932Encoding, EncodesAndDecodesBackToTheSameText) {
  const Encoding& c = GetParam();
  EXPECT_EQ(Utf8ToCp932(c.text), c.bytes);
  EXPECT_EQ(Cp932ToUtf8(c.bytes), c.text);
}

INSTANTIATE_TEST_SUITE_P(
    NamesOfTheSettingsFileAndTrailBytes, Cp932Encoding,
    ::testing::Values(
        // The section and the seven keys.
        Encoding{"Soft", "\x53\x6F\x66\x74"}, Encoding{"画像縦", "\x89\xE6\x91\x9C\x8F\x63"},
        Encoding{"画像横", "\x89\xE6\x91\x9C\x89\xA1"},
        Encoding{"コメント", "\x83\x52\x83\x81\x83\x93\x83\x67"},
        Encoding{"画像行", "\x89\xE6\x91\x9C\x8D\x73"},
        Encoding{"ページ行", "\x83\x79\x81\x5B\x83\x57\x8D\x73"},
        Encoding{"繰返数", "\x8C\x4A\x95\xD4\x90\x94"},
        Encoding{"フォルダ", "\x83\x74\x83\x48\x83\x8B\x83\x5F"},
        // Trail bytes that are ASCII punctuation or letters.
        Encoding{"ソ", "\x83\x5C"}, Encoding{"ー", "\x81\x5B"}, Encoding{"ゾ", "\x83\x5D"},
        Encoding{"ゼ", "\x83\x5B"}, Encoding{"ア", "\x83\x41"}, Encoding{"ヂ", "\x83\x61"},
        // The Windows table, not plain Shift JIS.
        Encoding{"\\", "\x5C"}, Encoding{"~", "\x7E"}, Encoding{"～", "\x81\x60"}, Encoding{"①", "\x87\x40"},
        Encoding{"ⅰ", "\xFA\x40"}, Encoding{"ｺﾒﾝﾄ", "\xBA\xD2\xDD\xC4"},
        Encoding{"C:\\写真\\", "C:\\\x8E\xCA\x90\x5E\\"}, Encoding{"", ""}));

TEST(Cp932, RefusesCharactersItCannotHoldOrOnlyHoldsOneWay) {
  // U+301C, U+2016, U+2212, U+00AC and U+2014 would be written as the bytes of
  // other characters (U+FF5E and so on) and read back as those.
  const char* const refused[] = {"é", "😀", "한", "¥", "〜", "‖", "−", "¬", "—"};
  for (const char* character : refused) {
    const std::string text = std::string("/home/写真") + character + "/";
    try {
      Utf8ToCp932(text);
      ADD_FAILURE() << "converted " << text;
    } catch (const AppError& error) {
      EXPECT_EQ(error.number(), error_code::kInvalidArgument) << text;
      EXPECT_NE(error.description().find(std::string("「") + character + "」"), std::string::npos)
          << error.description();
    }
  }
}

TEST(Cp932, RefusesTextThatIsNotUtf8) {
  const std::string broken[] = {"\xFF", "ab\xC3", "\xED\xA0\x80", "\xC0\xAF", "\xE3\x81"};
  for (const std::string& text : broken) {
    try {
      Utf8ToCp932(text);
      ADD_FAILURE() << "converted invalid UTF-8";
    } catch (const AppError& error) {
      EXPECT_EQ(error.number(), error_code::kInvalidArgument);
      EXPECT_NE(error.description().find("UTF-8"), std::string::npos) << error.description();
    }
  }
}

TEST(Cp932, DecodesBytesThatAreNoCharacterAsReplacementCharacters) {
  struct Case {
    std::string bytes;
    std::string text;
  } const cases[] = {
      {"\x85\x40" "A", "\xEF\xBF\xBD" "A"},  // an unassigned pair counts as one character
      {"A\x83", "A\xEF\xBF\xBD"},           // a lead byte at the very end
      {"\x83" "\n", "\xEF\xBF\xBD\n"},      // a lead byte before a byte that cannot follow it
      {"\x83\x5C\x85\x40\x83\x5D", "ソ\xEF\xBF\xBDゾ"},
  };
  for (const Case& c : cases) EXPECT_EQ(Cp932ToUtf8(c.bytes), c.text);
}

TEST(Cp932, TellsUtf8FilesFromCodePage932Ones) {
  struct Case {
    std::string bytes;
    bool utf8;
  } const cases[] = {
      {"", false},
      {"[Soft]\r\nk=1\r\n", false},                       // plain ASCII is code page 932 too
      {"\xEF\xBB\xBF[Soft]\r\n", true},                    // the byte-order mark alone decides
      {"[Soft]\r\n\xE7\x94\xBB\xE5\x83\x8F\xE7\xB8\xA6=8\r\n", true},  // 画像縦 in UTF-8
      {Utf8ToCp932("[Soft]\r\n画像縦=8\r\nフォルダ=/写真/\r\n"), false},
      {Utf8ToCp932("ｼｬｼﾝ"), false},                       // half-width katakana, single bytes
      {"\xC0\x80", false},                                 // an overlong form is no UTF-8
      {"\xE7\x94", false},                                 // cut inside a character
  };
  for (const Case& c : cases) EXPECT_EQ(IsUtf8Text(c.bytes), c.utf8) << ::testing::PrintToString(c.bytes);
}

TEST(Cp932, CharacterLengthPairsLeadAndTrailBytesOnly) {
  const std::string text = "a\x83\x5C\x83" "b\x83";
  EXPECT_EQ(Cp932CharLength(text, 0), 1u);  // a
  EXPECT_EQ(Cp932CharLength(text, 1), 2u);  // ソ
  EXPECT_EQ(Cp932CharLength(text, 3), 2u);  // 0x83 then 'b' (0x62 is a trail byte): one character
  EXPECT_EQ(Cp932CharLength(text, 5), 1u);  // a lone lead byte at the end
  EXPECT_EQ(Cp932CharLength("\xBA\xD2", 0), 1u);  // half-width katakana are single bytes
  EXPECT_EQ(Cp932CharLength("\x83\x0D", 0), 1u);  // a carriage return never ends a pair
}

TEST(Cp932, CutLengthNeverSplitsADoubleByteCharacter) {
  struct Case {
    std::string text;
    std::size_t maxBytes;
    std::size_t expected;
  } const cases[] = {
      {"abcdef", 3, 3},
      {"abc", 3, 3},
      {"ab", 5, 2},
      {"a\x83\x5C", 2, 1},          // the pair would not fit: drop its lead byte
      {"a\x83\x5C", 3, 3},
      {"\x83\x5C\x83\x5D", 3, 2},
      {"\xBA\xD2\xDD", 2, 2},       // single-byte katakana cut anywhere
      {"a\x83", 2, 2},              // a lone lead byte is a character of its own
      {"", 0, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(Cp932CutLength(c.text, c.maxBytes), c.expected) << c.maxBytes;
}

}  // namespace
}  // namespace tavolen::platform
