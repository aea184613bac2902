#pragma once
// The drawings a workbook was read with, as the save keeps them when it adds
// pictures: the drawing group of the globals (its shape id clusters, its
// counters and its picture store) and the drawing of each worksheet (its
// drawing id, shape count and last shape id, where its container lengths
// stand, and where new shapes go).
//
// Nothing is copied: both refer to the records they were read from (the
// OfficeArt data of MsoDrawingGroup / MsoDrawing records and of the CONTINUE
// records right after them, which one drawing may be cut into anywhere).
// Every length is checked against the data before it is used; what cannot
// be kept faithfully fails with AppError 1004 saying what it is.
//
//   TemplateDrawingGroup group = ReadTemplateDrawingGroup(wb.globals);
//   TemplateSheetDrawing sheet = ReadTemplateSheetDrawing(wb.sheets[i]);

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "spreadsheet/xls/model/workbook.h"
#include "spreadsheet/xls/byte_io.h"
#include "spreadsheet/xls/officeart_drawing_ids.h"
#include "spreadsheet/xls/substream_records.h"

namespace tavolen::spreadsheet::xls::officeart {

// OfficeArt data spread over several records, addressed as one run of bytes.
class RecordData {
 public:
  void Add(const std::uint8_t* data, std::size_t size, std::size_t record);
  std::uint64_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  // Bounds-checked reads (the caller checks the range first).
  std::uint8_t U8(std::uint64_t at) const;
  std::uint16_t U16(std::uint64_t at) const;
  std::uint32_t U32(std::uint64_t at) const;
  // Hands [at, at + n) to `write` in the pieces the records hold it in.
  void Read(std::uint64_t at, std::uint64_t n, const std::function<void(std::span<const std::uint8_t>)>& write) const;
  Bytes Copy(std::uint64_t at, std::uint64_t n) const;
  // The record (as given to Add) and the offset inside its data of byte `at`;
  // `at` == size() gives the end of the last piece.
  struct Place {
    std::size_t piece = 0;   // index of the piece
    std::size_t record = 0;  // its record
    std::size_t offset = 0;  // within the piece
  };
  Place Locate(std::uint64_t at) const;
  std::size_t pieces() const { return parts_.size(); }
  std::size_t PieceRecord(std::size_t piece) const { return parts_[piece].record; }
  std::size_t PieceSize(std::size_t piece) const { return parts_[piece].size; }

 private:
  struct Part {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t record;
    std::uint64_t start;
  };
  std::vector<Part> parts_;
  std::uint64_t size_ = 0;
};

// One entry of the picture store as read: an OfficeArtFBSE (with its
// embedded picture) or, rarely, another record in its place.
struct TemplateBlip {
  std::uint64_t at = 0;      // the record's header in the group data
  std::uint64_t bytes = 0;   // header included
  bool fbse = false;
  std::uint8_t blipType = 0;            // btWin32
  std::array<std::uint8_t, 16> uid{};   // rgbUid
  std::uint32_t blipSize = 0;           // size: the picture record's bytes
  std::uint32_t refs = 0;               // cRef
};

struct TemplateCluster {
  std::uint32_t drawingId = 0;
  std::uint32_t used = 0;  // cspidCur
};

struct TemplateDrawingGroup {
  bool present = false;  // the globals hold a drawing group
  RecordData data;       // its OfficeArt data
  std::size_t firstRecord = 0;  // index in `globals` of its first record
  // The FDGG block.
  std::uint64_t fdggAt = 0, fdggBytes = 0;
  std::uint32_t spidMax = 0, shapesSaved = 0, drawingsSaved = 0;
  std::vector<TemplateCluster> clusters;
  // The picture store: where it stands (0 bytes: there is none) and its entries.
  std::uint64_t storeAt = 0, storeBytes = 0;
  std::vector<TemplateBlip> blips;
  // Every child of the DggContainer in order (header offsets and sizes).
  std::vector<std::pair<std::uint64_t, std::uint64_t>> children;
};

// The globals' drawing group. No drawing group: present false. A drawing
// group that does not parse fails with AppError 1004.
TemplateDrawingGroup ReadTemplateDrawingGroup(const GlobalRecords& globals);

// The OfficeArt data of a worksheet's drawing: its MsoDrawing records at
// the sheet's own level (an embedded chart's substream has drawings of its
// own and is stepped over) and the CONTINUE records right after each of
// them, after the cell table; the sheet's objects (Obj, TxO, Note) noted.
// Drawing or object records before the cell table fail with AppError 1004
// naming `where`.
struct SheetDrawingRecords {
  bool present = false;          // the sheet has drawing records
  RecordData data;               // records are indices in Sheet::records
  std::size_t firstRecord = 0;   // of the drawing
  bool anyObject = false;        // the sheet has Obj, TxO or Note records
  std::uint32_t largestObjectId = 0;  // of its Obj records
};
SheetDrawingRecords ReadSheetDrawingRecords(const model::Sheet& sheet, const std::string& where);

// Calls `leaf(type, body, length)` for every record of the drawing data that
// is no container, depth first, after checking that every container's
// children fill it exactly; a record that does not fit fails with AppError
// 1004 naming `where`. `body` is where its data starts in `d`.
void WalkDrawing(const RecordData& d, const std::string& where,
                 const std::function<void(std::uint16_t type, std::uint64_t body, std::uint32_t length)>& leaf);

struct TemplateSheetDrawing {
  bool present = false;   // the sheet has a drawing
  RecordData data;        // its OfficeArt data (records are indices in Sheet::records)
  std::uint32_t drawingId = 0;
  std::uint32_t shapeCount = 0;  // FDG csp
  std::uint32_t lastShapeId = 0; // FDG spidCur
  std::uint32_t largestShapeId = 0;  // of every FSP in the drawing
  std::uint64_t fdgAt = 0;       // FDG header
  std::uint64_t spgrAt = 0;      // the top group's SpgrContainer header
  std::uint64_t spgrEnd = 0;     // one past its last byte: where new shapes go
  std::size_t firstRecord = 0;   // first record of the drawing in Sheet::records
  std::size_t insertRecord = 0;  // the record before which new shapes' records go
  bool splitInsert = false;      // spgrEnd falls inside a record: it is cut there
  std::uint32_t largestObjectId = 0;  // of the sheet's Obj records
};

// The drawing of a worksheet read from the file (its records after the cell table). A sheet
// without drawing records: present false. Damaged drawing records fail with
// AppError 1004 naming `sheetName`.
TemplateSheetDrawing ReadTemplateSheetDrawing(const model::Sheet& sheet);

// Everything the workbook's drawings hold that new pictures cannot be added
// beside faithfully fails here with AppError 1004 naming it; nothing else.
// Called before the first picture goes in. What it gives says which ids new
// pictures take and refuses the picture for which none are left, as the
// save would (the save itself plans from the workbook again).
DrawingIds CheckTemplateDrawings(const model::Workbook& wb);

}  // namespace tavolen::spreadsheet::xls::officeart
