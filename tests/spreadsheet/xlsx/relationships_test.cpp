// A relationships part: the template's relationships kept, new ones added
// under ids that no relationship of the part has (a reader that meets one id
// twice takes either part for both), and targets that name the part meant.
// Resolving targets against their source is XlsxPartNames' (xlsx_engine_test).

#include "spreadsheet/xlsx/relationships.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "spreadsheet/xlsx/strict_xml.h"

namespace tavolen::spreadsheet::xlsx {
namespace {

using testing::StrictXml;

// Builds a Relationships for a source part, fills it by Load or LoadEmpty, adds to it, and reads
// what Save writes through StrictXml, so that ids and targets are judged as a second XML parser
// sees them. Lookups by id and type are checked on the object itself. An empty problem() is
// asserted before any path is read, because StrictXml gives no values for a part that is not
// well-formed. The last test saves nothing and only pairs TargetFor with ResolvePartName.
const char* const kImage = rel_type::kImage;

// The ids go into the XML unescaped, so they must hold no markup characters. An empty list gives a
// root without children.
std::string PartWithIds(const std::vector<std::string>& ids) {
  std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
  for (const std::string& id : ids) {
    xml += "<Relationship Id=\"" + id + "\" Type=\"" + kImage + "\" Target=\"../media/" + id + ".png\"/>";
  }
  return xml + "</Relationships>";
}

// A part from its root element on (the line break after the declaration is
// not kept).
std::string FromRoot(const std::string& xml) { return xml.substr(xml.find('<', xml.find("?>"))); }

TEST(Relationships, NewIdsAreNeverOnesThePartHas) {
  struct Case {
    const char* what;
    std::vector<std::string> ids;
  };
  // Numbering by count would clash here: with rId1 and rId3 present, count plus one is rId3 again.
  // In the out-of-order case the last id plus one is rId5, also taken.
  const Case cases[] = {
      {"none", {}},
      {"a gap before the last", {"rId1", "rId3"}},
      {"a gap at the start", {"rId2"}},
      {"gaps, out of order", {"rId5", "rId2", "rId4"}},
      {"ids of other writers' forms", {"R1", "image3", "rId3"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Relationships rels("xl/drawings/drawing1.xml");
    rels.Load(PartWithIds(c.ids), "t.xlsx");
    // Starts with the part's own ids and grows with each Add, so the insert below fails on a clash
    // with either kind.
    std::set<std::string> taken(c.ids.begin(), c.ids.end());
    std::vector<std::string> added;
    // Several additions, so that an id picked after a gap is filled is tested too.
    for (int i = 0; i < 4; ++i) {
      const std::string id = rels.Add(kImage, "../media/new" + std::to_string(i) + ".jpeg");
      EXPECT_EQ(id.rfind("rId", 0), 0u) << id;
      EXPECT_TRUE(taken.insert(id).second) << id << " is already in use";
      added.push_back(id);
    }
    // What a reader sees: every id once, each naming its own target.
    const StrictXml x(rels.Save());
    ASSERT_EQ(x.problem(), "");
    const std::vector<std::string> ids = x.Values("//pr:Relationship/@Id");
    EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()).size(), ids.size());
    // With two ids loaded and four added, six must be saved: none dropped, none replaced.
    EXPECT_EQ(ids.size(), c.ids.size() + added.size());
    for (std::size_t i = 0; i < added.size(); ++i) {
      EXPECT_EQ(x.Value("//pr:Relationship[@Id='" + added[i] + "']/@Target"),
                "../media/new" + std::to_string(i) + ".jpeg");
    }
  }
}

TEST(Relationships, TheTemplatesRelationshipsAreKeptAndReadByIdAndType) {
  // The ids stand out of order and the link's target holds an escaped ampersand, so reordering or
  // a lost escape would show.
  const std::string part =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">\n"
      "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
      "hyperlink\" Target=\"https://example.org/?a=1&amp;b=2\" TargetMode=\"External\"/>\n"
      "<Relationship Id=\"rId1\" Type=\"" + std::string(rel_type::kDrawing) + "\" Target=\"../drawings/drawing1.xml\"/>\n"
      "</Relationships>";
  Relationships rels("xl/worksheets/sheet1.xml");
  rels.Load(part, "t.xlsx");
  EXPECT_FALSE(rels.changed());
  EXPECT_EQ(FromRoot(rels.Save()), FromRoot(part));

  const Relationship link = rels.ById("rId2");
  EXPECT_EQ(link.target, "https://example.org/?a=1&b=2");
  EXPECT_TRUE(link.external);
  const Relationship drawing = rels.FirstOfType(rel_type::kDrawing);
  EXPECT_EQ(drawing.id, "rId1");
  EXPECT_FALSE(drawing.external);
  // The target is relative to the source's folder: from xl/worksheets, ".." leads to xl, then
  // drawings/drawing1.xml.
  EXPECT_EQ(rels.Resolve(drawing), "xl/drawings/drawing1.xml");
  // A lookup that finds nothing returns a Relationship with an empty id, which is what a caller
  // has to test.
  EXPECT_TRUE(rels.ById("rId9").id.empty());
  EXPECT_TRUE(rels.FirstOfType(kImage).id.empty());

  const std::string id = rels.Add(rel_type::kDrawing, "../drawings/drawing2.xml");
  EXPECT_TRUE(rels.changed());
  const std::string saved = rels.Save();
  // The old lines as they were, the new relationship after them.
  const std::string old = FromRoot(part);
  // The old closing tag is cut off first, since the new relationship comes before it; the rest
  // must be an exact prefix of the saved text.
  EXPECT_EQ(FromRoot(saved).rfind(old.substr(0, old.size() - std::string("</Relationships>").size()), 0), 0u) << saved;
  const StrictXml x(saved);
  ASSERT_EQ(x.problem(), "");
  EXPECT_EQ(x.Value("//pr:Relationship[@Id='" + id + "']/@Type"), rel_type::kDrawing);
  EXPECT_EQ(x.Value("//pr:Relationship[@Id='rId2']/@Target"), "https://example.org/?a=1&b=2");
  // An internal target is written without TargetMode, unlike the external link above.
  EXPECT_EQ(x.Count("//pr:Relationship[@Id='" + id + "']/@TargetMode"), 0u);
}

TEST(Relationships, ANewPartsRelationshipsAreAnEmptyPartInTheirNamespace) {
  Relationships rels("xl/worksheets/sheet2.xml");
  rels.LoadEmpty();
  // Unlike a loaded part, an empty new one counts as changed before anything is added.
  EXPECT_TRUE(rels.changed());
  EXPECT_EQ(rels.Add(rel_type::kDrawing, "../drawings/drawing1.xml"), "rId1");
  const StrictXml x(rels.Save());
  ASSERT_EQ(x.problem(), "");
  EXPECT_EQ(x.Value("/pr:Relationships/pr:Relationship/@Target"), "../drawings/drawing1.xml");
}

TEST(Relationships, NewRelationshipsTakeThePrefixTheRootUses) {
  Relationships rels("xl/workbook.xml");
  // No default namespace is declared, so a new element without the prefix would be in no namespace
  // and the path below would miss it.
  rels.Load("<p:Relationships xmlns:p=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
            "<p:Relationship Id=\"rId1\" Type=\"t\" Target=\"styles.xml\"/></p:Relationships>",
            "t.xlsx");
  const std::string id = rels.Add(rel_type::kSharedStrings, "sharedStrings.xml");
  const StrictXml x(rels.Save());
  ASSERT_EQ(x.problem(), "");
  EXPECT_EQ(x.Value("/pr:Relationships/pr:Relationship[@Id='" + id + "']/@Target"), "sharedStrings.xml");
  EXPECT_EQ(rels.ById(id).type, rel_type::kSharedStrings);
}

TEST(Relationships, TheTargetForAPartResolvesBackToThatPart) {
  struct Case {
    const char* source;
    const char* part;
  };
  // An empty source stands for the package itself, whose targets start at the package root.
  const Case cases[] = {
      {"xl/workbook.xml", "xl/sharedStrings.xml"},
      {"xl/workbook.xml", "xl/worksheets/sheet3.xml"},
      {"xl/worksheets/sheet1.xml", "xl/drawings/drawing2.xml"},
      {"xl/drawings/drawing1.xml", "xl/media/image7.jpeg"},
      {"xl/drawings/drawing1.xml", "docProps/thumbnail.jpeg"},  // two levels up: absolute
      {"", "docProps/core.xml"},
      {"", "xl/workbook.xml"},
  };
  for (const Case& c : cases) {
    const Relationships rels(c.source);
    const std::string target = rels.TargetFor(c.part);
    // Only the round trip is compared, so a relative or an absolute target passes as long as it
    // leads back to the part.
    EXPECT_EQ(ResolvePartName(c.source, target), c.part) << c.source << " → " << target;
  }
}

}  // namespace
}  // namespace tavolen::spreadsheet::xlsx
