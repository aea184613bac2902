#include "spreadsheet/xls/officeart_drawing_ids.h"

#include <algorithm>

#include "core/app_error.h"
#include "spreadsheet/xls/officeart_records.h"
#include "spreadsheet/xls/officeart_template.h"

namespace tavolen::spreadsheet::xls::officeart {
namespace {

constexpr std::uint64_t kPerCluster = kShapeIdsPerCluster;
// Shape ids stay below this; drawing ids below 0xFFF (12 bits of an FDG's
// instance, 0xFFF itself left out); Obj ids are 16 bits, 0xFFFF left out.
constexpr std::uint64_t kShapeIdLimit = 0x03FFD7FF;
constexpr std::uint32_t kLargestDrawingId = 0xFFE;
constexpr std::uint64_t kLargestObjectId = 0xFFFE;

[[noreturn]] void NoDrawingId() {
  throw AppError(error_code::kApplicationDefined, "図の ID が足りないため、これ以上画像を挿入できません。");
}
[[noreturn]] void NoShapeId() {
  throw AppError(error_code::kApplicationDefined, "図形の ID が足りないため、これ以上画像を挿入できません。");
}
[[noreturn]] void NoObjectId() {
  throw AppError(error_code::kApplicationDefined,
                 "このシートにはこれ以上画像を挿入できません（オブジェクトの ID が足りません）。");
}

}  // namespace

DrawingIds::DrawingIds(std::size_t sheets) : sheets_(sheets) {}

DrawingIds::DrawingIds(const TemplateDrawingGroup& group, const std::vector<const TemplateSheetDrawing*>& drawings)
    : sheets_(drawings.size()) {
  for (const auto& c : group.clusters) {
    clusters_.emplace_back(c.drawingId, c.used);
    largestDrawingId_ = std::max(largestDrawingId_, c.drawingId);
  }
  maxShapeId_ = group.spidMax;
  shapesSaved_ = group.shapesSaved;
  drawingsSaved_ = group.drawingsSaved;
  for (std::size_t s = 0; s < drawings.size(); ++s) {
    const TemplateSheetDrawing* d = drawings[s];
    if (!d) continue;
    SheetState& st = sheets_[s];
    st.firstObjectId = d->largestObjectId + 1;
    if (!d->present) continue;
    st.kept = true;
    st.drawingId = d->drawingId;
    st.shapeCount = d->shapeCount;
    st.lastShapeId = d->lastShapeId;
    st.nextShapeId = std::uint64_t{std::max(d->largestShapeId, d->lastShapeId)} + 1;
    largestDrawingId_ = std::max(largestDrawingId_, d->drawingId);
    maxShapeId_ = std::max(maxShapeId_, st.nextShapeId);
  }
}

const SheetDrawingIds& DrawingIds::Sheet(std::size_t sheet) const {
  static const SheetDrawingIds kNone;
  return sheet < sheets_.size() ? sheets_[sheet].ids : kNone;
}

std::uint32_t DrawingIds::ShapeIdMax() const {
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(maxShapeId_, 0xFFFFFFFFu));
}

// The clusters stand for consecutive runs of 1024 ids, the first for
// 1024-2047; a drawing takes the next id of the first of its clusters with
// room at or past the ids it has.
std::optional<std::pair<std::size_t, std::uint64_t>> DrawingIds::FindInClusters(const SheetState& s) const {
  for (std::size_t k = s.cursor; k < clusters_.size(); ++k) {
    const auto& [dgid, used] = clusters_[k];
    const std::uint64_t start = kPerCluster * (k + 1);
    const std::uint64_t id = std::max<std::uint64_t>(s.nextShapeId, start + used);
    if (dgid == s.drawingId && used < kPerCluster && id < start + kPerCluster) return std::make_pair(k, id);
    // No room for this drawing now is no room later: its ids only grow.
    if (k == s.cursor) ++s.cursor;
  }
  return std::nullopt;
}

std::optional<std::uint64_t> DrawingIds::NextNewCluster() const {
  std::uint64_t k = clusters_.size();
  if (maxShapeId_ > 0) k = std::max<std::uint64_t>(k, (maxShapeId_ + kPerCluster - 1) / kPerCluster - 1);
  if (kPerCluster * (k + 2) >= kShapeIdLimit) return std::nullopt;
  return k;
}

void DrawingIds::CheckRoom(std::size_t sheet) const {
  static const SheetState kNone;
  const SheetState& s = sheet < sheets_.size() ? sheets_[sheet] : kNone;
  if (s.firstObjectId + std::uint64_t{s.pictures} > kLargestObjectId) NoObjectId();
  if (s.drawingId == 0) {
    // A drawing of its own: a new drawing id, and a new cluster for its
    // group shape, which has room for the picture too.
    if (largestDrawingId_ >= kLargestDrawingId) NoDrawingId();
    if (!NextNewCluster()) NoShapeId();
    return;
  }
  if (!FindInClusters(s) && !NextNewCluster()) NoShapeId();
}

std::uint32_t DrawingIds::TakeShapeId(SheetState& s) {
  std::uint64_t id = 0;
  if (const auto found = FindInClusters(s)) {
    auto& used = clusters_[found->first].second;
    id = found->second;
    used = static_cast<std::uint32_t>(id - kPerCluster * (found->first + 1) + 1);
  } else {
    const auto k = NextNewCluster();
    if (!k) NoShapeId();
    // Clusters of this drawing with nothing in them fill any run of ids
    // that the group's largest id says is taken.
    while (clusters_.size() < *k) clusters_.emplace_back(s.drawingId, kShapeIdsPerCluster);
    clusters_.emplace_back(s.drawingId, 1);
    id = kPerCluster * (*k + 1);
  }
  maxShapeId_ = std::max(maxShapeId_, id + 1);
  s.nextShapeId = id + 1;
  ++shapesSaved_;
  return static_cast<std::uint32_t>(id);
}

void DrawingIds::AddPicture(std::size_t sheet) {
  CheckRoom(sheet);
  if (sheet >= sheets_.size()) sheets_.resize(sheet + 1);
  SheetState& s = sheets_[sheet];
  SheetDrawingIds& ids = s.ids;
  if (s.pictures == 0) {
    ids.firstObjectId = s.firstObjectId;
    if (s.kept) {
      ids.kept = true;
      ids.drawingId = s.drawingId;
      ids.shapeCount = s.shapeCount;
      ids.lastShapeId = s.lastShapeId;
    } else {
      // A drawing of its own: a new drawing id, its group shape first.
      s.drawingId = ++largestDrawingId_;
      ++drawingsSaved_;
      s.cursor = clusters_.size();  // no cluster is the new drawing's yet
      ids.drawingId = s.drawingId;
      ids.firstShapeId = TakeShapeId(s);
      ids.shapeCount = 1;
      ids.lastShapeId = ids.firstShapeId;
    }
  }
  const std::uint32_t id = TakeShapeId(s);
  ids.pictureShapeIds.push_back(id);
  ids.lastShapeId = id;
  ++ids.shapeCount;
  ++s.pictures;
}

}  // namespace tavolen::spreadsheet::xls::officeart
