// The drawing part: the shape ids it gives new pictures (never one that the
// template's drawing already has, and always a valid one, however large the
// template's ids are), and each picture as a one-cell anchor with its extent,
// its image relationship and its file name, under the template's prefixes, in
// a part a strict reader accepts whatever the file name holds.

#include <gtest/gtest.h>

#include <pugixml.hpp>

#include <string>
#include <vector>

#include "spreadsheet/xlsx/drawing_part.h"
#include "spreadsheet/xlsx/strict_xml.h"

namespace tavolen::spreadsheet::xlsx {
namespace {

// Builds a drawing with one absolute anchor per id. The ids are strings pasted in as they are, so
// a test can pass numbers too large for any integer type, negative ones or plain text.
std::string DrawingWithIds(const std::vector<std::string>& ids) {
  std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
      "<xdr:wsDr xmlns:xdr=\"http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing\""
      " xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\">";
  for (const std::string& id : ids) {
    xml += "<xdr:absoluteAnchor><xdr:sp><xdr:nvSpPr><xdr:cNvPr id=\"" + id +
           "\" name=\"s\"/></xdr:nvSpPr></xdr:sp></xdr:absoluteAnchor>";
  }
  return xml + "</xdr:wsDr>";
}

// The ids of the pictures the part added, in order.
std::vector<std::string> AddedIds(const DrawingPart& part, std::size_t templateShapes) {
  pugi::xml_document doc;
  EXPECT_TRUE(doc.load_string(part.Save().c_str()));
  std::vector<std::string> ids;
  // Takes only the cNvPr two levels below a pic, which leaves out the template's shapes, as those
  // sit under sp. Names are compared by local name because pugixml's XPath does not resolve
  // namespaces.
  for (const pugi::xpath_node& n : doc.select_nodes("//*[local-name()='pic']/*/*[local-name()='cNvPr']")) {
    ids.push_back(n.node().attribute("id").value());
  }
  // Template shapes and added pictures together must account for every cNvPr, so a lost or doubled
  // shape fails here.
  EXPECT_EQ(doc.select_nodes("//*[local-name()='cNvPr']").size(), templateShapes + ids.size());
  return ids;
}

struct IdCase {
  const char* what;
  std::vector<std::string> templateIds;
  std::vector<std::string> added;  // three pictures
};

TEST(DrawingPartIds, NewPicturesTakeValidIdsNoShapeHas) {
  // A new id is one past the largest valid id while that fits in 32 bits; after that it is the
  // lowest unused one, counting from 2. With 4294967294, 2 and 4 taken, the first picture gets
  // 4294967295, the next gets 3, and the third gets 5 because 4 is in use. Ids that are not valid
  // 32-bit numbers are ignored: beside 4294967296, the 7 counts as the largest and 8 follows.
  const IdCase cases[] = {
      {"past the largest", {"1", "5"}, {"6", "7", "8"}},
      {"the largest id taken: the unused from the bottom", {"4294967295"}, {"2", "3", "4"}},
      {"one left at the top, then the gaps", {"4294967294", "2", "4"}, {"4294967295", "3", "5"}},
      {"an id past 32 bits names nothing", {"4294967296", "7"}, {"8", "9", "10"}},
      {"the largest 64-bit number names nothing", {"18446744073709551615"}, {"2", "3", "4"}},
      {"negative and text ids name nothing", {"-1", "x", "3"}, {"4", "5", "6"}},
  };
  for (const IdCase& c : cases) {
    SCOPED_TRACE(c.what);
    DrawingPart part;
    part.Load(DrawingWithIds(c.templateIds), "xl/drawings/drawing1.xml", "t.xlsx");
    for (int i = 0; i < 3; ++i) {
      AnchoredPicture p;
      p.relationshipId = "rId" + std::to_string(i + 1);
      part.Add(p);
    }
    EXPECT_EQ(AddedIds(part, c.templateIds.size()), c.added);
  }
}

using testing::StrictXml;

// Row and column go into the anchor's from element, x and y into the shape's own transform, and cx
// and cy into both extents. The offsets within the cell are left at their defaults, which the
// tests expect to be written as 0.
AnchoredPicture Picture(std::string description) {
  AnchoredPicture p;
  p.row = 2;
  p.col = 1;
  p.x = 12 * kEmuPerPixel;
  p.y = 36 * kEmuPerPoint;
  p.cx = 183 * kEmuPerPoint;
  p.cy = 141 * kEmuPerPoint;
  p.relationshipId = "rId7";
  p.description = std::move(description);
  return p;
}

TEST(DrawingPartPictures, APictureIsAOneCellAnchorWithItsExtentImageAndName) {
  DrawingPart part;
  part.LoadNew();
  part.Add(Picture("IMG_0001.JPG"));
  // The second picture has no file name and a free aspect ratio, the two settings that make an
  // attribute disappear.
  AnchoredPicture free = Picture("");
  free.lockAspectRatio = false;
  part.Add(free);
  EXPECT_EQ(part.added(), 2u);
  const StrictXml x(part.Save());
  ASSERT_EQ(x.problem(), "");
  const std::string a = "/xdr:wsDr/xdr:oneCellAnchor[1]";
  EXPECT_EQ(x.Values(a + "/xdr:from/*"), (std::vector<std::string>{"1", "0", "2", "0"}));  // col, colOff, row, rowOff
  // A picture moved within its cell keeps the offset there.
  {
    DrawingPart moved;
    moved.LoadNew();
    AnchoredPicture p = Picture("a.jpg");
    // The two offsets differ, so a swap of column and row would show.
    p.colOff = 490538;
    p.rowOff = 23813;
    moved.Add(p);
    const StrictXml m(moved.Save());
    EXPECT_EQ(m.Values("/xdr:wsDr/xdr:oneCellAnchor[1]/xdr:from/*"),
              (std::vector<std::string>{"1", "490538", "2", "23813"}));
  }
  EXPECT_EQ(x.Value(a + "/xdr:ext/@cx"), std::to_string(183 * kEmuPerPoint));
  EXPECT_EQ(x.Value(a + "/xdr:ext/@cy"), std::to_string(141 * kEmuPerPoint));
  EXPECT_EQ(x.Value(a + "/xdr:pic/xdr:nvPicPr/xdr:cNvPr/@descr"), "IMG_0001.JPG");
  EXPECT_EQ(x.Value(a + "/xdr:pic/xdr:nvPicPr/xdr:cNvPicPr/a:picLocks/@noChangeAspect"), "1");
  EXPECT_EQ(x.Value(a + "/xdr:pic/xdr:blipFill/a:blip/@r:embed"), "rId7");
  EXPECT_EQ(x.Count(a + "/xdr:pic/xdr:blipFill/a:stretch/a:fillRect"), 1u);
  EXPECT_EQ(x.Value(a + "/xdr:pic/xdr:spPr/a:xfrm/a:off/@x"), std::to_string(12 * kEmuPerPixel));
  EXPECT_EQ(x.Value(a + "/xdr:pic/xdr:spPr/a:xfrm/a:off/@y"), std::to_string(36 * kEmuPerPoint));
  EXPECT_EQ(x.Value(a + "/xdr:pic/xdr:spPr/a:xfrm/a:ext/@cx"), std::to_string(183 * kEmuPerPoint));
  EXPECT_EQ(x.Value(a + "/xdr:pic/xdr:spPr/a:prstGeom/@prst"), "rect");
  EXPECT_EQ(x.Count(a + "/xdr:clientData"), 1u);
  const std::string b = "/xdr:wsDr/xdr:oneCellAnchor[2]/xdr:pic/xdr:nvPicPr";
  // Counted, not read as a value, so that an attribute written empty would fail too.
  EXPECT_EQ(x.Count(b + "/xdr:cNvPr/@descr"), 0u);
  EXPECT_EQ(x.Count(b + "/xdr:cNvPicPr/a:picLocks/@noChangeAspect"), 0u);
  // Numbering starts at 2 even in a new part that has no shapes yet.
  EXPECT_EQ(x.Values("//xdr:cNvPr/@id"), (std::vector<std::string>{"2", "3"}));
}

TEST(DrawingPartPictures, NewPicturesTakeTheTemplatesPrefixesAndAFreeOneForRelationships) {
  // The drawing namespaces under other prefixes, and "r" taken by another namespace.
  DrawingPart part;
  // The r prefix is both bound to another namespace and used by r:keep. Binding it again on the
  // root would change what that attribute means, so the picture's relationship needs a different
  // prefix.
  part.Load("<d:wsDr xmlns:d=\"http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing\" "
            "xmlns:g=\"http://schemas.openxmlformats.org/drawingml/2006/main\" xmlns:r=\"urn:other\">"
            "<d:absoluteAnchor r:keep=\"1\"><d:sp><d:nvSpPr><d:cNvPr id=\"4\" name=\"logo\"/></d:nvSpPr></d:sp>"
            "</d:absoluteAnchor></d:wsDr>",
            "xl/drawings/drawing1.xml", "t.xlsx");
  part.Add(Picture("a.jpg"));
  const StrictXml x(part.Save());
  ASSERT_EQ(x.problem(), "");
  EXPECT_EQ(x.Count("/xdr:wsDr/xdr:absoluteAnchor"), 1u);
  // The paths use the checker's own prefixes, so they match by namespace although the part itself
  // says d and g.
  EXPECT_EQ(x.Value("/xdr:wsDr/xdr:oneCellAnchor/xdr:pic/xdr:blipFill/a:blip/@r:embed"), "rId7");
  EXPECT_EQ(x.Value("/xdr:wsDr/xdr:oneCellAnchor/xdr:pic/xdr:nvPicPr/xdr:cNvPr/@id"), "5");
}

TEST(DrawingPartPictures, AnyFileNameGivesAPartAStrictReaderAccepts) {
  struct Case {
    const char* what;
    std::string name;
    std::string readBack;
  };
  // Tab and line break survive in an attribute only as character references, since a reader turns
  // literal ones into spaces. Bytes that are not valid UTF-8 are tried as code page 932: 8C BB 8F
  // EA 81 40 gives 現場 and an ideographic space. When that fails too, 0xFF and 0x80 become one
  // U+FFFD each, while the valid E7 8F BE stays 現. In the last case 0x01 is dropped although the
  // name had to be decoded first.
  const std::vector<Case> cases = {
      {"markup characters", "<a> & \"b\" 'c'.jpg", "<a> & \"b\" 'c'.jpg"},
      {"Japanese and beyond the BMP", "現場写真 \xF0\xA0\xAE\xB7.jpg", "現場写真 \xF0\xA0\xAE\xB7.jpg"},
      {"spaces, tab and a line break", " a\tb\nc .jpg", " a\tb\nc .jpg"},
      {"control characters: left out", std::string("a\x01") + "b\x1B" + "c.jpg", "abc.jpg"},
      {"U+FFFF: left out", "a\xEF\xBF\xBF" "b.jpg", "ab.jpg"},
      {"a name in code page 932: decoded", "\x8C\xBB\x8F\xEA\x81\x40IMG.jpg", "現場\u3000IMG.jpg"},
      {"a name in neither: stray bytes replaced", "a\xFF\x80\xE7\x8F\xBE.jpg", "a\uFFFD\uFFFD現.jpg"},
      {"control characters in code page 932", "\x8C\xBB\x01.jpg", "現.jpg"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DrawingPart part;
    part.LoadNew();
    part.Add(Picture(c.name));
    const StrictXml x(part.Save());
    EXPECT_EQ(x.problem(), "");
    EXPECT_EQ(x.Value("//xdr:cNvPr/@descr"), c.readBack);
  }
}

}  // namespace
}  // namespace tavolen::spreadsheet::xlsx

namespace tavolen::spreadsheet::xlsx {
namespace {

// The template's shapes that do not size with their cells keep the extent
// (and the absolute ones the place) they were drawn with; those that size
// with their cells, and those without a drawn extent, stay as they are.
TEST(DrawingPartKeptShapes, HoldTheirSizeWhateverTheCellsBecome) {
  const std::string from = "<xdr:from><xdr:col>1</xdr:col><xdr:colOff>9525</xdr:colOff><xdr:row>2</xdr:row>"
                           "<xdr:rowOff>0</xdr:rowOff></xdr:from>";
  const std::string to = "<xdr:to><xdr:col>3</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>4</xdr:row>"
                         "<xdr:rowOff>0</xdr:rowOff></xdr:to>";
  // The drawn place and size, in EMU. A rewritten anchor takes its extent from here, 1080000 wide,
  // and an absolute one also its position, x 640080.
  const std::string xfrm = "<a:xfrm><a:off x=\"640080\" y=\"457200\"/><a:ext cx=\"1080000\" cy=\"360000\"/></a:xfrm>";
  // The attributes are joined straight to the element name, so a non-empty attrs must begin with a
  // space.
  const auto anchor = [&](const std::string& attrs, const std::string& shape) {
    return "<xdr:twoCellAnchor" + attrs + ">" + from + to + shape + "<xdr:clientData/></xdr:twoCellAnchor>";
  };
  const std::string sp = "<xdr:sp><xdr:nvSpPr><xdr:cNvPr id=\"2\" name=\"Stamp\"/><xdr:cNvSpPr/></xdr:nvSpPr>"
                         "<xdr:spPr>" + xfrm + "</xdr:spPr></xdr:sp>";
  // A group keeps its transform in grpSpPr, where a plain shape has spPr, so the extent has to be
  // looked up in both.
  const std::string group = "<xdr:grpSp><xdr:nvGrpSpPr><xdr:cNvPr id=\"3\" name=\"g\"/><xdr:cNvGrpSpPr/></xdr:nvGrpSpPr>"
                            "<xdr:grpSpPr>" + xfrm + "</xdr:grpSpPr></xdr:grpSp>";
  // Without a transform there is no size to write, so this anchor must stay as it is even with
  // editAs set to oneCell.
  const std::string bare = "<xdr:sp><xdr:nvSpPr><xdr:cNvPr id=\"4\" name=\"n\"/><xdr:cNvSpPr/></xdr:nvSpPr>"
                           "<xdr:spPr/></xdr:sp>";
  struct Case {
    const char* what;
    std::string anchor;
    // Both the result expected from HoldKeptShapes and the sign that the anchor element was
    // replaced.
    bool changed;
    const char* kind;  // the anchor element after
    const char* ext;   // its cx, or ""
    const char* pos;   // its pos x, or ""
    bool hasFrom;
  };
  // A shape that moves with its cell keeps from and swaps to for an extent. One that does neither
  // loses both cell markers and gets a position and an extent. A missing editAs means twoCell, so
  // that anchor is left alone.
  const Case cases[] = {
      {"moves with its cell, keeps its size", anchor(" editAs=\"oneCell\"", sp), true, "oneCellAnchor", "1080000", "", true},
      {"a group too", anchor(" editAs=\"oneCell\"", group), true, "oneCellAnchor", "1080000", "", true},
      {"neither moves nor sizes", anchor(" editAs=\"absolute\"", sp), true, "absoluteAnchor", "1080000", "640080", false},
      {"sizes with its cells", anchor(" editAs=\"twoCell\"", sp), false, "twoCellAnchor", "", "", true},
      {"sizes with its cells by default", anchor("", sp), false, "twoCellAnchor", "", "", true},
      {"no drawn extent to keep", anchor(" editAs=\"oneCell\"", bare), false, "twoCellAnchor", "", "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
                            "<xdr:wsDr xmlns:xdr=\"http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing\""
                            " xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\">" +
                            c.anchor + "</xdr:wsDr>";
    DrawingPart part;
    part.Load(xml, "xl/drawings/drawing1.xml", "book.xlsx");
    EXPECT_EQ(part.HoldKeptShapes(), c.changed);
    const std::string saved = part.Save();
    EXPECT_EQ(StrictXml(saved).problem(), "");
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(saved.c_str()));
    const pugi::xml_node a = doc.document_element().first_child();
    // pugixml reports names with their prefix as written, so xdr is spelled out here and in the
    // lookups below.
    EXPECT_EQ(std::string(a.name()), std::string("xdr:") + c.kind);
    // Only a two-cell anchor may carry editAs, so it has to go when the element is replaced.
    EXPECT_FALSE(a.attribute("editAs") && c.changed);
    // In pugixml a missing child or attribute yields an empty value, not an error, so "" in the
    // table checks that the element is absent.
    EXPECT_EQ(std::string(a.child("xdr:ext").attribute("cx").value()), c.ext);
    EXPECT_EQ(std::string(a.child("xdr:pos").attribute("x").value()), c.pos);
    EXPECT_EQ(static_cast<bool>(a.child("xdr:from")), c.hasFrom);
    // The end marker would tie the size to the cells again, so it must be gone exactly when the
    // anchor was replaced.
    EXPECT_EQ(static_cast<bool>(a.child("xdr:to")), !c.changed);
    if (c.changed) {
      // The schema's order: from or pos, then ext, then the shape.
      EXPECT_EQ(std::string(a.first_child().next_sibling().name()), "xdr:ext");
    }
  }
}

}  // namespace
}  // namespace tavolen::spreadsheet::xlsx
