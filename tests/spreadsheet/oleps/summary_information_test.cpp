// The summary property set: title, subject and comments set from UTF-8 and
// read back by our parser, by olefile, LibreOffice and Gnumeric; everything
// else kept; damaged streams refused without a crash.

#include "spreadsheet/oleps/summary_information.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>

#include "spreadsheet/cfb/compound_file.h"
#include "support/command.h"
#include "support/scratch_folder.h"

namespace tavolen::spreadsheet::oleps {
namespace {

using ::testing::HasSubstr;
// The same name is left out of the copy and then written back in WriteWithSummary, so a target
// ends up with one summary stream or none.
const std::string kStream = kSummaryInformationStreamName;

std::string DataPath(const std::string& name) { return std::string(TAVOLEN_TEST_DATA_DIR) + "/oleps/" + name; }

using test_support::RunCommand;
using test_support::ScratchFolder;
using test_support::ShellQuote;

// olefile's view: key=value lines (see olefile_meta.py).
std::map<std::string, std::string> OlefileMeta(const std::string& path) {
  // Both paths go through ShellQuote because the command is a single shell string; a space in a
  // folder name would otherwise split it into two arguments.
  std::istringstream lines(RunCommand("/usr/bin/python3 " + ShellQuote(DataPath("olefile_meta.py")) + ' ' + ShellQuote(path)));
  std::map<std::string, std::string> meta;
  for (std::string line; std::getline(lines, line);) {
    // The split is at the first '=', so a value may hold further '=' signs. A line without one is
    // skipped, and a key that never came shows up later as an exception from meta.at().
    const std::size_t eq = line.find('=');
    if (eq != std::string::npos) meta[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return meta;
}

// The way olefile_meta.py escapes a value.
std::string Escaped(const std::string& s) {
  // Escaping keeps a value on one line, which OlefileMeta's line-by-line reading depends on. The
  // backslash is escaped as well, so a typed backslash followed by n stays distinct from a line
  // break. NUL is not handled here; the UTF-16 test spells out its "\\0" itself.
  std::string out;
  for (char c : s) {
    if (c == '\\') out += "\\\\";
    else if (c == '\r') out += "\\r";
    else if (c == '\n') out += "\\n";
    else if (c == '\t') out += "\\t";
    else out += c;
  }
  return out;
}

// A copy of `source` whose summary stream holds `summary` (or none).
void WriteWithSummary(const std::string& source, const std::string& target, const std::vector<std::uint8_t>* summary) {
  auto in = cfb::CompoundFileReader::Open(source);
  auto out = cfb::CompoundFileWriter::Create(target);
  // The old summary is left out while copying, so the new one is not a second stream of the same
  // name. With a null `summary` nothing takes its place, which is how a workbook without the
  // stream is made.
  cfb::CopyAllExcept(*in, *out, {kStream});
  if (summary) out->WriteStream(kStream, summary->data(), summary->size());
  out->Close();
}

std::vector<std::uint8_t> SummaryOf(const std::string& path) {
  return cfb::CompoundFileReader::Open(path)->ReadStream(kStream);
}

// Values are compared as raw bytes, type and padding included, so a change that leaves the text
// alone still shows. The map loses the order of the properties; a test that cares about it must
// walk Properties() as well.
std::map<std::uint32_t, std::vector<std::uint8_t>> RawById(const SummaryInformation& info) {
  std::map<std::uint32_t, std::vector<std::uint8_t>> m;
  for (const auto& p : info.Properties()) m[p.id] = p.value;
  return m;
}

// ---- building property sets for the tests ----------------------------------------

void Put16(std::vector<std::uint8_t>& v, std::uint32_t x) {
  v.push_back(static_cast<std::uint8_t>(x));
  v.push_back(static_cast<std::uint8_t>(x >> 8));
}
void Put32(std::vector<std::uint8_t>& v, std::uint32_t x) {
  for (int i = 0; i < 4; ++i) v.push_back(static_cast<std::uint8_t>(x >> (8 * i)));
}
// Overwrites four bytes in place, low byte first, without a bounds check: `at + 3` must already
// lie inside the vector. BuildSet uses it to fill in offsets and sizes that it first wrote as
// zero.
void Set32(std::vector<std::uint8_t>& v, std::size_t at, std::uint32_t x) {
  for (int i = 0; i < 4; ++i) v[at + i] = static_cast<std::uint8_t>(x >> (8 * i));
}
std::uint32_t Get32(const std::vector<std::uint8_t>& v, std::size_t at) {
  return static_cast<std::uint32_t>(v[at] | v[at + 1] << 8 | v[at + 2] << 16 | v[at + 3] << 24);
}

// A 16-bit value takes eight bytes: type 2, two zero bytes, the number, two zero bytes. I2(1252)
// gives 02 00 00 00 E4 04 00 00.
std::vector<std::uint8_t> I2(std::uint16_t x) {
  std::vector<std::uint8_t> v;
  Put16(v, 2);
  Put16(v, 0);
  Put16(v, x);
  Put16(v, 0);
  return v;
}
std::vector<std::uint8_t> I4(std::uint32_t x) {
  std::vector<std::uint8_t> v;
  Put16(v, 3);
  Put16(v, 0);
  Put32(v, x);
  return v;
}
// `bytes` must already be in the set's code page; nothing is converted here. The size counts the
// terminating NUL but not the padding: Lpstr("t") says 2, fills 10 bytes and is padded to 12.
std::vector<std::uint8_t> Lpstr(const std::string& bytes) {
  std::vector<std::uint8_t> v;
  Put16(v, 0x1E);
  Put16(v, 0);
  Put32(v, static_cast<std::uint32_t>(bytes.size() + 1));
  v.insert(v.end(), bytes.begin(), bytes.end());
  v.push_back(0);
  while (v.size() % 4) v.push_back(0);
  return v;
}
// A dictionary naming property 0x1000 "Ort" (8-bit, in the set's code page).
std::vector<std::uint8_t> Dictionary() {
  std::vector<std::uint8_t> v;
  Put32(v, 1);
  Put32(v, 0x1000);
  // The length counts the NUL: three letters and the terminator make 4. The whole dictionary is
  // then 16 bytes and needs no padding.
  Put32(v, 4);
  for (char c : std::string("Ort")) v.push_back(static_cast<std::uint8_t>(c));
  v.push_back(0);
  return v;
}

const std::uint8_t kFmtid[16] = {0xE0, 0x85, 0x9F, 0xF2, 0xF9, 0x4F, 0x68, 0x10,
                                 0xAB, 0x91, 0x08, 0x00, 0x2B, 0x27, 0xB3, 0xD9};

// A stream with one section of the given properties, and optionally a second
// section of raw bytes.
std::vector<std::uint8_t> BuildSet(const std::vector<std::pair<std::uint32_t, std::vector<std::uint8_t>>>& props,
                                   const std::vector<std::uint8_t>& second = {}) {
  // The offsets used below follow from this layout: the section count lies at 24, the first format
  // id at 28 and its section offset at 44. A second section puts its format id at 48 and its
  // offset at 64, so the first section starts at 48 or at 68.
  std::vector<std::uint8_t> v;
  Put16(v, 0xFFFE);
  Put16(v, 0);
  Put32(v, 0x00020005);
  v.insert(v.end(), 16, 0);
  Put32(v, second.empty() ? 1 : 2);
  v.insert(v.end(), kFmtid, kFmtid + 16);
  // A placeholder: the section's offset is known only after the optional second entry has been
  // added, and Set32 fills it in at 44.
  Put32(v, 0);
  if (!second.empty()) {
    for (int i = 0; i < 16; ++i) v.push_back(static_cast<std::uint8_t>(0xA0 + i));
    Put32(v, 0);
  }
  const std::size_t start = v.size();
  Set32(v, 44, static_cast<std::uint32_t>(start));
  Put32(v, 0);
  Put32(v, static_cast<std::uint32_t>(props.size()));
  // The table is reserved at full size before any value is appended, because each entry holds the
  // offset of a value that comes after the table. An entry is eight bytes, the id and then the
  // offset.
  const std::size_t table = v.size();
  v.resize(v.size() + 8 * props.size());
  for (std::size_t i = 0; i < props.size(); ++i) {
    while (v.size() % 4) v.push_back(0);
    Set32(v, table + 8 * i, props[i].first);
    // Offsets count from the start of the section, not of the stream. With three properties the
    // first value is at 8 + 3 * 8 = 32, which is byte 80 of a stream with one section.
    Set32(v, table + 8 * i + 4, static_cast<std::uint32_t>(v.size() - start));
    v.insert(v.end(), props[i].second.begin(), props[i].second.end());
  }
  while (v.size() % 4) v.push_back(0);
  // The size is taken after the final padding, so it covers the padded last value, and before the
  // second section is appended, so it leaves that one out.
  Set32(v, start, static_cast<std::uint32_t>(v.size() - start));
  if (!second.empty()) {
    Set32(v, 64, static_cast<std::uint32_t>(v.size()));
    v.insert(v.end(), second.begin(), second.end());
  }
  return v;
}

// ---- tests ----------------------------------------------------------------------------

TEST(SummaryInformation, AnUnchangedSetSerializesToTheSameBytes) {
  // Two different writers made these files, so the comparison covers two layouts. Order, padding
  // and values that the parser does not interpret must all survive for the bytes to match.
  for (const std::string fixture : {"libreoffice-props.xls", "gnumeric.xls"}) {
    SCOPED_TRACE(fixture);
    const std::vector<std::uint8_t> bytes = SummaryOf(DataPath(fixture));
    EXPECT_EQ(SummaryInformation::Parse(bytes).Serialize(), bytes);
  }
}

TEST(SummaryInformation, ReadsTheTextsOfALibreOfficeSet) {
  const SummaryInformation info = SummaryInformation::Parse(SummaryOf(DataPath("libreoffice-props.xls")));
  EXPECT_EQ(info.CodePage(), 65001);
  EXPECT_EQ(info.Title(), "Site photos");
  EXPECT_EQ(info.Subject(), "Block A");
  EXPECT_EQ(info.Comments(), "first draft");
  EXPECT_EQ(info.Text(4), "Tester");
  EXPECT_EQ(info.Text(5), "現場");
  EXPECT_EQ(info.Text(8), "山田 太郎");
  EXPECT_EQ(info.Text(10), std::nullopt);  // a date, not a string
  EXPECT_EQ(info.Text(99), std::nullopt);  // not there
}

TEST(SummaryInformation, SetsJapaneseAndAsciiTextsOnALibreOfficeWorkbook) {
  // The set is in UTF-8 (65001): every text fits and nothing else moves.
  const struct {
    std::string title, subject, comments;
  } cases[] = {
      {"現場写真 〜第1工区① ～", "外壁 Ａ棟 ¥100 \\ 表", "コメント\r\n二行目 ⅰ 髙"},
      {"Site photos 2", "Block B", "ascii only"},
      {"", "", ""},
  };
  ScratchFolder dir;
  const std::string source = DataPath("libreoffice-props.xls");
  const SummaryInformation original = SummaryInformation::Parse(SummaryOf(source));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    // Each case starts from the fixture's own set, so a text left by the case before cannot hide a
    // setter that did nothing.
    SummaryInformation info = original;
    info.SetTitle(c.title);
    info.SetSubject(c.subject);
    info.SetComments(c.comments);
    const std::vector<std::uint8_t> bytes = info.Serialize();
    const std::string target = dir.File("set.xls");
    WriteWithSummary(source, target, &bytes);

    const SummaryInformation back = SummaryInformation::Parse(SummaryOf(target));
    // For the third case this expects an empty string, not std::nullopt: setting "" keeps the
    // property with an empty text instead of removing it.
    EXPECT_EQ(back.Title(), c.title);
    EXPECT_EQ(back.Subject(), c.subject);
    EXPECT_EQ(back.Comments(), c.comments);
    EXPECT_EQ(back.CodePage(), 65001);
    // Every other property keeps its bytes, and the order stays.
    auto before = RawById(original), after = RawById(back);
    // The three texts that were set are taken out of both maps, so what remains has to be equal
    // byte for byte.
    for (std::uint32_t pid : {kPidTitle, kPidSubject, kPidComments}) before.erase(pid), after.erase(pid);
    EXPECT_EQ(after, before);
    // This has to stop the test on a mismatch, since the loop below uses one index for both lists.
    ASSERT_EQ(back.Properties().size(), original.Properties().size());
    for (std::size_t i = 0; i < back.Properties().size(); ++i)
      EXPECT_EQ(back.Properties()[i].id, original.Properties()[i].id);

    const auto meta = OlefileMeta(target);
    EXPECT_EQ(meta.at("codepage"), "65001");
    EXPECT_EQ(meta.at("title"), Escaped(c.title));
    EXPECT_EQ(meta.at("subject"), Escaped(c.subject));
    EXPECT_EQ(meta.at("comments"), Escaped(c.comments));
    EXPECT_EQ(meta.at("author"), "Tester");
    EXPECT_EQ(meta.at("keywords"), "現場");
  }
}

TEST(SummaryInformation, AWesternSetMovesToUtf8ForJapaneseText) {
  // Gnumeric writes code page 1252 and no title. ASCII fits there; Japanese
  // does not, and the set moves to 65001 with its date untouched.
  const SummaryInformation original = SummaryInformation::Parse(SummaryOf(DataPath("gnumeric.xls")));
  ASSERT_EQ(original.CodePage(), 1252);
  EXPECT_EQ(original.Title(), std::nullopt);

  SummaryInformation ascii = original;
  ascii.SetTitle("Plain");
  ascii.SetComments("caf\xC3\xA9");  // é is in 1252
  EXPECT_EQ(ascii.CodePage(), 1252);
  const auto asciiBack = SummaryInformation::Parse(ascii.Serialize());
  EXPECT_EQ(asciiBack.Title(), "Plain");
  EXPECT_EQ(asciiBack.Comments(), "caf\xC3\xA9");
  const auto raw = RawById(asciiBack);
  // In 1252 é is the single byte E9, where UTF-8 has C3 A9. The size 5 is four characters and the
  // NUL; 8 + 5 = 13 bytes are padded to 16, and the padding belongs to the raw value.
  EXPECT_EQ(raw.at(kPidComments), (std::vector<std::uint8_t>{0x1E, 0, 0, 0, 5, 0, 0, 0, 'c', 'a', 'f', 0xE9, 0, 0, 0, 0}));

  // Starting from the set that already holds "Plain" and "café" in 1252 makes the move convert
  // existing texts. If only the new subject were written in UTF-8, the lone E9 would no longer be
  // valid text.
  SummaryInformation japanese = ascii;
  japanese.SetSubject("写真台帳");
  EXPECT_EQ(japanese.CodePage(), 65001);
  const auto back = SummaryInformation::Parse(japanese.Serialize());
  EXPECT_EQ(back.Title(), "Plain");
  EXPECT_EQ(back.Subject(), "写真台帳");
  EXPECT_EQ(back.Comments(), "caf\xC3\xA9");  // converted along, same text
  // Property 12 is the date. It is compared as raw bytes because Text() has nothing to say about a
  // value that is not a string.
  EXPECT_EQ(RawById(back).at(12), RawById(original).at(12));

  ScratchFolder dir;
  const std::vector<std::uint8_t> bytes = japanese.Serialize();
  WriteWithSummary(DataPath("gnumeric.xls"), dir.File("g.xls"), &bytes);
  const auto meta = OlefileMeta(dir.File("g.xls"));
  EXPECT_EQ(meta.at("codepage"), "65001");
  EXPECT_EQ(meta.at("title"), "Plain");
  EXPECT_EQ(meta.at("subject"), "写真台帳");
  EXPECT_EQ(meta.at("comments"), "caf\xC3\xA9");
}

TEST(SummaryInformation, AJapaneseSetKeepsCodePage932WhenTheTextFits) {
  // 画像縦 in code page 932 is 89 E6 91 9C 8F 63. 〜 (U+301C) and ¥ have no
  // round trip there: they move the set to UTF-8.
  const std::vector<std::uint8_t> set = BuildSet({{kPidCodePage, I2(932)}, {4, Lpstr("\x8E\x52\x93\x63")}});
  SummaryInformation fits = SummaryInformation::Parse(set);
  EXPECT_EQ(fits.Text(4), "山田");
  fits.SetTitle("画像縦");
  fits.SetComments("～①ⅰ");
  EXPECT_EQ(fits.CodePage(), 932);
  auto raw = RawById(SummaryInformation::Parse(fits.Serialize()));
  // The size 7 is six bytes for three characters and the NUL; 8 + 7 = 15 bytes are padded to 16.
  EXPECT_EQ(raw.at(kPidTitle), (std::vector<std::uint8_t>{0x1E, 0, 0, 0, 7, 0, 0, 0, 0x89, 0xE6, 0x91, 0x9C, 0x8F, 0x63, 0, 0}));
  EXPECT_EQ(SummaryInformation::Parse(fits.Serialize()).Comments(), "～①ⅰ");

  for (const std::string text : {"波〜線", "¥100"}) {
    SCOPED_TRACE(text);
    // Parsed anew for each text: once a set has moved to 65001, the second text would find it
    // there already and prove nothing.
    SummaryInformation moves = SummaryInformation::Parse(set);
    moves.SetTitle(text);
    EXPECT_EQ(moves.CodePage(), 65001);
    const auto back = SummaryInformation::Parse(moves.Serialize());
    EXPECT_EQ(back.Title(), text);
    // The author was stored as 932 bytes, so reading it back shows that the move converted it
    // along with the new title.
    EXPECT_EQ(back.Text(4), "山田");
  }
}

TEST(SummaryInformation, ASetWithADictionaryKeepsItAndUsesUtf16ForTheText) {
  // A dictionary's names are in the set's code page, so the set cannot move;
  // the new text becomes a UTF-16 string and the dictionary stays as it was.
  const std::vector<std::uint8_t> set =
      BuildSet({{kPidCodePage, I2(1252)}, {0, Dictionary()}, {0x1000, I4(7)}, {4, Lpstr("Autor")}});
  SummaryInformation info = SummaryInformation::Parse(set);
  info.SetTitle("写真");
  EXPECT_EQ(info.CodePage(), 1252);
  const auto back = SummaryInformation::Parse(info.Serialize());
  EXPECT_EQ(back.Title(), "写真");
  EXPECT_EQ(back.Text(4), "Autor");
  const auto raw = RawById(back);
  // Type 0x1F counts 16-bit units, not bytes: two characters and the NUL make 3. Each unit is
  // stored low byte first, U+5199 as 99 51 and U+771F as 1F 77, and 8 + 6 = 14 bytes are padded to
  // 16.
  EXPECT_EQ(raw.at(kPidTitle),
            (std::vector<std::uint8_t>{0x1F, 0, 0, 0, 3, 0, 0, 0, 0x99, 0x51, 0x1F, 0x77, 0, 0, 0, 0}));
  // The raw value read back runs on to the next multiple of four, so the expected bytes are padded
  // the same way. "Ort" already ends on one; a name of another length would need it.
  std::vector<std::uint8_t> dictionary = Dictionary();
  while (dictionary.size() % 4) dictionary.push_back(0);
  EXPECT_EQ(raw.at(0), dictionary);
  EXPECT_EQ(raw.at(0x1000), I4(7));

  // LibreOffice and Gnumeric read UTF-16 strings too; olefile gives the text
  // with the terminating NUL it counts.
  ScratchFolder dir;
  const std::vector<std::uint8_t> bytes = info.Serialize();
  // The Gnumeric workbook only carries the stream; its own summary is left out and replaced by the
  // built set.
  WriteWithSummary(DataPath("gnumeric.xls"), dir.File("d.xls"), &bytes);
  EXPECT_EQ(OlefileMeta(dir.File("d.xls")).at("title"), "写真\\0");
}

TEST(SummaryInformation, ASecondSectionIsKeptWhole) {
  std::vector<std::uint8_t> second;
  Put32(second, 16);
  Put32(second, 1);
  Put32(second, 2);
  Put32(second, 16);
  // The second section is handed over as opaque bytes. In this set it starts at 68 + 24 = 92: the
  // headers, then a first section of 8 bytes, one table entry and one eight-byte value.
  const std::vector<std::uint8_t> set = BuildSet({{kPidCodePage, I2(1252)}}, second);
  SummaryInformation info = SummaryInformation::Parse(set);
  info.SetTitle("Longer title that shifts the second section");
  const std::vector<std::uint8_t> out = info.Serialize();
  ASSERT_EQ(Get32(out, 24), 2u);
  // The longer first section moves the second, so its new place is read from the header at 64
  // instead of being assumed.
  const std::size_t offset = Get32(out, 64);
  // Must hold before the next line builds iterators from the offset; otherwise a wrong offset
  // would read past the end.
  ASSERT_LE(offset + second.size(), out.size());
  EXPECT_EQ(std::vector<std::uint8_t>(out.begin() + offset, out.begin() + offset + second.size()), second);
  EXPECT_EQ(out[48], 0xA0);  // its format id
  // Parsing and writing the result once more changes nothing, so the shifted layout is one the
  // parser accepts and the writer keeps.
  EXPECT_EQ(SummaryInformation::Parse(out).Serialize(), out);
}

TEST(SummaryInformation, AFileWithoutTheStreamGetsANewOne) {
  ScratchFolder dir;
  const std::string bare = dir.File("bare.xls");
  WriteWithSummary(DataPath("libreoffice-props.xls"), bare, nullptr);
  // Makes sure the starting file really lacks the stream; otherwise the test would only replace an
  // existing one.
  ASSERT_FALSE(cfb::CompoundFileReader::Open(bare)->HasStream(kStream));

  SummaryInformation info = SummaryInformation::Empty();
  EXPECT_EQ(info.CodePage(), 65001);
  EXPECT_EQ(info.Title(), std::nullopt);
  info.SetTitle("現場写真");
  info.SetSubject("第2工区");
  info.SetComments("晴れ\r\n気温 12℃");
  const std::vector<std::uint8_t> bytes = info.Serialize();
  const std::string target = dir.File("new.xls");
  WriteWithSummary(bare, target, &bytes);

  const auto meta = OlefileMeta(target);
  EXPECT_EQ(meta.at("codepage"), "65001");
  EXPECT_EQ(meta.at("title"), "現場写真");
  EXPECT_EQ(meta.at("subject"), "第2工区");
  EXPECT_EQ(meta.at("comments"), "晴れ\\r\\n気温 12℃");

  // LibreOffice: the properties land in the .xlsx it converts to.
  const std::string profile = "file://" + dir.File("lo-profile");
  // A profile folder of its own keeps this run apart from the user's settings and from a
  // LibreOffice that is already open. The result takes the base name of the input, so new.xls
  // becomes new.xlsx in the scratch folder, where the next command looks for it.
  RunCommand("soffice -env:UserInstallation=" + ShellQuote(profile) + " --headless --convert-to xlsx --outdir " +
             ShellQuote(dir.path().string()) + ' ' + ShellQuote(target) + " >/dev/null 2>&1");
  const std::string core = RunCommand("unzip -p " + ShellQuote(dir.File("new.xlsx")) + " docProps/core.xml");
  EXPECT_THAT(core, HasSubstr("<dc:title>現場写真</dc:title>"));
  EXPECT_THAT(core, HasSubstr("<dc:subject>第2工区</dc:subject>"));
  // The line break has to arrive as CR and LF, written in the XML as two character references.
  EXPECT_THAT(core, HasSubstr("<dc:description>晴れ&#13;&#10;気温 12℃</dc:description>"));

  // Gnumeric.
  const std::string gnumeric = dir.File("new.gnumeric");
  RunCommand("ssconvert " + ShellQuote(target) + ' ' + ShellQuote(gnumeric) + " >/dev/null 2>&1");
  // A .gnumeric file is gzip-compressed XML, hence zcat.
  const std::string xml = RunCommand("zcat " + ShellQuote(gnumeric));
  EXPECT_THAT(xml, HasSubstr("<dc:title>現場写真</dc:title>"));
  EXPECT_THAT(xml, HasSubstr("<dc:subject>第2工区</dc:subject>"));
  // Only the end of the comment is matched, so this check leaves open how Gnumeric writes the line
  // break before it.
  EXPECT_THAT(xml, HasSubstr("気温 12℃</dc:description>"));
}

TEST(SummaryInformation, GnumericReadsAWesternSetMovedToUtf8) {
  ScratchFolder dir;
  SummaryInformation info = SummaryInformation::Parse(SummaryOf(DataPath("gnumeric.xls")));
  info.SetTitle("写真台帳 ①");
  info.SetComments("備考");
  const std::vector<std::uint8_t> bytes = info.Serialize();
  WriteWithSummary(DataPath("gnumeric.xls"), dir.File("g.xls"), &bytes);
  RunCommand("ssconvert " + ShellQuote(dir.File("g.xls")) + ' ' + ShellQuote(dir.File("g.gnumeric")) + " >/dev/null 2>&1");
  const std::string xml = RunCommand("zcat " + ShellQuote(dir.File("g.gnumeric")));
  EXPECT_THAT(xml, HasSubstr("<dc:title>写真台帳 ①</dc:title>"));
  EXPECT_THAT(xml, HasSubstr("<dc:description>備考</dc:description>"));
}

TEST(SummaryInformation, RefusesTextThatIsNotUtf8AndIdsThatHoldNoText) {
  SummaryInformation info = SummaryInformation::Empty();
  // Three ways to be invalid: FF occurs nowhere in UTF-8, E3 81 is a three-byte character missing
  // its last byte, and C0 AF is an overlong form of '/'.
  for (const std::string& bad : {std::string("\xFF"), std::string("ab\xE3\x81"), std::string("\xC0\xAF")}) {
    try {
      info.SetTitle(bad);
      ADD_FAILURE() << "accepted";
    } catch (const AppError& e) {
      EXPECT_EQ(e.number(), 1004);
    }
  }
  // Id 0 is the dictionary and the code page is a number. A string in either place would change
  // how the rest of the set is read, so both are refused.
  EXPECT_THROW(info.SetText(kPidCodePage, "x"), AppError);
  EXPECT_THROW(info.SetText(0, "x"), AppError);
  // None of the refused calls above may leave a trace: there is still no title and the code page
  // has not moved.
  EXPECT_EQ(info.Title(), std::nullopt);
  EXPECT_EQ(info.CodePage(), 65001);
}

TEST(SummaryInformation, DamagedStreamsFailWithTheFileName) {
  const std::vector<std::uint8_t> good = BuildSet({{kPidCodePage, I2(1252)}, {2, Lpstr("t")}, {3, Lpstr("s")}});
  // The undamaged set has to parse, so that each refusal below comes from the damage and not from
  // the set itself.
  ASSERT_EQ(SummaryInformation::Parse(good).Title(), "t");
  // Copies the good set and overwrites one 32-bit field, so each such case carries a single fault.
  auto with32 = [&](std::size_t at, std::uint32_t v) {
    std::vector<std::uint8_t> b = good;
    Set32(b, at, v);
    return b;
  };
  // From here the size is at +0, the property count at +4, the first entry's id at +8 and offset
  // at +12, the second entry's id at +16 and offset at +20. The cut at 60 bytes therefore ends
  // just before the first offset, and the first value, the code page, starts at 48 + 32 = 80.
  const std::size_t section = 48;  // one section: it starts after the header
  const struct {
    const char* what;
    std::vector<std::uint8_t> bytes;
  } cases[] = {
      {"empty", {}},
      {"header only", std::vector<std::uint8_t>(good.begin(), good.begin() + 28)},
      {"cut in the section", std::vector<std::uint8_t>(good.begin(), good.begin() + 60)},
      {"byte order", with32(0, 0x0000FEFF)},
      {"no sections", with32(24, 0)},
      {"a million sections", with32(24, 1000000)},
      {"another format id", with32(28, 0x12345678)},
      {"section offset past the end", with32(44, 100000)},
      {"section offset inside the header", with32(44, 8)},
      {"section size past the end", with32(section, 0x7FFFFFFF)},
      {"section size too small", with32(section, 4)},
      {"property count past the section", with32(section + 4, 0x10000000)},
      {"property offset past the section", with32(section + 12, 0x7FFFFFF0)},
      {"property offset inside the table", with32(section + 12, 8)},
      {"two properties with one id", with32(section + 16, 1)},
      {"two properties at one offset", with32(section + 20, Get32(good, section + 12))},
      {"two values one byte apart", with32(section + 20, Get32(good, section + 12) + 1)},
      {"code page of the wrong type", with32(section + Get32(good, section + 12), 0x1E)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      SummaryInformation::Parse(c.bytes, "/data/x.xls");
      ADD_FAILURE() << "accepted";
    } catch (const AppError& e) {
      EXPECT_EQ(e.number(), 1004);
      // The path given to Parse must appear in the message, so that a user can tell which file is
      // damaged.
      EXPECT_THAT(e.description(), HasSubstr("/data/x.xls"));
      EXPECT_THAT(e.description(), HasSubstr("壊れています"));
    }
  }
}

TEST(SummaryInformation, DamagedStringsReadAsNoText) {
  // A string whose size runs past its value is no text, but the set parses
  // and the value survives as it is.
  std::vector<std::uint8_t> badString = Lpstr("abc");
  // The size field follows the four-byte type. Its 1000 bytes run far past the 12 that the value
  // really has.
  Set32(badString, 4, 1000);
  const std::vector<std::uint8_t> set = BuildSet({{kPidCodePage, I2(1252)}, {2, badString}, {3, Lpstr("ok")}});
  const SummaryInformation info = SummaryInformation::Parse(set);
  EXPECT_EQ(info.Title(), std::nullopt);
  EXPECT_EQ(info.Subject(), "ok");
  // The wrong size is written back as it was, not corrected, and the neighbouring property is
  // unaffected.
  EXPECT_EQ(info.Serialize(), set);
}

TEST(SummaryInformation, RandomMutationsNeverCrash) {
  // A fixed seed makes the run repeatable, since the standard fixes the numbers mt19937 produces;
  // a failing round fails again the same way.
  std::mt19937 rng(77);
  const std::vector<std::vector<std::uint8_t>> seeds = {
      SummaryOf(DataPath("libreoffice-props.xls")), SummaryOf(DataPath("gnumeric.xls")),
      BuildSet({{kPidCodePage, I2(932)}, {0, Dictionary()}, {4, Lpstr("\x8E\x52")}}, {16, 0, 0, 0, 0, 0, 0, 0})};
  int parsed = 0;
  for (int round = 0; round < 3000; ++round) {
    std::vector<std::uint8_t> bytes = seeds[round % seeds.size()];
    const int changes = 1 + static_cast<int>(rng() % 8);
    // Positions may repeat and a new byte may equal the old one, so a round can change fewer bytes
    // than `changes` says.
    for (int i = 0; i < changes; ++i) bytes[rng() % bytes.size()] = static_cast<std::uint8_t>(rng());
    // The remainder is below the current size, so the stream always gets shorter and may become
    // empty. As 7 and the three seeds share no factor, the cuts fall on each seed in turn.
    if (round % 7 == 0) bytes.resize(rng() % bytes.size());
    try {
      SummaryInformation info = SummaryInformation::Parse(bytes);
      // Reads whatever the damage left behind, ids that are absent or hold no string included; the
      // values do not matter, only that reading them does no harm.
      for (std::uint32_t pid = 0; pid < 20; ++pid) (void)info.Text(pid);
      // This text does not fit 1252, so a set in that code page has to move to UTF-8 or fall back
      // to UTF-16 on damaged data too.
      info.SetTitle("写真");
      info.SetComments("c");
      // What we write, we read again.
      const SummaryInformation again = SummaryInformation::Parse(info.Serialize());
      EXPECT_EQ(again.Title(), "写真");
      ++parsed;
    } catch (const AppError& e) {
      // A refusal is a valid outcome, but only as an AppError with this number; another exception
      // type is not caught here and fails the test.
      EXPECT_EQ(e.number(), 1004);
    }
  }
  // If the parser refused all the mutated streams, the setters and the second reading would never
  // run and the test would pass without testing them.
  EXPECT_GT(parsed, 0);
}

}  // namespace
}  // namespace tavolen::spreadsheet::oleps
