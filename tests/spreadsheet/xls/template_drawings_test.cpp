// The drawings a workbook was read with: what the reader finds in the
// drawing group and in a sheet's drawing, where new shapes go, and damaged
// drawing records refused with one clear message.

#include "spreadsheet/xls/officeart_template.h"

#include <gtest/gtest.h>

#include "core/app_error.h"
#include "spreadsheet/xls/byte_io.h"
#include "spreadsheet/xls/officeart_records.h"
#include "spreadsheet/xls/record_stream.h"
#include "spreadsheet/xls/workbook_reader.h"

namespace tavolen::spreadsheet::xls::officeart {
namespace {

constexpr std::uint16_t kMsoDrawing = 0x00EC, kMsoDrawingGroup = 0x00EB, kContinue = 0x003C, kObj = 0x005D,
                        kNote = 0x001C, kTxO = 0x01B6, kWindow2 = 0x023E, kBof = 0x0809, kEof = 0x000A;

// A group shape's SpContainer (FSPGR and FSP).
Bytes GroupShape() {
  Bytes b;
  AppendHeader(b, 0xF, 0, kSpContainer, 40);
  AppendHeader(b, 1, 0, kFspgr, 16);
  for (int i = 0; i < 4; ++i) AppendU32(b, 0);
  AppendHeader(b, 2, 0, kFsp, 8);
  AppendU32(b, 1024);
  AppendU32(b, kFspGroup | kFspPatriarch);
  return b;
}

// A shape's SpContainer with only its FSP.
Bytes Shape(std::uint32_t spid) {
  Bytes b;
  AppendHeader(b, 0xF, 0, kSpContainer, 16);
  AppendHeader(b, 2, 75, kFsp, 8);
  AppendU32(b, spid);
  AppendU32(b, kFspHaveAnchor | kFspHaveSpt);
  return b;
}

// The head of a DgContainer (its header, FDG, SpgrContainer header) for
// `shapes` bytes of shapes after the group shape.
Bytes DrawingHead(std::uint32_t shapes, std::uint32_t count, std::uint32_t last, std::uint32_t dgid = 1) {
  const std::uint32_t spgr = 48 + shapes;
  Bytes dg;
  AppendHeader(dg, 0xF, 0, kDgContainer, 16 + 8 + spgr);
  AppendHeader(dg, 0, static_cast<std::uint16_t>(dgid), kFdg, 8);
  AppendU32(dg, count);
  AppendU32(dg, last);
  AppendHeader(dg, 0xF, 0, kSpgrContainer, spgr);
  const Bytes g = GroupShape();
  AppendBytes(dg, g.data(), g.size());
  return dg;
}

Bytes ObjData(std::uint16_t id) {
  Bytes d;
  AppendU16(d, 0x0015);
  AppendU16(d, 0x0012);
  AppendU16(d, 0x0008);
  AppendU16(d, id);
  d.resize(26, 0);
  return d;
}

void Set16(Bytes& b, std::size_t at, std::uint16_t v) {
  for (int k = 0; k < 2; ++k) b.at(at + k) = static_cast<std::uint8_t>(v >> (8 * k));
}
void Set32(Bytes& b, std::size_t at, std::uint32_t v) {
  for (int k = 0; k < 4; ++k) b.at(at + k) = static_cast<std::uint8_t>(v >> (8 * k));
}

model::RawRecord Rec(std::uint16_t type, Bytes data = {}) { return {type, std::move(data)}; }

model::Sheet SheetWith(std::vector<model::RawRecord> suffix) {
  model::Sheet s;
  s.name = "Sheet1";
  s.modeled = true;
  for (auto& r : suffix) s.records.Append(std::move(r));  // all after the cell table
  return s;
}

TEST(TemplateDrawings, TheDrawingOfASheetAndWhereNewShapesGo) {
  // Two shapes, each in its own MsoDrawing with its Obj; the second with a
  // text box record and its text; an embedded chart's substream after the
  // first; a note and the window settings after the drawing.
  Bytes head = DrawingHead(48, 3, 1026);
  const Bytes s1 = Shape(1025), s2 = Shape(1026);
  AppendBytes(head, s1.data(), s1.size());
  model::Sheet sheet = SheetWith({
      Rec(kMsoDrawing, head), Rec(kObj, ObjData(7)), Rec(kBof, Bytes(16, 0)), Rec(kObj, ObjData(99)),
      Rec(kEof), Rec(kMsoDrawing, s2), Rec(kObj, ObjData(3)), Rec(kTxO, Bytes(18, 0)), Rec(kContinue, Bytes(5, 0)),
      Rec(kContinue, Bytes(16, 0)), Rec(kNote, Bytes(12, 0)), Rec(kWindow2, Bytes(18, 0))});
  const TemplateSheetDrawing t = ReadTemplateSheetDrawing(sheet);
  ASSERT_TRUE(t.present);
  EXPECT_EQ(t.drawingId, 1u);
  EXPECT_EQ(t.shapeCount, 3u);
  EXPECT_EQ(t.lastShapeId, 1026u);
  EXPECT_EQ(t.largestShapeId, 1026u);
  EXPECT_EQ(t.largestObjectId, 7u);  // the chart's own objects are its own
  EXPECT_EQ(t.firstRecord, 0u);
  EXPECT_EQ(t.insertRecord, 10u);  // before the note
  EXPECT_FALSE(t.splitInsert);
  EXPECT_EQ(t.spgrEnd, t.data.size());
}

TEST(TemplateDrawings, ADrawingCutOverContinueRecordsAndDataAfterTheGroup) {
  Bytes dg = DrawingHead(0, 1, 1024);
  // A solver container after the group, inside the DgContainer.
  Bytes solver;
  AppendHeader(solver, 0xF, 0, 0xF005, 0);
  Set32(dg, 4, ReadU32(dg.data() + 4) + 8);
  AppendBytes(dg, solver.data(), solver.size());
  const Bytes a(dg.begin(), dg.begin() + 30), b(dg.begin() + 30, dg.end());
  model::Sheet sheet = SheetWith({Rec(kMsoDrawing, a), Rec(kContinue, b), Rec(kWindow2, Bytes(18, 0))});
  const TemplateSheetDrawing t = ReadTemplateSheetDrawing(sheet);
  ASSERT_TRUE(t.present);
  EXPECT_EQ(t.spgrEnd, dg.size() - 8);
  EXPECT_TRUE(t.splitInsert);  // the group ends inside the CONTINUE record
  EXPECT_EQ(t.insertRecord, 2u);
}

TEST(TemplateDrawings, DamagedSheetDrawingsAreRefusedWithOneMessage) {
  const Bytes good = DrawingHead(0, 1, 1024);
  Bytes cut = good;
  cut.resize(cut.size() - 3);
  Bytes longer = good;
  Set32(longer, 28, 4000);  // SpgrContainer longer than the drawing
  Bytes noFdg = good;
  Set16(noFdg, 10, 0xF00B);
  Bytes notDg = good;
  Set16(notDg, 2, 0xF004);
  Bytes deep;  // containers nested far too deep
  for (int i = 0; i < 40; ++i) AppendHeader(deep, 0xF, 0, kSpgrContainer, static_cast<std::uint32_t>(8 * (39 - i)));
  Bytes deepDrawing = DrawingHead(static_cast<std::uint32_t>(deep.size()), 1, 1024);
  AppendBytes(deepDrawing, deep.data(), deep.size());
  struct Case {
    const char* what;
    std::vector<model::RawRecord> suffix;
  };
  const Case cases[] = {
      {"cut short", {Rec(kMsoDrawing, cut)}},
      {"a container longer than the drawing", {Rec(kMsoDrawing, longer)}},
      {"no FDG", {Rec(kMsoDrawing, noFdg)}},
      {"not a DgContainer", {Rec(kMsoDrawing, notDg)}},
      {"nested too deep", {Rec(kMsoDrawing, deepDrawing)}},
      {"bytes after the drawing", {Rec(kMsoDrawing, good), Rec(kContinue, Bytes(3, 0))}},
      {"an object without drawing", {Rec(kObj, ObjData(1))}},
      {"a short Obj", {Rec(kMsoDrawing, good), Rec(kObj, Bytes(4, 0))}},
      {"a header of 5 bytes", {Rec(kMsoDrawing, Bytes(5, 0))}},
  };
  for (const Case& c : cases) {
    const model::Sheet sheet = SheetWith(c.suffix);
    try {
      ReadTemplateSheetDrawing(sheet);
      ADD_FAILURE() << c.what << ": not refused";
    } catch (const AppError& e) {
      EXPECT_EQ(e.number(), 1004) << c.what;
      EXPECT_NE(e.description().find("壊れている"), std::string::npos) << c.what << ": " << e.description();
    }
  }
  EXPECT_FALSE(ReadTemplateSheetDrawing(SheetWith({Rec(kWindow2, Bytes(18, 0))})).present);
}

TEST(TemplateDrawings, TheShippedTemplatesGroupAndAGroupThatDoesNotParse) {
  auto wb = ParseWorkbookFile(std::string(TAVOLEN_SOURCE_DIR) + "/templates/list.dat");
  const TemplateDrawingGroup g = ReadTemplateDrawingGroup(wb->globals);
  ASSERT_TRUE(g.present);
  EXPECT_EQ(g.clusters.size(), 1u);
  EXPECT_EQ(g.clusters[0].drawingId, 1u);
  EXPECT_TRUE(g.blips.empty());
  EXPECT_EQ(g.storeBytes, 0u);
  EXPECT_NO_THROW(CheckTemplateDrawings(*wb));
  for (std::size_t i = 0; i < wb->globals.size(); ++i) {
    if (wb->globals[i].type == kMsoDrawingGroup) wb->globals.Edit(i).data.resize(5);
  }
  EXPECT_THROW(ReadTemplateDrawingGroup(wb->globals), AppError);
  EXPECT_THROW(CheckTemplateDrawings(*wb), AppError);
}

TEST(TemplateDrawings, TwoDrawingsWithOneIdAreRefused) {
  // They would take new shape ids out of the same clusters.
  auto wb = ParseWorkbookFile(std::string(TAVOLEN_TEST_DATA_DIR) + "/xls/lo-template.xls");
  EXPECT_NO_THROW(CheckTemplateDrawings(*wb));
  auto& second = wb->sheets.at(1);
  for (std::size_t i = 0; i < second.records.size(); ++i) {
    if (second.records[i].type == kMsoDrawing) {
      Set16(second.records.Edit(i).data, 8, 1 << 4);  // the FDG's instance: drawing 1, as on Sheet1
      break;
    }
  }
  try {
    CheckTemplateDrawings(*wb);
    ADD_FAILURE() << "not refused";
  } catch (const AppError& e) {
    EXPECT_EQ(e.number(), 1004);
    EXPECT_NE(e.description().find("図の ID が同じです"), std::string::npos) << e.description();
  }
}

TEST(TemplateDrawings, ANoteIsKeptAndNewShapesGoBeforeItsNoteRecord) {
  auto wb = ParseWorkbookFile(std::string(TAVOLEN_TEST_DATA_DIR) + "/picture/with-note.xls");
  EXPECT_NO_THROW(CheckTemplateDrawings(*wb));
  const auto& sheet = wb->sheets[static_cast<std::size_t>(wb->FindSheet("Sheet1"))];
  const TemplateSheetDrawing t = ReadTemplateSheetDrawing(sheet);
  ASSERT_TRUE(t.present);
  EXPECT_EQ(t.shapeCount, 2u);
  EXPECT_EQ(t.largestObjectId, 1u);
  ASSERT_LT(t.insertRecord, sheet.records.size());
  EXPECT_EQ(sheet.records[t.insertRecord].type, kNote);
}

}  // namespace
}  // namespace tavolen::spreadsheet::xls::officeart
