// The drawing records against a reference workbook written by Debian's
// Spreadsheet::WriteExcel (tests/data/picture/writeexcel_reference.xls, made
// by make_writeexcel_reference.pl there), and the plan's ids, sizes and
// record cutting on their own.

#include <gtest/gtest.h>

#include <cmath>

#include "core/app_error.h"
#include "spreadsheet/document/column_model.h"
#include "spreadsheet/picture/md5.h"
#include "spreadsheet/xls/officeart_anchor.h"
#include "spreadsheet/xls/officeart_drawing_group.h"
#include "spreadsheet/xls/officeart_sheet_drawing.h"
#include "spreadsheet/xls/officeart_template.h"
#include "biff_test_support.h"
#include "support/command.h"
#include "support/files.h"
#include "support/scratch_folder.h"
#include "support/test_jpeg.h"

namespace tavolen::spreadsheet::xls::officeart {
namespace {

using namespace tavolen::test_support;
using namespace tavolen::spreadsheet::xls::testing;
using picture::ComputeMd5;

// The reference: its globals' drawing group records and its sheet's
// drawing and Obj records, as they stand in the stream.
struct Reference {
  std::vector<std::uint8_t> stream;
  std::vector<BiffRecord> group;   // 0x00EB and the CONTINUE records after it
  std::vector<BiffRecord> sheet;   // 0x00EC and 0x005D records
};

const Reference& LoadReference() {
  static const Reference ref = [] {
    Reference r;
    r.stream = ReadWorkbookStream(DataPath("picture/writeexcel_reference.xls"));
    bool inGroup = false;
    for (const BiffRecord& rec : SplitRecords(r.stream)) {
      if (rec.type == 0x00EB) inGroup = true;
      else if (rec.type != 0x003C) inGroup = false;
      if (inGroup) r.group.push_back(rec);
      if (rec.type == 0x00EC || rec.type == 0x005D) r.sheet.push_back(rec);
    }
    return r;
  }();
  return ref;
}

// The reference sheet's column widths in characters, drawn with
// WriteExcel's model (7-pixel digits: characters * 7 + 5 pixels), and
// 18-point rows.
int ReferenceColumnPx(int col) {
  const double widths[] = {2, 32, 2, 20, 2, 2, 32, 2, 20, 2};
  if (col < 10) return static_cast<int>(widths[col] * 7) + 5;
  return 64;
}
int ReferenceRowPx(int row) { return row < 40 ? RowHeightPx(360) : 17; }

DrawingPicture FilePicture(const std::string& name) {
  const auto bytes = ReadBytes(DataPath("picture/" + name));
  DrawingPicture p;
  p.kind = BlipKind::kJpeg;
  p.uid = ComputeMd5(bytes);
  p.size = bytes.size();
  return p;
}

// The reference's three pictures in the order of its drawing: B3, G3, B12.
const char* const kReferenceFiles[] = {"placed_244x188.jpg", "rose.jpg", "placed_244x188.jpg"};

struct Placed {
  int col, row;
  double widthPt, heightPt;
};
const Placed kReferencePlaces[] = {{1, 2, 183, 141}, {6, 2, 52.5, 34.5}, {1, 11, 183, 141}};

std::vector<ClientAnchor> ReferenceAnchors() {
  std::vector<ClientAnchor> out;
  const Reference& ref = LoadReference();
  std::vector<std::uint8_t> drawing;
  for (const BiffRecord& r : ref.sheet) {
    if (r.type == 0x00EC) drawing.insert(drawing.end(), r.data.begin(), r.data.end());
  }
  for (std::size_t i = 0; i + 8 <= drawing.size(); ++i) {
    if (U16(drawing, i + 2) == 0xF010 && U32(drawing, i + 4) == 18) {
      ClientAnchor a;
      std::uint16_t* f[] = {&a.flags, &a.colL, &a.dxL, &a.rwT, &a.dyT, &a.colR, &a.dxR, &a.rwB, &a.dyB};
      for (int k = 0; k < 9; ++k) *f[k] = U16(drawing, i + 8 + 2 * k);
      out.push_back(a);
    }
  }
  return out;
}

TEST(OfficeArtReference, AnchorsAgreeWithWriteExcel) {
  const auto expected = ReferenceAnchors();
  ASSERT_EQ(expected.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    const Placed& p = kReferencePlaces[i];
    const ClientAnchor a = AnchorPicture(p.col, p.row, p.widthPt, p.heightPt, ReferenceColumnPx, ReferenceRowPx);
    EXPECT_EQ(a, expected[i]) << "picture " << i << ": ours " << a.colL << "," << a.dxL << " " << a.rwT << ","
                              << a.dyT << " - " << a.colR << "," << a.dxR << " " << a.rwB << "," << a.dyB;
  }
}

std::vector<std::vector<DrawingPicture>> ReferencePictures() {
  std::vector<DrawingPicture> sheet;
  for (const char* f : kReferenceFiles) sheet.push_back(FilePicture(f));
  return {sheet};
}

std::vector<std::uint8_t> WriteGroup(const DrawingGroupPlan& plan, const std::vector<std::string>& files,
                                     std::vector<std::uint16_t>* types = nullptr) {
  std::vector<std::uint8_t> out;
  plan.WriteRecords(
      [&](const std::uint8_t* p, std::size_t n) {
        if (types) types->push_back(static_cast<std::uint16_t>(p[0] | (p[1] << 8)));
        EXPECT_LE(n, 8228u);
        out.insert(out.end(), p, p + n);
      },
      [&](std::size_t sheet, std::size_t index, const ChunkWriter& write) {
        EXPECT_EQ(sheet, 0u);
        const auto bytes = ReadBytes(DataPath("picture/" + files.at(index)));
        for (std::size_t at = 0; at < bytes.size(); at += 1000) {  // odd chunks on purpose
          write(std::span<const std::uint8_t>(bytes.data() + at, std::min<std::size_t>(1000, bytes.size() - at)));
        }
      });
  return out;
}

TEST(OfficeArtReference, DrawingGroupIsByteForByteWriteExcels) {
  const Reference& ref = LoadReference();
  ASSERT_EQ(ref.group.size(), 4u);  // the store spans four records
  const DrawingGroupPlan plan(ReferencePictures(), GroupContinuation::kRepeatDrawingGroup);
  EXPECT_EQ(plan.BlipCount(), 2u);
  EXPECT_EQ(plan.BlipIndex(0, 0), 1u);
  EXPECT_EQ(plan.BlipIndex(0, 1), 2u);
  EXPECT_EQ(plan.BlipIndex(0, 2), 1u);
  EXPECT_EQ(plan.BlipReferences(0), 2u);
  EXPECT_EQ(plan.BlipReferences(1), 1u);
  const std::vector<std::string> files(std::begin(kReferenceFiles), std::end(kReferenceFiles));
  std::vector<std::uint16_t> types;
  const auto ours = WriteGroup(plan, files, &types);
  const std::size_t begin = ref.group.front().offset;
  const std::size_t end = ref.group.back().offset + 4 + ref.group.back().data.size();
  const std::vector<std::uint8_t> theirs(ref.stream.begin() + begin, ref.stream.begin() + end);
  EXPECT_EQ(ours.size(), plan.TotalRecordBytes());
  ASSERT_EQ(ours.size(), theirs.size());
  EXPECT_TRUE(ours == theirs) << "first difference at byte "
                              << (std::mismatch(ours.begin(), ours.end(), theirs.begin()).first - ours.begin());
  EXPECT_EQ(types, (std::vector<std::uint16_t>{0x00EB, 0x00EB, 0x003C, 0x003C}));
}

TEST(OfficeArtReference, PlainContinuationCarriesTheSameData) {
  const Reference& ref = LoadReference();
  const DrawingGroupPlan plan(ReferencePictures(), GroupContinuation::kContinue);
  const std::vector<std::string> files(std::begin(kReferenceFiles), std::end(kReferenceFiles));
  std::vector<std::uint16_t> types;
  const auto ours = WriteGroup(plan, files, &types);
  EXPECT_EQ(types, (std::vector<std::uint16_t>{0x00EB, 0x003C, 0x003C, 0x003C}));
  std::vector<std::uint8_t> oursData, theirsData;
  for (const BiffRecord& r : SplitRecords(ours)) oursData.insert(oursData.end(), r.data.begin(), r.data.end());
  for (const BiffRecord& r : ref.group) theirsData.insert(theirsData.end(), r.data.begin(), r.data.end());
  EXPECT_TRUE(oursData == theirsData);
  EXPECT_EQ(oursData.size(), plan.DataBytes());
}

std::vector<SheetPicture> ReferenceSheetPictures(const DrawingGroupPlan& plan, bool lock = false) {
  std::vector<SheetPicture> out;
  for (std::size_t i = 0; i < 3; ++i) {
    const Placed& p = kReferencePlaces[i];
    SheetPicture s;
    s.anchor = AnchorPicture(p.col, p.row, p.widthPt, p.heightPt, ReferenceColumnPx, ReferenceRowPx);
    s.blipIndex = plan.BlipIndex(0, i);
    s.lockAspectRatio = lock;
    out.push_back(s);
  }
  return out;
}

// Same drawing tree, same record cuts (each MsoDrawing ends with a shape's
// client data, its Obj follows), same Obj records; our FOPT carries one
// property more (the aspect-ratio lock).
TEST(OfficeArtReference, SheetDrawingHasWriteExcelsLayout) {
  const Reference& ref = LoadReference();
  const DrawingGroupPlan plan(ReferencePictures());
  const SheetDrawingIds ids = plan.SheetIds(0);
  EXPECT_EQ(ids.drawingId, 1u);
  EXPECT_EQ(ids.firstShapeId, 1024u);
  EXPECT_EQ(ids.shapeCount, 4u);
  EXPECT_EQ(ids.lastShapeId, 1027u);
  const auto ours = SplitRecords(SheetDrawingRecords(ids, ReferenceSheetPictures(plan)));
  ASSERT_EQ(ours.size(), ref.sheet.size());
  std::vector<std::uint8_t> ourDrawing, theirDrawing;
  for (std::size_t i = 0; i < ours.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(ours[i].type, ref.sheet[i].type);
    if (ours[i].type == 0x005D) {
      EXPECT_EQ(ours[i].data, ref.sheet[i].data);
    } else {
      EXPECT_EQ(ours[i].data.size(), ref.sheet[i].data.size() + 6);
      ourDrawing.insert(ourDrawing.end(), ours[i].data.begin(), ours[i].data.end());
      theirDrawing.insert(theirDrawing.end(), ref.sheet[i].data.begin(), ref.sheet[i].data.end());
    }
  }
  std::string ourDump = DumpOfficeArt(ourDrawing, {0x007F});
  for (std::size_t at; (at = ourDump.find("f00b v3 i4")) != std::string::npos;) ourDump.replace(at, 10, "f00b v3 i3");
  EXPECT_EQ(ourDump, DumpOfficeArt(theirDrawing));
  const std::string dump = DumpOfficeArt(ourDrawing);
  EXPECT_NE(dump.find(" 7f=800000 "), std::string::npos) << dump;
  EXPECT_EQ(dump.find("overrun"), std::string::npos) << dump;
  const std::string locked = DumpOfficeArt([&] {
    std::vector<std::uint8_t> d;
    for (const auto& r : SplitRecords(SheetDrawingRecords(ids, ReferenceSheetPictures(plan, true))))
      if (r.type == 0x00EC) d.insert(d.end(), r.data.begin(), r.data.end());
    return d;
  }());
  EXPECT_NE(locked.find(" 7f=800080 "), std::string::npos) << locked;
}

// ---- anchors in the application's own column model ----------------------

struct AnchorCase {
  const char* what;
  int col, row;
  double widthPt, heightPt;
  ClientAnchor expect;
};

TEST(PictureAnchor, TableInTheWholePixelModel) {
  // The worked example's sheet with the Japanese default font (8-px digits):
  // narrow columns of 2 characters are 21 px, B and G (32) 261 px, D and I
  // (20) 165 px; rows of 18 pt are 24 px.
  const document::ColumnModel model(8);
  const double widths[] = {2, 32, 2, 20, 2, 2, 32, 2, 20, 2};
  auto col = [&](int c) { return model.pixels(model.stored(c < 10 ? widths[c] : 8.38)); };
  auto row = [](int) { return RowHeightPx(360); };
  ASSERT_EQ(col(0), 21);
  ASSERT_EQ(col(1), 261);
  ASSERT_EQ(col(3), 165);
  const AnchorCase cases[] = {
      // 183 x 141 pt = 244 x 188 px at B3: ends in B at 244/261, row 10 at 20/24.
      {"worked example", 1, 2, 183, 141, {2, 1, 0, 2, 0, 1, 957, 9, 213}},
      {"right block", 6, 2, 183, 141, {2, 6, 0, 2, 0, 6, 957, 9, 213}},
      // Exactly one column and three rows: the end is the next cell's start.
      {"on the borders", 1, 0, 261 * 0.75, 72 * 0.75, {2, 1, 0, 0, 0, 2, 0, 3, 0}},
      // Wider than B: through C (21 px) into D.
      {"spanning", 1, 0, 300 * 0.75, 12, {2, 1, 0, 0, 0, 3, static_cast<std::uint16_t>(std::lround(18.0 / 165 * 1024)), 0, 171}},
      {"zero size", 3, 5, 0, 0, {2, 3, 0, 5, 0, 3, 0, 5, 0}},
      {"negative size", 3, 5, -10, -10, {2, 3, 0, 5, 0, 3, 0, 5, 0}},
      // Past the sheet's last column and row: held at the edge.
      {"past the edge", 254, 65534, 1000, 100, {2, 254, 0, 65534, 0, 255, 1023, 65535, 255}},
  };
  for (const AnchorCase& c : cases) {
    const ClientAnchor a = AnchorPicture(c.col, c.row, c.widthPt, c.heightPt, col, row);
    EXPECT_EQ(a, c.expect) << c.what << ": " << a.colL << "," << a.dxL << " " << a.rwT << "," << a.dyT << " - "
                           << a.colR << "," << a.dxR << " " << a.rwB << "," << a.dyB;
  }
}

TEST(PictureAnchor, HiddenColumnsAndRowsAreSteppedOver) {
  auto col = [](int c) { return c == 1 || c == 2 ? 0 : 100; };
  auto row = [](int r) { return r == 3 ? 0 : 20; };
  // Starts on hidden B: the picture begins at D; 150 px reach E at 50/100.
  const ClientAnchor a = AnchorPicture(1, 3, 150 * 0.75, 30 * 0.75, col, row);
  EXPECT_EQ(a.colL, 3);
  EXPECT_EQ(a.rwT, 4);
  EXPECT_EQ(a.colR, 4);
  EXPECT_EQ(a.dxR, 512);
  EXPECT_EQ(a.rwB, 5);
  EXPECT_EQ(a.dyB, 128);
}

TEST(PictureAnchor, RowHeightsInPixels) {
  EXPECT_EQ(RowHeightPx(360), 24);   // 18 pt
  EXPECT_EQ(RowHeightPx(270), 18);   // 13.5 pt
  EXPECT_EQ(RowHeightPx(255), 17);   // 12.75 pt
  EXPECT_EQ(RowHeightPx(0), 0);
  EXPECT_EQ(RowHeightPx(-5), 0);
}

// ---- the plan on its own -------------------------------------------------

DrawingPicture Pic(std::uint8_t tag, std::uint64_t size, BlipKind kind = BlipKind::kJpeg) {
  DrawingPicture p;
  p.kind = kind;
  p.uid.fill(tag);
  p.size = size;
  return p;
}

TEST(DrawingGroupPlan, ShapeIdClustersAcrossSheets) {
  std::vector<std::vector<DrawingPicture>> sheets(4);
  for (int i = 0; i < 1500; ++i) sheets[1].push_back(Pic(1, 10));
  for (int i = 0; i < 3; ++i) sheets[3].push_back(Pic(static_cast<std::uint8_t>(2 + i), 10));
  const DrawingGroupPlan plan(sheets);
  EXPECT_EQ(plan.SheetIds(0).drawingId, 0u);
  EXPECT_EQ(plan.SheetIds(2).drawingId, 0u);
  const SheetDrawingIds a = plan.SheetIds(1), b = plan.SheetIds(3);
  EXPECT_EQ(a.drawingId, 1u);
  EXPECT_EQ(a.firstShapeId, 1024u);
  EXPECT_EQ(a.shapeCount, 1501u);
  EXPECT_EQ(a.lastShapeId, 2524u);
  EXPECT_EQ(b.drawingId, 2u);
  EXPECT_EQ(b.firstShapeId, 3072u);  // the next free cluster
  EXPECT_EQ(b.shapeCount, 4u);
  EXPECT_EQ(b.lastShapeId, 3075u);
  EXPECT_EQ(plan.BlipCount(), 4u);
  EXPECT_EQ(plan.BlipReferences(0), 1500u);
  // The FDGG block as written.
  std::vector<std::uint8_t> out;
  plan.WriteRecords([&](const std::uint8_t* p, std::size_t n) { out.insert(out.end(), p, p + n); },
                    [](std::size_t, std::size_t, const ChunkWriter& w) {
                      const std::uint8_t ten[10] = {};
                      w(ten);
                    });
  ASSERT_EQ(out.size(), plan.TotalRecordBytes());
  const std::size_t fdgg = 4 + 8;  // BIFF header, DggContainer header
  EXPECT_EQ(U16(out, fdgg + 2), 0xF006);
  EXPECT_EQ(U32(out, fdgg + 4), 16u + 3 * 8);
  EXPECT_EQ(U32(out, fdgg + 8), 3076u);   // spidMax
  EXPECT_EQ(U32(out, fdgg + 12), 4u);     // cidcl: clusters + 1
  EXPECT_EQ(U32(out, fdgg + 16), 1505u);  // cspSaved
  EXPECT_EQ(U32(out, fdgg + 20), 2u);     // cdgSaved
  const std::uint32_t clusters[][2] = {{1, 1024}, {1, 477}, {2, 4}};
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(U32(out, fdgg + 24 + 8 * k), clusters[k][0]);
    EXPECT_EQ(U32(out, fdgg + 28 + 8 * k), clusters[k][1]);
  }
  // The sheet's records for 1500 pictures: one MsoDrawing and one Obj each.
  std::vector<SheetPicture> pics(1500);
  const auto records = SplitRecords(SheetDrawingRecords(a, pics));
  EXPECT_EQ(records.size(), 3000u);
  EXPECT_EQ(U16(records.back().data, 6), 1500);  // Obj id of the last picture
}

TEST(DrawingIds, WhatFitsDoesNotDependOnTheOrderOfTheInserts) {
  // Sheet 0's drawing (drawing 1) has 4 ids left in its cluster; sheet 1 has
  // no drawing (its group shape takes an id too); the group's largest id
  // leaves room for one more cluster.
  TemplateDrawingGroup group;
  group.present = true;
  group.fdggAt = 8;
  group.fdggBytes = 8 + 16 + 8;
  group.children = {{group.fdggAt, group.fdggBytes}};
  group.clusters = {{1, 1020}};
  group.spidMax = 65524 * 1024;
  group.shapesSaved = 1021;
  group.drawingsSaved = 1;
  TemplateSheetDrawing kept;
  kept.present = true;
  kept.drawingId = 1;
  kept.shapeCount = 1021;
  kept.lastShapeId = kept.largestShapeId = 2043;
  TemplateSheetDrawing none;
  const std::vector<const TemplateSheetDrawing*> drawings{&kept, &none};
  struct Case {
    int first, second;  // pictures on sheet 0 and sheet 1
    bool fit;
  };
  const Case cases[] = {{4, 0, true}, {5, 0, true},  {1028, 0, true}, {1029, 0, false},
                        {4, 7, true}, {5, 1, false}, {0, 1023, true}, {0, 1024, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.first) + " and " + std::to_string(c.second));
    // The inserts sheet by sheet, the other way round, and taking turns.
    std::vector<std::vector<std::size_t>> orders(3);
    for (int i = 0; i < c.first; ++i) orders[0].push_back(0);
    for (int i = 0; i < c.second; ++i) orders[0].push_back(1);
    orders[1].assign(orders[0].rbegin(), orders[0].rend());
    for (int i = 0; i < std::max(c.first, c.second); ++i) {
      if (i < c.second) orders[2].push_back(1);
      if (i < c.first) orders[2].push_back(0);
    }
    for (const auto& order : orders) {
      DrawingIds ids(group, drawings);
      bool fit = true;
      for (std::size_t s : order) {
        try {
          ids.AddPicture(s);
        } catch (const AppError& e) {
          EXPECT_NE(e.description().find("図形の ID が足りない"), std::string::npos) << e.description();
          fit = false;
          break;
        }
      }
      EXPECT_EQ(fit, c.fit);
    }
    // The save plans sheet by sheet and agrees.
    std::vector<std::vector<DrawingPicture>> sheets(2);
    sheets[0].assign(static_cast<std::size_t>(c.first), Pic(1, 10));
    sheets[1].assign(static_cast<std::size_t>(c.second), Pic(1, 10));
    bool planned = true;
    try {
      const DrawingGroupPlan plan(sheets, group, drawings);
      if (c.first > 0) {
        EXPECT_EQ(plan.SheetIds(0).pictureShapeIds.front(), 2044u);
      }
    } catch (const AppError&) {
      planned = false;
    }
    EXPECT_EQ(planned, c.fit);
  }
}

