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
#include "spreadsheet/xls/records/window1.h"
#include "spreadsheet/xls/records/xf.h"
#include "spreadsheet/xls/xls_error.h"

namespace tavolen::spreadsheet::xls {
namespace {

using model::RawRecord;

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

// Records that stand after the SST (and ExtSST) in the globals.
bool FollowsSst(std::uint16_t type) {
  switch (type) {
    case rt::kWebPub:
    case rt::kWOpt:
    case rt::kCrErr:
    case rt::kBookExt:
    case rt::kFeatHdr:
    case rt::kDConn:
    case rt::kTheme:
    case rt::kCompressPictures:
    case rt::kCompat12:
    case rt::kGuidTypeLib:
      return true;
    default:
      return false;
  }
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

// A worksheet's substream into the sheet's fields and its kept records.
class SheetParser {
 public:
  SheetParser(model::Sheet& sheet, const std::string& name) : sh_(sheet), kept_(sheet.records), name_(name) {}

  void Run() {
    RecordReader rr(sh_.original.data(), sh_.original.size());
    Record r;
    if (!rr.Next(r)) FailDamaged(name_, "シートが空です");
    sh_.bof = Raw(r);
    int depth = 1;
    while (depth > 0 && rr.Next(r)) {
      if (depth > 1) {  // inside an embedded substream (a chart and the like): kept whole, in place
        if (IsBof(r.type)) ++depth;
        if (r.type == rt::kEof) --depth;
        kept_.Append(Raw(r));
        continue;
      }
      if (IsBof(r.type)) {
        ++depth;
        kept_.Append(Raw(r));
        haveFormula_ = false;
        continue;
      }
      if (r.type == rt::kEof) {
        sh_.eof = Raw(r);
        depth = 0;
        break;
      }
      Take(r);
    }
    if (depth > 0) FailDamaged(name_, "シートの終わりがありません");
    PlaceWhatTheSheetLacks();
    sh_.modeled = true;
  }

 private:
  using P = SheetPlace;

  // One record of the sheet's own level: into a field, or kept.
  void Take(const Record& r) {
    if (IsFormulaFollower(r.type) && table_ && haveFormula_) {
      if (auto* cell = sh_.rows[formulaRow_].Find(formulaCol_)) cell->trailing.push_back(Raw(r));
      return;
    }
    haveFormula_ = false;
    switch (r.type) {
      case rt::kIndex:
        if (!table_ && !indexSeen_) kept_.MarkHere(P::kIndex);
        indexSeen_ = true;
        return;
      case rt::kColInfo:
        if (!ReadColInfo(r, sh_.columns)) FailDamaged(name_, "列の情報 (ColInfo) が正しくありません");
        if (!colSeen_ && !table_) kept_.MarkHere(P::kColInfo);
        colSeen_ = true;
        return;
      case rt::kDimensions:
        if (!dimSeen_ && !table_) kept_.MarkHere(P::kDimensions);
        dimSeen_ = true;
        return;
      case rt::kDbCell:
        StartTable();
        return;
      case rt::kRow: {
        StartTable();
        std::uint32_t rn = 0;
        model::Row row;
        if (!ReadRow(r, rn, row)) FailDamaged(name_, "行の情報 (Row) が短すぎます");
        model::Row& slot = sh_.rows[rn];
        row.cells = std::move(slot.cells);
        slot = std::move(row);
        return;
      }
      case rt::kMulBlank:
      case rt::kMulRk: {
        StartTable();
        std::uint32_t rn = 0;
        std::vector<model::Cell> cells;
        if (!SplitMultiCell(r, rn, cells)) FailDamaged(name_, "セルのレコードが正しくありません");
        for (auto& c : cells) AddCell(rn, std::move(c));
        return;
      }
      case rt::kMergeCells:
        if (!ReadMergeCells(r, sh_.merged)) FailDamaged(name_, "結合セルの情報が正しくありません");
        if (!mergedSeen_) kept_.MarkHere(P::kMergeCells);
        mergedSeen_ = true;
        return;
      case rt::kDefaultRowHeight:
        if (r.size >= 4) sh_.defaultRowTwips = ReadU16(r.data + 2);
        break;
      default:
        break;
    }
    if (IsSingleCellRecord(r.type)) {
      TakeCell(r);
      return;
    }
    kept_.Append(Raw(r));
  }

  void TakeCell(const Record& r) {
    StartTable();
    if (r.size < 6) FailDamaged(name_, "セルのレコードが短すぎます");
    const std::uint32_t row = ReadU16(r.data);
    const std::uint16_t col = ReadU16(r.data + 2);
    if (col >= model::kColumnCount) FailDamaged(name_, "セルの列が範囲外です");
    model::Cell cell;
    cell.col = col;
    cell.type = r.type;
    cell.data.assign(r.data, r.data + r.size);
    AddCell(row, std::move(cell));
    if (r.type == rt::kFormula) {
      haveFormula_ = true;
      formulaRow_ = row;
      formulaCol_ = col;
    }
  }

  void StartTable() {
    if (!table_) kept_.MarkHere(P::kCellTable);
    table_ = true;
  }
  void AddCell(std::uint32_t row, model::Cell cell) {
    bool created = false;
    model::Cell& slot = sh_.rows[row].At(cell.col, created);
    slot = std::move(cell);
  }

  // The places of the records the sheet did not have, and of the cell table
  // of a sheet without cells.
  void PlaceWhatTheSheetLacks() {
    if (!table_) {
      // No cells: the cell table belongs right after Dimensions, or else
      // before the first record that follows a cell table (drawing, window
      // settings).
      std::size_t at = dimSeen_ ? kept_.at(P::kDimensions) : kept_.size();
      if (!dimSeen_) {
        for (std::size_t i = 0; i < kept_.size(); ++i) {
          if (FollowsCellTable(kept_[i].type)) {
            at = i;
            break;
          }
        }
      }
      kept_.Mark(P::kCellTable, at);
      if (!dimSeen_) kept_.Mark(P::kDimensions, at);
      if (kept_.at(P::kColInfo) > at) kept_.Mark(P::kColInfo, at);
      if (kept_.at(P::kIndex) > at) kept_.Mark(P::kIndex, 0);
    }
    // MergeCells always go after the cell table.
    if (!mergedSeen_ || kept_.at(P::kMergeCells) < kept_.at(P::kCellTable)) {
      kept_.Mark(P::kMergeCells, mergedSeen_ ? kept_.at(P::kCellTable) : kept_.size());
    }
    if (!indexSeen_) kept_.Mark(P::kIndex, 0);
    if (!dimSeen_) kept_.Mark(P::kDimensions, kept_.at(P::kCellTable));
    if (!colSeen_) kept_.Mark(P::kColInfo, kept_.at(P::kDimensions));
  }

  model::Sheet& sh_;
  SheetRecords& kept_;
  const std::string& name_;
  bool table_ = false, colSeen_ = false, dimSeen_ = false, indexSeen_ = false, mergedSeen_ = false;
  bool haveFormula_ = false;  // the last cell was a formula: String, ShrFmla, Array, Table records follow it
  std::uint32_t formulaRow_ = 0;
  std::uint16_t formulaCol_ = 0;
};

void ParseSheet(model::Sheet& sh, const std::string& name) { SheetParser(sh, name).Run(); }

// The globals, from BOF to EOF: the kept records with their places, the cell
// formats, the shared strings, the default font and the active sheet.
// Returns the BoundSheet8 records in their order.
std::vector<BoundSheet> ReadGlobals(RecordReader& rr, model::Workbook& wb, const std::string& name) {
  Record r;
  if (!rr.Next(r)) {
    if (rr.truncated()) FailDamaged(name, "データが途中で切れています");
    FailNotBiff8(name, "ブックのデータが空です。");
  }
  CheckBiff8Bof(r, name, kBofGlobals);
  wb.globals.Append(Raw(r));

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
        if (wb.formats.size() == 0) wb.globals.MarkHere(GlobalPlace::kFormats);
        if (wb.formats.size() >= model::FormatTable::kMaxFormats) {
          FailDamaged(name, "セルの書式が多すぎます");
        }
        wb.formats.AddOriginal(*f);
        continue;
      }
      case rt::kSst:
        if (wb.hadSst) FailDamaged(name, "共有文字列表が二つあります");
        wb.hadSst = true;
        wb.globals.MarkHere(GlobalPlace::kSharedStrings);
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
          wb.defaultFontName = document::Utf16ToUtf8(f->name);
          wb.defaultFontPoints = f->points;
          fontSeen = true;
        }
        break;
      case rt::kBoundSheet8: {
        auto b = ReadBoundSheet(r);
        if (!b) FailDamaged(name, "シートの情報 (BoundSheet8) が正しくありません");
        bounds.push_back(*b);
        break;
      }
      case rt::kWindow1:
        if (!window1Seen) {
          if (auto tab = ReadWindow1ActiveTab(r)) {
            wb.activeSheet = *tab;
            window1Seen = true;
          }
        }
        break;
      case rt::kEof:
        ended = true;
        break;
      default:
        break;
    }
    wb.globals.Append(Raw(r));
    if (ended) break;
  }
  if (!ended) FailDamaged(name, rr.truncated() ? "データが途中で切れています" : "ブック全体の情報の終わりがありません");
  if (!wb.hadSst) {
    // No SST: one goes where the globals' grammar puts it, before the
    // records that follow it (BookExt and the others below), else before EOF.
    std::size_t at = wb.globals.size() - 1;
    for (std::size_t i = 0; i + 1 < wb.globals.size(); ++i) {
      if (FollowsSst(wb.globals[i].type)) {
        at = i;
        break;
      }
    }
    wb.globals.Mark(GlobalPlace::kSharedStrings, at);
  }
  if (wb.formats.size() == 0) FailDamaged(name, "セルの書式がありません");
  if (!sstParts.empty() && !ReadSst(sstParts, wb.strings)) FailDamaged(name, "共有文字列表が正しくありません");
  return bounds;
}

