#include "spreadsheet/xls/workbook_reader.h"

#include <algorithm>
#include <cctype>
#include <unordered_map>

#include "spreadsheet/document/text.h"
#include "spreadsheet/oleps/summary_information.h"
#include "spreadsheet/xls/record_stream.h"
#include "spreadsheet/xls/records/bof.h"
#include "spreadsheet/xls/records/bound_sheet.h"
#include "spreadsheet/xls/records/cells.h"
#include "spreadsheet/xls/records/col_info.h"
#include "spreadsheet/xls/records/font.h"
#include "spreadsheet/xls/records/merge_cells.h"
#include "spreadsheet/xls/records/record_types.h"
#include "spreadsheet/xls/records/row.h"
#include "spreadsheet/xls/records/sst.h"
#include "spreadsheet/xls/records/xf.h"
#include "spreadsheet/xls/xls_error.h"

namespace tavolen::spreadsheet::xls {
namespace {

using document::RawRecord;

RawRecord Raw(const Record& r) { return RawRecord{r.type, Bytes(r.data, r.data + r.size)}; }

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

void CheckBiff8Bof(const Record& r, const std::string& name, std::uint16_t wantKind) {
  BofInfo bof;
  if (!ReadBof(r, bof)) FailNotBiff8(name, "先頭がブックの始まり (BOF) ではありません。");
  if (bof.version == kBiff5) FailNotBiff8(name, "Excel 5.0/95 形式の古いブックです。");
  if (bof.version != kBiff8) FailNotBiff8(name, "Excel 4.0 以前の形式のファイルです。");
  if (wantKind && bof.kind != wantKind) FailDamaged(name, "ブックの先頭がブック全体の情報ではありません");
}

// Records that stand after the cell table of a worksheet.
bool FollowsCellTable(std::uint16_t type) {
  switch (type) {
    case rt::kMsoDrawing:
    case rt::kObj:
    case rt::kTxO:
    case rt::kNote:
    case rt::kWindow2:
    case rt::kScl:
    case rt::kPane:
    case rt::kSelection:
    case rt::kMergeCells:
      return true;
    default:
      return false;
  }
}

void ParseSheet(document::Sheet& sh, const std::string& name) {
  using P = SheetPlace;
  RecordReader rr(sh.original.data(), sh.original.size());
  Record r;
  if (!rr.Next(r)) FailDamaged(name, "シートが空です");
  sh.bof = Raw(r);
  SheetRecords& kept = sh.records;
  int depth = 1;
  bool table = false, colSeen = false, dimSeen = false, indexSeen = false, mergedSeen = false;
  bool haveFormula = false;
  std::uint32_t formulaRow = 0;
  std::uint16_t formulaCol = 0;

  auto startTable = [&] {
    if (!table) kept.MarkHere(P::kCellTable);
    table = true;
  };
  auto addCell = [&](std::uint32_t row, document::Cell cell) {
    bool created = false;
    document::Cell& slot = sh.rows[row].At(cell.col, created);
    slot = std::move(cell);
  };

  while (depth > 0 && rr.Next(r)) {
    if (depth > 1) {
      if (IsBof(r.type)) ++depth;
      if (r.type == rt::kEof) --depth;
      kept.Append(Raw(r));
      continue;
    }
    if (IsBof(r.type)) {  // an embedded chart and the like: kept whole, in place
      ++depth;
      kept.Append(Raw(r));
      haveFormula = false;
      continue;
    }
    if (r.type == rt::kEof) {
      sh.eof = Raw(r);
      depth = 0;
      break;
    }
    if (IsFormulaFollower(r.type) && table && haveFormula) {
      if (auto* row = sh.rows[formulaRow].Find(formulaCol)) row->trailing.push_back(Raw(r));
      continue;
    }
    haveFormula = false;
    switch (r.type) {
      case rt::kIndex:
        if (!table && !indexSeen) kept.MarkHere(P::kIndex);
        indexSeen = true;
        continue;
      case rt::kColInfo:
        if (!ReadColInfo(r, sh.columns)) FailDamaged(name, "列の情報 (ColInfo) が正しくありません");
        if (!colSeen && !table) kept.MarkHere(P::kColInfo);
        colSeen = true;
        continue;
      case rt::kDimensions:
        if (!dimSeen && !table) kept.MarkHere(P::kDimensions);
        dimSeen = true;
        continue;
      case rt::kDbCell:
        startTable();
        continue;
      case rt::kRow: {
        startTable();
        std::uint32_t rn = 0;
        document::Row row;
        if (!ReadRow(r, rn, row)) FailDamaged(name, "行の情報 (Row) が短すぎます");
        document::Row& slot = sh.rows[rn];
        row.cells = std::move(slot.cells);
        slot = std::move(row);
        continue;
      }
      case rt::kMulBlank:
      case rt::kMulRk: {
        startTable();
        std::uint32_t rn = 0;
        std::vector<document::Cell> cells;
        if (!SplitMultiCell(r, rn, cells)) FailDamaged(name, "セルのレコードが正しくありません");
        for (auto& c : cells) addCell(rn, std::move(c));
        continue;
      }
      case rt::kMergeCells:
        if (!ReadMergeCells(r, sh.merged)) FailDamaged(name, "結合セルの情報が正しくありません");
        if (!mergedSeen) kept.MarkHere(P::kMergeCells);
        mergedSeen = true;
        continue;
      case rt::kDefaultRowHeight:
        if (r.size >= 4) sh.defaultRowTwips = ReadU16(r.data + 2);
        break;
      default:
        break;
    }
    if (IsSingleCellRecord(r.type)) {
      startTable();
      if (r.size < 6) FailDamaged(name, "セルのレコードが短すぎます");
      const std::uint32_t row = ReadU16(r.data);
      const std::uint16_t col = ReadU16(r.data + 2);
      if (col >= document::kColumnCount) FailDamaged(name, "セルの列が範囲外です");
      document::Cell cell;
      cell.col = col;
      cell.type = r.type;
      cell.data.assign(r.data, r.data + r.size);
      addCell(row, std::move(cell));
      if (r.type == rt::kFormula) {
        haveFormula = true;
        formulaRow = row;
        formulaCol = col;
      }
      continue;
    }
    kept.Append(Raw(r));
  }
  if (depth > 0) FailDamaged(name, "シートの終わりがありません");
  if (!table) {
    // No cells: the cell table belongs right after Dimensions, or else before
    // the first record that follows a cell table (drawing, window settings).
    std::size_t at = dimSeen ? kept.at(P::kDimensions) : kept.size();
    if (!dimSeen) {
      for (std::size_t i = 0; i < kept.size(); ++i) {
        if (FollowsCellTable(kept[i].type)) {
          at = i;
          break;
        }
      }
    }
    kept.Mark(P::kCellTable, at);
    if (!dimSeen) kept.Mark(P::kDimensions, at);
    if (kept.at(P::kColInfo) > at) kept.Mark(P::kColInfo, at);
    if (kept.at(P::kIndex) > at) kept.Mark(P::kIndex, 0);
  }
  // MergeCells always go after the cell table.
  if (!mergedSeen || kept.at(P::kMergeCells) < kept.at(P::kCellTable)) {
    kept.Mark(P::kMergeCells, mergedSeen ? kept.at(P::kCellTable) : kept.size());
  }
  if (!indexSeen) kept.Mark(P::kIndex, 0);
  if (!dimSeen) kept.Mark(P::kDimensions, kept.at(P::kCellTable));
  if (!colSeen) kept.Mark(P::kColInfo, kept.at(P::kDimensions));
  sh.modeled = true;
}

}  // namespace

std::string WorkbookStreamName(const cfb::CompoundFileReader& file) {
  bool book = false;
  for (const auto& e : file.Entries()) {
    if (e.kind != cfb::EntryKind::kStream || e.path.find('/') != std::string::npos) continue;
    const std::string lower = Lower(e.path);
    if (lower == "workbook") return e.path;
    if (lower == "book") book = true;
  }
  if (book) FailNotBiff8(file.Path(), "Excel 5.0/95 形式の古いブックです。");
  FailNotBiff8(file.Path(), "ブックのデータ (Workbook ストリーム) がありません。");
}

std::unique_ptr<document::Workbook> ReadWorkbookStream(const Bytes& s, const std::string& name) {
  auto wb = std::make_unique<document::Workbook>();
  RecordReader rr(s.data(), s.size());
  Record r;
  if (!rr.Next(r)) {
    if (rr.truncated()) FailDamaged(name, "データが途中で切れています");
    FailNotBiff8(name, "ブックのデータが空です。");
  }
  CheckBiff8Bof(r, name, kBofGlobals);
  wb->globals.Append(Raw(r));

  std::vector<Record> sstParts;
  enum class Cont { kKeep, kSst, kDrop } cont = Cont::kKeep;
  bool fontSeen = false, window1Seen = false, ended = false;
  std::vector<BoundSheet> bounds;
  while (rr.Next(r)) {
    if (r.type == rt::kContinue && cont == Cont::kSst) {
      sstParts.push_back(r);
      continue;
    }
    if (r.type == rt::kContinue && cont == Cont::kDrop) continue;
    cont = Cont::kKeep;
    switch (r.type) {
      case rt::kFilePass:
        throw AppError(error_code::kApplicationDefined,
                       "'" + name + "' はパスワードで保護 (暗号化) されているため開けません。");
      case rt::kXf: {
        auto f = ReadXf(r);
        if (!f) FailDamaged(name, "セルの書式 (XF) が短すぎます");
        if (wb->formats.size() == 0) wb->globals.MarkHere(GlobalPlace::kFormats);
        if (wb->formats.size() >= document::FormatTable::kMaxFormats) {
          FailDamaged(name, "セルの書式が多すぎます");
        }
        wb->formats.AddOriginal(*f);
        continue;
      }
      case rt::kSst:
        if (wb->hadSst) FailDamaged(name, "共有文字列表が二つあります");
        wb->hadSst = true;
        wb->globals.MarkHere(GlobalPlace::kSharedStrings);
        sstParts.assign(1, r);
        cont = Cont::kSst;
        continue;
      case rt::kExtSst:
        cont = Cont::kDrop;
        continue;
      case rt::kFont:
        if (!fontSeen) {
          auto f = ReadFont(r);
          if (!f) FailDamaged(name, "フォントの情報が正しくありません");
          wb->defaultFontName = document::Utf16ToUtf8(f->name);
          wb->defaultFontPoints = f->points;
          fontSeen = true;
        }
        break;
      case rt::kBoundSheet8: {
        auto b = ReadBoundSheet(r);
        if (!b) FailDamaged(name, "シートの情報 (BoundSheet8) が正しくありません");
        bounds.push_back(*b);
        break;
      }
      case rt::kWindow1: {
        if (!window1Seen && r.size >= 12) {
          wb->activeSheet = ReadU16(r.data + 10);  // itabCur
          window1Seen = true;
        }
        break;
      }
      case rt::kEof:
        ended = true;
        break;
      default:
        break;
    }
    wb->globals.Append(Raw(r));
    if (ended) break;
  }
  if (!ended) FailDamaged(name, rr.truncated() ? "データが途中で切れています" : "ブック全体の情報の終わりがありません");
  if (!wb->hadSst) wb->globals.Mark(GlobalPlace::kSharedStrings, wb->globals.size() - 1);
  if (wb->formats.size() == 0) FailDamaged(name, "セルの書式がありません");
  if (!sstParts.empty() && !ReadSst(sstParts, wb->strings)) FailDamaged(name, "共有文字列表が正しくありません");

  // The substreams: sheets, and whatever stands between them.
  Bytes stray;
  std::uint32_t strayAt = 0;
  auto flushStray = [&] {
    if (stray.empty()) return;
    document::Sheet gap;
    gap.original = std::move(stray);
    gap.originalPosition = strayAt;
    wb->sheets.push_back(std::move(gap));
    stray.clear();
  };
  while (rr.Next(r)) {
    if (!IsBof(r.type)) {
      if (stray.empty()) strayAt = r.position;
      AppendBytes(stray, s.data() + r.position, 4u + r.size);
      continue;
    }
    flushStray();
    const std::uint32_t start = r.position;
    int depth = 1;
    while (depth > 0 && rr.Next(r)) {
      if (IsBof(r.type)) ++depth;
      if (r.type == rt::kEof) --depth;
    }
    if (depth > 0) FailDamaged(name, rr.truncated() ? "データが途中で切れています" : "シートの終わりがありません");
    document::Sheet sh;
    sh.original.assign(s.data() + start, s.data() + rr.position());
    sh.originalPosition = start;
    wb->sheets.push_back(std::move(sh));
  }
  if (rr.truncated()) FailDamaged(name, "データが途中で切れています");
  flushStray();

  std::unordered_map<std::uint32_t, std::size_t> byPosition;
  for (std::size_t i = 0; i < wb->sheets.size(); ++i) {
    const auto& sh = wb->sheets[i];
    if (sh.original.size() >= 4 && IsBof(ReadU16(sh.original.data()))) byPosition.emplace(sh.originalPosition, i);
  }
  std::vector<bool> bound(wb->sheets.size(), false);
  for (std::size_t k = 0; k < bounds.size(); ++k) {
    const BoundSheet& b = bounds[k];
    auto found = byPosition.find(b.position);
    if (found == byPosition.end()) FailDamaged(name, "シートの位置が正しくありません");
    const std::size_t index = found->second;
    if (bound[index]) FailDamaged(name, "二つのシートが同じ位置を指しています");
    bound[index] = true;
    auto it = wb->sheets.begin() + static_cast<std::ptrdiff_t>(index);
    wb->boundSheetOrder.push_back(index);
    it->name = document::Utf16ToUtf8(b.name);
    it->sheetType = b.kind;
    it->visibility = b.visibility;
    if (b.kind == 0) {
      Record first;
      RecordReader fr(it->original.data(), it->original.size());
      BofInfo bof;
      if (fr.Next(first) && ReadBof(first, bof) && bof.version == kBiff8 && bof.kind == kBofWorksheet) {
        ParseSheet(*it, name);
      }
    }
  }
  return wb;
}

std::unique_ptr<document::Workbook> ReadWorkbook(const cfb::CompoundFileReader& file) {
  const std::string stream = WorkbookStreamName(file);
  return ReadWorkbookStream(file.ReadStream(stream), file.Path());
}

namespace {
std::unique_ptr<document::Workbook> ParseAll(const cfb::CompoundFileReader& file) {
  auto wb = ReadWorkbook(file);
  if (file.HasStream(oleps::kSummaryInformationStreamName)) {
    oleps::SummaryInformation::Parse(file.ReadStream(oleps::kSummaryInformationStreamName), file.Path());
  }
  return wb;
}
}  // namespace

std::unique_ptr<document::Workbook> ParseWorkbookFile(const std::string& path) {
  return ParseAll(*cfb::CompoundFileReader::Open(path));
}

std::unique_ptr<document::Workbook> ParseWorkbookBuffer(const void* data, std::size_t size) {
  return ParseAll(*cfb::CompoundFileReader::OpenMemory(data, size, "(memory)"));
}

}  // namespace tavolen::spreadsheet::xls
