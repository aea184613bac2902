// The notes' drawing: a note whose box does not size with its cells gets its
// x:Anchor laid again over the sheet's new columns and rows, keeping its
// size (and, when it does not move with its cells either, its place); notes
// that size with their cells, other objects and anchors that do not parse
// are left, and everything but the changed anchors stays byte for byte.

#include <gtest/gtest.h>

#include <string>

#include "spreadsheet/xlsx/legacy_drawing.h"

namespace tavolen::spreadsheet::xlsx {
namespace {

std::string Part(const std::string& clientData) {
  return "<xml xmlns:v=\"urn:schemas-microsoft-com:vml\" xmlns:x=\"urn:schemas-microsoft-com:office:excel\">"
         "<v:shape id=\"s\" style=\"position:absolute;width:82pt\">"
         "<v:textbox><div>note &lt;text&gt;</div></v:textbox>" +
         clientData + "</v:shape></xml>";
}

TEST(LegacyDrawingKeptNotes, KeepTheirBoxWhateverTheCellsBecome) {
  // The template: columns of 64 px, rows of 20 px. The run: columns 0 and 1
  // of 16 px, column 2 hidden, the rest 100 px; rows of 24 px.
  const PixelGrid before{[](int) { return 64; }, [](int) { return 20; }};
  const PixelGrid after{[](int c) { return c < 2 ? 16 : c == 2 ? 0 : 100; }, [](int) { return 24; }};
  // The note's box over the template: from column 1 + 10 px (x 74) to column
  // 3 + 4 px (x 196), 122 px wide; from row 1 + 5 px (y 25) to row 3 + 15 px
  // (y 75), 50 px high.
  const std::string anchor = "<x:Anchor>\n    1, 10, 1, 5, 3, 4, 3, 15</x:Anchor>";
  struct Case {
    const char* what;
    std::string clientData;
    const char* anchorAfter;  // "" when the part stays as it was
  };
  // The application's reading of the two flags: present (or True) says the
  // box does not move / does not size with its cells.
  const std::string keepsAll = "<x:MoveWithCells/><x:SizeWithCells/>";
  const Case cases[] = {
      // Its place: x 74 lies in column 3 (from 32) at 42, y 25 in row 1 at 1;
      // 122 x 50 px on: x 196 in column 4 at 64, y 75 in row 3 at 3.
      {"keeps its place and size", "<x:ClientData ObjectType=\"Note\">" + keepsAll + anchor + "</x:ClientData>",
       "1:3, 42, 1, 1, 4, 64, 3, 3"},
      {"says True to both", "<x:ClientData ObjectType=\"Note\"><x:MoveWithCells>True</x:MoveWithCells>"
                            "<x:SizeWithCells> t </x:SizeWithCells>" + anchor + "</x:ClientData>",
       "1:3, 42, 1, 1, 4, 64, 3, 3"},
      // Its cell's corner (column 1 at 16, row 1 at 24), then 10 px in (as
      // far as column 1 is wide now: it is 16) and 5 px down; 122 px on, x
      // 148, is column 4 at 16.
      {"moves with its cell, keeps its size",
       "<x:ClientData ObjectType=\"Note\"><x:SizeWithCells/>" + anchor + "</x:ClientData>",
       "1:1, 10, 1, 5, 4, 16, 3, 7"},
      {"says False to keeping its place", "<x:ClientData ObjectType=\"Note\"><x:MoveWithCells>False"
                                          "</x:MoveWithCells><x:SizeWithCells/>" + anchor + "</x:ClientData>",
       "1:1, 10, 1, 5, 4, 16, 3, 7"},
      {"moves and sizes with its cells", "<x:ClientData ObjectType=\"Note\">" + anchor + "</x:ClientData>", ""},
      {"keeps its place, sizes with its cells",
       "<x:ClientData ObjectType=\"Note\"><x:MoveWithCells/>" + anchor + "</x:ClientData>", ""},
      {"says False to keeping its size", "<x:ClientData ObjectType=\"Note\"><x:MoveWithCells/><x:SizeWithCells>"
                                         "False</x:SizeWithCells>" + anchor + "</x:ClientData>", ""},
      {"no note", "<x:ClientData ObjectType=\"Button\">" + keepsAll + anchor + "</x:ClientData>", ""},
      {"an anchor that does not parse", "<x:ClientData ObjectType=\"Note\">" + keepsAll +
                                            "<x:Anchor>1, 10, 1</x:Anchor></x:ClientData>", ""},
      {"a stray end tag before it",
       "</x:ClientData><x:ClientData ObjectType=\"Note\">" + keepsAll + anchor + "</x:ClientData>",
       "1:3, 42, 1, 1, 4, 64, 3, 3"},
      {"no anchor", "<x:ClientData ObjectType=\"Note\">" + keepsAll + "<x:Row>0</x:Row></x:ClientData>", ""},
      {"already where it belongs", "<x:ClientData ObjectType=\"Note\">" + keepsAll +
                                       "<x:Anchor>1, 0, 1, 0, 2, 0, 2, 0</x:Anchor></x:ClientData>", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string part = Part(c.clientData);
    LegacyDrawing notes;
    const bool same = std::string(c.what) == "already where it belongs";
    notes.Load(part, before);
    const auto held = notes.Hold(same ? before : after);
    if (std::string(c.anchorAfter).empty()) {
      EXPECT_FALSE(held.has_value());
      continue;
    }
    ASSERT_TRUE(held.has_value());
    const std::string want = std::string(c.anchorAfter).substr(2);
    std::string expected = part;
    const std::size_t at = expected.find("Anchor>") + 7;
    expected.replace(at, expected.find("</x:Anchor>") - at, want);
    EXPECT_EQ(*held, expected);
  }
}

TEST(LegacyDrawingKeptNotes, SeveralNotesAndAnyPrefix) {
  const PixelGrid before{[](int) { return 64; }, [](int) { return 20; }};
  const PixelGrid after{[](int) { return 32; }, [](int) { return 20; }};
  const std::string part =
      "<xml xmlns:e=\"urn:schemas-microsoft-com:office:excel\">"
      "<e:ClientData ObjectType='Note'><e:MoveWithCells/><e:SizeWithCells/><e:Anchor>2, 0, 0, 0, 3, 0, 1, 0"
      "</e:Anchor></e:ClientData>"
      "<e:ClientData ObjectType=\"Note\"><e:MoveWithCells/><e:Anchor>2, 0, 0, 0, 3, 0, 1, 0</e:Anchor></e:ClientData>"
      "<e:ClientData ObjectType=\"Note\"><e:SizeWithCells/><e:Anchor>2, 0, 0, 0, 3, 0, 1, 0</e:Anchor></e:ClientData>"
      "</xml>";
  LegacyDrawing notes;
  notes.Load(part, before);
  EXPECT_TRUE(notes.anyKept());
  const auto held = notes.Hold(after);
  ASSERT_TRUE(held.has_value());
  // The first keeps x 128, 64 px wide: columns 4 and 6 now; the second sizes
  // with its cells; the third moves to column 2's corner, 64 px wide.
  EXPECT_EQ(*held,
            "<xml xmlns:e=\"urn:schemas-microsoft-com:office:excel\">"
            "<e:ClientData ObjectType='Note'><e:MoveWithCells/><e:SizeWithCells/><e:Anchor>4, 0, 0, 0, 6, 0, 1, 0"
            "</e:Anchor></e:ClientData>"
            "<e:ClientData ObjectType=\"Note\"><e:MoveWithCells/><e:Anchor>2, 0, 0, 0, 3, 0, 1, 0</e:Anchor>"
            "</e:ClientData>"
            "<e:ClientData ObjectType=\"Note\"><e:SizeWithCells/><e:Anchor>2, 0, 0, 0, 4, 0, 1, 0</e:Anchor>"
            "</e:ClientData>"
            "</xml>");
}

}  // namespace
}  // namespace tavolen::spreadsheet::xlsx
