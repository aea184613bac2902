// The workbook stream the writer produces: positions that point into it
// (BoundSheet8, Index, DBCell, EXTSST) land where they should, Dimensions
// fits the cells, and what the program did not change stays as it was.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "spreadsheet/cfb/compound_file.h"
#include "spreadsheet/document/text.h"
#include "spreadsheet/engine/address.h"
#include "spreadsheet/document/text.h"
#include "spreadsheet/engine/address.h"
#include "spreadsheet/xls/model/sheet_editor.h"
#include "spreadsheet/xls/record_stream.h"
#include "spreadsheet/xls/records/cells.h"
#include "spreadsheet/xls/records/record_types.h"
#include "spreadsheet/xls/workbook_reader.h"
#include "spreadsheet/xls/workbook_writer.h"

namespace tavolen::spreadsheet::xls {
namespace {

std::string Data(const std::string& rel) { return std::string(TAVOLEN_TEST_DATA_DIR) + "/" + rel; }

// The stream's bytes as the file stores them, before the reader or writer has touched them, so a
// test can compare a written stream with its source.
Bytes WorkbookStreamOf(const std::string& path) {
  auto f = cfb::CompoundFileReader::Open(path);
  return f->ReadStream(WorkbookStreamName(*f));
}

// Keys each record by the position where its header starts, so a lookup finds nothing for a
// position inside a record. The records point into `s`, which must outlive the map. A stream that
// stops in the middle of a record fails the test here.
std::map<std::uint32_t, Record> RecordsByPosition(const Bytes& s) {
  std::map<std::uint32_t, Record> out;
  RecordReader rr(s.data(), s.size());
  Record r;
  while (rr.Next(r)) out[r.position] = r;
  EXPECT_FALSE(rr.truncated());
  return out;
}

// Checks every stream position the workbook stream holds.
void CheckPositions(const Bytes& s) {
  // The ASSERTs below leave this function at the first bad position, since going on would read a
  // record that is not there. The calling test still continues after it.
  const auto at = RecordsByPosition(s);
  // Gives -1 when no record starts at the position, which equals none of the record types it is
  // compared with.
  auto typeAt = [&](std::uint64_t pos) -> int {
    auto it = at.find(static_cast<std::uint32_t>(pos));
    return it == at.end() ? -1 : it->second.type;
  };
  for (const auto& [pos, r] : at) {
    if (r.type == rt::kBoundSheet8) {
      EXPECT_EQ(typeAt(ReadU32(r.data)), rt::kBof) << "BoundSheet8 at " << pos;
    }
    if (r.type == rt::kIndex) {
      EXPECT_EQ((r.size - 16) % 4, 0);
      // Zero means the Index names no DefColWidth record, so there is nothing to look up.
      const std::uint32_t defcol = ReadU32(r.data + 12);
      if (defcol) {
        EXPECT_EQ(typeAt(defcol), rt::kDefColWidth);
      }
      // From byte 16 on, the Index holds one 4-byte DBCell position for each block of rows.
      for (std::size_t k = 16; k + 4 <= r.size; k += 4) {
        const std::uint32_t db = ReadU32(r.data + k);
        ASSERT_EQ(typeAt(db), rt::kDbCell) << "Index entry " << (k - 16) / 4;
        const Record& d = at.at(db);
        // A DBCell gives the distance back to its block's first Row record, not a position. Zero
        // would point at the DBCell itself, so such a block is passed over.
        const std::uint32_t back = ReadU32(d.data);
        if (back == 0) continue;
        const std::uint32_t firstRow = db - back;
        ASSERT_EQ(typeAt(firstRow), rt::kRow);
        // Offsets count from the end of the first Row record (4 bytes of header, 16 of data), and
        // each further one from the position before it. With the first Row at 1000 and offsets 40
        // and 28, the base is 1020 and the rows' cells start at 1060 and 1088. The sum must
        // therefore carry on from row to row.
        std::uint64_t cell = firstRow + 4 + 16;
        for (std::size_t i = 0; 4 + 2 * i + 2 <= d.size; ++i) {
          cell += ReadU16(d.data + 4 + 2 * i);
          const int t = typeAt(cell);
          // Row and DBCell are accepted for rows without cells: a block of one empty row has
          // offset 0 and lands at the first Row plus 20, on the DBCell.
          EXPECT_TRUE(IsSingleCellRecord(static_cast<std::uint16_t>(t)) || t == rt::kRow || t == rt::kDbCell)
              << "DBCell at " << db << " row " << i << " points at type " << t;
        }
      }
    }
    if (r.type == rt::kExtSst) {
      for (std::size_t k = 2; k + 8 <= r.size; k += 8) {
        const std::uint32_t ib = ReadU32(r.data + k);
        const std::uint16_t off = ReadU16(r.data + k + 4);
        // A bucket holds a string's position in the stream and its offset within its record,
        // header included. Their difference is the record's start: 112 and 12 give 100. That may
        // be a CONTINUE when the table is longer than one record.
        const int t = typeAt(ib - off);
        EXPECT_TRUE(t == rt::kSst || t == rt::kContinue) << "EXTSST bucket at " << ib;
      }
    }
  }
}

// Keeps the compound file open as long as the workbook read from it. Members are destroyed in
// reverse order, so `wb` goes before `file`; keep them in this order.
struct EditedTemplate {
  std::unique_ptr<cfb::CompoundFileReader> file;
  std::unique_ptr<model::Workbook> wb;
};

std::vector<document::Area> Cells(const std::string& address) {
  return engine::ParseRangeAddress(address, document::kBiff8Sheet);
}
// Fills the UTF-8 and the UTF-16 form from the same text, so the two agree.
document::CellValue Text(const std::string& text) {
  document::CellValue v;
  v.kind = document::CellValue::Kind::kText;
  v.utf8 = text;
  document::Utf8ToUtf16(text, v.utf16);
  return v;
}
document::CellValue Number(double n) {
  document::CellValue v;
  v.kind = document::CellValue::Kind::kNumber;
  v.number = n;
  return v;
}

// The edits the tests below count on: changing a cell here changes their cell counts, Dimensions
// and number of formats. Row and column numbers start at 0, so the heights cover rows 1 to 300 and
// the width is column B's. D10 gets a format but no value, which makes it a cell of its own and
// adds one cell format.
EditedTemplate Edit(const std::string& path) {
  EditedTemplate t;
  t.file = cfb::CompoundFileReader::Open(path);
  t.wb = ReadWorkbook(*t.file);
  auto& sheet = t.wb->sheets[static_cast<std::size_t>(t.wb->FindSheet("Sheet1"))];
  model::SheetEditor ed(*t.wb, sheet);
  ed.SetRowHeight(0, 299, 18);
  ed.SetColumnWidth(1, 1, 32);
  ed.SetValue(Cells("D2,I2,D31,B200,J300"), Text("Ｎｏ．1"));
  ed.SetValue(Cells("C70"), Number(42));
  ed.Format(Cells("D10"), [](model::CellFormat& f) { f.setBottomLine(7); });
  return t;
}

class StreamStructure : public ::testing::TestWithParam<const char*> {};

TEST_P(StreamStructure, PositionsPointAtTheRightRecords) {
  auto t = Edit(Data(std::string("xls/") + GetParam()));
  const Bytes out = BuildWorkbookStream(*t.wb);
  CheckPositions(out);
  // And the result reads back with the same cells.
  auto again = ReadWorkbookStream(out, "again");
  const auto& a = t.wb->sheets[static_cast<std::size_t>(t.wb->FindSheet("Sheet1"))];
  const auto& b = again->sheets[static_cast<std::size_t>(again->FindSheet("Sheet1"))];
  std::size_t ca = 0, cb = 0;
  for (const auto& [n, row] : a.rows) ca += row.cells.size();
  for (const auto& [n, row] : b.rows) cb += row.cells.size();
  EXPECT_EQ(ca, cb);
  EXPECT_EQ(cb, 6u + 1u);  // five texts, a number, the bottom edge D10

  // The cell table comes after Dimensions and before the drawing and the
  // window settings, as in a sheet that had cells from the start.
  RecordReader rr(b.original.data(), b.original.size());
  // Counting starts at 1, so 0 means not seen. Without a drawing or window record `firstAfter`
  // stays 0 and the last check fails.
  Record r;
  std::size_t i = 0, dimensions = 0, lastCell = 0, firstAfter = 0;
  while (rr.Next(r)) {
    ++i;
    if (r.type == rt::kDimensions) dimensions = i;
    if (r.type == rt::kRow || r.type == rt::kDbCell || IsSingleCellRecord(r.type)) lastCell = i;
    if ((r.type == rt::kMsoDrawing || r.type == 0x023E) && !firstAfter) firstAfter = i;
  }
  EXPECT_LT(dimensions, lastCell);
  EXPECT_LT(lastCell, firstAfter);
}

TEST_P(StreamStructure, DimensionsCoverTheCells) {
  auto t = Edit(Data(std::string("xls/") + GetParam()));
  const Bytes out = BuildWorkbookStream(*t.wb);
  auto again = ReadWorkbookStream(out, "again");
  const auto& sheet = again->sheets[static_cast<std::size_t>(again->FindSheet("Sheet1"))];
  RecordReader rr(sheet.original.data(), sheet.original.size());
  Record r;
  bool found = false;
  while (rr.Next(r)) {
    if (r.type != rt::kDimensions) continue;
    found = true;
    // First row and column are counted from 0, the ends are one past the last. Row 1 has a height
    // but no cell, and so does not pull the first row down to 0.
    EXPECT_EQ(ReadU32(r.data), 1u);        // D2
    EXPECT_EQ(ReadU32(r.data + 4), 300u);  // J300, plus one
    EXPECT_EQ(ReadU16(r.data + 8), 1);     // B
    EXPECT_EQ(ReadU16(r.data + 10), 10);   // J, plus one
  }
  EXPECT_TRUE(found);
}

TEST_P(StreamStructure, WhatWasNotChangedStaysAsItWas) {
  const std::string path = Data(std::string("xls/") + GetParam());
  const Bytes before = WorkbookStreamOf(path);
  auto t = Edit(path);
  const Bytes out = BuildWorkbookStream(*t.wb);
  // Both streams go through the same reader, so what is compared below is the records it keeps for
  // each.
  auto wa = ReadWorkbookStream(before, "before");
  auto wb = ReadWorkbookStream(out, "after");

  // Globals: the same records in the same order, except cell formats and the
  // shared strings, which are written afresh.
  auto kept = [](const model::Workbook& w) {
    std::vector<std::pair<std::uint16_t, Bytes>> v;
    for (const auto& r : w.globals) {
      if (r.type == rt::kBoundSheet8) {
        v.emplace_back(r.type, Bytes(r.data.begin() + 4, r.data.end()));  // its position moves
      } else {
        v.emplace_back(r.type, r.data);
      }
    }
    return v;
  };
  EXPECT_EQ(kept(*wa), kept(*wb));
  // The one new format is D10's bottom edge. The old formats and strings must keep their indexes,
  // because cells on sheets that are copied refer to them by number.
  EXPECT_EQ(wb->formats.size(), wa->formats.size() + 1);
  for (std::size_t i = 0; i < wa->formats.size(); ++i) EXPECT_EQ(wa->formats.at(i), wb->formats.at(i));
  ASSERT_GE(wb->strings.size(), wa->strings.size());
  for (std::size_t i = 0; i < wa->strings.size(); ++i) EXPECT_EQ(wa->strings.at(i).text, wb->strings.at(i).text);

  // Every other sheet: byte for byte, but for its Index positions.
  ASSERT_EQ(wa->sheets.size(), wb->sheets.size());
  for (std::size_t i = 0; i < wa->sheets.size(); ++i) {
    if (wa->sheets[i].name == "Sheet1") continue;
    const Bytes& x = wa->sheets[i].original;
    const Bytes& y = wb->sheets[i].original;
    ASSERT_EQ(x.size(), y.size()) << wa->sheets[i].name;
    RecordReader rx(x.data(), x.size()), ry(y.data(), y.size());
    Record a, b;
    while (rx.Next(a)) {
      ASSERT_TRUE(ry.Next(b));
      EXPECT_EQ(a.type, b.type);
      // An Index holds positions in the whole stream, which move when the globals grow. Its size
      // stays the same, so the two sheets can still be read in step.
      if (a.type != rt::kIndex) {
        EXPECT_TRUE(std::equal(a.data, a.data + a.size, b.data, b.data + b.size));
      }
    }
  }

  // The edited sheet keeps its page setup, header, footer and breaks.
  const auto& sa = wa->sheets[static_cast<std::size_t>(wa->FindSheet("Sheet1"))];
  const auto& sb = wb->sheets[static_cast<std::size_t>(wb->FindSheet("Sheet1"))];
  // These are only the kept records. Cells, column information and Dimensions are built by the
  // writer at marked places, so the edits do not show up here.
  auto records = [](const model::Sheet& s) {
    std::vector<std::pair<std::uint16_t, Bytes>> v;
    for (const auto& r : s.records) v.emplace_back(r.type, r.data);
    return v;
  };
  EXPECT_EQ(records(sa), records(sb));
}

INSTANTIATE_TEST_SUITE_P(Templates, StreamStructure, ::testing::Values("lo-template.xls", "gnumeric-template.xls"));

TEST(StreamStructure, UntouchedSheetsAfterAGrowingGlobalsGetTheirIndexMoved) {
  // A sheet with rows whose Index is copied, not rewritten: make one, then
  // grow the globals (many new strings) while editing another sheet.
  auto t = Edit(Data("xls/lo-template.xls"));
  const Bytes first = BuildWorkbookStream(*t.wb);
  auto wb = ReadWorkbookStream(first, "first");
  // `memo` is Sheet1, the sheet left alone; the sheet named メモ is `other`, the one edited.
  auto& memo = wb->sheets[static_cast<std::size_t>(wb->FindSheet("Sheet1"))];
  ASSERT_FALSE(memo.modified);
  auto& other = wb->sheets[static_cast<std::size_t>(wb->FindSheet("メモ"))];
  model::SheetEditor ed(*wb, other);
  // Each text is different, so each adds a shared string: 3 bytes of header and 5 to 7 UTF-16
  // characters, 8,280 bytes in all. The check on the size below makes sure the sheets really
  // moved.
  for (int i = 0; i < 500; ++i) ed.SetValue(Cells("A" + std::to_string(i + 2)), Text("文字列 " + std::to_string(i)));
  const Bytes second = BuildWorkbookStream(*wb);
  ASSERT_GT(second.size(), first.size() + 5000);
  CheckPositions(second);
}

}  // namespace
}  // namespace tavolen::spreadsheet::xls