TEST(DrawingGroupPlan, SharingNeedsTheSameKindSizeAndId) {
  const DrawingGroupPlan plan({{Pic(1, 100), Pic(1, 100), Pic(1, 101), Pic(1, 100, BlipKind::kPng)},
                               {Pic(1, 100), Pic(2, 100, BlipKind::kJpegCmyk)}});
  EXPECT_EQ(plan.BlipCount(), 4u);
  EXPECT_EQ(plan.BlipIndex(0, 0), 1u);
  EXPECT_EQ(plan.BlipIndex(0, 1), 1u);
  EXPECT_EQ(plan.BlipIndex(0, 2), 2u);
  EXPECT_EQ(plan.BlipIndex(0, 3), 3u);
  EXPECT_EQ(plan.BlipIndex(1, 0), 1u);
  EXPECT_EQ(plan.BlipIndex(1, 1), 4u);
  EXPECT_EQ(plan.BlipReferences(0), 3u);
  EXPECT_EQ(plan.BlipFirstUse(3), (std::pair<std::size_t, std::size_t>{1, 1}));
  // The blip records: PNG 0xF01E/0x6E0, CMYK JPEG 0xF01D/0x6E2.
  std::vector<std::uint8_t> out;
  plan.WriteRecords([&](const std::uint8_t* p, std::size_t n) { out.insert(out.end(), p, p + n); },
                    [&](std::size_t s, std::size_t i, const ChunkWriter& w) {
                      std::vector<std::uint8_t> b(s == 0 && i == 2 ? 101 : 100, 0xAB);
                      w(b);
                    });
  std::vector<std::uint8_t> data;
  for (const auto& r : SplitRecords(out)) data.insert(data.end(), r.data.begin(), r.data.end());
  const std::string dump = DumpOfficeArt(data);
  EXPECT_NE(dump.find("f007 v2 i6"), std::string::npos) << dump;
  EXPECT_NE(dump.find("f01e v0 i6e0"), std::string::npos) << dump;
  // CMYK JPEGs too use the plain JPEG instance (Gnumeric drops 0x6E2).
  EXPECT_EQ(dump.find("i6e2"), std::string::npos) << dump;
  EXPECT_NE(dump.find("f01d v0 i46a"), std::string::npos) << dump;
  EXPECT_NE(dump.find("f001 vf i4"), std::string::npos) << dump;
}

