/*
 * Checks the settings store against real files in a scratch folder: what a load puts into the
 * global record, what a store writes back byte for byte, and which error each one raises. The
 * usual path is to write chosen bytes, fill the record with values the file does not hold, load,
 * compare the record, store, and compare the file. The tests share two pieces of global state,
 * Settings() and State().AppFolder, and the fixture points the second at its scratch folder before
 * a test body runs. Records and error texts are UTF-8 while the files are code page 932, so text
 * crosses that border through B.
 */
#include "settings/settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "core/app_error.h"
#include "core/program_state.h"
#include "platform/cp932.h"
#include "core/app_error.h"
#include "settings/profile_file.h"
#include "test_support.h"

namespace tavolen::settings {
namespace {

using testing::ReadFile;
using testing::ReplaceAll;
using testing::WriteFile;

// Needed wherever a literal is compared with bytes from the file or written into it. Record
// fields, ProfileIO arguments and error descriptions stay in UTF-8 and must not go through it.
std::string B(const std::string& utf8) { return platform::Utf8ToCp932(utf8); }

// The order matters: a new file gets its lines in this order, a load fills the fields in it, and
// StoringIsTheSameAsSevenWritesInARow pairs these keys with its texts by index.
const char* const kKeys[] = {kKeyImageHeight, kKeyImageWidth,  kKeyCommentWidth, kKeyImageGapRows,
                             kKeyPageGapRows, kKeyImagesPerPage, kKeySaveFolder};

// A settings file with the seven keys in their order; an override replaces a
// value, or with nullopt leaves the key out.
std::string SettingsFile(const std::map<std::string, std::optional<std::string>>& overrides = {},
                         const std::string& section = "Soft") {
  // LoadFailures and the table of Windows files repeat these values in the records they expect, so
  // a change here has to be made there too.
  const std::map<std::string, std::string> values = {
      {kKeyImageHeight, "8"}, {kKeyImageWidth, "12.5"}, {kKeyCommentWidth, "5"}, {kKeyImageGapRows, "1"},
      {kKeyPageGapRows, "2"}, {kKeyImagesPerPage, "3"}, {kKeySaveFolder, "/写真/"}};
  std::string text = "[" + section + "]\r\n";
  // The loop runs over the seven keys, not over the overrides, so an override for another key has
  // no effect. Tests that need an eighth key append its line to the result.
  for (const char* key : kKeys) {
    // Three outcomes: without an override the value above stays, with nullopt the line is left
    // out, and with an empty string the line is written as "key=". The last two mean different
    // things to a load.
    std::optional<std::string> value = values.at(key);
    if (const auto it = overrides.find(key); it != overrides.end()) value = it->second;
    if (value) text += std::string(key) + "=" + *value + "\r\n";
  }
  // The text is converted as a whole, so overrides are given in UTF-8. Bytes that are code page
  // 932 already, such as those of the SingleByteKatakana case, have to be appended after this
  // call.
  return B(text);
}

// Differs in each of its fields from the records the load tests expect, so a field that a load
// left alone shows up. The row and image counts stay within 0 to 255, the range the settings file
// allows for them.
const SettingsRecord kSentinel{-1, -2, -4, 201, 202, 203, "sentinel", {}};

// Equal numbers, or both not a number.
void ExpectSameNumber(double actual, double expected) {
  // NaN is unequal to itself, so a plain comparison would fail even when the record was kept as it
  // should be. The NotANumber store case depends on this branch. A NaN where a number is expected
  // still fails below.
  if (std::isnan(expected)) {
    EXPECT_TRUE(std::isnan(actual)) << actual;
  } else {
    EXPECT_EQ(actual, expected);
  }
}

// Compares the seven basic fields. CaptionPattern and KeepAspectRatio are not looked at, so tests
// about them need their own checks.
void ExpectRecord(const SettingsRecord& actual, const SettingsRecord& expected) {
  ExpectSameNumber(actual.ImageHeightCm, expected.ImageHeightCm);
  ExpectSameNumber(actual.ImageWidthCm, expected.ImageWidthCm);
  ExpectSameNumber(actual.CommentWidthCm, expected.CommentWidthCm);
  EXPECT_EQ(actual.ImageGapRows, expected.ImageGapRows);
  EXPECT_EQ(actual.PageGapRows, expected.PageGapRows);
  EXPECT_EQ(actual.ImagesPerPage, expected.ImagesPerPage);
  EXPECT_EQ(actual.SaveFolder, expected.SaveFolder);
}

// The order of the members matters: folder_ must exist before appFolder_ is built from its path,
// and members are built in the order of their declaration. The destructor's body puts the saved
// record back before the members are destroyed, so no test sees the settings of the one before.
class SettingsStore : public ::testing::Test {
 protected:
  // The slash at the end is part of the value, because file names are appended to the folder text
  // directly.
  SettingsStore() : appFolder_(folder_.path().string() + "/"), saved_(Settings()) {}
  ~SettingsStore() override { Settings() = saved_; }

  // Asked for anew at each call, since the answer follows State().AppFolder and the letter case of
  // a file already there. A test that needs a fixed path has to keep a copy.
  std::string File() const { return SettingsFilePath(); }
  std::string Written() const { return ReadFile(File()); }
  void Write(const std::string& bytes) const { WriteFile(File(), bytes); }

