#pragma once
// The seam where the drawing layer (pictures) plugs into the save path.
//
// A workbook with pictures gets, in its globals, one MsoDrawingGroup record
// sequence (the OfficeArt drawing group with every picture's bytes) right
// before the SST, and in each sheet with pictures its MsoDrawing / Obj records
// right after the cell table, or within the drawing the sheet already has. The picture bytes come from the image files
// while the stream is written, so the drawing group is never held in memory:
// the writer first asks for its exact size (the sheets' stream positions in
// BoundSheet8 depend on it), lays out everything else, then lets the layer
// stream the group.

#include <cstddef>
#include <cstdint>
#include <optional>

#include "spreadsheet/cfb/compound_file.h"
#include "spreadsheet/xls/model/workbook.h"
#include "spreadsheet/xls/byte_io.h"

namespace tavolen::spreadsheet::xls {

struct SheetDrawingEdit {
  std::size_t from = 0, to = 0;
  Bytes records;
};

class DrawingLayer {
 public:
  virtual ~DrawingLayer() = default;
  // The exact number of bytes WriteDrawingGroup writes: complete records,
  // headers included (MsoDrawingGroup, then CONTINUE or further records as
  // the layer splits them). 0: no drawing group. When it is not 0, the
  // globals' own MsoDrawingGroup records (and their CONTINUE records) are
  // left out: the layer writes the group for the whole workbook.
  virtual std::uint64_t DrawingGroupSize() = 0;
  // Streams the drawing group; called once, after DrawingGroupSize().
  virtual void WriteDrawingGroup(cfb::StreamSink& sink) = 0;
  // How the sheet `sheetIndex` (Workbook::sheets) gets its drawing: its
  // kept records (Sheet::records) from `from` up to `to` are replaced by
  // `records` (complete records); `from` == `to`: `records` go right after
  // the cell table. Nothing: the sheet's records are written as they are.
  virtual std::optional<SheetDrawingEdit> SheetDrawing(std::size_t sheetIndex) = 0;
};

}  // namespace tavolen::spreadsheet::xls