namespace tavolen::spreadsheet::xls {
namespace {

// A drawing layer that writes fixed records, as the picture code will.
class FakeDrawing : public DrawingLayer {
 public:
  // `own` is not owned and must outlive the layer; without it `SheetDrawing` names no record to
  // replace. `group_` holds finished records, so its size includes their headers.
  FakeDrawing(std::size_t sheet, const model::Sheet* own = nullptr) : sheet_(sheet), own_(own) {
    AppendRecord(group_, rt::kMsoDrawingGroup, Bytes(9000, 0x11));  // spans a CONTINUE record
  }
  std::uint64_t DrawingGroupSize() override { return group_.size(); }
  void WriteDrawingGroup(cfb::StreamSink& sink) override {
    // In pieces, as picture bytes come from files.
    for (std::size_t at = 0; at < group_.size(); at += 1000) {
      // The last piece is shorter: 9,000 bytes of data and two 4-byte headers make 9,008, nine
      // pieces of 1,000 and one of 8.
      sink.Write(group_.data() + at, std::min<std::size_t>(1000, group_.size() - at));
    }
  }
  // In place of the sheet's own drawing record, if it has one.
  std::optional<SheetDrawingEdit> SheetDrawing(std::size_t i) override {
    // No edit for other sheets, which keep the drawing they have.
    if (i != sheet_) return std::nullopt;
    SheetDrawingEdit e;
    AppendRecord(e.records, rt::kMsoDrawing, Bytes(40, 0x22));
    for (std::size_t k = 0; own_ && k < own_->records.size(); ++k) {
      if (own_->records[k].type == rt::kMsoDrawing) {
        // The range to replace is half open: `to` is one past the sheet's first MsoDrawing record.
        e.from = k;
        e.to = k + 1;
        break;
      }
    }
    return e;
  }

