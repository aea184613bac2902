// The owner of a substream's kept records: where the records the writer
// builds go, and how inserting or removing a record moves those places.

#include "spreadsheet/xls/substream_records.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "spreadsheet/xls/records/record_types.h"
#include "spreadsheet/xls/records/setup.h"

namespace tavolen::spreadsheet::xls {
namespace {

RawRecord R(std::uint16_t type) { return RawRecord{type, {}}; }

// The stream order as text: record types in hex, places by name.
std::string Order(const SheetRecords& records) {
  static const char* const kNames[] = {"Index", "ColInfo", "Dimensions", "Cells", "MergeCells"};
  std::string out;
  records.Walk([&](SheetPlace p) { out += std::string(kNames[static_cast<int>(p)]) + " "; },
               [&](std::size_t, const RawRecord& r) {
                 char buf[8];
                 std::snprintf(buf, sizeof buf, "%04X ", r.type);
                 out += buf;
               });
  return out;
}

// BOF, Index, CalcMode, DefColWidth, ColInfo, Dimensions, cells, Window2, EOF
// as the reader keeps it.
SheetRecords TypicalSheet() {
  SheetRecords s;
  s.MarkHere(SheetPlace::kIndex);
  s.Append(R(0x000D));  // CalcMode
  s.Append(R(rt::kDefColWidth));
  s.MarkHere(SheetPlace::kColInfo);
  s.MarkHere(SheetPlace::kDimensions);
  s.MarkHere(SheetPlace::kCellTable);
  s.Append(R(rt::kWindow2));
  s.MarkHere(SheetPlace::kMergeCells);
  return s;
}

TEST(SubstreamRecords, PlacesAtTheSamePositionGoInTheirOrder) {
  EXPECT_EQ(Order(TypicalSheet()), "Index 000D 0055 ColInfo Dimensions Cells 023E MergeCells ");
}

TEST(SubstreamRecords, AnInsertedRecordGoesBeforeThePlacesAtItsPosition) {
  struct Case {
    const char* what;
    std::size_t at;
    std::string want;
  };
  const Case cases[] = {
      {"at the start: the Index stays right after the BOF", 0,
       "Index 00A1 000D 0055 ColInfo Dimensions Cells 023E MergeCells "},
      {"before the column information", 2, "Index 000D 0055 00A1 ColInfo Dimensions Cells 023E MergeCells "},
      {"after the cell table", 3, "Index 000D 0055 ColInfo Dimensions Cells 023E 00A1 MergeCells "},
  };
  for (const Case& c : cases) {
    SheetRecords s = TypicalSheet();
    s.Insert(c.at, R(rt::kSetup));
    EXPECT_EQ(Order(s), c.want) << c.what;
  }
}

TEST(SubstreamRecords, RemovingRecordsMovesThePlacesBehindThem) {
  SheetRecords s = TypicalSheet();
  s.Insert(1, R(rt::kSetup));
  s.Insert(0, R(rt::kSetup));
  EXPECT_EQ(s.RemoveAll(rt::kSetup), 2u);
  EXPECT_EQ(Order(s), Order(TypicalSheet()));
  EXPECT_EQ(s.RemoveAll(rt::kSetup), 0u);
}

TEST(SubstreamRecords, FindLooksInTheGivenRange) {
  SheetRecords s = TypicalSheet();
  EXPECT_EQ(s.Find(rt::kWindow2), 2u);
  EXPECT_EQ(s.Find(rt::kWindow2, 0, s.at(SheetPlace::kCellTable)), SheetRecords::npos);
  EXPECT_EQ(s.Find(rt::kDefColWidth, 2), SheetRecords::npos);
  EXPECT_EQ(s.Find(rt::kSetup), SheetRecords::npos);
}

TEST(SubstreamRecords, PageOrderGoesIntoTheSetupOrANewOneBeforeTheColumnInformation) {
  // No Setup: a new one before DefColWidth, the places after it move along.
  SheetRecords s = TypicalSheet();
  SetSheetPageOrder(s, true);
  EXPECT_EQ(Order(s), "Index 000D 00A1 0055 ColInfo Dimensions Cells 023E MergeCells ");
  const std::size_t at = s.Find(rt::kSetup);
  EXPECT_TRUE(SetupOverThenDown(s[at].data));
  // Its own Setup: changed in place, nothing inserted.
  SetSheetPageOrder(s, false);
  EXPECT_EQ(Order(s), "Index 000D 00A1 0055 ColInfo Dimensions Cells 023E MergeCells ");
  EXPECT_FALSE(SetupOverThenDown(s[at].data));

  // Without DefColWidth the new Setup goes right before the ColInfo records.
  SheetRecords bare;
  bare.MarkHere(SheetPlace::kIndex);
  bare.Append(R(0x000D));
  bare.MarkHere(SheetPlace::kColInfo);
  bare.MarkHere(SheetPlace::kDimensions);
  bare.MarkHere(SheetPlace::kCellTable);
  bare.MarkHere(SheetPlace::kMergeCells);
  SetSheetPageOrder(bare, true);
  EXPECT_EQ(Order(bare), "Index 000D 00A1 ColInfo Dimensions Cells MergeCells ");
}

}  // namespace
}  // namespace tavolen::spreadsheet::xls
