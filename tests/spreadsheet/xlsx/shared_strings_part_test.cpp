// xl/sharedStrings.xml: a cell text is stored once and shared by the cells
// that hold it; whatever it holds, a reader reads it back as it was set
// (spaces at its ends kept by xml:space="preserve", characters XML cannot
// hold in the package's "_xHHHH_" escape); the counts say what the table holds.

#include "spreadsheet/xlsx/shared_strings_part.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "spreadsheet/xlsx/strict_xml.h"

namespace tavolen::spreadsheet::xlsx {
namespace {

using testing::StrictXml;

const std::string kSstOpen =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
    "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" count=\"5\" uniqueCount=\"4\">";
// A plain text, one with a line break escaped as the spreadsheet application
// writes it, a rich text and one with its reading: only the first two are
// shared with new cells.
const std::string kTemplate = kSstOpen +
                              "<si><t>工事名</t></si>"
                              "<si><t>a_x000D_\nb</t></si>"
                              "<si><r><rPr><b/></rPr><t>太字</t></r></si>"
                              "<si><t>読み</t><rPh sb=\"0\" eb=\"1\"><t>よみ</t></rPh></si>"
                              "</sst>";

// The texts a reader reads, entry by entry, and whether it keeps their spaces.
struct Entry {
  std::string text;
  bool preserve;
  bool operator==(const Entry&) const = default;
};
std::vector<Entry> Entries(const StrictXml& x) {
  std::vector<Entry> out;
  for (std::size_t i = 1; i <= x.Count("/m:sst/m:si"); ++i) {
    const std::string si = "/m:sst/m:si[" + std::to_string(i) + "]";
    out.push_back({x.Value(si + "/m:t"), x.Value(si + "/m:t/@xml:space") == "preserve"});
  }
  return out;
}

TEST(SharedStrings, EqualPlainTextsShareOneEntryAndTheCountsFollow) {
  SharedStringsPart sst;
  sst.Load(kTemplate, "xl/sharedStrings.xml", "t.xlsx");
  EXPECT_EQ(sst.size(), 4u);
  EXPECT_EQ(sst.Intern("工事名"), 0u);
  EXPECT_EQ(sst.Intern("a\r\nb"), 1u);     // the template's escaped entry
  EXPECT_EQ(sst.Intern("太字"), 4u);       // a rich text is not shared
  EXPECT_EQ(sst.Intern("読み"), 5u);       // nor one with its reading
  EXPECT_EQ(sst.Intern("Ｎｏ．1"), 6u);
  EXPECT_EQ(sst.Intern("Ｎｏ．1"), 6u);
  sst.Release();  // one cell overwritten
  EXPECT_EQ(sst.size(), 7u);
  const StrictXml x(sst.Save());
  ASSERT_EQ(x.problem(), "");
  EXPECT_EQ(x.Value("/m:sst/@uniqueCount"), "7");
  EXPECT_EQ(x.Value("/m:sst/@count"), "10");  // 5 + 6 - 1
  // The template's entries as they were, the new ones after them.
  EXPECT_EQ(x.Count("/m:sst/m:si[3]/m:r"), 1u);
  EXPECT_EQ(x.Count("/m:sst/m:si[4]/m:rPh"), 1u);
  EXPECT_EQ(x.Values("/m:sst/m:si[position() > 4]/m:t"), (std::vector<std::string>{"太字", "読み", "Ｎｏ．1"}));
}

TEST(SharedStrings, TextsReadBackAsSetWithTheSpacesAtTheirEndsKept) {
  struct Case {
    const char* what;
    std::string text;
    Entry stored;  // what a reader reads before undoing the escapes
  };
  const std::vector<Case> cases = {
      {"plain", "Ｎｏ．1", {"Ｎｏ．1", false}},
      {"spaces inside only", "a  b", {"a  b", false}},
      {"a leading space", " a", {" a", true}},
      {"a trailing space", "a ", {"a ", true}},
      {"only spaces", "   ", {"   ", true}},
      {"a leading tab", "\ta", {"\ta", true}},
      {"a trailing tab", "a\t", {"a\t", true}},
      {"a line break", "a\nb", {"a\nb", true}},
      {"a trailing line break", "a\n", {"a\n", true}},
      {"markup characters", "<b> & \"c\" 'd' ]]>", {"<b> & \"c\" 'd' ]]>", false}},
      {"beyond the BMP", "\xF0\xA0\xAE\xB7 \xF0\x9F\x98\x80", {"\xF0\xA0\xAE\xB7 \xF0\x9F\x98\x80", false}},
      {"control characters", std::string("a\x01") + "b\x1F" + "c" + std::string(1, '\0') + "d",
       {"a_x0001_b_x001F_c_x0000_d", false}},
      {"a carriage return, which a reader would turn into a line feed", "a\r\nb", {"a_x000D_\nb", true}},
      {"U+FFFE and U+FFFF", "a\xEF\xBF\xBE" "b\xEF\xBF\xBF", {"a_xFFFE_b_xFFFF_", false}},
      {"a text that reads as an escape", "IMG_x0041_.jpg", {"IMG_x005F_x0041_.jpg", false}},
      {"an underscore that starts no escape", "_x004_ _x00411 _X0041_", {"_x004_ _x00411 _X0041_", false}},
  };
  SharedStringsPart sst;
  sst.LoadNew();
  std::vector<Entry> want;
  for (const Case& c : cases) {
    EXPECT_EQ(sst.Intern(c.text), want.size()) << c.what;
    want.push_back(c.stored);
  }
  const std::string saved = sst.Save();
  const StrictXml x(saved);
  ASSERT_EQ(x.problem(), "");
  const std::vector<Entry> got = Entries(x);
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(got[i].text, want[i].text) << cases[i].what;
    EXPECT_EQ(got[i].preserve, want[i].preserve) << cases[i].what;
  }
  // Read again, the part shares its entries with the same texts.
  SharedStringsPart again;
  again.Load(saved, "xl/sharedStrings.xml", "t.xlsx");
  for (std::size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(again.Intern(cases[i].text), i) << cases[i].what;
  EXPECT_EQ(again.size(), cases.size());
}

TEST(SharedStrings, ANewTableCountsItsUsesAndATemplatesWithoutCountGetsNone) {
  SharedStringsPart fresh;
  fresh.LoadNew();
  fresh.Intern("a");
  fresh.Intern("a");
  const StrictXml x(fresh.Save());
  ASSERT_EQ(x.problem(), "");
  EXPECT_EQ(x.Value("/m:sst/@count"), "2");
  EXPECT_EQ(x.Value("/m:sst/@uniqueCount"), "1");

  // A prefixed table without a count: new entries under its prefix, no count made up.
  SharedStringsPart prefixed;
  prefixed.Load("<x:sst xmlns:x=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
                "<x:si><x:t>a</x:t></x:si></x:sst>",
                "xl/sharedStrings.xml", "t.xlsx");
  EXPECT_EQ(prefixed.Intern("a"), 0u);
  EXPECT_EQ(prefixed.Intern(" b "), 1u);
  const StrictXml y(prefixed.Save());
  ASSERT_EQ(y.problem(), "");
  EXPECT_EQ(y.Values("/m:sst/m:si/m:t"), (std::vector<std::string>{"a", " b "}));
  EXPECT_EQ(y.Value("/m:sst/m:si[2]/m:t/@xml:space"), "preserve");
  EXPECT_EQ(y.Count("/m:sst/@count"), 0u);
  EXPECT_EQ(y.Value("/m:sst/@uniqueCount"), "2");
}

}  // namespace
}  // namespace tavolen::spreadsheet::xlsx