  testing::ScratchFolder folder_;
  testing::AppFolderScope appFolder_;
  SettingsRecord saved_;
};

// No settings file exists yet at this point, and the path still lies in the program folder. The
// tests that store into the empty scratch folder and then look for the result there build on that.
TEST_F(SettingsStore, TheFileLiesInTheProgramFolder) {
  EXPECT_EQ(SettingsFilePath(), folder_.File("Ostrel.ini"));
}

// The byte for byte comparison also requires the shipped values to be in the form a store writes.
// If the template said 7.50 for the height, the load would still give 7.5, but the store would
// write 7.5 and the comparison would fail.
TEST_F(SettingsStore, ReadsTheShippedFileAndWritesItBackUnchanged) {
  const std::string shipped = ReadFile(std::string(TAVOLEN_SOURCE_DIR) + "/templates/Ostrel.ini");
  ASSERT_FALSE(shipped.empty());
  Write(shipped);
  Settings() = kSentinel;
  LoadSettings();
  ExpectRecord(Settings(), SettingsRecord{7.5, 10, 5, 1, 1, 3, "", {}});
  StoreSettings();
  EXPECT_EQ(Written(), shipped);

  // Every load reads the file anew: a change by hand shows at the next one.
  Write(ReplaceAll(shipped, B("繰返数=3"), B("繰返数=4")));
  LoadSettings();
  EXPECT_EQ(Settings().ImagesPerPage, 4);
}

// The counts 0 and 255 are the two ends of the range a load accepts, and 0.1 must come out as
// short as it went in, although a double cannot hold it exactly.
TEST_F(SettingsStore, WritesANewFileWithTheKeysInCodePage932) {
  Settings() = SettingsRecord{8, 12.5, 0.1, 0, 255, 7, "/home/写真/", {}};
  StoreSettings();
  const std::string expected =
      "\x53\x6F\x66\x74";  // Soft
  // Spelled out as bytes rather than passed through B, so the expected names do not depend on the
  // conversion under test. The line ends are CR LF because a new file has no first line to take
  // them from.
  EXPECT_EQ(Written(), "[" + expected + "]\r\n"
                       "\x89\xE6\x91\x9C\x8F\x63=8\r\n"
                       "\x89\xE6\x91\x9C\x89\xA1=12.5\r\n"
                       "\x83\x52\x83\x81\x83\x93\x83\x67=0.1\r\n"
                       "\x89\xE6\x91\x9C\x8D\x73=0\r\n"
                       "\x83\x79\x81\x5B\x83\x57\x8D\x73=255\r\n"
                       "\x8C\x4A\x95\xD4\x90\x94=7\r\n"
                       "\x83\x74\x83\x48\x83\x8B\x83\x5F=/home/\x8E\xCA\x90\x5E/\r\n");
  // Also shows that the store leaves no temporary file beside the settings file.
  EXPECT_EQ(folder_.Names(), std::set<std::string>{"Ostrel.ini"});
  Settings() = kSentinel;
  LoadSettings();
  ExpectRecord(Settings(), SettingsRecord{8, 12.5, 0.1, 0, 255, 7, "/home/写真/", {}});
}

// One key and its text; the other keys keep the values of SettingsFile. The expected value is a
// double even for row and image counts, so that one table serves both kinds of field.
struct ValueCase {
  const char* key;
  const char* fileText;
  double value;             // what the field holds afterwards
  const char* writtenText;  // what StoreSettings writes back
};

// GoogleTest finds this overload by the type of its argument and uses it to name the case in its
// messages; without it the parameter would be printed as raw bytes.
void PrintTo(const ValueCase& c, std::ostream* out) { *out << c.key << "=" << c.fileText; }

class ValueRoundTrip : public SettingsStore, public ::testing::WithParamInterface<ValueCase> {};

TEST_P(ValueRoundTrip, ReadsTheTextAndWritesItsOwnForm) {
  const ValueCase& c = GetParam();
  Write(SettingsFile({{c.key, c.fileText}}));
  LoadSettings();
  const SettingsRecord& s = Settings();
  // The values are copied here, before the store. The folder is no number and is missing from the
  // map, so a case with that key would make at() throw instead of failing a comparison.
  const std::map<std::string, double> fields = {
      {kKeyImageHeight, s.ImageHeightCm}, {kKeyImageWidth, s.ImageWidthCm}, {kKeyCommentWidth, s.CommentWidthCm},
      {kKeyImageGapRows, s.ImageGapRows}, {kKeyPageGapRows, s.PageGapRows}, {kKeyImagesPerPage, s.ImagesPerPage}};
  EXPECT_EQ(fields.at(c.key), c.value);
  StoreSettings();
  EXPECT_EQ(profile::FindValue(Written(), "Soft", B(c.key)), B(c.writtenText));
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ValueRoundTrip,
    ::testing::Values(ValueCase{kKeyImageHeight, "12.5", 12.5, "12.5"}, ValueCase{kKeyImageHeight, "8", 8, "8"},
                      ValueCase{kKeyImageHeight, "8.0", 8, "8"}, ValueCase{kKeyImageWidth, " 7.50 ", 7.5, "7.5"},
                      ValueCase{kKeyCommentWidth, "-3", -3, "-3"}, ValueCase{kKeyCommentWidth, "0", 0, "0"},
                      ValueCase{kKeyImageWidth, "1e1", 10, "10"}, ValueCase{kKeyImageHeight, ".25", 0.25, "0.25"},
                      ValueCase{kKeyImageGapRows, "3.5", 4, "4"}, ValueCase{kKeyImageGapRows, "2.5", 2, "2"},
                      ValueCase{kKeyPageGapRows, "07", 7, "7"}, ValueCase{kKeyImagesPerPage, "255", 255, "255"},
                      ValueCase{kKeyImagesPerPage, "0", 0, "0"}, ValueCase{kKeyPageGapRows, "-0.4", 0, "0"}));

TEST_F(SettingsStore, ReadsAHandWrittenFileAndKeepsEverythingElseOnWrite) {
  const std::string crlf = testing::DataFile("handwritten.ini");
  // The second round has bare line feeds, to show that a store keeps the line ends it finds.
  for (const std::string& original : {crlf, ReplaceAll(crlf, "\r\n", "\n")}) {
    Write(original);
    Settings() = kSentinel;
    LoadSettings();
    ExpectRecord(Settings(), SettingsRecord{8, 12.5, 5, 7, 2, 3, "/home/ユーザー/写真ーゼゾソ/", {}});
    StoreSettings();
    // Only the lines of the seven keys take their written form.
    std::string expected = original;
    // Each replacement must match the line in [Soft] alone. The fixture has 画像縦 in other sections
    // too, with 99, 98 and 97, and those entries have to survive unchanged. The last two
    // replacements follow from the load: 07 is read as 7, and 2.5 is rounded to the even 2.
    expected = ReplaceAll(expected, B("繰返数 =  3  "), B("繰返数=3"));
    expected = ReplaceAll(expected, B("\t画像横\t=\t12.5"), B("画像横=12.5"));
    expected = ReplaceAll(expected, B("画像縦 = 8"), B("画像縦=8"));
    expected = ReplaceAll(expected, B("画像行=07"), B("画像行=7"));
    expected = ReplaceAll(expected, B("ページ行=2.5"), B("ページ行=2"));
    EXPECT_EQ(Written(), expected);
  }
}

// The section is found as [soft] although the program asks for Soft, and its header keeps its
// spelling. The one key present is replaced where it stands, and the other six go right after it,
// ahead of the blank line that closes the section.
TEST_F(SettingsStore, AddsMissingKeysToTheSectionAndTheSectionToTheFile) {
  const std::string before = B("[Other]\r\nx=1\r\n[soft]\r\n画像縦=1\r\n\r\n[Last]\r\ny=2\r\n");
  Write(before);
  Settings() = SettingsRecord{2, 3, 4, 5, 6, 7, "/f/", {}};
  StoreSettings();
  EXPECT_EQ(Written(), B("[Other]\r\nx=1\r\n[soft]\r\n画像縦=2\r\n画像横=3\r\nコメント=4\r\n画像行=5\r\nページ行=6\r\n"
                         "繰返数=7\r\nフォルダ=/f/\r\n\r\n[Last]\r\ny=2\r\n"));

  // Here the section is missing and the last line has no end. The store must first end that line,
  // or the header would be glued to x=1, and its own lines take the LF of the first line.
  Write("[Other]\nx=1");
  StoreSettings();
  EXPECT_EQ(Written(), "[Other]\nx=1\n" + B("[Soft]\n画像縦=2\n画像横=3\nコメント=4\n画像行=5\nページ行=6\n"
                                          "繰返数=7\nフォルダ=/f/\n"));
}

TEST_F(SettingsStore, StoringIsTheSameAsSevenWritesInARow) {
  Settings() = SettingsRecord{8.25, -1, 1.0 / 3.0, 9, 0, 12, "/写真/ソ/", {}};
  const std::string crlf = testing::DataFile("handwritten.ini");
  // The three starts cover an empty file, a CR LF file holding all the keys, and an LF file with
  // one key and a section after it.
  for (const std::string& start : {std::string(), crlf, B("[Soft]\n画像行=1\n[X]\n")}) {
    Write(start);
    StoreSettings();
    const std::string stored = Written();
    Write(start);
    const SettingsRecord& s = Settings();
    // In the order of kKeys, and in the form a store gives to numbers. One third shows the limit
    // of 15 significant digits: the written text is 0.333333333333333.
    const std::string texts[] = {"8.25", "-1", "0.333333333333333", "9", "0", "12", "/写真/ソ/"};
    // Mode 2 writes and returns an empty string. Its texts are UTF-8, unlike those of the profile
    // functions, so nothing goes through B here.
    for (std::size_t i = 0; i < 7; ++i) EXPECT_EQ(ProfileIO(2, File(), "Soft", kKeys[i], texts[i]), "");
    EXPECT_EQ(stored, Written());
    EXPECT_EQ(s.SaveFolder, "/写真/ソ/");
  }
}

TEST_F(SettingsStore, AnEmptyFolderIsWrittenEmptyAndReadsBackEmpty) {
  Settings() = SettingsRecord{1, 2, 3, 4, 5, 6, "", {}};
  StoreSettings();
  // The line breaks on both sides are part of the search, so a value after the equals sign or a
  // longer key name would not match.
  EXPECT_NE(Written().find(B("\r\nフォルダ=\r\n")), std::string::npos);
  // Without a different value here, a load that skipped the empty entry would go unnoticed.
  Settings().SaveFolder = "x";
  LoadSettings();
  EXPECT_EQ(Settings().SaveFolder, "");
}

// The folder may be missing, unlike 画像縦, whose absence fails the load with a type mismatch.
TEST_F(SettingsStore, AMissingFolderKeyReadsAsAnEmptyFolder) {
  Write(SettingsFile({{kKeySaveFolder, std::nullopt}}));
  Settings() = kSentinel;
  LoadSettings();
  ExpectRecord(Settings(), SettingsRecord{8, 12.5, 5, 1, 2, 3, "", {}});
}

// The limit counts bytes in code page 932, not in UTF-8: 写 takes two bytes there. So 1020 letters
// and 写 make exactly 1022 and are kept, while 真 is cut. After 1021 letters just one byte is left,
// and 写 is dropped whole rather than split.
TEST_F(SettingsStore, ALongFolderIsWrittenWholeAndReadBackCutTo1022Bytes) {
  struct Case {
    std::string folder;
    std::string read;
  } const cases[] = {
      {"/" + std::string(2000, 'a'), "/" + std::string(1021, 'a')},
      {"/" + std::string(1020, 'a') + "/", "/" + std::string(1020, 'a') + "/"},
      // 1021 bytes and then a double-byte character: its lead byte would be the 1022nd.
      {std::string(1021, 'a') + "写真", std::string(1021, 'a')},
      {std::string(1020, 'a') + "写真", std::string(1020, 'a') + "写"},
  };
  for (const Case& c : cases) {
    Settings() = SettingsRecord{1, 2, 3, 4, 5, 6, c.folder, {}};
    StoreSettings();
    // FindValue works on the file's content and has no length limit, so this shows that the cut
    // happens when reading and that the file itself holds the whole folder.
    EXPECT_EQ(profile::FindValue(Written(), "Soft", B(kKeySaveFolder)), B(c.folder));
    LoadSettings();
    EXPECT_EQ(Settings().SaveFolder, c.read);
    EXPECT_EQ(ProfileIO(1, File(), "Soft", kKeySaveFolder, ""), c.read);
  }
}

TEST_F(SettingsStore, ProfileIOReadsWritesOrTouchesNothing) {
  // Mode 1 with a default, mode 2, and the modes that do nothing.
  EXPECT_EQ(ProfileIO(1, File(), "Soft", "画像縦", "既定"), "既定");
  EXPECT_FALSE(testing::Exists(File()));
  // Run while no file exists, so that a mode wrongly treated as a write would be seen by the file
  // it creates.
  for (std::uint8_t mode : {0, 3, 255}) {
    EXPECT_EQ(ProfileIO(mode, File(), "Soft", "画像縦", "9"), "");
    EXPECT_FALSE(testing::Exists(File())) << int{mode};
  }
  EXPECT_EQ(ProfileIO(2, File(), "Soft", "画像縦", "9"), "");
  EXPECT_EQ(ProfileIO(1, File(), "soft", "画像縦", "既定"), "9");

  const std::string content = testing::DataFile("handwritten.ini");
  Write(content);
  ::chmod(File().c_str(), 0640);
  struct stat before {};
  ::stat(File().c_str(), &before);
  // The folder key has a value in this file, so an empty result shows that nothing was read, not
  // that nothing was there.
  for (std::uint8_t mode : {0, 3}) {
    EXPECT_EQ(ProfileIO(mode, File(), "Soft", "画像縦", "9"), "");
    EXPECT_EQ(ProfileIO(mode, File(), "Soft", "フォルダ", ""), "") << "mode " << int{mode} << " reads nothing";
  }
  struct stat after {};
  ::stat(File().c_str(), &after);
  EXPECT_EQ(Written(), content);
  // Equal content alone would not prove that the file was left alone. A store through a new file
  // put in its place would change the inode, and rewriting the same bytes in place would change
  // the modification time.
  EXPECT_EQ(before.st_ino, after.st_ino) << "the file was not replaced";
  EXPECT_EQ(before.st_mtim.tv_sec, after.st_mtim.tv_sec);
  EXPECT_EQ(before.st_mtim.tv_nsec, after.st_mtim.tv_nsec);
  EXPECT_EQ(ProfileIO(1, File(), "Soft", "フォルダ", ""), "/home/ユーザー/写真ーゼゾソ/");
}

struct LoadFailure {
  const char* name;
  std::optional<std::string> file;  // nullopt: no settings file
  // A type mismatch stands for something missing, empty or not a number; an overflow stands for a
  // number that does not fit its field.
  std::int32_t number;
  std::vector<std::string> mentions;  // besides the file name
  // Counted in the order of the keys. A failure at ページ行, the fifth key, gives 4: height, width,
  // comment width and image gap are new, and the page gap still holds the sentinel.
  int fieldsRead;                     // fields that took their new values before the failure
};

void PrintTo(const LoadFailure& c, std::ostream* out) { *out << c.name; }

class LoadFailures : public SettingsStore, public ::testing::WithParamInterface<LoadFailure> {};

TEST_P(LoadFailures, ThrowNamingFileKeyAndTextAndKeepTheFieldsReadBefore) {
  const LoadFailure& c = GetParam();
  if (c.file) Write(*c.file);
  Settings() = kSentinel;
  try {
    LoadSettings();
    FAIL() << "loaded";
  } catch (const AppError& error) {
    EXPECT_EQ(error.number(), c.number) << error.description();
    EXPECT_NE(error.description().find("「" + File() + "」"), std::string::npos) << error.description();
    for (const std::string& text : c.mentions) {
      EXPECT_NE(error.description().find(text), std::string::npos) << error.description() << " / " << text;
    }
  }
  // The values SettingsFile writes when nothing is overridden. ImagesPerPage and SaveFolder are
  // not copied below because the latest failure in the table comes at 繰返数, so both must still hold
  // the sentinel.
  const SettingsRecord fromFile{8, 12.5, 5, 1, 2, 3, "/写真/", {}};
  SettingsRecord expected = kSentinel;
  if (c.fieldsRead > 0) expected.ImageHeightCm = fromFile.ImageHeightCm;
  if (c.fieldsRead > 1) expected.ImageWidthCm = fromFile.ImageWidthCm;
  if (c.fieldsRead > 2) expected.CommentWidthCm = fromFile.CommentWidthCm;
  if (c.fieldsRead > 3) expected.ImageGapRows = fromFile.ImageGapRows;
  if (c.fieldsRead > 4) expected.PageGapRows = fromFile.PageGapRows;
  ExpectRecord(Settings(), expected);
  if (c.file) {
    EXPECT_EQ(Written(), *c.file) << "a load never writes";
  }
}

// HalfAboveTheTop is refused because 255.5 rounds to the even 256, one above the top. HugeHeight
// is a well-formed number, but 1e400 is beyond what a double can hold, so it counts as an overflow
// and not as text. In Grouping the comma is taken neither as a decimal sign nor as a separator.
INSTANTIATE_TEST_SUITE_P(
    Cases, LoadFailures,
    ::testing::Values(
        LoadFailure{"NoFile", std::nullopt, error_code::kTypeMismatch, {"見つかりません", "「画像縦」"}, 0},
        LoadFailure{"NoSection", SettingsFile({}, "Other"), error_code::kTypeMismatch, {"セクション「Soft」"}, 0},
        LoadFailure{"KeyMissing", SettingsFile({{kKeyImageHeight, std::nullopt}}), error_code::kTypeMismatch,
                    {"キー「画像縦」がありません"}, 0},
        LoadFailure{"EmptyWidth", SettingsFile({{kKeyImageWidth, ""}}), error_code::kTypeMismatch,
                    {"「画像横」", "空"}, 1},
        LoadFailure{"BlankComment", SettingsFile({{kKeyCommentWidth, "   "}}), error_code::kTypeMismatch,
                    {"「コメント」", "空"}, 2},
        LoadFailure{"WordInComment", SettingsFile({{kKeyCommentWidth, "abc"}}), error_code::kTypeMismatch,
                    {"「コメント」", "「abc」", "数値ではありません"}, 2},
        LoadFailure{"Grouping", SettingsFile({{kKeyImageGapRows, "1,5"}}), error_code::kTypeMismatch,
                    {"「画像行」", "「1,5」"}, 3},
        LoadFailure{"TooMany", SettingsFile({{kKeyPageGapRows, "256"}}), error_code::kOverflow,
                    {"「ページ行」", "「256」", "0 から 255"}, 4},
        LoadFailure{"HalfAboveTheTop", SettingsFile({{kKeyImagesPerPage, "255.5"}}), error_code::kOverflow,
                    {"「繰返数」", "「255.5」"}, 5},
        LoadFailure{"Negative", SettingsFile({{kKeyImagesPerPage, "-1"}}), error_code::kOverflow,
                    {"「繰返数」", "「-1」"}, 5},
        LoadFailure{"Unit", SettingsFile({{kKeyImagesPerPage, "3枚"}}), error_code::kTypeMismatch,
                    {"「繰返数」", "「3枚」"}, 5},
        LoadFailure{"HugeHeight", SettingsFile({{kKeyImageHeight, "1e400"}}), error_code::kOverflow,
                    {"「画像縦」", "「1e400」"}, 0}),
    [](const ::testing::TestParamInfo<LoadFailure>& info) { return std::string(info.param.name); });

// Files as Windows programs and editors leave them, read as the Windows
// profile functions read them.
struct WindowsFile {
  const char* name;
  std::string fileName;                  // the settings file's name in the program folder
  std::string bytes;
  std::optional<SettingsRecord> record;  // what the load gives; nullopt: it fails with 13
  // A case without a record needs at least one entry, and the first must also fit the message of a
  // refused store, because the test checks front() against both.
  std::vector<std::string> mentions;     // in the failure's description
};

void PrintTo(const WindowsFile& c, std::ostream* out) { *out << c.name; }

// The same content as SettingsFile() gives, but left in UTF-8 instead of going through B.
std::string Utf8SettingsFile() {
  return "[Soft]\r\n画像縦=8\r\n画像横=12.5\r\nコメント=5\r\n画像行=1\r\nページ行=2\r\n繰返数=3\r\nフォルダ=/写真/\r\n";
}

// Texts with NUL bytes carry an explicit length, since a string built from a plain literal ends at
// the first NUL: 12.5 and three NULs are 7 bytes. In APicture the byte reported is 0x10, the sixth
// counted from one; the NUL before it is not what the load objects to, as NULs may end a value or
// pad a file.
const WindowsFile kWindowsFiles[] = {
    {"DoubleQuotes", "Ostrel.ini",
     SettingsFile({{kKeyImageHeight, "\"8\""}, {kKeySaveFolder, "\"C:\\写真\\\""}}),
     SettingsRecord{8, 12.5, 5, 1, 2, 3, "C:\\写真\\", {}}, {}},
    {"QuotesKeepTheBlanksInside", "Ostrel.ini", SettingsFile({{kKeySaveFolder, "  \" /写 真/ \"  "}}),
     SettingsRecord{8, 12.5, 5, 1, 2, 3, " /写 真/ ", {}}, {}},
    {"SingleQuotes", "Ostrel.ini", SettingsFile({{kKeyImagesPerPage, "'4'"}, {kKeySaveFolder, "'/a/'"}}),
     SettingsRecord{8, 12.5, 5, 1, 2, 4, "/a/", {}}, {}},
    {"QuotesThatDoNotPair", "Ostrel.ini", SettingsFile({{kKeySaveFolder, "\"/a/'"}}),
     SettingsRecord{8, 12.5, 5, 1, 2, 3, "\"/a/'", {}}, {}},
    {"OneQuoteInsideIsKept", "Ostrel.ini", SettingsFile({{kKeySaveFolder, "\"/a\"b/\""}}),
     SettingsRecord{8, 12.5, 5, 1, 2, 3, "/a\"b/", {}}, {}},
    {"NulEndsTheValue", "Ostrel.ini",
     SettingsFile({{kKeyImageWidth, std::string("12.5\0\0\0", 7)}, {kKeySaveFolder, std::string("/写真/\0/rest/", 15)}}),
     SettingsRecord{8, 12.5, 5, 1, 2, 3, "/写真/", {}}, {}},
    {"NulBeforeAQuote", "Ostrel.ini", SettingsFile({{kKeySaveFolder, std::string("\"/a/\"\0x", 7)}}),
     SettingsRecord{8, 12.5, 5, 1, 2, 3, "/a/", {}}, {}},
    {"NulPaddingAfterTheFile", "Ostrel.ini", SettingsFile() + std::string(512, '\0'),
     SettingsRecord{8, 12.5, 5, 1, 2, 3, "/写真/", {}}, {}},
    {"CarriageReturnsOnly", "Ostrel.ini", ReplaceAll(SettingsFile(), "\r\n", "\r"),
     SettingsRecord{8, 12.5, 5, 1, 2, 3, "/写真/", {}}, {}},
    {"Utf8WithByteOrderMark", "Ostrel.ini", "\xEF\xBB\xBF" + Utf8SettingsFile(), std::nullopt,
     {"UTF-8", "Shift_JIS（コードページ 932）で保存して下さい", "iconv -f UTF-8 -t CP932"}},
    {"Utf8WithoutByteOrderMark", "Ostrel.ini", Utf8SettingsFile(), std::nullopt,
     {"UTF-8", "Shift_JIS（コードページ 932）"}},
    {"Utf16", "Ostrel.ini", "\xFF\xFE[\0S\0o\0f\0t\0]\0", std::nullopt, {"UTF-16", "Shift_JIS"}},
    // No text at all: a picture under the settings file's name, or the settings' lines among the
    // bytes of something else, are refused, not read for the keys they happen to hold.
    {"APicture", "Ostrel.ini", std::string("\xFF\xD8\xFF\xE0\0\x10JFIF\0\x01\x01", 13) + SettingsFile(), std::nullopt,
     {"テキストのファイルではない", "6 バイト目", "0x10", "Shift_JIS"}},
    {"AnEscapeInAValue", "Ostrel.ini", SettingsFile({{kKeySaveFolder, "/a\x1B[0m/"}}), std::nullopt,
     {"テキストのファイルではない", "0x1B"}},
    {"Delete", "Ostrel.ini", SettingsFile() + "\x7F", std::nullopt, {"0x7F"}},
    // What the profile functions read as blanks, line ends and value ends keeps a file text, as
    // do the single-byte katakana.
    {"BlanksAndEndsTheProfileFunctionsRead", "Ostrel.ini",
     SettingsFile({{kKeyImageHeight, "\v\f8\x1A"}, {kKeySaveFolder, std::string("/写真/") + std::string(2, '\0')}}) +
         "\x1A",
     SettingsRecord{8, 12.5, 5, 1, 2, 3, "/写真/", {}}, {}},
    {"SingleByteKatakana", "Ostrel.ini",
     SettingsFile({{kKeySaveFolder, std::nullopt}}) + B(std::string(kKeySaveFolder) + "=") + "/\xB6\xDE\xD7\xBD/\r\n",
     SettingsRecord{8, 12.5, 5, 1, 2, 3, "/ｶﾞﾗｽ/", {}}, {}},
    // Names as Windows users bring them: used, and written, under their own name.
    {"UpperCaseFileName", "OSTREL.INI", SettingsFile(), SettingsRecord{8, 12.5, 5, 1, 2, 3, "/写真/", {}}, {}},
    {"MixedCaseFileName", "ostrel.INI", ReplaceAll(SettingsFile(), "\r\n", "\r"),
     SettingsRecord{8, 12.5, 5, 1, 2, 3, "/写真/", {}}, {}},
};

class WindowsFiles : public SettingsStore, public ::testing::WithParamInterface<WindowsFile> {};

TEST_P(WindowsFiles, ReadAsWindowsReadsThemAndWrittenWhereRead) {
  const WindowsFile& c = GetParam();
  // Built from the case's own file name. File() would not do here: no file exists yet, so it could
  // not know about a name such as OSTREL.INI.
  const std::string path = folder_.File(c.fileName);
  WriteFile(path, c.bytes);
  Settings() = kSentinel;
  // The refused cases take this branch and return from it; what follows the branch is for files
  // that load.
  if (!c.record) {
    try {
      LoadSettings();
      FAIL() << "loaded";
    } catch (const AppError& error) {
      EXPECT_EQ(error.number(), error_code::kTypeMismatch);
      EXPECT_NE(error.description().find("「" + path + "」"), std::string::npos) << error.description();
      for (const std::string& text : c.mentions) {
        EXPECT_NE(error.description().find(text), std::string::npos) << error.description() << " / " << text;
      }
    }
    EXPECT_EQ(ReadFile(path), c.bytes) << "a load never writes";
    // Nor is a store let into a file that is in another encoding: keys in code
    // page 932 after its text would make a file that neither reads.
    Settings() = kSentinel;
    try {
      StoreSettings();
      FAIL() << "stored";
    } catch (const AppError& error) {
      // A load reports the same file as a type mismatch. The store has a number of its own, for a
      // file it will not write into.
      EXPECT_EQ(error.number(), error_code::kPathFileAccessError);
      EXPECT_NE(error.description().find("「" + path + "」"), std::string::npos) << error.description();
      EXPECT_NE(error.description().find(c.mentions.front()), std::string::npos) << error.description();
    }
    EXPECT_EQ(ReadFile(path), c.bytes) << "a refused store never writes";
    return;
  }
  LoadSettings();
  ExpectRecord(Settings(), *c.record);
  StoreSettings();
  // For the names in other letter cases this shows that the store went into the file that was
  // read, and did not put an Ostrel.ini beside it.
  EXPECT_EQ(folder_.Names(), std::set<std::string>{c.fileName});
  Settings() = kSentinel;
  // The store may have changed quotes and NULs, so the new text must mean the same as the old. The
  // folder with blanks at both ends would lose them here if it had been written without quotes.
  LoadSettings();
  ExpectRecord(Settings(), *c.record);
}

INSTANTIATE_TEST_SUITE_P(Cases, WindowsFiles, ::testing::ValuesIn(kWindowsFiles),
                         [](const ::testing::TestParamInfo<WindowsFile>& info) { return std::string(info.param.name); });

TEST_F(SettingsStore, AFileWithCarriageReturnsOnlyKeepsThemWhenWritten) {
  // The folder key is left out so that the store has to add a line; with all seven present, no new
  // line end would be written.
  const std::string before = ReplaceAll(SettingsFile({{kKeySaveFolder, std::nullopt}}), "\r\n", "\r");
  Write(before);
  LoadSettings();
  StoreSettings();
  EXPECT_EQ(Written(), before + B("フォルダ=\r"));
}

TEST_F(SettingsStore, AnUnreadableFileFailsTheLoad) {
  // A folder in the place of the file exists but cannot be read as one, which must give an error
  // different from that of a missing file.
  std::filesystem::create_directory(folder_.File("Ostrel.ini"));
  try {
    LoadSettings();
    FAIL() << "loaded a folder";
  } catch (const AppError& error) {
    EXPECT_EQ(error.number(), error_code::kPathFileAccessError);
    EXPECT_NE(error.description().find(File()), std::string::npos);
  }
  std::filesystem::remove(folder_.File("Ostrel.ini"));
  Write(SettingsFile());
  ::chmod(folder_.path().c_str(), 0755);
  ::chmod(File().c_str(), 0200);
  // Permission bits do not hold back the superuser, so the load runs through a helper without
  // those privileges. The folder was opened to other users above; otherwise the failure could come
  // from the folder instead of the file.
  EXPECT_EQ(testing::AppErrorNumberWithoutPrivileges([] { LoadSettings(); }), error_code::kPermissionDenied);
}

struct StoreFailure {
  // Chooses the branch in Prepare, so the names in the table and those compared there must agree.
  // An unknown name would run without any setup.
  const char* name;
  std::int32_t number;
  std::string mention;
};

void PrintTo(const StoreFailure& c, std::ostream* out) { *out << c.name; }

class StoreFailures : public SettingsStore, public ::testing::WithParamInterface<StoreFailure> {
 protected:
  // Sets up the case; returns the settings file as it must stay.
  std::optional<std::string> Prepare(const std::string& name) {
    const std::string old = SettingsFile();
    // A record that can be stored as it is, so that each branch below spoils just one thing. It
    // also differs from the old file, so a store that went through would change the content.
    Settings() = SettingsRecord{9, 9, 9, 9, 9, 9, "/new/", {}};
    if (name == "ReadOnlyFile") {
      Write(old);
      ::chmod(File().c_str(), 0444);
    } else if (name == "MissingFolder") {
      // With no folder there is no old file to keep, hence nullopt; the test then checks that the
      // store did not create one.
      State().AppFolder = folder_.File("missing") + "/";
      return std::nullopt;
    } else if (name == "FolderIsAFile") {
      WriteFile(folder_.File("plain"), "x");
      State().AppFolder = folder_.File("plain") + "/";
      return std::nullopt;
    } else if (name == "LineBreakInFolder") {
      Write(old);
      // Written unchecked, this folder would end its line early and add a second entry, 繰返数=0, to
      // the file.
      Settings().SaveFolder = "/a\r\n繰返数=0";
    } else if (name == "CharacterOutsideTheCodePage") {
      Write(old);
      Settings().SaveFolder = "/café/";
    } else if (name == "OneWayCharacter") {
      Write(old);
      // The wave dash U+301C has a look-alike in code page 932 whose bytes read back as U+FF5E.
      // Storing it would quietly change the folder's name, so it is refused like a character with
      // no bytes at all.
      Settings().SaveFolder = "/写真〜/";
    } else if (name == "NotANumber") {
      Write(old);
      Settings().CommentWidthCm = std::numeric_limits<double>::quiet_NaN();
    } else if (name == "Infinite") {
      Write(old);
      Settings().ImageWidthCm = -std::numeric_limits<double>::infinity();
    }
    return old;
  }
};

TEST_P(StoreFailures, ThrowNamingTheFileKeepTheOldFileAndTheNewRecord) {
  const StoreFailure& c = GetParam();
  // Must come before the record and the path are copied, because it changes both Settings() and,
  // in two cases, State().AppFolder.
  const std::optional<std::string> old = Prepare(c.name);
  const SettingsRecord record = Settings();
  const std::string fileName = File();
  try {
    StoreSettings();
    FAIL() << "stored";
  } catch (const AppError& error) {
    EXPECT_EQ(error.number(), c.number) << error.description();
    EXPECT_NE(error.description().find("「" + fileName + "」"), std::string::npos) << error.description();
    EXPECT_NE(error.description().find(c.mention), std::string::npos) << error.description();
  }
  if (old) {
    EXPECT_EQ(Written(), *old);
    // A store that fails halfway must not leave a temporary file behind either.
    EXPECT_EQ(folder_.Names(), std::set<std::string>{"Ostrel.ini"});
  } else {
    EXPECT_FALSE(testing::Exists(fileName));
  }
  // The unsaved values stay in memory after the failure, so the store can be tried again once the
  // cause is gone.
  ExpectRecord(Settings(), record);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StoreFailures,
    ::testing::Values(StoreFailure{"ReadOnlyFile", error_code::kPermissionDenied, "読み取り専用"},
                      StoreFailure{"MissingFolder", error_code::kPathNotFound, "フォルダが見つかりません"},
                      StoreFailure{"FolderIsAFile", error_code::kPathNotFound, "フォルダが見つかりません"},
                      StoreFailure{"LineBreakInFolder", error_code::kInvalidArgument, "改行"},
                      StoreFailure{"CharacterOutsideTheCodePage", error_code::kInvalidArgument, "「é」"},
                      StoreFailure{"OneWayCharacter", error_code::kInvalidArgument, "U+301C"},
                      StoreFailure{"NotANumber", error_code::kOverflow, "「コメント」"},
                      StoreFailure{"Infinite", error_code::kOverflow, "「画像横」"}),
    [](const ::testing::TestParamInfo<StoreFailure>& info) { return std::string(info.param.name); });

TEST_F(SettingsStore, AFolderWithoutWriteAccessFailsTheStore) {
  Write(SettingsFile());
  ::chmod(File().c_str(), 0666);
  ::chmod(folder_.path().c_str(), 0555);
  Settings() = SettingsRecord{9, 9, 9, 9, 9, 9, "/new/", {}};
  // The file itself is writable for everyone; the refusal comes from the folder, which has no
  // write bit. Access to the file alone is therefore not enough for a store.
  EXPECT_EQ(testing::AppErrorNumberWithoutPrivileges([] { StoreSettings(); }), error_code::kPermissionDenied);
  EXPECT_EQ(Written(), SettingsFile());
  // In a run by the superuser the folder belongs to a different user than the one the store runs
  // as. Mode 0755 lets the owner write and nobody else, so the store has to be refused again.
  if (testing::RunningAsSuperuser()) {
    ::chmod(folder_.path().c_str(), 0755);
    EXPECT_EQ(testing::AppErrorNumberWithoutPrivileges([] { StoreSettings(); }), error_code::kPermissionDenied)
        << "another user's folder";
  }
  ::chmod(folder_.path().c_str(), 0777);
  // Zero means that no error was thrown. With the folder open to everyone the same store succeeds,
  // so the refusals above were due to its permissions.
  EXPECT_EQ(testing::AppErrorNumberWithoutPrivileges([] { StoreSettings(); }), 0);
  Settings() = kSentinel;
  LoadSettings();
  EXPECT_EQ(Settings().SaveFolder, "/new/");
}

TEST_F(SettingsStore, ProfileIORefusesTextsItCannotPassOn) {
  Write(SettingsFile());
  // The mode 1 cases show that a read checks its texts too, including the default value, which
  // would not be written anywhere.
  struct Case {
    std::uint8_t mode;
    std::string section;
    std::string key;
    std::string value;
  } const cases[] = {
      {2, "Soft", "フォルダ", "a\nb"}, {2, "Soft", "é", "1"},  {2, "Soft", "k", "é"}, {2, "Söft", "k", "1"},
      {1, "Soft", "é", ""},             {1, "Söft", "k", ""},  {1, "Soft", "k", "é"},
  };
  for (const Case& c : cases) {
    try {
      ProfileIO(c.mode, File(), c.section, c.key, c.value);
      ADD_FAILURE() << "passed " << c.key << "=" << c.value;
    } catch (const AppError& error) {
      EXPECT_EQ(error.number(), error_code::kInvalidArgument);
      EXPECT_NE(error.description().find(File()), std::string::npos);
    }
  }
  // One comparison after the loop is enough, since a write by an earlier case would still show in
  // the file.
  EXPECT_EQ(Written(), SettingsFile());
}

}  // namespace
}  // namespace tavolen::settings