TEST(DrawingGroupPlan, RecordCutsAndSizesForLargeStores) {
  for (auto continuation : {GroupContinuation::kContinue, GroupContinuation::kRepeatDrawingGroup}) {
    for (std::uint64_t size : {std::uint64_t{1}, std::uint64_t{8224 - 200}, std::uint64_t{8224},
                               std::uint64_t{3 * 8224 + 17}, std::uint64_t{1 << 20}}) {
      SCOPED_TRACE(size);
      const DrawingGroupPlan plan({{Pic(1, size), Pic(2, size / 2 + 1)}}, continuation);
      std::vector<std::uint8_t> out;
      std::vector<std::uint16_t> types;
      plan.WriteRecords(
          [&](const std::uint8_t* p, std::size_t n) {
            types.push_back(static_cast<std::uint16_t>(p[0] | (p[1] << 8)));
            out.insert(out.end(), p, p + n);
          },
          [&](std::size_t, std::size_t i, const ChunkWriter& w) {
            std::vector<std::uint8_t> b(i == 0 ? size : size / 2 + 1, static_cast<std::uint8_t>(i));
            for (std::size_t at = 0; at < b.size(); at += 5000)
              w(std::span<const std::uint8_t>(b.data() + at, std::min<std::size_t>(5000, b.size() - at)));
          });
      EXPECT_EQ(out.size(), plan.TotalRecordBytes());
      const auto records = SplitRecords(out);
      ASSERT_EQ(records.size(), types.size());
      for (std::size_t k = 0; k + 1 < records.size(); ++k) EXPECT_EQ(records[k].data.size(), 8224u);
      EXPECT_EQ(types[0], 0x00EB);
      for (std::size_t k = 1; k < types.size(); ++k) {
        const bool repeat = continuation == GroupContinuation::kRepeatDrawingGroup && k == 1 && types.size() > 2;
        EXPECT_EQ(types[k], repeat ? 0x00EB : 0x003C) << k;
      }
      std::vector<std::uint8_t> data;
      for (const auto& r : records) data.insert(data.end(), r.data.begin(), r.data.end());
      EXPECT_EQ(data.size(), plan.DataBytes());
      const std::string dump = DumpOfficeArt(data);
      EXPECT_EQ(dump.find("overrun"), std::string::npos);
      EXPECT_EQ(dump.substr(0, 10), "f000 vf i0");
    }
  }
}

