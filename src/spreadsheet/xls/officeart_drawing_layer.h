#pragma once
// The drawing layer of the save path built from the workbook's pictures: the
// pictures of every sheet (document::Sheet::pictures) are taken, in their
// stored form, from the workbook's PictureStore, and their anchors come from
// the sheet's own columns and rows in the application's whole-pixel model.
//
//   PictureStore store;                     // kept by the engine with the workbook
//   ... Pictures.Insert: id = store.Insert(path); sheet.pictures.push_back(...)
//   ... Height and Width set: store.Prepare(id, widthPt, heightPt)
//   ... Save:
//   PictureDrawingLayer layer(wb, store, [&](sheet, i) { return idOf(sheet, i); });
//   WriteWorkbookStream(wb, layer.empty() ? nullptr : &layer, sink);
//
// The constructor waits for the workers and fails with AppError 1004 naming
// the file of the first picture that could not be prepared.
//
// A workbook read with a drawing group keeps it: its pictures, shapes, ids
// and every sheet's drawing stay, the new pictures join its picture store and
// go into their sheet's drawing after the shapes it has (see
// officeart_template.h); sheets without new pictures are written as they are.
// What cannot be kept fails with AppError 1004 (CheckTemplateDrawings).

#include <functional>
#include <memory>
#include <vector>

#include "spreadsheet/document/workbook.h"
#include "spreadsheet/picture/picture_store.h"
#include "spreadsheet/xls/drawing_layer.h"
#include "spreadsheet/xls/officeart_drawing_group.h"
#include "spreadsheet/xls/officeart_template.h"

namespace tavolen::spreadsheet::xls::officeart {

// The store entry of picture `index` of sheet `sheet` (Workbook::sheets).
using PictureIdOf = std::function<picture::PictureId(std::size_t sheet, std::size_t index)>;

class PictureDrawingLayer : public DrawingLayer {
 public:
  PictureDrawingLayer(const document::Workbook& wb, picture::PictureStore& store, PictureIdOf idOf,
                      GroupContinuation continuation = GroupContinuation::kContinue);

  bool empty() const { return plan_->empty(); }
  std::uint64_t DrawingGroupSize() override { return plan_->TotalRecordBytes(); }
  void WriteDrawingGroup(cfb::StreamSink& sink) override;
  std::optional<SheetDrawingEdit> SheetDrawing(std::size_t sheetIndex) override;

 private:
  const document::Workbook& wb_;
  picture::PictureStore& store_;
  PictureIdOf idOf_;
  TemplateDrawingGroup group_;
  std::vector<TemplateSheetDrawing> drawings_;
  std::unique_ptr<DrawingGroupPlan> plan_;
};

// The drawn width in pixels of column `col` and height of row `row` of a
// sheet (hidden ones 0), as anchors measure them.
int SheetColumnPx(const document::Sheet& sheet, const document::ColumnModel& model, int col);
int SheetRowPx(const document::Sheet& sheet, int row);

// A factory for the writer's seam: no layer when no sheet has pictures.
DrawingLayerFactory MakePictureDrawingLayerFactory(picture::PictureStore& store, PictureIdOf idOf);

}  // namespace tavolen::spreadsheet::xls::officeart
