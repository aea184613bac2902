#pragma once
// The drawing layer of the save path built from the pictures placed on the
// workbook's sheets: each is taken, in its stored form, from the workbook's
// PictureStore, and its anchor comes from the sheet's own columns and rows in
// the application's whole-pixel model.
//
//   PictureStore store;                     // kept with the workbook
//   ... Pictures.Insert: id = store.Insert(path); pictures[sheet].push_back(...)
//   ... Height and Width set: store.Prepare(id, widthPt, heightPt)
//   ... Save:
//   PictureDrawingLayer layer(wb, pictures, store);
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

#include <memory>
#include <vector>

#include "spreadsheet/document/placed_picture.h"
#include "spreadsheet/xls/model/workbook.h"
#include "spreadsheet/picture/picture_store.h"
#include "spreadsheet/xls/drawing_layer.h"
#include "spreadsheet/xls/officeart_drawing_group.h"
#include "spreadsheet/xls/officeart_template.h"

namespace tavolen::spreadsheet::xls::officeart {

class PictureDrawingLayer : public DrawingLayer {
 public:
  // `pictures`: by the sheet's index in Workbook::sheets (a sheet past its
  // end has none). Both must outlive the layer.
  PictureDrawingLayer(const model::Workbook& wb, const document::SheetPictures& pictures, picture::PictureStore& store,
                      GroupContinuation continuation = GroupContinuation::kContinue);

  bool empty() const { return plan_->empty(); }
  std::uint64_t DrawingGroupSize() override { return plan_->TotalRecordBytes(); }
  void WriteDrawingGroup(cfb::StreamSink& sink) override;
  std::optional<SheetDrawingEdit> SheetDrawing(std::size_t sheetIndex) override;

 private:
  const std::vector<document::PlacedPicture>& PicturesOf(std::size_t sheet) const;

  const model::Workbook& wb_;
  const document::SheetPictures& pictures_;
  picture::PictureStore& store_;
  TemplateDrawingGroup group_;
  std::vector<TemplateSheetDrawing> drawings_;
  std::unique_ptr<DrawingGroupPlan> plan_;
};

// The drawn width in pixels of column `col` and height of row `row` of a
// sheet (hidden ones 0), as anchors measure them.
int SheetColumnPx(const model::Sheet& sheet, const document::ColumnModel& model, int col);
int SheetRowPx(const model::Sheet& sheet, int row);

}  // namespace tavolen::spreadsheet::xls::officeart
