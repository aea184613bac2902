#include "spreadsheet/xls/officeart_existing.h"

#include "spreadsheet/xls/officeart_records.h"
#include "spreadsheet/xls/record_stream.h"
#include "spreadsheet/xls/records/record_types.h"

namespace tavolen::spreadsheet::xls::officeart {
namespace {

using rt::kNote;
using rt::kObj;
using rt::kTxO;

struct Census {
  bool ok = true;
  int shapeContainers = 0;  // SpContainer records, the group shape's included
  int pictures = 0;         // FBSE records
  int storeEntries = 0;     // the BStoreContainer's instance
};

// Walks OfficeArt records, descending into containers.
void Walk(const std::uint8_t* p, std::size_t n, Census& c, int depth) {
  if (depth > 16) {
    c.ok = false;
    return;
  }
  std::size_t at = 0;
  while (at < n) {
    if (n - at < 8) {
      c.ok = false;
      return;
    }
    const std::uint16_t verInst = ReadU16(p + at);
    const std::uint16_t type = ReadU16(p + at + 2);
    const std::uint32_t len = ReadU32(p + at + 4);
    if (len > n - at - 8) {
      c.ok = false;
      return;
    }
    if (type == kSpContainer) ++c.shapeContainers;
    if (type == kFbse) ++c.pictures;
    if (type == kBStoreContainer) c.storeEntries += verInst >> 4;
    if ((verInst & 0xF) == 0xF) Walk(p + at + 8, len, c, depth + 1);
    at += 8 + len;
  }
}

// The OfficeArt data of `type` records (and the CONTINUE records right after
// them), concatenated in order.
template <class Records>
Bytes Gather(const Records& records, std::uint16_t type, bool& other) {
  Bytes data;
  bool in = false;
  for (const auto& r : records) {
    if (r.type == type) {
      in = true;
      AppendBytes(data, r.data.data(), r.data.size());
      continue;
    }
    if (in && r.type == rt::kContinue) {
      AppendBytes(data, r.data.data(), r.data.size());
      continue;
    }
    in = false;
    if (r.type == kObj || r.type == kTxO || r.type == kNote) other = true;
  }
  return data;
}

}  // namespace

DrawingContent SheetDrawingContent(const document::Sheet& sheet) {
  if (!sheet.modeled) {
    RecordReader rr(sheet.original.data(), sheet.original.size());
    Record r;
    while (rr.Next(r)) {
      if (r.type == rt::kMsoDrawing || r.type == kObj || r.type == kTxO || r.type == kNote) {
        return DrawingContent::kShapes;
      }
    }
    return DrawingContent::kNone;
  }
  bool other = false;
  const Bytes data = Gather(sheet.records, rt::kMsoDrawing, other);
  if (other) return DrawingContent::kShapes;
  if (data.empty()) return DrawingContent::kNone;
  Census c;
  Walk(data.data(), data.size(), c, 0);
  if (!c.ok || c.shapeContainers > 1 || c.pictures > 0) return DrawingContent::kShapes;
  return DrawingContent::kEmpty;
}

bool WorkbookHasShapes(const document::Workbook& wb) {
  bool other = false;
  const Bytes group = Gather(wb.globals, rt::kMsoDrawingGroup, other);
  if (!group.empty()) {
    Census c;
    Walk(group.data(), group.size(), c, 0);
    if (!c.ok || c.pictures > 0 || c.storeEntries > 0) return true;
  }
  for (const auto& sheet : wb.sheets) {
    if (SheetDrawingContent(sheet) == DrawingContent::kShapes) return true;
  }
  return false;
}

}  // namespace tavolen::spreadsheet::xls::officeart
