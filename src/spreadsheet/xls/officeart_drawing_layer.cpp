#include "spreadsheet/xls/officeart_drawing_layer.h"

#include "spreadsheet/xls/officeart_anchor.h"
#include "spreadsheet/xls/officeart_sheet_drawing.h"
#include "spreadsheet/xls/records/col_info.h"
#include "spreadsheet/xls/records/record_types.h"

namespace tavolen::spreadsheet::xls::officeart {

int SheetColumnPx(const model::Sheet& sheet, const document::ColumnModel& model, int col) {
  if (col < 0 || col >= static_cast<int>(sheet.columns.size())) return 0;
  const model::ColumnInfo& c = sheet.columns[static_cast<std::size_t>(col)];
  if (c.present) return (c.flags & 0x0001) ? 0 : model.pixels(c.width);
  // Columns without ColInfo: the sheet's DefColWidth (whole characters,
  // padding not included), 8 when it has none.
  const int chars = DefaultColumnChars(sheet.records);
  return chars * model.maxDigitWidthPx() + model.paddingPx();
}

int SheetRowPx(const model::Sheet& sheet, int row) {
  if (row < 0) return 0;
  const auto it = sheet.rows.find(static_cast<std::uint32_t>(row));
  if (it == sheet.rows.end() || !it->second.hasRecord) return RowHeightPx(sheet.defaultRowTwips);
  if (it->second.flags & model::Row::kDyZero) return 0;
  return RowHeightPx(it->second.heightTwips & 0x7FFF);
}

namespace {
BlipKind KindOf(const picture::StoredPicture& s) {
  if (s.format == picture::PictureFormat::kPng) return BlipKind::kPng;
  return s.cmyk ? BlipKind::kJpegCmyk : BlipKind::kJpeg;
}
}  // namespace

PictureDrawingLayer::PictureDrawingLayer(const model::Workbook& wb, const document::SheetPictures& pictures,
                                         picture::PictureStore& store, GroupContinuation continuation)
    : wb_(wb), pictures_(pictures), store_(store) {
  CheckTemplateDrawings(wb);
  std::vector<std::vector<DrawingPicture>> sheets(wb.sheets.size());
  for (std::size_t s = 0; s < wb.sheets.size(); ++s) {
    const auto& placed = PicturesOf(s);
    for (std::size_t i = 0; i < placed.size(); ++i) {
      const auto& p = placed[i];
      const picture::StoredPicture stored = store_.Result(p.id, p.widthPoints, p.heightPoints);
      DrawingPicture d;
      d.kind = KindOf(stored);
      d.uid = stored.uid;
      d.size = stored.size;
      sheets[s].push_back(d);
    }
  }
  group_ = ReadTemplateDrawingGroup(wb.globals);
  if (!group_.present) {
    plan_ = std::make_unique<DrawingGroupPlan>(sheets, continuation);
    return;
  }
  drawings_.resize(wb.sheets.size());
  std::vector<const TemplateSheetDrawing*> kept(wb.sheets.size(), nullptr);
  for (std::size_t s = 0; s < wb.sheets.size(); ++s) {
    if (!wb.sheets[s].modeled) continue;
    drawings_[s] = ReadTemplateSheetDrawing(wb.sheets[s]);
    kept[s] = &drawings_[s];
  }
  plan_ = std::make_unique<DrawingGroupPlan>(sheets, group_, kept, continuation);
}

void PictureDrawingLayer::WriteDrawingGroup(cfb::StreamSink& sink) {
  plan_->WriteRecords([&](const std::uint8_t* data, std::size_t size) { sink.Write(data, size); },
                      [&](std::size_t sheet, std::size_t index, const ChunkWriter& write) {
                        store_.ReadStored(PicturesOf(sheet).at(index).id, write);
                      });
}

std::optional<SheetDrawingEdit> PictureDrawingLayer::SheetDrawing(std::size_t sheetIndex) {
  const model::Sheet& sheet = wb_.sheets.at(sheetIndex);
  const auto& placed = PicturesOf(sheetIndex);
  if (placed.empty()) return std::nullopt;
  const document::ColumnModel model = wb_.columnModel();
  auto colPx = [&](int c) { return SheetColumnPx(sheet, model, c); };
  auto rowPx = [&](int r) { return SheetRowPx(sheet, r); };
  std::vector<SheetPicture> pictures;
  pictures.reserve(placed.size());
  for (std::size_t i = 0; i < placed.size(); ++i) {
    const auto& p = placed[i];
    SheetPicture sp;
    sp.anchor = AnchorPicture(static_cast<std::uint16_t>(p.col), static_cast<std::uint16_t>(p.row), p.widthPoints,
                              p.heightPoints, colPx, rowPx, p.leftPoints, p.topPoints);
    sp.blipIndex = plan_->BlipIndex(sheetIndex, i);
    sp.lockAspectRatio = p.lockAspectRatio;
    pictures.push_back(sp);
  }
  const SheetDrawingIds ids = plan_->SheetIds(sheetIndex);
  if (ids.kept) return MergeSheetDrawing(sheet, drawings_.at(sheetIndex), ids, pictures);
  // A drawing of its own, right after the cell table.
  SheetDrawingEdit edit;
  edit.records = SheetDrawingRecords(ids, pictures);
  return edit;
}

const std::vector<document::PlacedPicture>& PictureDrawingLayer::PicturesOf(std::size_t sheet) const {
  static const std::vector<document::PlacedPicture> kNone;
  return sheet < pictures_.size() ? pictures_[sheet] : kNone;
}

}  // namespace tavolen::spreadsheet::xls::officeart
