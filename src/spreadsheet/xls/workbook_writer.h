#pragma once
// Writing the BIFF8 workbook model (model/) back as a BIFF8 workbook stream, and saving a
// workbook file in place.

#include <string>

#include "spreadsheet/cfb/compound_file.h"
#include "spreadsheet/xls/model/workbook.h"
#include "spreadsheet/xls/byte_io.h"
#include "spreadsheet/xls/drawing_layer.h"

namespace tavolen::spreadsheet::xls {

// Writes the workbook stream to `sink`: the globals (BoundSheet8 positions
// set, XF records, a fresh SST and EXTSST, the drawing group), then every
// substream in its order, edited sheets with a recomputed Index, DBCell and
// Dimensions, the others as read. Unused added cell formats are dropped
// first. Throws AppError 1004 when the stream would pass 4 GB.
void WriteWorkbookStream(model::Workbook& wb, DrawingLayer* drawing, cfb::StreamSink& sink);
// The same, into memory.
Bytes BuildWorkbookStream(model::Workbook& wb, DrawingLayer* drawing = nullptr);

// Saves the workbook to `path` through platform::ReplaceFile (every entry of
// `original` copied except the workbook stream, and the summary properties
// when the program set any): a symbolic link keeps pointing at the file it
// names, which is the one replaced, and the file keeps its permissions. On any
// failure `path` is left as it was, no temporary file stays, and AppError
// 1004 names the file and says why (out of memory stays std::bad_alloc).
void SaveWorkbookFile(model::Workbook& wb, const cfb::CompoundFileReader* original, const std::string& path,
                      DrawingLayer* drawing);

}  // namespace tavolen::spreadsheet::xls
