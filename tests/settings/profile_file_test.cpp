#include "settings/profile_file.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "core/app_error.h"
#include "platform/cp932.h"
#include "core/app_error.h"
#include "test_support.h"

namespace tavolen::settings::profile {
namespace {

using testing::ReplaceAll;

// Code page 932 bytes of a UTF-8 text, so that the tests read as text.
std::string B(const std::string& utf8) { return platform::Utf8ToCp932(utf8); }

std::string Fixture() { return testing::DataFile("handwritten.ini"); }

struct Lookup {
  const char* section;
  const char* key;
  std::optional<const char*> value;
};

void PrintTo(const Lookup& c, std::ostream* out) { *out << "[" << c.section << "] " << c.key; }

class ReadsTheHandwrittenFile : public ::testing::TestWithParam<Lookup> {};

TEST_P(ReadsTheHandwrittenFile, InBothLineEnds) {
  const Lookup& c = GetParam();
  const std::optional<std::string> expected =
      c.value ? std::optional<std::string>(B(*c.value)) : std::nullopt;
  const std::string crlf = Fixture();
  EXPECT_EQ(FindValue(crlf, B(c.section), B(c.key)), expected);
  EXPECT_EQ(FindValue(ReplaceAll(crlf, "\r\n", "\n"), B(c.section), B(c.key)), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Lookups, ReadsTheHandwrittenFile,
    ::testing::Values(
        // The section is "  [ SOFT ]  ": case and blanks do not matter.
        Lookup{"Soft", "画像縦", "8"}, Lookup{"soft", "画像横", "12.5"}, Lookup{"SOFT", "繰返数", "3"},
        Lookup{" Soft ", " コメント ", "5"}, Lookup{"Soft", "画像行", "07"}, Lookup{"Soft", "ページ行", "2.5"},
        Lookup{"Soft", "フォルダ", "/home/ユーザー/写真ーゼゾソ/"}, Lookup{"Soft", "ソフト", "ソ"},
        // Same key, other sections; "[ゾロ]" has the trail byte 0x5D before its real ']'.
        Lookup{"General", "画像縦", "99"}, Lookup{"ゾロ", "画像縦", "98"}, Lookup{"ゾロ", "フォルダ", "/wrong/"},
        Lookup{"ソ", "画像縦", "97"}, Lookup{"other", "KEY", "value"},
        // ア is 83 41 and ヂ is 83 61: trail bytes are not letters to fold.
        Lookup{"Soft", "ヂ", "lower trail"}, Lookup{"Soft", "ア", std::nullopt},
        // "Soft=..." is an entry of [General], not a section; a comment is no entry.
        Lookup{"Soft", "key", std::nullopt}, Lookup{"Missing", "画像縦", std::nullopt},
        Lookup{"General", "Soft", "not a section"}, Lookup{"Soft", "; ページ行はあとで", std::nullopt}));

TEST(ProfileFile, SectionNameIsNotCutAtATrailByte) {
  const std::string content = Fixture();
  EXPECT_TRUE(HasSection(content, B("ゾロ")));
  EXPECT_FALSE(HasSection(content, "\x83"));  // what a byte-wise search for ']' would see
  EXPECT_TRUE(HasSection(content, "soft"));
  EXPECT_FALSE(HasSection(content, B("画像縦")));
  EXPECT_FALSE(HasSection("", "Soft"));
}

TEST(ProfileFile, ValuesAndNamesWithTrailBytesSurviveAWrite) {
  // ソ ends in 0x5C, ゾ in 0x5D, ー and ゼ in 0x5B.
  const std::string value = B("C:\\ソ[ゾ]ーゼ\\");
  std::string content = WithValue("", B("ゾロ"), B("ソフト"), value);
  EXPECT_EQ(content, "[" + B("ゾロ") + "]\r\n" + B("ソフト") + "=" + value + "\r\n");
  EXPECT_EQ(FindValue(content, B("ゾロ"), B("ソフト")), value);
  content = WithValue(content, B("ゾロ"), B("ソフト"), "1");
  EXPECT_EQ(content, "[" + B("ゾロ") + "]\r\n" + B("ソフト") + "=1\r\n");
}

TEST(ProfileFile, ReplacingAKeyChangesOnlyItsLine) {
  const std::string crlf = Fixture();
  for (const std::string& content : {crlf, ReplaceAll(crlf, "\r\n", "\n")}) {
    const std::string written = WithValue(content, "Soft", B("画像縦"), "12.5");
    EXPECT_EQ(written, ReplaceAll(content, B("画像縦 = 8"), B("画像縦=12.5")));
    // The tab-spaced line, written with another case of the section name.
    const std::string again = WithValue(written, "sOfT", B("画像横"), "");
    EXPECT_EQ(again, ReplaceAll(written, B("\t画像横\t=\t12.5"), B("画像横=")));
    EXPECT_EQ(FindValue(again, "Soft", B("画像横")), "");
  }
}

TEST(ProfileFile, AddsAMissingKeyAfterTheLastEntryOfItsSection) {
  const std::string crlf = Fixture();
  const std::string lf = ReplaceAll(crlf, "\r\n", "\n");
  struct Case {
    std::string content;
    std::string lineEnd;
  } const cases[] = {{crlf, "\r\n"}, {lf, "\n"}};
  for (const Case& c : cases) {
    const std::string last = B("フォルダ=/home/ユーザー/写真ーゼゾソ/") + c.lineEnd;
    const std::string written = WithValue(c.content, "Soft", "Extra", "1");
    // Before the blank line that ends the section and the next header.
    EXPECT_EQ(written, ReplaceAll(c.content, last, last + "Extra=1" + c.lineEnd));
    EXPECT_EQ(FindValue(written, "soft", "extra"), "1");
  }
}

TEST(ProfileFile, AddsAMissingSectionAtTheEndOfTheFile) {
  const std::string crlf = Fixture();
  const std::string lf = ReplaceAll(crlf, "\r\n", "\n");
  EXPECT_EQ(WithValue(crlf, "New", "k", "v"), crlf + "[New]\r\nk=v\r\n");
  EXPECT_EQ(WithValue(lf, "New", "k", "v"), lf + "[New]\nk=v\n");
}

TEST(ProfileFile, WritesIntoFilesOfEveryShape) {
  struct Case {
    std::string before;
    std::string section;
    std::string key;
    std::string after;
  } const cases[] = {
      {"", "Soft", "k", "[Soft]\r\nk=v\r\n"},
      // No line end at the end: one is added before the new line.
      {"[Soft]\r\na=1", "Soft", "b", "[Soft]\r\na=1\r\nb=v\r\n"},
      {"[Soft]", "Soft", "k", "[Soft]\r\nk=v\r\n"},
      {"[Soft]\na=1", "Soft", "b", "[Soft]\na=1\nb=v\n"},
      {"x=1", "Soft", "k", "x=1\r\n[Soft]\r\nk=v\r\n"},
      {"[Soft]\r\na=1", "Soft", "a", "[Soft]\r\na=v"},
      // A header with no entries: the key goes right under it.
      {"[Soft]\r\n\r\n[B]\r\nk=1\r\n", "Soft", "k", "[Soft]\r\nk=v\r\n\r\n[B]\r\nk=1\r\n"},
      // Lines of no known form belong to the section; a comment before the next header stays with that header.
      {"[Soft]\r\nodd line\r\n; about B\r\n[B]\r\n", "Soft", "k", "[Soft]\r\nodd line\r\nk=v\r\n; about B\r\n[B]\r\n"},
      // Keys before the first header belong to no section.
      {"k=1\r\n[Soft]\r\n", "Soft", "k", "k=1\r\n[Soft]\r\nk=v\r\n"},
      // A section that occurs twice: only the first one counts, as for the Windows profile
      // functions; a key of the second one is not seen, and the new one goes into the first.
      {"[Soft]\r\na=1\r\n[B]\r\n[soft]\r\nk=1\r\n", "Soft", "k", "[Soft]\r\na=1\r\nk=v\r\n[B]\r\n[soft]\r\nk=1\r\n"},
      {"[Soft]\r\na=1\r\n[B]\r\n[soft]\r\nb=1\r\n", "Soft", "k", "[Soft]\r\na=1\r\nk=v\r\n[B]\r\n[soft]\r\nb=1\r\n"},
      // The first line decides the line end of new lines; existing ones stay as they are.
      {"[A]\nx=1\r\n", "Soft", "k", "[A]\nx=1\r\n[Soft]\nk=v\n"},
      // Blanks around the names given are not written.
      {"", " Soft ", "\tk ", "[Soft]\r\nk=v\r\n"},
      // A lone carriage return at the end is a line end, not part of the value.
      {"[Soft]\r\nk=1\r", "Soft", "k", "[Soft]\r\nk=v\r"},
      {"[Soft]\r\nk=1\r", "Soft", "j", "[Soft]\r\nk=1\rj=v\r\n"},
      {"x=1\r", "Soft", "k", "x=1\r[Soft]\rk=v\r"},
      // Carriage returns alone end lines, and new lines take them too.
      {"[Soft]\rk=1\r[B]\r", "Soft", "j", "[Soft]\rk=1\rj=v\r[B]\r"},
      {"[Soft]\rk=1\r[B]\r", "Soft", "k", "[Soft]\rk=v\r[B]\r"},
      {"[B]\rk=1", "Soft", "k", "[B]\rk=1\r[Soft]\rk=v\r"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WithValue(c.before, c.section, c.key, "v"), c.after) << c.before;
    EXPECT_EQ(FindValue(c.after, c.section, c.key), "v") << c.after;
  }
}

TEST(ProfileFile, ReadsValuesWithBlanksAndEqualSignsAsWritten) {
  const std::string content = "[Soft]\r\nk =  a = b  \r\nempty=\r\nlast=x\r";
  EXPECT_EQ(FindValue(content, "Soft", "k"), "a = b");
  EXPECT_EQ(FindValue(content, "Soft", "empty"), "");
  EXPECT_EQ(FindValue(content, "Soft", "last"), "x");
}

// What the Windows profile functions read from files that Windows tools
// leave: the blanks they trim include vertical tab, form feed and the DOS
// end-of-file mark Ctrl-Z that "copy /a" appends, and a second section of the
// same name (a file merged by hand) is not read.
TEST(ProfileFile, ReadsAsTheWindowsProfileFunctionsDo) {
  struct Case {
    const char* what;
    std::string content;
    std::string key;
    std::optional<std::string> value;
  } const cases[] = {
      {"Ctrl-Z after the last value", "[Soft]\r\nk=3\x1A", "k", "3"},
      {"Ctrl-Z after a folder", "[Soft]\r\nf=C:\\x\\\x1A", "f", "C:\\x\\"},
      {"Ctrl-Z on a line of its own", "[Soft]\r\nk=3\r\n\x1A", "k", "3"},
      {"vertical tab and form feed around", "[Soft]\r\n\v k\f=\f 4 \v\r\n", "k", "4"},
      {"a quoted value keeps what is inside", "[Soft]\r\nk=\" 5\x1A\"\x1A", "k", " 5\x1A"},
      {"a key of a second section", "[Soft]\r\na=1\r\n[Soft]\r\nk=2\r\n", "k", std::nullopt},
      {"the first section's value", "[Soft]\r\nk=1\r\n[soft]\r\nk=2\r\n", "k", "1"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FindValue(c.content, "Soft", c.key), c.value) << c.what;
  }
}

TEST(ProfileFile, ValuesThatReadingWouldChangeAreWrittenInQuotes) {
  struct Case {
    std::string value;
    std::string line;
  } const cases[] = {
      {"/a b/", "k=/a b/"},       {" /a/", "k=\" /a/\""},     {"/a/\t", "k=\"/a/\t\""},
      {"\"/a/\"", "k=\"\"/a/\"\""}, {"'x'", "k=\"'x'\""},      {"\"x'", "k=\"x'"},
      {"\"", "k=\""},             {"", "k="},
  };
  for (const Case& c : cases) {
    const std::string written = WithValue("[Soft]\r\n", "Soft", "k", c.value);
    EXPECT_EQ(written, "[Soft]\r\n" + c.line + "\r\n") << c.value;
    EXPECT_EQ(FindValue(written, "Soft", "k"), c.value) << c.value;
  }
}

TEST(ProfileFile, RefusesNamesAndValuesThatALineCannotHold) {
  struct Case {
    std::string section;
    std::string key;
    std::string value;
  } const refused[] = {
      {"Soft", "k", "a\r\nb=c"}, {"Soft", "k", "a\nb"}, {"Soft", "k", "a\rb"}, {"Soft", "k", std::string("a\0b", 3)},
      {"So\nft", "k", "v"},      {"Soft", "k\n", "v"},  {"", "k", "v"},       {"Soft", "", "v"},
      {"  ", "k", "v"},          {"Soft", " \t", "v"},  {"a]b", "k", "v"},    {"Soft", "a=b", "v"},
      {"Soft", "[k", "v"},       {"Soft", ";k", "v"},
  };
  for (const Case& c : refused) {
    try {
      CheckStorable(c.section, c.key, c.value, "/tmp/x.ini");
      ADD_FAILURE() << "accepted [" << c.section << "] " << c.key;
    } catch (const AppError& error) {
      EXPECT_EQ(error.number(), error_code::kInvalidArgument);
      EXPECT_NE(error.description().find("/tmp/x.ini"), std::string::npos);
    }
  }
  // Trail bytes 0x5D and 0x5B are not ']' and '['.
  EXPECT_NO_THROW(CheckStorable(B("ゾロ"), B("ゼ"), B("ソ"), "/tmp/x.ini"));
  EXPECT_NO_THROW(CheckStorable("Soft", "k", "", "/tmp/x.ini"));
  EXPECT_NO_THROW(CheckStorable("Soft", "k", "a=b;c[d]", "/tmp/x.ini"));
}

TEST(ProfileFile, ReadStringGivesTheDefaultForAMissingFileSectionOrKey) {
  testing::ScratchFolder folder;
  const std::string file = folder.File("Ostrel.ini");
  EXPECT_EQ(ReadString("Soft", "k", "dflt", 1023, file), "dflt");
  EXPECT_FALSE(testing::Exists(file)) << "a read creates nothing";
  testing::WriteFile(file, "[Other]\r\nk=1\r\n[Soft]\r\nj=2\r\n");
  EXPECT_EQ(ReadString("Soft", "k", "dflt", 1023, file), "dflt");
  EXPECT_EQ(ReadString("Missing", "k", "", 1023, file), "");
  EXPECT_EQ(ReadString("soft", "J", "dflt", 1023, file), "2");
  EXPECT_EQ(ReadString("Soft", "a\nb", "dflt", 1023, file), "dflt");
  EXPECT_EQ(ReadString("Soft", "j", "dflt", 0, file), "");
  // A folder on the path that is a file counts as a missing file.
  EXPECT_EQ(ReadString("Soft", "j", "dflt", 1023, file + "/Ostrel.ini"), "dflt");
}

TEST(ProfileFile, ReadStringCutsTheValueToTheBufferWithoutSplittingACharacter) {
  testing::ScratchFolder folder;
  const std::string file = folder.File("Ostrel.ini");
  const std::string pair = B("ソ");
  struct Case {
    std::string value;
    std::string read;
  } const cases[] = {
      {std::string(1022, 'a'), std::string(1022, 'a')},
      {std::string(1023, 'a'), std::string(1022, 'a')},
      {std::string(5000, 'a'), std::string(1022, 'a')},
      {std::string(1020, 'a') + pair, std::string(1020, 'a') + pair},
      {std::string(1021, 'a') + pair, std::string(1021, 'a')},  // the lead byte alone would be garbage
      {std::string(1021, 'a') + pair + "b", std::string(1021, 'a')},
  };
  for (const Case& c : cases) {
    testing::WriteFile(file, "[Soft]\r\nk=" + c.value + "\r\n");
    EXPECT_EQ(ReadString("Soft", "k", "", 1023, file), c.read) << c.value.size();
    // The default is cut the same way.
    EXPECT_EQ(ReadString("Soft", "missing", c.value, 1023, file), c.read) << c.value.size();
  }
}

TEST(ProfileFile, WriteStringsGivesWhatOneWritePerKeyGives) {
  testing::ScratchFolder folder;
  const std::string one = folder.File("one.ini");
  const std::string all = folder.File("all.ini");
  const std::string start = Fixture();
  testing::WriteFile(one, start);
  testing::WriteFile(all, start);
  const std::vector<Entry> entries = {
      {B("画像縦"), "1"}, {"new", "2"}, {B("フォルダ"), B("/写真/")}, {"NEW", "3"}, {B("ソフト"), ""}};
  for (const Entry& entry : entries) WriteString("Soft", entry.key, entry.value, one);
  WriteStrings("Soft", entries, all);
  EXPECT_EQ(testing::ReadFile(all), testing::ReadFile(one));
  EXPECT_EQ(FindValue(testing::ReadFile(all), "Soft", "new"), "3");
  EXPECT_EQ(folder.Names(), (std::set<std::string>{"all.ini", "one.ini"})) << "no temporary file left";
}

TEST(ProfileFile, WriteStringsRefusesBeforeTouchingTheFile) {
  testing::ScratchFolder folder;
  const std::string file = folder.File("Ostrel.ini");
  const std::string start = Fixture();
  testing::WriteFile(file, start);
  const std::vector<Entry> entries = {{"a", "1"}, {"b", "two\nlines"}};
  EXPECT_THROW(WriteStrings("Soft", entries, file), AppError);
  EXPECT_EQ(testing::ReadFile(file), start);
  EXPECT_THROW(WriteString("Soft", "k", "x\r\ny=1", folder.File("new.ini")), AppError);
  EXPECT_FALSE(testing::Exists(folder.File("new.ini")));
}

}  // namespace
}  // namespace tavolen::settings::profile
