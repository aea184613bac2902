// [Content_Types].xml: the type of a part by its name or its extension, a
// Default for a new picture extension, an Override for a new part, and the
// template's entries kept as they were.

#include "spreadsheet/xlsx/content_types.h"

#include <gtest/gtest.h>

#include <string>

#include "spreadsheet/xlsx/strict_xml.h"
#include "support/error_number.h"

namespace tavolen::spreadsheet::xlsx {
namespace {

using testing::StrictXml;

const std::string kTypesOpen =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
    "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">";
// As writers leave it: Defaults first, one in upper case, then the Overrides.
const std::string kEntries =
    "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
    "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
    "<Default Extension=\"PNG\" ContentType=\"image/png\"/>"
    "<Override PartName=\"/xl/workbook.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
    "<Override PartName=\"/xl/worksheets/sheet1.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>";
const std::string kTemplate = kTypesOpen + kEntries + "</Types>";

// A part from its root element on (the line break after the declaration is
// not kept).
std::string FromRoot(const std::string& xml) { return xml.substr(xml.find('<', xml.find("?>"))); }

ContentTypes Loaded(const std::string& xml = kTemplate) {
  ContentTypes t;
  t.Load(xml, "t.xlsx");
  return t;
}

TEST(ContentTypes, APartsTypeIsItsOverrideElseItsExtensionsDefault) {
  const ContentTypes t = Loaded();
  struct Case {
    const char* part;
    std::string type;
  };
  const Case cases[] = {
      {"xl/workbook.xml", content_type::kWorkbook},
      {"/xl/workbook.xml", content_type::kWorkbook},
      {"XL/Worksheets/Sheet1.XML", content_type::kWorksheet},  // part names ignore case
      {"xl/styles.xml", "application/xml"},                      // no Override: the Default
      {"_rels/.rels", content_type::kRelationships},
      {"xl/media/image1.png", "image/png"},  // the extension ignores case too
      {"xl/media/image1.jpeg", ""},
      {"xl/media.d/image", ""},  // a dot in a folder's name is no extension
      {"xl/noextension", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(t.Of(c.part), c.type) << c.part;
}

TEST(ContentTypes, ANewPictureExtensionGetsADefaultAfterTheOthersAndAKnownOneNone) {
  ContentTypes t = Loaded();
  t.EnsureDefault("png", "image/png");  // "PNG" is there
  EXPECT_FALSE(t.changed());
  EXPECT_EQ(FromRoot(t.Save()), FromRoot(kTemplate));

  t.EnsureDefault("jpeg", "image/jpeg");
  t.EnsureDefault("jpeg", "image/jpeg");
  EXPECT_TRUE(t.changed());
  const std::string saved = t.Save();
  const StrictXml x(saved);
  ASSERT_EQ(x.problem(), "");
  EXPECT_EQ(x.Value("//ct:Default[@Extension='jpeg']/@ContentType"), "image/jpeg");
  // Defaults stay before the Overrides, the new one last among them.
  EXPECT_EQ(x.Values("/ct:Types/*/@Extension | /ct:Types/*/@PartName"),
            (std::vector<std::string>{"rels", "xml", "PNG", "jpeg", "/xl/workbook.xml", "/xl/worksheets/sheet1.xml"}));
  EXPECT_EQ(Loaded(saved).Of("xl/media/image3.jpeg"), "image/jpeg");
}

TEST(ContentTypes, ANewPartGetsAnOverrideAndAnExistingOneIsRetypedInPlace) {
  ContentTypes t = Loaded();
  t.SetOverride("xl/worksheets/sheet1.xml", content_type::kWorksheet);  // as it is
  EXPECT_FALSE(t.changed());

  t.SetOverride("xl/drawings/drawing1.xml", content_type::kDrawing);
  t.SetOverride("/xl/Workbook.xml", content_type::kTemplate);  // the same part, another type
  EXPECT_TRUE(t.changed());
  const std::string saved = t.Save();
  const StrictXml x(saved);
  ASSERT_EQ(x.problem(), "");
  EXPECT_EQ(x.Values("//ct:Override/@PartName"),
            (std::vector<std::string>{"/xl/workbook.xml", "/xl/worksheets/sheet1.xml", "/xl/drawings/drawing1.xml"}));
  EXPECT_EQ(x.Value("//ct:Override[@PartName='/xl/drawings/drawing1.xml']/@ContentType"), content_type::kDrawing);
  EXPECT_EQ(x.Value("//ct:Override[@PartName='/xl/workbook.xml']/@ContentType"), content_type::kTemplate);
  const ContentTypes again = Loaded(saved);
  EXPECT_EQ(again.Of("xl/drawings/drawing1.xml"), content_type::kDrawing);
  EXPECT_EQ(again.Of("xl/worksheets/sheet1.xml"), content_type::kWorksheet);
  EXPECT_EQ(again.Of("xl/media/image1.png"), "image/png");
}

TEST(ContentTypes, TheTemplatesEntriesAndLayoutAreKeptAndNewOnesTakeTheRootsPrefix) {
  // Whitespace between the entries, and the namespace under a prefix.
  const std::string prefixed =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<ct:Types xmlns:ct=\"http://schemas.openxmlformats.org/package/2006/content-types\">\n"
      "  <ct:Default Extension=\"xml\" ContentType=\"application/xml\"/>\n"
      "  <ct:Override PartName=\"/xl/workbook.xml\" ContentType=\"w\"/>\n"
      "</ct:Types>";
  ContentTypes t = Loaded(prefixed);
  t.EnsureDefault("jpeg", "image/jpeg");
  t.SetOverride("xl/drawings/drawing1.xml", content_type::kDrawing);
  const std::string saved = t.Save();
  const StrictXml x(saved);
  ASSERT_EQ(x.problem(), "");
  EXPECT_EQ(x.Count("/ct:Types/ct:Default"), 2u);
  EXPECT_EQ(x.Count("/ct:Types/ct:Override"), 2u);
  for (const char* kept : {"\n  <ct:Default Extension=\"xml\" ContentType=\"application/xml\"/>",
                           "\n  <ct:Override PartName=\"/xl/workbook.xml\" ContentType=\"w\"/>\n"}) {
    EXPECT_NE(saved.find(kept), std::string::npos) << saved;
  }
}

TEST(ContentTypes, APartThatIsNoXmlIsRefusedNamingTheFileAndThePart) {
  ContentTypes t;
  try {
    t.Load(kTypesOpen + "<Default Extension=\"xml\"", "/data/t.xlsx");
    FAIL() << "loaded";
  } catch (const AppError& e) {
    EXPECT_EQ(e.number(), 1004);
    EXPECT_NE(e.description().find("/data/t.xlsx"), std::string::npos) << e.description();
    EXPECT_NE(e.description().find("[Content_Types].xml"), std::string::npos) << e.description();
  }
}

}  // namespace
}  // namespace tavolen::spreadsheet::xlsx
