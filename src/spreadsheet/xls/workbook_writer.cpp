#include "spreadsheet/xls/workbook_writer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "spreadsheet/document/workbook_file.h"
#include "spreadsheet/oleps/summary_information.h"
#include "spreadsheet/xls/record_stream.h"
#include "spreadsheet/xls/records/bof.h"
#include "spreadsheet/xls/records/bound_sheet.h"
#include "spreadsheet/xls/records/col_info.h"
#include "spreadsheet/xls/records/dimensions.h"
#include "spreadsheet/xls/records/index.h"
#include "spreadsheet/xls/records/merge_cells.h"
#include "spreadsheet/xls/records/record_types.h"
#include "spreadsheet/xls/records/row.h"
#include "spreadsheet/xls/records/sst.h"
#include "spreadsheet/xls/records/xf.h"
#include "spreadsheet/xls/workbook_reader.h"

namespace tavolen::spreadsheet::xls {
namespace {

using model::Sheet;
using model::Workbook;

[[noreturn]] void FailTooLarge() {
  throw AppError(error_code::kApplicationDefined, "ブックが大きすぎるため保存できません (4 GB を超えます)。");
}

class VectorSink : public cfb::StreamSink {
 public:
  explicit VectorSink(Bytes& out) : out_(out) {}
  void Write(const void* data, std::size_t size) override {
    const auto* p = static_cast<const std::uint8_t*>(data);
    out_.insert(out_.end(), p, p + size);
  }

 private:
  Bytes& out_;
};

class CountingSink : public cfb::StreamSink {
 public:
  explicit CountingSink(cfb::StreamSink& inner) : inner_(inner) {}
  void Write(const void* data, std::size_t size) override {
    inner_.Write(data, size);
    count_ += size;
  }
  std::uint64_t count() const { return count_; }