// The substreams after the globals, as read: sheets, and whatever stands
// between them.
void SplitSubstreams(RecordReader& rr, const Bytes& s, model::Workbook& wb, const std::string& name) {
  Record r;
  Bytes stray;
  std::uint32_t strayAt = 0;
  auto flushStray = [&] {
    if (stray.empty()) return;
    model::Sheet gap;
    gap.original = std::move(stray);
    gap.originalPosition = strayAt;
    wb.sheets.push_back(std::move(gap));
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
    model::Sheet sh;
    sh.original.assign(s.data() + start, s.data() + rr.position());
    sh.originalPosition = start;
    wb.sheets.push_back(std::move(sh));
  }
  if (rr.truncated()) FailDamaged(name, "データが途中で切れています");
  flushStray();
}

// Gives each substream its BoundSheet8 record's name, kind and visibility,
// and parses the BIFF8 worksheets.
void BindSheets(const std::vector<BoundSheet>& bounds, model::Workbook& wb, const std::string& name) {
  std::unordered_map<std::uint32_t, std::size_t> byPosition;
  for (std::size_t i = 0; i < wb.sheets.size(); ++i) {
    const auto& sh = wb.sheets[i];
    if (sh.original.size() >= 4 && IsBof(ReadU16(sh.original.data()))) byPosition.emplace(sh.originalPosition, i);
  }
  std::vector<bool> bound(wb.sheets.size(), false);
  for (const BoundSheet& b : bounds) {
    auto found = byPosition.find(b.position);
    if (found == byPosition.end()) FailDamaged(name, "シートの位置が正しくありません");
    const std::size_t index = found->second;
    if (bound[index]) FailDamaged(name, "二つのシートが同じ位置を指しています");
    bound[index] = true;
    model::Sheet& sh = wb.sheets[index];
    wb.boundSheetOrder.push_back(index);
    sh.name = document::Utf16ToUtf8(b.name);
    sh.sheetType = b.kind;
    sh.visibility = b.visibility;
    if (b.kind == 0) {
      Record first;
      RecordReader fr(sh.original.data(), sh.original.size());
      BofInfo bof;
      if (fr.Next(first) && ReadBof(first, bof) && bof.version == kBiff8 && bof.kind == kBofWorksheet) {
        ParseSheet(sh, name);
      }
    }
  }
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

std::unique_ptr<model::Workbook> ReadWorkbookStream(const Bytes& s, const std::string& name) {
  auto wb = std::make_unique<model::Workbook>();
  RecordReader rr(s.data(), s.size());
  const std::vector<BoundSheet> bounds = ReadGlobals(rr, *wb, name);
  SplitSubstreams(rr, s, *wb, name);
  BindSheets(bounds, *wb, name);
  return wb;
}

std::unique_ptr<model::Workbook> ReadWorkbook(const cfb::CompoundFileReader& file) {
  const std::string stream = WorkbookStreamName(file);
  return ReadWorkbookStream(file.ReadStream(stream), file.Path());
}

namespace {
std::unique_ptr<model::Workbook> ParseAll(const cfb::CompoundFileReader& file) {
  auto wb = ReadWorkbook(file);
  if (file.HasStream(oleps::kSummaryInformationStreamName)) {
    oleps::SummaryInformation::Parse(file.ReadStream(oleps::kSummaryInformationStreamName), file.Path());
  }
  return wb;
}
}  // namespace

std::unique_ptr<model::Workbook> ParseWorkbookFile(const std::string& path) {
  return ParseAll(*cfb::CompoundFileReader::Open(path));
}

std::unique_ptr<model::Workbook> ParseWorkbookBuffer(const void* data, std::size_t size) {
  return ParseAll(*cfb::CompoundFileReader::OpenMemory(data, size, "(memory)"));
}

}  // namespace tavolen::spreadsheet::xls
