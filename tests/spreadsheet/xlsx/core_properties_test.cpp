// docProps/core.xml: the run's title, subject and comments, whatever they
// hold, come out as a part every XML reader accepts and reads back as typed;
// the template's other properties stay.

#include "spreadsheet/xlsx/core_properties.h"

#include <gtest/gtest.h>

#include <string>

#include "spreadsheet/xlsx/strict_xml.h"

namespace tavolen::spreadsheet::xlsx {
namespace {

using testing::StrictXml;

// Holds a title but no subject or description, so the tests cover both replacing an element and
// adding a missing one.
const std::string kCore =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
    "<cp:coreProperties xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
    "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:dcterms=\"http://purl.org/dc/terms/\" "
    "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">"
    "<dc:title>old title</dc:title><dc:creator>fixture</dc:creator>"
    "<cp:lastModifiedBy>someone</cp:lastModifiedBy>"
    "<dcterms:created xsi:type=\"dcterms:W3CDTF\">2024-04-01T09:00:00Z</dcterms:created>"
    "</cp:coreProperties>";

struct TextCase {
  const char* what;
  std::string value;
  // Differs from value only where XML cannot carry the text: forbidden characters are dropped, and
  // a carriage return with its line feed becomes a single line feed.
  std::string readBack;  // what an XML reader reads
};

// In the control character case 0x01, 0x1F and NUL vanish but 0x7F stays, since XML 1.0 allows it.
// NUL is appended as a one-character string because inside a literal it would end the text, and
// "\x7F" is split from "d" because d would be read as another hex digit.
const TextCase kTexts[] = {
    {"markup characters", "工事 <第1工区> & \"A\" 'B'", "工事 <第1工区> & \"A\" 'B'"},
    {"the end of a CDATA section", "a]]>b", "a]]>b"},
    {"leading and trailing spaces", "  工事写真帳  ", "  工事写真帳  "},
    {"tab and line feed", "a\tb\nc", "a\tb\nc"},
    {"carriage return and line feed: a line feed, as every reader reads it", "a\r\nb", "a\nb"},
    {"control characters XML cannot hold: left out", std::string("a\x01") + "b\x1F" + "c\x7F" + std::string(1, '\0') + "d",
     "abc\x7F" "d"},
    {"U+FFFE and U+FFFF: left out", "a\xEF\xBF\xBE" "b\xEF\xBF\xBF" "c\xEF\xBF\xBD", "abc\xEF\xBF\xBD"},
    {"characters beyond the BMP", "\xF0\xA0\xAE\xB7野家 \xF0\x9F\x98\x80", "\xF0\xA0\xAE\xB7野家 \xF0\x9F\x98\x80"},
    {"nothing", "", ""},
};

TEST(CoreProperties, TitleSubjectAndCommentsOfAnyTextReadBackAsTyped) {
  for (const bool fresh : {false, true}) {
    for (const TextCase& c : kTexts) {
      SCOPED_TRACE(std::string(fresh ? "new part: " : "template's part: ") + c.what);
      CoreProperties core;
      if (fresh) {
        core.LoadNew();
      } else {
        core.Load(kCore, "docProps/core.xml", "t.xlsx");
      }
      core.Set("title", c.value);
      // The subject ends with the text and the description starts with it, so spaces at either
      // edge are tested beside other characters too. For the empty text the subject is "S " and
      // must keep its trailing space.
      core.Set("subject", "S " + c.value);
      core.Set("description", c.value + " C");
      const StrictXml x(core.Save());
      // Not an ASSERT, which would leave the test at the first bad text and hide the results of
      // the others.
      EXPECT_EQ(x.problem(), "");
      EXPECT_EQ(x.Value("/cp:coreProperties/dc:title"), c.readBack);
      EXPECT_EQ(x.Value("/cp:coreProperties/dc:subject"), "S " + c.readBack);
      EXPECT_EQ(x.Value("/cp:coreProperties/dc:description"), c.readBack + " C");
    }
  }
}

TEST(CoreProperties, TheTemplatesOtherPropertiesStayAndItsTitleIsReplaced) {
  CoreProperties core;
  core.Load(kCore, "docProps/core.xml", "t.xlsx");
  EXPECT_EQ(core.Get("title"), "old title");
  core.Set("title", "first");
  // A second Set has to overwrite the first; the list compared below would show a leftover or
  // doubled title as an extra entry.
  core.Set("title", "工事写真帳");
  core.Set("subject", "第2工区");
  EXPECT_EQ(core.Get("title"), "工事写真帳");
  const StrictXml x(core.Save());
  ASSERT_EQ(x.problem(), "");
  EXPECT_EQ(x.Values("//dc:title"), std::vector<std::string>{"工事写真帳"});
  EXPECT_EQ(x.Value("//dc:subject"), "第2工区");
  EXPECT_EQ(x.Value("//dc:creator"), "fixture");
  EXPECT_EQ(x.Value("//cp:lastModifiedBy"), "someone");
  EXPECT_EQ(x.Value("//dcterms:created"), "2024-04-01T09:00:00Z");
  // The type attribute has to survive along with the date. It is matched by local name, so the
  // prefix it is saved under does not matter.
  EXPECT_EQ(x.Count("//dcterms:created/@*[local-name()='type']"), 1u);
}

TEST(CoreProperties, TheDublinCoreElementsGoUnderWhicheverPrefixTheRootBinds) {
  struct Case {
    const char* what;
    std::string root;  // the root's start tag, up to its namespaces
  };
  // Each fragment stops just short of a ">", which the text appended after it supplies. With
  // nothing bound, that ">" closes the root's start tag; in the other two cases it closes the old
  // title's end tag.
  const Case cases[] = {
      {"another prefix", "xmlns:d=\"http://purl.org/dc/elements/1.1/\"><d:title>old</d:title"},
      {"none bound", ""},
      {"dc bound to something else", "xmlns:dc=\"urn:other\"><dc:title>other</dc:title"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string xml = "<cp:coreProperties xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/"
                            "core-properties\" " +
                            c.root + "></cp:coreProperties>";
    CoreProperties core;
    core.Load(xml, "docProps/core.xml", "t.xlsx");
    core.Set("title", "新");
    const StrictXml x(core.Save());
    ASSERT_EQ(x.problem(), "");
    // The query's dc stands for the Dublin Core namespace, not for the document's own prefix. It
    // therefore finds a title saved under d, and it passes over the one in urn:other, which would
    // otherwise be a second entry here.
    EXPECT_EQ(x.Values("//dc:title"), std::vector<std::string>{"新"});
    EXPECT_EQ(core.Get("title"), "新");
  }
  // What was under another namespace stays there.
  CoreProperties other;
  other.Load("<cp:coreProperties xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
             "xmlns:dc=\"urn:other\"><dc:title>other</dc:title></cp:coreProperties>",
             "docProps/core.xml", "t.xlsx");
  other.Set("title", "新");
  // Searched as plain text, since the old element must keep its prefix as well as its content.
  EXPECT_NE(other.Save().find("<dc:title>other</dc:title>"), std::string::npos) << other.Save();
}

}  // namespace
}  // namespace tavolen::spreadsheet::xlsx
