// The shape ids the drawing part gives new pictures: never one that the
// template's drawing already has, and always a valid one, however large the
// template's ids are.

#include <gtest/gtest.h>

#include <pugixml.hpp>

#include <string>
#include <vector>

#include "spreadsheet/xlsx/drawing_part.h"

namespace tavolen::spreadsheet::xlsx {
namespace {

// The id texts go into the XML unchanged, so a case can plant values that are no valid id, such as
// "x" or "-1". The shapes are xdr:sp elements, which keeps them apart from the xdr:pic elements of
// added pictures.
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
  // Matching by local name needs no namespace prefix set up. The path demands a pic ancestor, so
  // the template's sp shapes are left out.
  for (const pugi::xpath_node& n : doc.select_nodes("//*[local-name()='pic']/*/*[local-name()='cNvPr']")) {
    ids.push_back(n.node().attribute("id").value());
  }
  // Counts ids of both kinds: a template shape lost on the way, or an extra one written, fails
  // here even when the new ids are right.
  EXPECT_EQ(doc.select_nodes("//*[local-name()='cNvPr']").size(), templateShapes + ids.size());
  return ids;
}

struct IdCase {
  const char* what;
  std::vector<std::string> templateIds;
  std::vector<std::string> added;  // three pictures
};

// A new id is the largest valid one plus one while that fits in 32 bits; after that, gaps are
// filled from 2 upwards. With 4294967294, 2 and 4 taken, the first picture gets 4294967295, then 3
// and 5 are the lowest free. Three pictures per case are what carries this one across the switch.
TEST(DrawingPartIds, NewPicturesTakeValidIdsNoShapeHas) {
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

}  // namespace
}  // namespace tavolen::spreadsheet::xlsx
