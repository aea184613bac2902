// What a workbook's own drawings hold, as the engine asks before it takes
// new pictures: nothing, an empty drawing (only the group shape), or shapes.

#include "spreadsheet/xls/officeart_existing.h"

#include <gtest/gtest.h>

#include "spreadsheet/xls/byte_io.h"
#include "spreadsheet/xls/officeart_records.h"
#include "spreadsheet/xls/record_stream.h"
#include "spreadsheet/xls/workbook_reader.h"

namespace tavolen::spreadsheet::xls::officeart {
namespace {

constexpr std::uint16_t kMsoDrawing = 0x00EC, kMsoDrawingGroup = 0x00EB, kContinue = 0x003C, kObj = 0x005D,
                        kNote = 0x001C, kTxO = 0x01B6, kWindow2 = 0x023E;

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

// A DgContainer with the group shape and `more` further (empty) shapes.
Bytes Drawing(int more) {
  Bytes shapes = GroupShape();
  for (int i = 0; i < more; ++i) {
    AppendHeader(shapes, 0xF, 0, kSpContainer, 16);
    AppendHeader(shapes, 2, 75, kFsp, 8);
    AppendU32(shapes, static_cast<std::uint32_t>(1025 + i));
    AppendU32(shapes, kFspHaveAnchor | kFspHaveSpt);
  }
  Bytes spgr;
  AppendHeader(spgr, 0xF, 0, kSpgrContainer, static_cast<std::uint32_t>(shapes.size()));
  AppendBytes(spgr, shapes.data(), shapes.size());
  Bytes dg;
  AppendHeader(dg, 0xF, 0, kDgContainer, static_cast<std::uint32_t>(16 + spgr.size()));
  AppendHeader(dg, 0, 1, kFdg, 8);
  AppendU32(dg, static_cast<std::uint32_t>(more + 1));
  AppendU32(dg, static_cast<std::uint32_t>(1024 + more));
  AppendBytes(dg, spgr.data(), spgr.size());
  return dg;
}

document::RawRecord Rec(std::uint16_t type, Bytes data = {}) { return {type, std::move(data)}; }

TEST(ExistingDrawings, WhatASheetsDrawingHolds) {
  const Bytes empty = Drawing(0);
  Bytes cut = empty;
  cut.resize(cut.size() - 3);
  // One drawing split over MsoDrawing and CONTINUE, as writers may cut it.
  const Bytes first(empty.begin(), empty.begin() + 20), rest(empty.begin() + 20, empty.end());
  struct Case {
    const char* what;
    std::vector<document::RawRecord> suffix;
    DrawingContent want;
  };
  const Case cases[] = {
      {"no drawing", {Rec(kWindow2, Bytes(18, 0))}, DrawingContent::kNone},
      {"group shape only", {Rec(kMsoDrawing, empty), Rec(kWindow2, Bytes(18, 0))}, DrawingContent::kEmpty},
      {"group shape over CONTINUE", {Rec(kMsoDrawing, first), Rec(kContinue, rest)}, DrawingContent::kEmpty},
      {"a shape", {Rec(kMsoDrawing, Drawing(1))}, DrawingContent::kShapes},
      {"an object record", {Rec(kMsoDrawing, empty), Rec(kObj, Bytes(26, 0))}, DrawingContent::kShapes},
      {"a note", {Rec(kNote, Bytes(12, 0))}, DrawingContent::kShapes},
      {"a text box record", {Rec(kTxO, Bytes(18, 0))}, DrawingContent::kShapes},
      {"a drawing cut short", {Rec(kMsoDrawing, cut)}, DrawingContent::kShapes},
  };
  for (const Case& c : cases) {
    document::Sheet sheet;
    sheet.modeled = true;
    for (const auto& r : c.suffix) sheet.records.Append(r);
    EXPECT_EQ(SheetDrawingContent(sheet), c.want) << c.what;
  }
  // A sheet kept as read (a chart sheet) with any drawing cannot be written again.
  document::Sheet chart;
  AppendRecord(chart.original, kMsoDrawing, empty);
  EXPECT_EQ(SheetDrawingContent(chart), DrawingContent::kShapes);
  document::Sheet plain;
  AppendRecord(plain.original, kWindow2, Bytes(18, 0));
  EXPECT_EQ(SheetDrawingContent(plain), DrawingContent::kNone);
}

TEST(ExistingDrawings, AWorkbookHasShapesWhenItsGroupHoldsPicturesOrASheetHoldsShapes) {
  auto wb = ParseWorkbookFile(std::string(TAVOLEN_SOURCE_DIR) + "/templates/list.dat");
  EXPECT_FALSE(WorkbookHasShapes(*wb));  // an empty drawing group and an empty drawing
  // A picture store with one entry in the group.
  Bytes store;
  AppendHeader(store, 0xF, 1, kBStoreContainer, 0);
  Bytes group;
  AppendHeader(group, 0xF, 0, kDggContainer, static_cast<std::uint32_t>(store.size()));
  AppendBytes(group, store.data(), store.size());
  auto withStore = ParseWorkbookFile(std::string(TAVOLEN_SOURCE_DIR) + "/templates/list.dat");
  const std::size_t groupAt = withStore->globals.Find(kMsoDrawingGroup);
  ASSERT_NE(groupAt, GlobalRecords::npos);
  withStore->globals.Edit(groupAt).data = group;
  EXPECT_TRUE(WorkbookHasShapes(*withStore));
  // A group that does not parse counts as holding something.
  withStore->globals.Edit(groupAt).data.resize(5);
  EXPECT_TRUE(WorkbookHasShapes(*withStore));
  auto note = ParseWorkbookFile(std::string(TAVOLEN_TEST_DATA_DIR) + "/picture/with-note.xls");
  EXPECT_TRUE(WorkbookHasShapes(*note));
  auto pictures = ParseWorkbookFile(std::string(TAVOLEN_TEST_DATA_DIR) + "/picture/writeexcel_reference.xls");
  EXPECT_TRUE(WorkbookHasShapes(*pictures));
}

}  // namespace
}  // namespace tavolen::spreadsheet::xls::officeart
