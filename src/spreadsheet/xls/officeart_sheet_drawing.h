#pragma once
// One sheet's drawing: the MsoDrawing records holding its
// OfficeArtDgContainer (the drawing, its group shape and one picture frame
// per picture) and, after each picture's client data, that picture's Obj
// record. The container is cut into MsoDrawing records where each shape's
// client data ends, so every Obj follows its own shape.
//
// The records go into the sheet substream after the cell table, before
// Window2; the ids come from the workbook's DrawingGroupPlan.

#include <cstdint>
#include <vector>

#include "spreadsheet/xls/model/sheet.h"
#include "spreadsheet/xls/byte_io.h"
#include "spreadsheet/xls/drawing_layer.h"
#include "spreadsheet/xls/officeart_anchor.h"
#include "spreadsheet/xls/officeart_drawing_group.h"
#include "spreadsheet/xls/officeart_template.h"

namespace tavolen::spreadsheet::xls::officeart {

struct SheetPicture {
  ClientAnchor anchor;
  std::uint32_t blipIndex = 1;  // pib: the picture's store entry, 1-based
  bool lockAspectRatio = false;
};

// The BIFF records (headers included) of the sheet's drawing: empty when the
// sheet has no drawing (ids.drawingId 0), only the group shape when it has a
// drawing without pictures. `ids.shapeCount` must be pictures.size() + 1.
Bytes SheetDrawingRecords(const SheetDrawingIds& ids, const std::vector<SheetPicture>& pictures);

// The sheet's own drawing `t` (read from `sheet`) with the new pictures
// after its last shape, as an edit of the sheet's records: the records of
// the drawing up to its last shape's are kept byte for byte except the
// container lengths and the drawing's shape count and last id
// (ids.shapeCount, ids.lastShapeId); each new picture follows as one
// MsoDrawing and one Obj record; whatever stood after (notes, the window
// settings, a solver container of the drawing) stays after them.
SheetDrawingEdit MergeSheetDrawing(const model::Sheet& sheet, const TemplateSheetDrawing& t,
                                   const SheetDrawingIds& ids, const std::vector<SheetPicture>& pictures);

}  // namespace tavolen::spreadsheet::xls::officeart
