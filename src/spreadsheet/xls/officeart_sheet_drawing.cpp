#include "spreadsheet/xls/officeart_sheet_drawing.h"

#include <stdexcept>

#include "core/app_error.h"
#include "spreadsheet/xls/officeart_records.h"
#include "spreadsheet/xls/record_stream.h"
#include "spreadsheet/xls/records/record_types.h"

namespace tavolen::spreadsheet::xls::officeart {
namespace {

// FOPT of a picture frame: protection, pib, fill style, group shape.
constexpr std::uint32_t kPictureFoptProps = 4;
constexpr std::uint32_t kPictureFopt = 8 + 6 * kPictureFoptProps;
// SpContainer of a picture: FSP, FOPT, client anchor, client data.
constexpr std::uint32_t kPictureSp = 8 + (8 + 8) + kPictureFopt + (8 + 18) + 8;
// SpContainer of the group shape: FSPGR and FSP.
constexpr std::uint32_t kGroupSp = 8 + (8 + 16) + (8 + 8);

void AppendPictureShape(Bytes& b, std::uint32_t spid, const SheetPicture& p) {
  AppendHeader(b, 0xF, 0, kSpContainer, kPictureSp - 8);
  AppendHeader(b, 2, kShapeTypePictureFrame, kFsp, 8);
  AppendU32(b, spid);
  AppendU32(b, kFspHaveAnchor | kFspHaveSpt);
  AppendHeader(b, 3, kPictureFoptProps, kFopt, kPictureFopt - 8);
  AppendU16(b, kPropProtection);
  AppendU32(b, kUseLockAspectRatio | (p.lockAspectRatio ? kLockAspectRatio : 0));
  AppendU16(b, kPropPib | kPropFlagBid);
  AppendU32(b, p.blipIndex);
  AppendU16(b, kPropFillStyle);  // fNoFillHitTest in use, off
  AppendU32(b, 0x00010000);
  AppendU16(b, kPropGroupShape);  // group shape booleans as writers give them
  AppendU32(b, 0x00080000);
  AppendHeader(b, 0, 0, kClientAnchor, 18);
  b.resize(b.size() + kAnchorBytes);
  PutAnchor(b.data() + b.size() - kAnchorBytes, p.anchor);
  AppendHeader(b, 0, 0, kClientData, 0);
}

// Obj: FtCmo (picture, id, locked + print + automatic fill and line), FtCf
// (format unspecified), FtPioGrbit (fAutoPict), FtEnd.
void AppendObj(Bytes& out, std::uint16_t objectId) {
  Bytes d;
  AppendU16(d, 0x0015);
  AppendU16(d, 0x0012);
  AppendU16(d, 0x0008);  // ot: picture
  AppendU16(d, objectId);
  AppendU16(d, 0x6011);
  for (int i = 0; i < 12; ++i) AppendU8(d, 0);
  AppendU16(d, 0x0007);
  AppendU16(d, 0x0002);
  AppendU16(d, 0xFFFF);
  AppendU16(d, 0x0008);
  AppendU16(d, 0x0002);
  AppendU16(d, 0x0001);
  AppendU16(d, 0x0000);
  AppendU16(d, 0x0000);
  AppendRecord(out, rt::kObj, d);
}

std::uint32_t ShapeId(const SheetDrawingIds& ids, std::size_t i) {
  if (i < ids.pictureShapeIds.size()) return ids.pictureShapeIds[i];
  return ids.firstShapeId + 1 + static_cast<std::uint32_t>(i);
}

// Writes a 32-bit value into the records' copies at drawing data offset `at`
// (the value may straddle two records).
void PatchU32(const TemplateSheetDrawing& t, std::vector<model::RawRecord>& copies, std::size_t first,
              std::uint64_t at, std::uint32_t v) {
  for (int k = 0; k < 4; ++k) {
    const RecordData::Place p = t.data.Locate(at + k + 1);
    copies.at(p.record - first).data.at(p.offset - 1) = static_cast<std::uint8_t>(v >> (8 * k));
  }
}

}  // namespace

SheetDrawingEdit MergeSheetDrawing(const model::Sheet& sheet, const TemplateSheetDrawing& t,
                                   const SheetDrawingIds& ids, const std::vector<SheetPicture>& pictures) {
  if (!t.present || !ids.kept || ids.pictureShapeIds.size() != pictures.size()) {
    throw std::invalid_argument("no kept drawing to add pictures to");
  }
  const RecordData::Place end = t.data.Locate(t.spgrEnd);
  const std::size_t first = t.firstRecord, last = end.record;
  std::vector<model::RawRecord> copies;
  for (std::size_t i = first; i <= last; ++i) copies.push_back(sheet.records[i]);
  const std::uint64_t added = std::uint64_t{kPictureSp} * pictures.size();
  const std::uint64_t dgLength = t.data.U32(4) + added;
  const std::uint64_t spgrLength = t.data.U32(t.spgrAt + 4) + added;
  if (dgLength > 0xFFFFFFFFu || spgrLength > 0xFFFFFFFFu) {
    throw AppError(error_code::kApplicationDefined, "このシートにはこれ以上画像を挿入できません（図が大きすぎます）。");
  }
  PatchU32(t, copies, first, 4, static_cast<std::uint32_t>(dgLength));
  PatchU32(t, copies, first, t.spgrAt + 4, static_cast<std::uint32_t>(spgrLength));
  PatchU32(t, copies, first, t.fdgAt + 8, ids.shapeCount);
  PatchU32(t, copies, first, t.fdgAt + 12, ids.lastShapeId);

  SheetDrawingEdit edit;
  edit.from = first;
  edit.to = t.insertRecord;
  Bytes& out = edit.records;
  for (std::size_t i = 0; i + 1 < copies.size(); ++i) AppendRecord(out, copies[i].type, copies[i].data);
  const model::RawRecord& cut = copies.back();
  const std::size_t keep = t.splitInsert ? end.offset : cut.data.size();
  AppendRecord(out, cut.type, cut.data.data(), keep);
  for (std::size_t i = last + 1; i < t.insertRecord; ++i) AppendRecord(out, sheet.records[i].type, sheet.records[i].data);
  for (std::size_t i = 0; i < pictures.size(); ++i) {
    Bytes d;
    AppendPictureShape(d, ids.pictureShapeIds[i], pictures[i]);
    AppendRecord(out, rt::kMsoDrawing, d);
    AppendObj(out, static_cast<std::uint16_t>(ids.firstObjectId + i));
  }
  // What the drawing holds after its shapes goes on in a record of its own.
  if (keep < cut.data.size()) {
    AppendRecord(out, rt::kMsoDrawing, cut.data.data() + keep, cut.data.size() - keep);
  } else if (end.piece + 1 < t.data.pieces() && t.data.PieceRecord(end.piece + 1) == t.insertRecord) {
    const auto& next = sheet.records[t.insertRecord];
    AppendRecord(out, rt::kMsoDrawing, next.data);
    edit.to = t.insertRecord + 1;
  }
  return edit;
}

Bytes SheetDrawingRecords(const SheetDrawingIds& ids, const std::vector<SheetPicture>& pictures) {
  Bytes out;
  if (ids.drawingId == 0 && pictures.empty()) return out;
  if (ids.kept || ids.shapeCount != pictures.size() + 1 || ids.firstObjectId + pictures.size() > 0x10000) {
    throw std::invalid_argument("sheet drawing ids do not match its pictures");
  }
  const std::uint64_t spgr = kGroupSp + std::uint64_t{kPictureSp} * pictures.size();
  const std::uint64_t dg = (8 + 8) + (8 + spgr);
  Bytes d;
  AppendHeader(d, 0xF, 0, kDgContainer, static_cast<std::uint32_t>(dg));
  AppendHeader(d, 0, static_cast<std::uint16_t>(ids.drawingId), kFdg, 8);
  AppendU32(d, ids.shapeCount);
  AppendU32(d, ids.lastShapeId);
  AppendHeader(d, 0xF, 0, kSpgrContainer, static_cast<std::uint32_t>(spgr));
  AppendHeader(d, 0xF, 0, kSpContainer, kGroupSp - 8);
  AppendHeader(d, 1, 0, kFspgr, 16);
  for (int i = 0; i < 4; ++i) AppendU32(d, 0);
  AppendHeader(d, 2, 0, kFsp, 8);
  AppendU32(d, ids.firstShapeId);
  AppendU32(d, kFspGroup | kFspPatriarch);
  for (std::size_t i = 0; i < pictures.size(); ++i) {
    AppendPictureShape(d, ShapeId(ids, i), pictures[i]);
    AppendRecord(out, rt::kMsoDrawing, d);
    d.clear();
    AppendObj(out, static_cast<std::uint16_t>(ids.firstObjectId + i));
  }
  if (!d.empty()) AppendRecord(out, rt::kMsoDrawing, d);  // the group shape alone
  return out;
}

}  // namespace tavolen::spreadsheet::xls::officeart
