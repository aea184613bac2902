#include "spreadsheet/xls/officeart_template.h"

#include <algorithm>
#include <map>
#include <stdexcept>

#include "core/app_error.h"
#include "spreadsheet/xls/officeart_records.h"
#include "spreadsheet/xls/record_stream.h"
#include "spreadsheet/xls/records/bof.h"
#include "spreadsheet/xls/records/record_types.h"

namespace tavolen::spreadsheet::xls::officeart {
namespace {

using rt::kNote;
using rt::kObj;
using rt::kTxO;
constexpr int kMaxDepth = 32;

[[noreturn]] void Damaged(const std::string& what) {
  throw AppError(error_code::kApplicationDefined,
                 "ブックの図の情報が壊れているため、画像を挿入できません（" + what + "）。");
}

[[noreturn]] void CannotKeep(const std::string& what) {
  throw AppError(error_code::kApplicationDefined,
                 "ブックの図をそのまま残せないため、画像を挿入できません（" + what + "）。");
}

struct Header {
  std::uint16_t version = 0, instance = 0, type = 0;
  std::uint32_t length = 0;
  std::uint64_t at = 0;
  std::uint64_t body() const { return at + 8; }
  std::uint64_t end() const { return at + 8 + length; }
  bool container() const { return version == 0xF; }
};

// The header at `at`, which must lie with its body inside [at, limit).
Header ReadHeader(const RecordData& d, std::uint64_t at, std::uint64_t limit, const std::string& where) {
  if (limit < at || limit - at < 8) Damaged(where + "のレコードが途中で切れています");
  Header h;
  const std::uint16_t vi = d.U16(at);
  h.version = vi & 0xF;
  h.instance = vi >> 4;
  h.type = d.U16(at + 2);
  h.length = d.U32(at + 4);
  h.at = at;
  if (h.length > limit - at - 8) Damaged(where + "のレコードの長さが正しくありません");
  return h;
}

// Checks that a container's children fill it exactly, down to the leaves,
// and calls `leaf` for every record that is no container.
template <class Leaf>
void WalkTree(const RecordData& d, std::uint64_t at, std::uint64_t end, int depth, const std::string& where,
              const Leaf& leaf) {
  if (depth > kMaxDepth) Damaged(where + "の入れ子が深すぎます");
  while (at < end) {
    const Header h = ReadHeader(d, at, end, where);
    if (h.container()) {
      WalkTree(d, h.body(), h.end(), depth + 1, where, leaf);
    } else {
      leaf(h);
    }
    at = h.end();
  }
}

}  // namespace

void RecordData::Add(const std::uint8_t* data, std::size_t size, std::size_t record) {
  if (size == 0) return;
  parts_.push_back(Part{data, size, record, size_});
  size_ += size;
}

std::uint8_t RecordData::U8(std::uint64_t at) const {
  if (at >= size_) throw std::out_of_range("OfficeArt data");
  auto it = std::upper_bound(parts_.begin(), parts_.end(), at,
                             [](std::uint64_t v, const Part& p) { return v < p.start; });
  --it;
  return it->data[at - it->start];
}

std::uint16_t RecordData::U16(std::uint64_t at) const {
  return static_cast<std::uint16_t>(U8(at) | (U8(at + 1) << 8));
}

std::uint32_t RecordData::U32(std::uint64_t at) const {
  return static_cast<std::uint32_t>(U16(at)) | (static_cast<std::uint32_t>(U16(at + 2)) << 16);
}

void RecordData::Read(std::uint64_t at, std::uint64_t n,
                      const std::function<void(std::span<const std::uint8_t>)>& write) const {
  if (at > size_ || n > size_ - at) throw std::out_of_range("OfficeArt data");
  if (n == 0) return;
  auto it = std::upper_bound(parts_.begin(), parts_.end(), at,
                             [](std::uint64_t v, const Part& p) { return v < p.start; });
  --it;
  while (n > 0) {
    const std::uint64_t off = at - it->start;
    const std::uint64_t take = std::min<std::uint64_t>(n, it->size - off);
    write(std::span<const std::uint8_t>(it->data + off, static_cast<std::size_t>(take)));
    at += take;
    n -= take;
    ++it;
  }
}

Bytes RecordData::Copy(std::uint64_t at, std::uint64_t n) const {
  Bytes out;
  out.reserve(static_cast<std::size_t>(n));
  Read(at, n, [&](std::span<const std::uint8_t> s) { out.insert(out.end(), s.begin(), s.end()); });
  return out;
}

RecordData::Place RecordData::Locate(std::uint64_t at) const {
  if (parts_.empty() || at > size_) throw std::out_of_range("OfficeArt data");
  if (at == 0) return Place{0, parts_[0].record, 0};
  // The piece that holds byte at - 1: `at` is then inside it or at its end.
  auto it = std::upper_bound(parts_.begin(), parts_.end(), at - 1,
                             [](std::uint64_t v, const Part& p) { return v < p.start; });
  --it;
  return Place{static_cast<std::size_t>(it - parts_.begin()), it->record, static_cast<std::size_t>(at - it->start)};
}

TemplateDrawingGroup ReadTemplateDrawingGroup(const GlobalRecords& globals) {
  TemplateDrawingGroup g;
  // The group's records: MsoDrawingGroup (some writers repeat it for the
  // second record) and the CONTINUE records right after.
  bool in = false, ended = false;
  for (std::size_t i = 0; i < globals.size(); ++i) {
    const auto& r = globals[i];
    if (r.type == rt::kMsoDrawingGroup || (in && r.type == rt::kContinue)) {
      if (ended) Damaged("ブック全体の図の情報 (MsoDrawingGroup) が二か所にあります");
      if (!in && !g.present) g.firstRecord = i;
      in = true;
      g.present = true;
      g.data.Add(r.data.data(), r.data.size(), i);
      continue;
    }
    if (in) ended = true;
    in = false;
  }
  if (!g.present) return g;
  const std::string where = "ブック全体の図の情報";
  const RecordData& d = g.data;
  const Header dgg = ReadHeader(d, 0, d.size(), where);
  if (dgg.type != kDggContainer || !dgg.container()) Damaged(where + "の先頭が OfficeArtDggContainer ではありません");
  if (dgg.end() != d.size()) Damaged(where + "の後ろに余分なデータがあります");
  for (std::uint64_t at = dgg.body(); at < dgg.end();) {
    const Header h = ReadHeader(d, at, dgg.end(), where);
    g.children.emplace_back(h.at, 8 + std::uint64_t{h.length});
    if (h.type == kFdggBlock) {
      if (g.fdggBytes) Damaged(where + "に OfficeArtFDGGBlock が二つあります");
      if (h.length < 16 || (h.length - 16) % 8 != 0) Damaged(where + "の OfficeArtFDGGBlock の長さが正しくありません");
      g.fdggAt = h.at;
      g.fdggBytes = 8 + std::uint64_t{h.length};
      g.spidMax = d.U32(h.body());
      const std::uint32_t cidcl = d.U32(h.body() + 4);
      g.shapesSaved = d.U32(h.body() + 8);
      g.drawingsSaved = d.U32(h.body() + 12);
      const std::uint32_t n = (h.length - 16) / 8;
      if (cidcl != n + 1 && !(cidcl == 0 && n == 0)) Damaged(where + "の図形 ID の区画の数が正しくありません");
      for (std::uint32_t k = 0; k < n; ++k) {
        g.clusters.push_back(TemplateCluster{d.U32(h.body() + 16 + 8 * k), d.U32(h.body() + 20 + 8 * k)});
      }
    } else if (h.type == kBStoreContainer) {
      if (g.storeBytes) Damaged(where + "に画像の一覧 (OfficeArtBStoreContainer) が二つあります");
      if (!h.container()) Damaged(where + "の画像の一覧の形式が正しくありません");
      g.storeAt = h.at;
      g.storeBytes = 8 + std::uint64_t{h.length};
      for (std::uint64_t e = h.body(); e < h.end();) {
        const Header f = ReadHeader(d, e, h.end(), "画像の一覧");
        TemplateBlip b;
        b.at = f.at;
        b.bytes = 8 + std::uint64_t{f.length};
        if (f.type == kFbse) {
          if (f.length < 36) Damaged("画像の一覧の項目 (OfficeArtFBSE) が短すぎます");
          const std::uint8_t cbName = d.U8(f.body() + 33);
          if (36u + cbName > f.length) Damaged("画像の一覧の項目の名前が長すぎます");
          b.fbse = true;
          b.blipType = d.U8(f.body());
          for (std::size_t k = 0; k < 16; ++k) b.uid[k] = d.U8(f.body() + 2 + k);
          b.blipSize = d.U32(f.body() + 20);
          b.refs = d.U32(f.body() + 24);
          // An embedded picture follows the fields and the name.
          const std::uint64_t rest = f.length - 36u - cbName;
          if (rest > 0) {
            const Header blip = ReadHeader(d, f.body() + 36 + cbName, f.end(), "画像の一覧の画像");
            if (blip.end() != f.end()) Damaged("画像の一覧の画像の長さが正しくありません");
          }
        }
        g.blips.push_back(b);
        e = f.end();
      }
    } else if (h.container()) {
      WalkTree(d, h.body(), h.end(), 1, where, [](const Header&) {});
    }
    at = h.end();
  }
  if (!g.fdggBytes) Damaged(where + "に OfficeArtFDGGBlock がありません");
  return g;
}

SheetDrawingRecords ReadSheetDrawingRecords(const model::Sheet& sheet, const std::string& where) {
  SheetDrawingRecords t;
  const auto& records = sheet.records;
  const std::size_t cellTable = records.at(SheetPlace::kCellTable);
  for (std::size_t i = 0; i < cellTable && i < records.size(); ++i) {
    const auto type = records[i].type;
    if (type == rt::kMsoDrawing || type == kObj || type == kTxO || type == kNote) {
      Damaged(where + "がセルの表より前にあります");
    }
  }
  int depth = 0;
  bool inDrawing = false;
  for (std::size_t i = cellTable; i < records.size(); ++i) {
    const auto& r = records[i];
    if (IsBof(r.type)) {
      ++depth;
      inDrawing = false;
      continue;
    }
    if (depth > 0) {
      if (r.type == rt::kEof) --depth;
      continue;
    }
    if (r.type == rt::kMsoDrawing || (inDrawing && r.type == rt::kContinue)) {
      if (!t.present) t.firstRecord = i;
      t.present = true;
      inDrawing = true;
      t.data.Add(r.data.data(), r.data.size(), i);
      continue;
    }
    if (r.type == rt::kContinue) continue;  // a TxO's text, or another record's
    inDrawing = false;
    if (r.type == kObj) {
      t.anyObject = true;
      // FtCmo comes first: ft 0x15, cb 0x12, ot, id.
      if (r.data.size() < 8 || ReadU16(r.data.data()) != 0x0015) Damaged(where + "のオブジェクト (Obj) が正しくありません");
      t.largestObjectId = std::max<std::uint32_t>(t.largestObjectId, ReadU16(r.data.data() + 6));
    } else if (r.type == kTxO || r.type == kNote) {
      t.anyObject = true;
    }
  }
  return t;
}

void WalkDrawing(const RecordData& d, const std::string& where,
                 const std::function<void(std::uint16_t type, std::uint64_t body, std::uint32_t length)>& leaf) {
  WalkTree(d, 0, d.size(), 0, where, [&](const Header& h) { leaf(h.type, h.body(), h.length); });
}

TemplateSheetDrawing ReadTemplateSheetDrawing(const model::Sheet& sheet) {
  TemplateSheetDrawing t;
  const std::string where = "シート '" + sheet.name + "' の図";
  const auto& records = sheet.records;
  SheetDrawingRecords found = ReadSheetDrawingRecords(sheet, where);
  t.data = std::move(found.data);
  t.present = found.present;
  t.firstRecord = found.firstRecord;
  t.largestObjectId = found.largestObjectId;
  if (!t.present) {
    if (found.anyObject) Damaged(where + "のオブジェクトに図形がありません");
    return t;
  }
  const RecordData& d = t.data;
  const Header dg = ReadHeader(d, 0, d.size(), where);
  if (dg.type != kDgContainer || !dg.container()) Damaged(where + "の先頭が OfficeArtDgContainer ではありません");
  if (dg.end() != d.size()) Damaged(where + "の後ろに余分なデータがあります");
  bool haveFdg = false, haveSpgr = false;
  auto noteShape = [&](const Header& h) {
    if (h.type == kFsp) {
      if (h.length < 8) Damaged(where + "の図形 (OfficeArtFSP) が短すぎます");
      t.largestShapeId = std::max(t.largestShapeId, d.U32(h.body()));
    }
  };
  for (std::uint64_t at = dg.body(); at < dg.end();) {
    const Header h = ReadHeader(d, at, dg.end(), where);
    if (h.type == kFdg) {
      if (haveFdg) Damaged(where + "に OfficeArtFDG が二つあります");
      if (h.length != 8) Damaged(where + "の OfficeArtFDG の長さが正しくありません");
      haveFdg = true;
      t.fdgAt = h.at;
      t.drawingId = h.instance;
      t.shapeCount = d.U32(h.body());
      t.lastShapeId = d.U32(h.body() + 4);
    } else if (h.type == kSpgrContainer && !haveSpgr) {
      if (!h.container()) Damaged(where + "の図形のグループの形式が正しくありません");
      haveSpgr = true;
      t.spgrAt = h.at;
      t.spgrEnd = h.end();
      WalkTree(d, h.body(), h.end(), 1, where, noteShape);
    } else if (h.container()) {
      WalkTree(d, h.body(), h.end(), 1, where, noteShape);
    }
    at = h.end();
  }
  if (!haveFdg) Damaged(where + "に OfficeArtFDG がありません");
  if (!haveSpgr) Damaged(where + "に図形のグループ (OfficeArtSpgrContainer) がありません");
  if (t.drawingId == 0) Damaged(where + "の図の ID が 0 です");

  // New shapes go after the group's last shape and after the records that
  // belong to it (its Obj, its TxO with the text's CONTINUE records, an
  // embedded chart's substream).
  const RecordData::Place place = d.Locate(t.spgrEnd);
  t.splitInsert = place.offset < d.PieceSize(place.piece);
  std::size_t j = place.record + 1;
  int depth = 0;
  while (j < records.size()) {
    const auto type = records[j].type;
    if (depth > 0) {
      if (IsBof(type)) ++depth;
      if (type == rt::kEof) --depth;
      ++j;
      continue;
    }
    if (IsBof(type)) {
      ++depth;
      ++j;
      continue;
    }
    // A CONTINUE of the drawing itself goes on with its data: it is no
    // record of the last shape.
    if (type == rt::kContinue && place.piece + 1 < d.pieces() && d.PieceRecord(place.piece + 1) == j) break;
    if (type != kObj && type != kTxO && type != rt::kContinue) break;
    ++j;
  }
  if (depth > 0) Damaged(where + "のグラフの終わりがありません");
  t.insertRecord = j;
  // What the drawing holds after the group (a solver container with the
  // connector rules of its shapes) stays after the new shapes.
  return t;
}

DrawingIds CheckTemplateDrawings(const model::Workbook& wb) {
  const TemplateDrawingGroup group = ReadTemplateDrawingGroup(wb.globals);
  std::vector<TemplateSheetDrawing> drawings(wb.sheets.size());
  std::vector<const TemplateSheetDrawing*> kept(wb.sheets.size(), nullptr);
  std::map<std::uint32_t, std::size_t> byId;  // drawing id -> sheet
  bool anyDrawing = false;
  for (std::size_t s = 0; s < wb.sheets.size(); ++s) {
    const auto& sheet = wb.sheets[s];
    if (!sheet.modeled) continue;
    const TemplateSheetDrawing& d = drawings[s] = ReadTemplateSheetDrawing(sheet);
    kept[s] = &d;
    if (!d.present) continue;
    anyDrawing = true;
    if (d.largestObjectId >= 0xFFFF) CannotKeep("シート '" + sheet.name + "' のオブジェクトの ID が上限に達しています");
    // Two drawings with one id would share its shape ids.
    const auto [it, fresh] = byId.emplace(d.drawingId, s);
    if (!fresh) Damaged("シート '" + wb.sheets[it->second].name + "' と '" + sheet.name + "' の図の ID が同じです");
  }
  if (anyDrawing && !group.present) {
    Damaged("シートに図がありますが、ブック全体の図の情報 (MsoDrawingGroup) がありません");
  }
  // Sheets kept as read (chart and dialog sheets, or worksheets of another
  // kind) keep their drawings with their ids: those are in the group's
  // clusters, which stay.
  if (!group.present) return DrawingIds(wb.sheets.size());
  return DrawingIds(group, kept);
}

}  // namespace tavolen::spreadsheet::xls::officeart
