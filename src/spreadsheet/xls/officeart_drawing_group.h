#pragma once
// The workbook's drawing group: the MsoDrawingGroup record (with CONTINUE
// records) of the workbook globals, holding the OfficeArtDggContainer with
// the shape id clusters of every sheet's drawing and the picture store, one
// OfficeArtFBSE per distinct picture with the picture's bytes.
//
// Sizes are computed first, from the pictures' stored sizes and ids alone,
// so the save knows the record bytes before any picture is read; then
// WriteRecords streams them, asking for each distinct picture's bytes once.
//
//   DrawingGroupPlan plan({{pictures of sheet 1}, {pictures of sheet 2}, ...});
//   plan.TotalRecordBytes();                  // BIFF bytes, headers included
//   plan.WriteRecords(sink, [&](std::size_t sheet, std::size_t i, const ChunkWriter& w) {
//     store.ReadStored(idOf(sheet, i), w);
//   });
//   SheetDrawingRecords(plan.SheetIds(s), pictures with plan.BlipIndex(s, i) ...);

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <tuple>
#include <span>
#include <utility>
#include <vector>

#include "spreadsheet/xls/byte_io.h"
#include "spreadsheet/xls/officeart_drawing_ids.h"

namespace tavolen::spreadsheet::xls::officeart {

struct TemplateDrawingGroup;
struct TemplateSheetDrawing;

enum class BlipKind { kJpeg, kJpegCmyk, kPng };

// One picture as the workbook stores it.
struct DrawingPicture {
  BlipKind kind = BlipKind::kJpeg;
  std::array<std::uint8_t, 16> uid{};  // MD5 of the stored bytes
  std::uint64_t size = 0;              // stored bytes
};

// How data beyond the first 8,224 bytes is carried.
enum class GroupContinuation {
  kContinue,            // MsoDrawingGroup, then CONTINUE records
  kRepeatDrawingGroup,  // MsoDrawingGroup twice, then CONTINUE records
};

using RecordSink = std::function<void(const std::uint8_t* data, std::size_t size)>;
using ChunkWriter = std::function<void(std::span<const std::uint8_t>)>;
// Writes the stored bytes of picture `index` of sheet `sheet` through the
// writer, in chunks of any size; exactly DrawingPicture::size bytes.
using PictureBytesSource = std::function<void(std::size_t sheet, std::size_t index, const ChunkWriter& write)>;

class DrawingGroupPlan {
 public:
  // `sheets`: for every sheet of the workbook in order, its pictures in the
  // order of its drawing. Pictures with the same bytes (kind, size and id)
  // share one store entry. Fails with AppError 1004 when the pictures do
  // not fit in one workbook (more than 4 GB of drawing data, or ids run out:
  // see DrawingIds).
  explicit DrawingGroupPlan(const std::vector<std::vector<DrawingPicture>>& sheets,
                            GroupContinuation continuation = GroupContinuation::kContinue);
  // The same, keeping the drawing group the workbook was read with: its
  // picture store stays, entry by entry (a new picture with the same kind,
  // size and id as a stored one shares that entry and adds to its reference
  // count), new pictures follow; the ids come from DrawingIds(group,
  // drawings) (`drawings[s]`, same order: sheet s's drawing as read), the
  // counters grow by what is added. Every other child of the group stays as
  // it was. Fails with AppError 1004 when ids or sizes run out.
  DrawingGroupPlan(const std::vector<std::vector<DrawingPicture>>& sheets, const TemplateDrawingGroup& group,
                   const std::vector<const TemplateSheetDrawing*>& drawings,
                   GroupContinuation continuation = GroupContinuation::kContinue);

  // No pictures anywhere: nothing is written.
  bool empty() const { return pictures_ == 0; }
  // New store entries (the kept group's are not counted).
  std::size_t BlipCount() const { return blips_.size(); }
  // The store entry (pib, 1-based) of a picture.
  std::uint32_t BlipIndex(std::size_t sheet, std::size_t index) const;
  // The picture whose bytes fill store entry `blip` (0-based): its first use.
  std::pair<std::size_t, std::size_t> BlipFirstUse(std::size_t blip) const;
  std::uint32_t BlipReferences(std::size_t blip) const;
  // The reference count a kept store entry (0-based) is written with.
  std::uint32_t KeptBlipReferences(std::size_t entry) const;
  SheetDrawingIds SheetIds(std::size_t sheet) const { return ids_.Sheet(sheet); }

  // The OfficeArt data carried by the records (no BIFF headers).
  std::uint64_t DataBytes() const { return dataBytes_; }
  // The records' bytes, BIFF headers included; 0 when empty().
  std::uint64_t TotalRecordBytes() const;
  // Streams the records to `sink`. Fails with AppError 1004 if a picture
  // source delivers other than its planned number of bytes.
  void WriteRecords(const RecordSink& sink, const PictureBytesSource& source) const;

 private:
  struct Blip {
    DrawingPicture picture;
    std::size_t sheet = 0, index = 0;
    std::uint32_t refs = 0;
  };
  Bytes HeadBytes() const;      // everything before the first FBSE
  Bytes TailBytes() const;      // everything after the last picture
  Bytes FdggBytes() const;
  Bytes FbseHead(const Blip& x) const;
  void AddPicture(std::size_t s, std::size_t i, const DrawingPicture& p);

  GroupContinuation continuation_;
  const TemplateDrawingGroup* kept_ = nullptr;
  std::vector<std::uint32_t> keptRefs_;  // per kept store entry
  std::size_t pictures_ = 0;
  std::uint64_t storeBytes_ = 0;  // the new entries
  std::map<std::tuple<int, std::array<std::uint8_t, 16>, std::uint64_t>, std::uint32_t> seen_;  // -> pib
  std::vector<Blip> blips_;
  std::vector<std::vector<std::uint32_t>> pib_;
  DrawingIds ids_;
  std::uint64_t dataBytes_ = 0;
};

}  // namespace tavolen::spreadsheet::xls::officeart
