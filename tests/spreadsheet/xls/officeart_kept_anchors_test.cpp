// The template's shapes that keep their size when the run changes the
// columns and rows under them: their anchors computed again over the new
// grid; shapes that size with their cells left as they are.

#include "spreadsheet/xls/officeart_kept_anchors.h"

#include <gtest/gtest.h>

#include <string>

#include "core/app_error.h"

#include "spreadsheet/xls/byte_io.h"
#include "spreadsheet/xls/officeart_anchor.h"
#include "spreadsheet/xls/records/record_types.h"

namespace tavolen::spreadsheet::xls::officeart {
namespace {

void Header(Bytes& b, std::uint16_t verInst, std::uint16_t type, std::uint32_t length) {
  AppendU16(b, verInst);
  AppendU16(b, type);
  AppendU32(b, length);
}

// How the drawing's data is cut into records: a second MsoDrawing after the
// shape's Obj, or a CONTINUE record right after the first (as a drawing
// longer than one record goes on), with a Obj after it.
enum class Split { kSecondDrawing, kContinue };

// The shape's Obj: FtCmo (a picture, object id 1) and FtEnd.
const Bytes kObjData = {0x15, 0x00, 0x12, 0x00, 0x08, 0x00, 0x01, 0x00, 0x11, 0x60, 0, 0, 0, 0, 0, 0,
                        0,    0,    0,    0,    0,    0,    0x00, 0x00, 0x00, 0x00};

// A drawing of one shape with this anchor: DgContainer > SpgrContainer >
// SpContainer > ClientAnchor, cut right in the anchor's data.
model::Sheet SheetWithShape(const ClientAnchor& a, Split split) {
  Bytes anchor;
  for (std::uint16_t v : {a.flags, a.colL, a.dxL, a.rwT, a.dyT, a.colR, a.dxR, a.rwB, a.dyB}) AppendU16(anchor, v);
  Bytes b;
  Header(b, 0x000F, 0xF002, 8 + 8 + 8 + 18);
  Header(b, 0x000F, 0xF003, 8 + 8 + 18);
  Header(b, 0x000F, 0xF004, 8 + 18);
  Header(b, 0x0000, 0xF010, 18);
  b.insert(b.end(), anchor.begin(), anchor.end());
  model::Sheet s;
  s.modeled = true;
  const std::size_t cut = b.size() - 7;
  s.records.Append({rt::kMsoDrawing, Bytes(b.begin(), b.begin() + static_cast<long>(cut))});
  if (split == Split::kSecondDrawing) {
    s.records.Append({rt::kObj, kObjData});
    s.records.Append({rt::kMsoDrawing, Bytes(b.begin() + static_cast<long>(cut), b.end())});
  } else {
    s.records.Append({rt::kContinue, Bytes(b.begin() + static_cast<long>(cut), b.end())});
    s.records.Append({rt::kObj, kObjData});
  }
  return s;
}

// The anchor's data, from the two drawing records.
ClientAnchor AnchorOf(const model::Sheet& s, Split split) {
  const std::size_t second = split == Split::kSecondDrawing ? 2 : 1;
  Bytes b = s.records[0].data;
  b.insert(b.end(), s.records[second].data.begin(), s.records[second].data.end());
  return ReadAnchor(b.data() + b.size() - 18);
}

TEST(KeptAnchors, ShapesThatKeepTheirSizeAreAnchoredAgainOverTheNewGrid) {
  // From B2 half-way in to D4: 103.5 x 25.5 pixels at 34.5, 8.5 px into B2,
  // over columns of 69 pixels (8 digits of 8 pixels and the padding) and rows of 17.
  const auto shape = [](std::uint16_t flags) {
    return ClientAnchor{flags, 1, 512, 1, 128, 3, 0, 3, 0};
  };
  struct Case {
    const char* what;
    std::uint16_t flags;
    ClientAnchor want;
  };
  const Case cases[] = {
      {"moves and sizes with its cells", 0, shape(0)},
      // Its corner stays in B2, as far in as B is wide now (21 px): the start of C.
      {"moves with its cell, keeps its size", 2, {2, 2, 0, 1, 91, 4, 200, 2, 107}},
      {"keeps its place and size", 3, {3, 3, 601, 1, 16, 5, 89, 2, 32}},
  };
  const document::ColumnModel model(8);
  for (const Split split : {Split::kSecondDrawing, Split::kContinue}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (split == Split::kContinue ? ", continued" : ", in two drawing records"));
      model::Sheet s = SheetWithShape(shape(c.flags), split);
      const SheetGrid before(s, model);
      // The run: columns A to C 2 characters (21 px), rows 1 to 4 18 points (24 px).
      for (int col = 0; col < 3; ++col) {
        s.columns[static_cast<std::size_t>(col)].present = true;
        s.columns[static_cast<std::size_t>(col)].width = model.stored(2);
      }
      for (std::uint32_t r = 0; r < 4; ++r) {
        s.rows[r].hasRecord = true;
        s.rows[r].heightTwips = 360;
      }
      EXPECT_EQ(HoldKeptAnchors(s, model, before), c.flags == 0 ? 0 : 1);
      EXPECT_EQ(AnchorOf(s, split), c.want);
      const std::size_t obj = split == Split::kSecondDrawing ? 1 : 2;
      EXPECT_EQ(s.records[obj].data, kObjData);  // the Obj record is left alone
      EXPECT_EQ(s.modified, c.flags != 0);
      // The size in pixels is the template's.
      if (c.flags != 0) {
        const PixelRect r = AnchorRect(AnchorOf(s, split), [&](int col) { return SheetGrid(s, model).columnPx(col); },
                                       [&](int row) { return SheetGrid(s, model).rowPx(row); });
        EXPECT_NEAR(r.right - r.left, 103.5, 0.1);
        EXPECT_NEAR(r.bottom - r.top, 25.5, 0.1);
      }
    }
  }
}

TEST(KeptAnchors, ADamagedDrawingIsRefusedAndLeftAsItWas) {
  // The shape's container claims more bytes than the drawing holds.
  model::Sheet s = SheetWithShape(ClientAnchor{2, 1, 512, 1, 128, 3, 0, 3, 0}, Split::kContinue);
  const document::ColumnModel model(8);
  const SheetGrid before(s, model);
  s.records.Edit(0).data[8 + 8 + 4] = 0x7F;
  s.columns[1].present = true;
  s.columns[1].width = model.stored(2);
  const model::Sheet was = s;
  try {
    HoldKeptAnchors(s, model, before);
    ADD_FAILURE() << "no error";
  } catch (const AppError& e) {
    EXPECT_EQ(e.number(), 1004);
    EXPECT_NE(e.description().find("長さが正しくありません"), std::string::npos) << e.description();
  }
  EXPECT_EQ(AnchorOf(s, Split::kContinue), AnchorOf(was, Split::kContinue));
}

}  // namespace
}  // namespace tavolen::spreadsheet::xls::officeart
