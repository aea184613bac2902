// The BIFF8 records the program writes, byte for byte, against their layout
// in the file format (type, length, then the fields in little-endian order).

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "spreadsheet/xls/byte_io.h"
#include "spreadsheet/xls/record_stream.h"
#include "spreadsheet/xls/records/bound_sheet.h"
#include "spreadsheet/xls/records/cells.h"
#include "spreadsheet/xls/records/col_info.h"
#include "spreadsheet/xls/records/dimensions.h"
#include "spreadsheet/xls/records/index.h"
#include "spreadsheet/xls/records/merge_cells.h"
#include "spreadsheet/xls/records/record_types.h"
#include "spreadsheet/xls/records/row.h"
#include "spreadsheet/xls/records/setup.h"
#include "spreadsheet/xls/records/unicode_string.h"
#include "spreadsheet/xls/records/xf.h"

namespace tavolen::spreadsheet::xls {
namespace {

// A whole record: its header, then `data`.
Bytes Rec(std::uint16_t type, const Bytes& data) {
  Bytes out{static_cast<std::uint8_t>(type), static_cast<std::uint8_t>(type >> 8),
            static_cast<std::uint8_t>(data.size()), static_cast<std::uint8_t>(data.size() >> 8)};
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

TEST(Records, CellsTheProgramMakes) {
  struct Case {
    const char* what;
    model::Cell cell;
    std::uint16_t type;
    Bytes data;
  };
  const Case cases[] = {
      {"Blank", MakeBlank(3, 2, 15), rt::kBlank, {0x03, 0x00, 0x02, 0x00, 0x0F, 0x00}},
      {"Blank on the last row and column", MakeBlank(65535, 255, 0x0FFF), rt::kBlank,
       {0xFF, 0xFF, 0xFF, 0x00, 0xFF, 0x0F}},
      {"LabelSst", MakeLabelSst(0x0102, 7, 0x0016, 0x00030201), rt::kLabelSst,
       {0x02, 0x01, 0x07, 0x00, 0x16, 0x00, 0x01, 0x02, 0x03, 0x00}},
      {"Number 1.5", MakeNumber(0, 0, 15, 1.5), rt::kNumber,
       {0x00, 0x00, 0x00, 0x00, 0x0F, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF8, 0x3F}},
      {"Number -2", MakeNumber(1, 1, 15, -2), rt::kNumber,
       {0x01, 0x00, 0x01, 0x00, 0x0F, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.cell.type, c.type);
    EXPECT_EQ(c.cell.data, c.data);
    EXPECT_EQ(c.cell.xf(), ReadU16(c.data.data() + 4));
  }
  EXPECT_EQ(LabelSstIndex(MakeLabelSst(0, 0, 15, 70000)), 70000u);
  EXPECT_EQ(LabelSstIndex(MakeBlank(0, 0, 15)), 0xFFFFFFFFu);  // not a LabelSst
}

TEST(Records, ColInfoOneRecordPerRunOfLikeColumns) {
  ColumnTable columns{};
  for (int c : {1, 2}) columns[c] = {true, 0x0924, 15, 0x0002};
  columns[3] = {true, 0x0924, 16, 0x0002};  // another format: a run of its own
  columns[255] = {true, 0, 15, 0x0001};     // hidden, the last column
  Bytes out;
  AppendColInfos(out, columns);
  Bytes want;
  for (const Bytes& data : {Bytes{0x01, 0x00, 0x02, 0x00, 0x24, 0x09, 0x0F, 0x00, 0x02, 0x00, 0x00, 0x00},
                            Bytes{0x03, 0x00, 0x03, 0x00, 0x24, 0x09, 0x10, 0x00, 0x02, 0x00, 0x00, 0x00},
                            Bytes{0xFF, 0x00, 0xFF, 0x00, 0x00, 0x00, 0x0F, 0x00, 0x01, 0x00, 0x00, 0x00}}) {
    const Bytes r = Rec(rt::kColInfo, data);
    want.insert(want.end(), r.begin(), r.end());
  }
  EXPECT_EQ(out, want);

  Bytes none;
  AppendColInfos(none, ColumnTable{});
  EXPECT_TRUE(none.empty());
}

TEST(Records, Dimensions) {
  struct Case {
    UsedRange range;
    Bytes data;
  };
  const Case cases[] = {
      {{0, 0, 0, 0}, Bytes(14, 0)},  // no cells
      {{2, 0x10000, 1, 256},
       {0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x01, 0x00, 0x00}},
  };
  for (const Case& c : cases) {
    Bytes out;
    AppendDimensions(out, c.range);
    EXPECT_EQ(out, Rec(rt::kDimensions, c.data));
  }
}

TEST(Records, IndexAndDbCell) {
  Bytes index;
  AppendIndex(index, 3, 70, 0x0204, {0x1000, 0x2000});
  EXPECT_EQ(index, Rec(rt::kIndex, {0x00, 0x00, 0x00, 0x00,    // reserved
                                    0x03, 0x00, 0x00, 0x00,    // rwMic
                                    0x46, 0x00, 0x00, 0x00,    // rwMac
                                    0x04, 0x02, 0x00, 0x00,    // DefColWidth's position
                                    0x00, 0x10, 0x00, 0x00,    // the DBCell records' positions
                                    0x00, 0x20, 0x00, 0x00}));
  EXPECT_EQ(IndexRecordSize(2), index.size());

  Bytes db;
  AppendDbCell(db, 0x0150, {0x0020, 0x0014});
  EXPECT_EQ(db, Rec(rt::kDbCell, {0x50, 0x01, 0x00, 0x00, 0x20, 0x00, 0x14, 0x00}));

  // Moving a copied Index: every stream position moves, the rows and the
  // positions that are not set (0) do not.
  Bytes moved;
  AppendIndex(moved, 3, 70, 0, {0x1000, 0x2000});
  ShiftIndex(moved.data() + 4, moved.size() - 4, 0x100);
  Bytes want;
  AppendIndex(want, 3, 70, 0, {0x1100, 0x2100});
  EXPECT_EQ(moved, want);
  ShiftIndex(moved.data() + 4, moved.size() - 4, -0x100);
  Bytes original;
  AppendIndex(original, 3, 70, 0, {0x1000, 0x2000});
  EXPECT_EQ(moved, original);
}

TEST(Records, MergeCellsAtMost1026AreasARecord) {
  std::vector<document::CellRect> areas{{1, 2, 3, 4}};
  Bytes one;
  AppendMergeCells(one, areas);
  EXPECT_EQ(one, Rec(rt::kMergeCells, {0x01, 0x00, 0x01, 0x00, 0x02, 0x00, 0x03, 0x00, 0x04, 0x00}));

  Bytes none;
  AppendMergeCells(none, {});
  EXPECT_TRUE(none.empty());

  std::vector<document::CellRect> many(1027);
  for (std::uint32_t i = 0; i < many.size(); ++i) many[i] = {i, i, 0, 1};
  Bytes out;
  AppendMergeCells(out, many);
  RecordReader rr(out.data(), out.size());
  Record r;
  ASSERT_TRUE(rr.Next(r));
  EXPECT_EQ(r.type, rt::kMergeCells);
  EXPECT_EQ(r.size, 2 + 8 * 1026);
  EXPECT_EQ(ReadU16(r.data), 1026);
  ASSERT_TRUE(rr.Next(r));
  EXPECT_EQ(r.size, 2 + 8);
  EXPECT_EQ(ReadU16(r.data), 1);
  EXPECT_EQ(ReadU16(r.data + 2), 1026);  // the last area's first row
  EXPECT_FALSE(rr.Next(r));
}

TEST(Records, RowKeepsItsWordsAndSetsTheReservedBit) {
  model::Row row;
  row.heightTwips = 0x8168;  // the top bit is not part of the height
  row.flags = 0x0040 | 0x0080;  // fUnsynced, fGhostDirty; reserved bit left clear
  row.xfWord = 0x4016;
  row.unused = 0xABCD;
  Bytes out;
  AppendRow(out, 0x1234, row, 2, 9);
  EXPECT_EQ(out, Rec(rt::kRow, {0x34, 0x12,    // rw
                                0x02, 0x00,    // colMic
                                0x09, 0x00,    // colMac
                                0x68, 0x01,    // miyRw
                                0x00, 0x00,    // reserved
                                0xCD, 0xAB,    // unused1, as read
                                0xC0, 0x01,    // flags with the reserved bit set
                                0x16, 0x40}));  // ixfe and its flags
  EXPECT_EQ(out.size(), 4 + kRowRecordSize);
}

TEST(Records, DefaultSetupAndThePageOrderBit) {
  const Bytes setup = DefaultSetup();
  const Bytes want = {0x00, 0x00,  // iPaperSize
                      0x64, 0x00,  // iScale 100 %
                      0x01, 0x00,  // iPageStart
                      0x01, 0x00,  // iFitWidth
                      0x01, 0x00,  // iFitHeight
                      0x06, 0x00,  // fPortrait, fNoPls
                      0x00, 0x00,  // iRes
                      0x00, 0x00,  // iVRes
                      0x33, 0x33, 0x33, 0x33, 0x33, 0x33, 0xD3, 0x3F,  // numHdr 0.3 inch
                      0x33, 0x33, 0x33, 0x33, 0x33, 0x33, 0xD3, 0x3F,  // numFtr 0.3 inch
                      0x01, 0x00};  // iCopies
  EXPECT_EQ(setup, want);
  ASSERT_EQ(setup.size(), kSetupSize);

  Bytes over = setup;
  ASSERT_TRUE(SetSetupOverThenDown(over, true));
  EXPECT_EQ(over[10], 0x07);  // fLeftToRight, the other bits kept
  EXPECT_TRUE(SetupOverThenDown(over));
  ASSERT_TRUE(SetSetupOverThenDown(over, false));
  EXPECT_EQ(over, setup);
  EXPECT_FALSE(SetupOverThenDown(over));

  Bytes shortData(kSetupSize - 1, 0xFF);
  EXPECT_FALSE(SetSetupOverThenDown(shortData, false));
  EXPECT_EQ(shortData, Bytes(kSetupSize - 1, 0xFF));
  EXPECT_FALSE(SetupOverThenDown(shortData));
}

TEST(Records, XfIsItsTwentyBytes) {
  model::CellFormat::Raw raw{};
  for (std::size_t i = 0; i < raw.size(); ++i) raw[i] = static_cast<std::uint8_t>(i + 1);
  Bytes out;
  AppendXf(out, model::CellFormat(raw));
  EXPECT_EQ(out, Rec(rt::kXf, Bytes(raw.begin(), raw.end())));
}

TEST(Records, BoundSheetPositionPatchedInPlace) {
  // lbPlyPos, hsState, dt, then the name as a short string (compressed).
  Bytes data = {0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x02, 0x00, 'A', 'b'};
  PatchBoundSheetPosition(data.data(), 0x0A0B0C0D);
  EXPECT_EQ(data, (Bytes{0x0D, 0x0C, 0x0B, 0x0A, 0x01, 0x00, 0x02, 0x00, 'A', 'b'}));
  const Record r{rt::kBoundSheet8, 0, data.data(), static_cast<std::uint16_t>(data.size())};
  const auto b = ReadBoundSheet(r);
  ASSERT_TRUE(b);
  EXPECT_EQ(b->position, 0x0A0B0C0Du);
  EXPECT_EQ(b->visibility, 1);
  EXPECT_EQ(b->kind, 0);
  EXPECT_EQ(b->name, u"Ab");
}

TEST(Records, UnicodeCharactersCompressedWhenEveryOneFitsInAByte) {
  struct Case {
    std::u16string text;
    bool compressed;
    Bytes chars;
  };
  const Case cases[] = {
      {u"Ab", true, {'A', 'b'}},
      {u"\u00E9", true, {0xE9}},
      {u"A\u65E5", false, {'A', 0x00, 0xE5, 0x65}},
      {u"", true, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FitsCompressed(c.text), c.compressed);
    Bytes out;
    AppendUnicodeChars(out, c.text);
    EXPECT_EQ(out, c.chars);
  }
}

}  // namespace
}  // namespace tavolen::spreadsheet::xls