TEST(DrawingGroupPlan, EmptyAndWrongSizedSources) {
  const DrawingGroupPlan none(std::vector<std::vector<DrawingPicture>>(2));
  EXPECT_TRUE(none.empty());
  EXPECT_EQ(none.TotalRecordBytes(), 0u);
  bool wrote = false;
  none.WriteRecords([&](const std::uint8_t*, std::size_t) { wrote = true; },
                    [](std::size_t, std::size_t, const ChunkWriter&) {});
  EXPECT_FALSE(wrote);
  EXPECT_TRUE(SheetDrawingRecords(none.SheetIds(0), {}).empty());

  const DrawingGroupPlan plan({{Pic(1, 100)}});
  for (std::size_t deliver : {std::size_t{0}, std::size_t{99}, std::size_t{101}}) {
    try {
      plan.WriteRecords([](const std::uint8_t*, std::size_t) {},
                        [&](std::size_t, std::size_t, const ChunkWriter& w) {
                          std::vector<std::uint8_t> b(deliver, 1);
                          w(b);
                        });
      ADD_FAILURE() << deliver;
    } catch (const AppError& e) {
      EXPECT_EQ(e.number(), 1004);
    }
  }
  // More picture data than one workbook can hold.
  EXPECT_THROW(DrawingGroupPlan({{Pic(1, 3'000'000'000ull), Pic(2, 2'000'000'000ull)}}), AppError);
}

}  // namespace
}  // namespace tavolen::spreadsheet::xls::officeart