 private:
  cfb::StreamSink& inner_;
  std::uint64_t count_ = 0;
};

void AppendRaw(Bytes& out, const model::RawRecord& r) { AppendRecord(out, r.type, r.data); }

// Drops the added cell formats nothing uses any more (a border set in
// several steps leaves formats behind) and renumbers the rest.
void CompactFormats(Workbook& wb) {
  const std::size_t original = wb.formats.originalCount();
  if (wb.formats.size() == original) return;
  std::vector<bool> used(wb.formats.size(), false);
  auto mark = [&](std::uint16_t xf) {
    if (xf < used.size()) used[xf] = true;
  };
  for (const Sheet& sh : wb.sheets) {
    if (!sh.modeled) continue;
    for (const auto& [rn, row] : sh.rows) {
      if (row.hasRecord && row.hasFormat()) mark(row.xf());
      for (const auto& c : row.cells) mark(c.xf());
    }
    for (const auto& col : sh.columns) {
      if (col.present) mark(col.xf);
    }
  }
  const std::vector<std::uint16_t> map = wb.formats.DropUnusedAdded(used);
  auto remap = [&](std::uint16_t xf) { return xf >= original && xf < map.size() ? map[xf] : xf; };
  for (Sheet& sh : wb.sheets) {
    if (!sh.modeled) continue;
    for (auto& [rn, row] : sh.rows) {
      if (row.hasRecord && row.hasFormat()) {
        row.xfWord = static_cast<std::uint16_t>((row.xfWord & 0xF000) | (remap(row.xf()) & 0x0FFF));
      }
      for (auto& c : row.cells) c.setXf(remap(c.xf()));
    }
    for (auto& col : sh.columns) {
      if (col.present) col.xf = remap(col.xf);
    }
  }
}

// The rows that get a Row record (those that had one and those with cells)
// and the range the cells cover.
struct CellTableShape {
  std::vector<std::uint32_t> rowNumbers;
  UsedRange used;
  std::size_t blocks = 0;  // row blocks from the first row's to the last row's
  std::size_t filledBlocks = 0;  // those with rows: each gets a DBCell, listed by the Index
};

CellTableShape ShapeOf(const Sheet& sh) {
  CellTableShape t;
  bool anyCell = false;
  for (const auto& [rn, row] : sh.rows) {
    if (!row.hasRecord && row.cells.empty()) continue;
    t.rowNumbers.push_back(rn);
    if (row.cells.empty()) continue;
    if (!anyCell) {
      t.used.rowMic = rn;
      t.used.colMic = row.cells.front().col;
      t.used.colMac = static_cast<std::uint16_t>(row.cells.back().col + 1);
      anyCell = true;
    }
    t.used.rowMac = rn + 1;
    t.used.colMic = std::min(t.used.colMic, row.cells.front().col);
    t.used.colMac = std::max<std::uint16_t>(t.used.colMac, static_cast<std::uint16_t>(row.cells.back().col + 1));
  }
  if (!t.rowNumbers.empty()) {
    t.blocks = t.rowNumbers.back() / kRowsPerBlock - t.rowNumbers.front() / kRowsPerBlock + 1;
  }
  for (std::size_t k = 0; k < t.rowNumbers.size(); ++k) {
    if (k == 0 || t.rowNumbers[k] / kRowsPerBlock != t.rowNumbers[k - 1] / kRowsPerBlock) ++t.filledBlocks;
  }
  return t;
}

// The rows and cells, block by block, each block ended by its DBCell (a
// block without rows between two others has none). `pos` is the stream
// position of `out`'s start; returns the DBCell records' stream positions.
std::vector<std::uint32_t> AppendCellTable(Bytes& out, const Sheet& sh, const CellTableShape& t, std::uint64_t pos) {
  std::vector<std::uint32_t> dbCells;
  if (!t.blocks) return dbCells;
  const std::vector<std::uint32_t>& rowNumbers = t.rowNumbers;
  std::size_t next = 0;
  const std::uint32_t firstBlock = rowNumbers.front() / kRowsPerBlock;
  for (std::uint32_t b = firstBlock; b < firstBlock + t.blocks; ++b) {
    std::size_t end = next;
    while (end < rowNumbers.size() && rowNumbers[end] / kRowsPerBlock == b) ++end;
    if (end == next) continue;
    const std::size_t firstRow = out.size();
    for (std::size_t k = next; k < end; ++k) {
      const model::Row& row = sh.rows.at(rowNumbers[k]);
      model::Row synthesized;
      const model::Row* src = &row;
      if (!row.hasRecord) {
        synthesized.heightTwips = sh.defaultRowTwips;
        src = &synthesized;
      }
      const std::uint16_t colMic = row.cells.empty() ? 0 : row.cells.front().col;
      const std::uint16_t colMac = row.cells.empty() ? 0 : static_cast<std::uint16_t>(row.cells.back().col + 1);
      AppendRow(out, rowNumbers[k], *src, colMic, colMac);
    }
    std::size_t previous = firstRow + 4 + kRowRecordSize;
    std::vector<std::uint16_t> offsets;
    for (std::size_t k = next; k < end; ++k) {
      const std::size_t start = out.size();
      offsets.push_back(static_cast<std::uint16_t>(std::min<std::size_t>(start - previous, 0xFFFF)));
      previous = start;
      for (const auto& c : sh.rows.at(rowNumbers[k]).cells) {
        AppendRecord(out, c.type, c.data);
        for (const auto& tr : c.trailing) AppendRaw(out, tr);
      }
    }
    dbCells.push_back(static_cast<std::uint32_t>(pos + out.size()));
    AppendDbCell(out, static_cast<std::uint32_t>(out.size() - firstRow), offsets);
    next = end;
  }
  return dbCells;
}

// An edited worksheet at stream position `pos`: its kept records with the
// records built from its fields in their places, then the Index filled in
// once the positions it points to are known. `drawing`, when given, puts
// the drawing layer's records in place of the sheet's own drawing records.
Bytes SerializeSheet(const Sheet& sh, std::uint64_t pos, const SheetDrawingEdit* drawing) {
  const CellTableShape shape = ShapeOf(sh);
  Bytes out;
  AppendRaw(out, sh.bof);
  std::size_t indexStart = 0;
  std::uint32_t defColWidthPos = 0;
  std::vector<std::uint32_t> dbCells;
  const std::size_t cellTableAt = sh.records.at(SheetPlace::kCellTable);
  sh.records.Walk(
      [&](SheetPlace place) {
        switch (place) {
          case SheetPlace::kIndex:
            indexStart = out.size();
            AppendIndex(out, 0, 0, 0, std::vector<std::uint32_t>(shape.filledBlocks, 0));  // a placeholder
            break;
          case SheetPlace::kColInfo: AppendColInfos(out, sh.columns); break;
          case SheetPlace::kDimensions: AppendDimensions(out, shape.used); break;
          case SheetPlace::kCellTable:
            dbCells = AppendCellTable(out, sh, shape, pos);
            // A new drawing of the sheet's own comes right after the cells.
            if (drawing && drawing->from == drawing->to) AppendBytes(out, drawing->records.data(), drawing->records.size());
            break;
          case SheetPlace::kMergeCells: AppendMergeCells(out, sh.merged); break;
        }
      },
      [&](std::size_t i, const model::RawRecord& rec) {
        if (i < cellTableAt) {
          if (rec.type == rt::kDefColWidth) defColWidthPos = static_cast<std::uint32_t>(pos + out.size());
        } else if (drawing && drawing->from < drawing->to && i >= drawing->from && i < drawing->to) {
          // The drawing layer writes these records anew.
          if (i == drawing->from) AppendBytes(out, drawing->records.data(), drawing->records.size());
          return;
        }
        AppendRaw(out, rec);
      });
  AppendRaw(out, sh.eof);

  const std::vector<std::uint32_t>& rows = shape.rowNumbers;
  Bytes index;
  AppendIndex(index, rows.empty() ? 0 : rows.front(), rows.empty() ? 0 : rows.back() + 1, defColWidthPos, dbCells);
  std::copy(index.begin(), index.end(), out.begin() + static_cast<std::ptrdiff_t>(indexStart));
  return out;
}

// A substream written as read: only its Index record's stream positions move.
Bytes ShiftedOriginal(const Sheet& sh, std::uint64_t pos) {
  Bytes out = sh.original;
  const std::int64_t delta = static_cast<std::int64_t>(pos) - static_cast<std::int64_t>(sh.originalPosition);
  if (delta == 0) return out;
  RecordReader rr(out.data(), out.size());
  Record r;
  int depth = 0;
  while (rr.Next(r)) {
    if (IsBof(r.type)) {
      ++depth;
    } else if (r.type == rt::kEof) {
      --depth;
    } else if (r.type == rt::kIndex && depth == 1) {
      ShiftIndex(out.data() + r.position + 4, r.size, delta);
    }
  }
  return out;
}

struct Chunk {
  bool drawing = false;
  Bytes bytes;
};

// The globals as written: runs of bytes with the drawing group's place
// between them, and where each BoundSheet8 record's stream position goes.
struct GlobalsOut {
  std::vector<Chunk> chunks{1};
  std::vector<std::pair<std::size_t, std::size_t>> boundAt;  // chunk, offset of the record's data
  std::uint64_t size = 0;
};

GlobalsOut SerializeGlobals(const Workbook& wb, std::uint64_t drawingSize) {
  GlobalsOut g;
  std::vector<Chunk>& chunks = g.chunks;
  std::uint64_t written = 0;  // bytes of the chunks before the current one
  bool inDrawingGroup = false;
  wb.globals.Walk(
      [&](GlobalPlace place) {
        if (place == GlobalPlace::kFormats) {
          for (std::size_t f = 0; f < wb.formats.size(); ++f) AppendXf(chunks.back().bytes, wb.formats.at(f));
          return;
        }
        if (drawingSize > 0) {
          written += chunks.back().bytes.size();
          chunks.push_back(Chunk{true, {}});
          written += drawingSize;
          chunks.push_back(Chunk{});
        }
        if (wb.hadSst || wb.strings.size() > 0) {
          AppendSst(chunks.back().bytes, wb.strings, written + chunks.back().bytes.size());
        }
      },
      [&](std::size_t, const model::RawRecord& rec) {
        if (drawingSize > 0) {
          // The drawing layer writes the whole drawing group.
          if (rec.type == rt::kMsoDrawingGroup) {
            inDrawingGroup = true;
            return;
          }
          if (inDrawingGroup && rec.type == rt::kContinue) return;
          inDrawingGroup = false;
        }
        if (rec.type == rt::kBoundSheet8) g.boundAt.emplace_back(chunks.size() - 1, chunks.back().bytes.size() + 4);
        AppendRaw(chunks.back().bytes, rec);
      });
  g.size = written + chunks.back().bytes.size();
  return g;
}

}  // namespace

void WriteWorkbookStream(Workbook& wb, DrawingLayer* drawing, cfb::StreamSink& sink) {
  CompactFormats(wb);
  const std::uint64_t drawingSize = drawing ? drawing->DrawingGroupSize() : 0;
  GlobalsOut globals = SerializeGlobals(wb, drawingSize);
  std::vector<Chunk>& chunks = globals.chunks;
  std::uint64_t position = globals.size;

  std::vector<Bytes> sheets(wb.sheets.size());
  std::vector<std::uint64_t> sheetAt(wb.sheets.size());
  for (std::size_t i = 0; i < wb.sheets.size(); ++i) {
    const Sheet& sh = wb.sheets[i];
    sheetAt[i] = position;
    if (sh.modeled && sh.modified) {
      const std::optional<SheetDrawingEdit> edit = drawing ? drawing->SheetDrawing(i) : std::nullopt;
      sheets[i] = SerializeSheet(sh, position, edit ? &*edit : nullptr);
    } else {
      sheets[i] = ShiftedOriginal(sh, position);
    }
    position += sheets[i].size();
    if (position > 0xFFFFFFFFull) FailTooLarge();
  }
  position += wb.streamTail.size();
  if (position > 0xFFFFFFFFull) FailTooLarge();

  const auto& boundAt = globals.boundAt;
  for (std::size_t k = 0; k < boundAt.size() && k < wb.boundSheetOrder.size(); ++k) {
    PatchBoundSheetPosition(chunks[boundAt[k].first].bytes.data() + boundAt[k].second,
                            static_cast<std::uint32_t>(sheetAt[wb.boundSheetOrder[k]]));
  }

  for (Chunk& c : chunks) {
    if (c.drawing) {
      CountingSink counted(sink);
      drawing->WriteDrawingGroup(counted);
      if (counted.count() != drawingSize) {
        throw AppError(error_code::kApplicationDefined, "図の情報の大きさが予定と違うため保存できません。");
      }
    } else if (!c.bytes.empty()) {
      sink.Write(c.bytes.data(), c.bytes.size());
    }
  }
  for (const Bytes& s : sheets) {
    if (!s.empty()) sink.Write(s.data(), s.size());
  }
  if (!wb.streamTail.empty()) sink.Write(wb.streamTail.data(), wb.streamTail.size());
}

Bytes BuildWorkbookStream(Workbook& wb, DrawingLayer* drawing) {
  Bytes out;
  VectorSink sink(out);
  WriteWorkbookStream(wb, drawing, sink);
  return out;
}

namespace {

// The summary property stream to write (empty: the original's is copied):
// the original's properties, when they parse, with the program's changes.
// `name` is the stream's name as the original spells it (the container
// compares names regardless of letter case, so a stream of another case is
// the same stream): it is read and left out of the copy by that name, and the
// new one is written with the usual spelling, the one readers look for.
Bytes SummaryStream(const Workbook& wb, const cfb::CompoundFileReader* original, std::string& name) {
  name = oleps::kSummaryInformationStreamName;
  if (original) {
    for (const auto& e : original->Entries()) {
      if (e.kind == cfb::EntryKind::kStream && cfb::SameEntryName(e.path, name)) {
        name = e.path;
        break;
      }
    }
  }
  if (!wb.properties.any()) return {};
  oleps::SummaryInformation info = oleps::SummaryInformation::Empty();
  if (original && original->HasStream(name)) {
    try {
      info = oleps::SummaryInformation::Parse(original->ReadStream(name), original->Path());
    } catch (const AppError& e) {
      if (e.number() == error_code::kOutOfMemory) throw;
      info = oleps::SummaryInformation::Empty();  // damaged: replaced by a fresh set
    }
  }
  if (wb.properties.title) info.SetTitle(*wb.properties.title);
  if (wb.properties.subject) info.SetSubject(*wb.properties.subject);
  if (wb.properties.comments) info.SetComments(*wb.properties.comments);
  return info.Serialize();
}

// The whole new file, written to `file` (which stands for `path` in
// messages): every entry of `original` but the workbook stream (and the
// summary stream when it is written afresh), then those.
void WriteWorkbookFile(Workbook& wb, const cfb::CompoundFileReader* original, std::FILE* file,
                       const std::string& path, DrawingLayer* drawing) {
  const std::string streamName = original ? WorkbookStreamName(*original) : std::string("Workbook");
  std::vector<std::string> skip{streamName};
  std::string summaryName;
  const Bytes summary = SummaryStream(wb, original, summaryName);
  if (!summary.empty()) skip.push_back(summaryName);
  auto writer = cfb::CompoundFileWriter::Create(file, path);
  if (original) cfb::CopyAllExcept(*original, *writer, skip);
  WriteWorkbookStream(wb, drawing, writer->OpenStream(streamName));
  if (!summary.empty()) {
    writer->WriteStream(oleps::kSummaryInformationStreamName, summary.data(), summary.size());
  }
  writer->Close();
}

}  // namespace

void SaveWorkbookFile(Workbook& wb, const cfb::CompoundFileReader* original, const std::string& path,
                      DrawingLayer* drawing) {
  document::SaveInPlace(path, [&](std::FILE* file) { WriteWorkbookFile(wb, original, file, path, drawing); });
}

}  // namespace tavolen::spreadsheet::xls