 private:
  std::size_t sheet_;
  const model::Sheet* own_;
  Bytes group_;
};

TEST(DrawingSeam, GroupBeforeTheStringsSheetDrawingAfterTheCells) {
  auto t = Edit(Data("xls/lo-template.xls"));
  const auto sheet1 = static_cast<std::size_t>(t.wb->FindSheet("Sheet1"));
  FakeDrawing drawing(sheet1, &t.wb->sheets[sheet1]);
  const Bytes out = BuildWorkbookStream(*t.wb, &drawing);
  CheckPositions(out);
  auto back = ReadWorkbookStream(out, "back");
  // Globals: one drawing group (the template's own left out), right before the SST.
  std::size_t groups = 0, at = 0;
  for (std::size_t i = 0; i < back->globals.size(); ++i) {
    if (back->globals[i].type == rt::kMsoDrawingGroup) {
      ++groups;
      at = i;
      EXPECT_EQ(back->globals[i].data, Bytes(rt::kMaxRecordData, 0x11));
    }
  }
  EXPECT_EQ(groups, 1u);
  EXPECT_EQ(back->globals[at + 1].type, rt::kContinue);
  // The group takes two records, itself and its CONTINUE, so the place of the strings is two after
  // it.
  EXPECT_EQ(back->globals.at(GlobalPlace::kSharedStrings), at + 2);
  // Sheet1: only the layer's drawing, after the cell table.
  const auto& s = back->sheets[sheet1];
  std::size_t drawings = 0;
  for (const auto& r : s.records) {
    if (r.type == rt::kMsoDrawing) {
      ++drawings;
      EXPECT_EQ(r.data, Bytes(40, 0x22));
    }
  }
  EXPECT_EQ(drawings, 1u);
  // A place is the index of the kept record that follows it, so this says the drawing comes
  // directly after the cells.
  EXPECT_EQ(s.records[s.records.at(SheetPlace::kCellTable)].type, rt::kMsoDrawing);
}

// Announces one byte more than it writes, the smallest mismatch the writer has to notice.
class LyingDrawing : public FakeDrawing {
 public:
  using FakeDrawing::FakeDrawing;
  std::uint64_t DrawingGroupSize() override { return FakeDrawing::DrawingGroupSize() + 1; }
};

TEST(DrawingSeam, AGroupOfAnotherSizeThanAnnouncedIsAnError) {
  auto t = Edit(Data("xls/lo-template.xls"));
  LyingDrawing drawing(0);
  EXPECT_THROW(BuildWorkbookStream(*t.wb, &drawing), AppError);
}

}  // namespace
}  // namespace tavolen::spreadsheet::xls