namespace tavolen::settings {
namespace {

// The lines are joined by a backslash and an n, two characters, so that the pattern fits on one
// line of the file, and each backslash in the text is doubled. Without the doubling, the single
// line a\nb, holding a real backslash, would read back as the two lines a and b. An empty line in
// the middle is kept.
TEST(CaptionPatternValue, LinesAndBackslashesRoundTrip) {
  struct Case {
    std::vector<std::string> lines;
    std::string value;
  };
  const Case cases[] = {
      {{}, ""},
      {{"工種：基礎工"}, "工種：基礎工"},
      {{"{撮影日}", "", "C:\\写真\\"}, "{撮影日}\\n\\nC:\\\\写真\\\\"},
      {{"a\\nb"}, "a\\\\nb"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CaptionPatternValue(c.lines), c.value);
    EXPECT_EQ(CaptionPatternLines(c.value), c.lines) << c.value;
  }
  // Written by hand: a lone backslash stands for itself, trailing empty lines go.
  EXPECT_EQ(CaptionPatternLines("C:\\写真\\n\\n"), (std::vector<std::string>{"C:\\写真"}));
}

TEST_F(SettingsStore, TheCaptionPatternIsReadAndWrittenOnlyWhereThereIsOne) {
  // The shipped keys without a pattern: none is read, none is written.
  const std::string plain = SettingsFile();
  Write(plain);
  LoadSettings();
  EXPECT_TRUE(Settings().CaptionPattern.empty());
  StoreSettings();
  // Guards files without a pattern: a load followed by a store must not add the eighth key.
  EXPECT_EQ(Written(), plain);

  // A pattern is written after the seven keys, and read back.
  Settings().CaptionPattern = {"{撮影日}", "基礎工 \\ 配筋"};
  StoreSettings();
  EXPECT_EQ(Written(), plain + B("コメント欄の書式={撮影日}\\n基礎工 \\\\ 配筋\r\n"));
  Settings().CaptionPattern.clear();
  LoadSettings();
  EXPECT_EQ(Settings().CaptionPattern, (std::vector<std::string>{"{撮影日}", "基礎工 \\ 配筋"}));

  // Emptied, the key stays with an empty value: no pattern.
  Settings().CaptionPattern.clear();
  StoreSettings();
  // The key is written this time although the pattern is empty, because the file already has it.
  // Leaving the entry alone would bring the old pattern back at the next load.
  EXPECT_EQ(Written(), plain + B("コメント欄の書式=\r\n"));
  LoadSettings();
  EXPECT_TRUE(Settings().CaptionPattern.empty());

  // A character that code page 932 cannot hold is refused, the file kept.
  const std::string before = Written();
  Settings().CaptionPattern = {"\xF0\x9F\x93\xB7"};
  EXPECT_THROW(StoreSettings(), AppError);
  EXPECT_EQ(Written(), before);
}

// 縦横比を保つ: read after the seven, off when the key is missing or empty, and
// written only when it is on or the file holds it already, so that a file of
// the seven keys stays seven keys.
TEST_F(SettingsStore, KeepAspectRatioReadsOffWhenMissingAndRoundTrips) {
  struct Case {
    const char* what;
    std::optional<std::string> text;  // nullopt: no key
    bool on;
  };
  const Case cases[] = {
      {"missing", std::nullopt, false}, {"empty", "", false}, {"0", "0", false},
      {"1", "1", true},                 {"2", "2", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string file = SettingsFile();
    if (c.text) file += B(std::string(kKeyKeepAspectRatio) + "=" + *c.text + "\r\n");
    Write(file);
    Settings() = kSentinel;
    // Set to the opposite of what is expected, so the load has to change it in each case; a
    // missing key must switch it off, not leave it as it was.
    Settings().KeepAspectRatio = !c.on;
    LoadSettings();
    EXPECT_EQ(Settings().KeepAspectRatio, c.on);
    EXPECT_EQ(Settings().SaveFolder, "/写真/");  // the seven as they were
    StoreSettings();
    const std::optional<std::string> written =
        profile::FindValue(Written(), "Soft", B(kKeyKeepAspectRatio));
    if (!c.text && !c.on) {
      EXPECT_EQ(Written(), file);  // still the seven keys alone
    } else {
      // Whatever number switched it on is written back as 1, so 2 becomes 1. In the off case
      // reaching this branch means that the file had the key, so c.text holds a value and may be
      // dereferenced below.
      ASSERT_TRUE(written.has_value());
      // An empty value stays empty (off either way).
      EXPECT_EQ(*written, c.on ? "1" : c.text->empty() ? "" : "0");
    }
    Settings() = kSentinel;
    LoadSettings();
    EXPECT_EQ(Settings().KeepAspectRatio, c.on);
    EXPECT_EQ(Settings().ImageWidthCm, 12.5);
  }
  // Switched on in a file that never had it: the key follows the seven.
  Write(SettingsFile());
  // Loading first gives the record the file's own values, so the store has nothing to change but
  // the added key.
  LoadSettings();
  Settings().KeepAspectRatio = true;
  StoreSettings();
  EXPECT_EQ(Written(), SettingsFile() + B(std::string(kKeyKeepAspectRatio) + "=1\r\n"));
}

TEST_F(SettingsStore, KeepAspectRatioThatIsNoNumberIsRefusedLikeTheOthers) {
  // An empty value counts as off, but a word does not: it fails the load and the message names the
  // key, so a mistyped entry is not silently read as off.
  Write(SettingsFile() + B(std::string(kKeyKeepAspectRatio) + "=はい\r\n"));
  try {
    LoadSettings();
    FAIL() << "no error";
  } catch (const AppError& e) {
    EXPECT_EQ(e.number(), error_code::kTypeMismatch);
    EXPECT_NE(e.description().find(kKeyKeepAspectRatio), std::string::npos) << e.description();
  }
}

}  // namespace
}  // namespace tavolen::settings
