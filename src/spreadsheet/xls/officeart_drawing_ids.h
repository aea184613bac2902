#pragma once
// The ids that new pictures take in a workbook's drawings: a drawing id
// (dgid) for every sheet that gets a drawing of its own, the shape ids out
// of the drawing group's clusters of 1024, and the Obj ids of each sheet.
// One DrawingIds decides both whether a workbook can take one more picture
// (the engine asks it at every Pictures.Insert, so that a picture that does
// not fit is refused there and not at the save) and which ids the save
// gives (DrawingGroupPlan asks it sheet by sheet).
//
//   DrawingIds ids = CheckTemplateDrawings(wb);  // or DrawingIds(group, drawings)
//   ids.CheckRoom(sheet);                        // 1004 when the ids run out
//   ids.AddPicture(sheet);                       // the ids of one more picture
//   ids.Sheet(sheet).pictureShapeIds ...
//
// Whether a set of pictures fits does not depend on the order in which they
// are added: each drawing takes ids only from its own clusters, and every
// new cluster comes after the others, so the engine may add them as they
// are inserted and the save sheet by sheet. (Two drawings with the same id
// would share clusters; CheckTemplateDrawings refuses them.)

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace tavolen::spreadsheet::xls::officeart {

struct TemplateDrawingGroup;
struct TemplateSheetDrawing;

// The ids of one sheet's drawing.
struct SheetDrawingIds {
  std::uint32_t drawingId = 0;   // dgid, 1-based; 0: the sheet has no drawing
  std::uint32_t firstShapeId = 0;  // the group shape of a new drawing
  std::uint32_t shapeCount = 0;    // group shape included (and the shapes a kept drawing had)
  std::uint32_t lastShapeId = 0;
  std::vector<std::uint32_t> pictureShapeIds;  // the new pictures' shape ids, in order
  bool kept = false;               // the pictures go into the drawing the sheet had
  std::uint32_t firstObjectId = 1; // Obj id of the first new picture
};

class DrawingIds {
 public:
  // A workbook without drawing group, with `sheets` sheets: every sheet
  // that takes a picture gets a drawing of its own.
  explicit DrawingIds(std::size_t sheets = 0);
  // A workbook whose drawing group is kept: `drawings[s]` is sheet s's
  // drawing as read (nullptr or not present: none). New pictures of a sheet
  // with a drawing continue in that drawing's clusters, then in new ones;
  // a sheet without one gets a new drawing id past every id in use.
  DrawingIds(const TemplateDrawingGroup& group, const std::vector<const TemplateSheetDrawing*>& drawings);

  // Fails with AppError 1004 (saying which ids ran out) when sheet `sheet`
  // cannot take one more picture; changes nothing.
  void CheckRoom(std::size_t sheet) const;
  // One more picture on sheet `sheet` (its first one on a sheet without
  // drawing makes the drawing and its group shape). Fails as CheckRoom,
  // changing nothing then.
  void AddPicture(std::size_t sheet);
  // The ids of sheet `sheet`; all 0 while nothing was added to it.
  const SheetDrawingIds& Sheet(std::size_t sheet) const;
  // The drawing group's clusters as (dgid, ids used), its largest shape id
  // plus one (spidMax), its shape and drawing counts (cspSaved, cdgSaved).
  const std::vector<std::pair<std::uint32_t, std::uint32_t>>& Clusters() const { return clusters_; }
  std::uint32_t ShapeIdMax() const;
  std::uint32_t ShapesSaved() const { return shapesSaved_; }
  std::uint32_t DrawingsSaved() const { return drawingsSaved_; }

 private:
  struct SheetState {
    SheetDrawingIds ids;             // given out once the sheet has a picture
    std::uint32_t drawingId = 0;     // of the file's drawing or of one made here; 0: none yet
    bool kept = false;               // the drawing is the file's
    std::uint32_t shapeCount = 0, lastShapeId = 0;  // the file's drawing's FDG
    std::uint32_t firstObjectId = 1;
    std::uint64_t nextShapeId = 0;   // new shape ids are at least this
    std::uint32_t pictures = 0;
    mutable std::size_t cursor = 0;  // clusters before it have no room for this drawing
  };
  // A free shape id of the sheet's drawing, at least its next one, in one of
  // the drawing's clusters (the cluster's index and the id), or nothing.
  std::optional<std::pair<std::size_t, std::uint64_t>> FindInClusters(const SheetState& s) const;
  // The index of the next new cluster (past any run of ids the group's
  // largest id says is taken), or nothing when the shape ids run out.
  std::optional<std::uint64_t> NextNewCluster() const;
  // Takes a new shape id for the sheet's drawing (the room was checked).
  std::uint32_t TakeShapeId(SheetState& s);

  std::vector<SheetState> sheets_;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> clusters_;  // (dgid, ids used)
  std::uint64_t maxShapeId_ = 0;
  std::uint32_t shapesSaved_ = 0;
  std::uint32_t drawingsSaved_ = 0;
  std::uint32_t largestDrawingId_ = 0;
};

}  // namespace tavolen::spreadsheet::xls::officeart
