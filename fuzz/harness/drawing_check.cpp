/*
 * Builds a one-sheet workbook around raw drawing bytes and lets the template readers accept or
 * refuse it. For an accepted one, three pictures go through two routes that must agree: ids taken
 * insert by insert, and one plan for the whole save. The planned drawing group and the sheet's
 * merged records are then produced, read back and compared with the template and the plan. Refused
 * input, or input without a drawing group, ends the run early.
 */
#include "drawing_check.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/app_error.h"
#include "spreadsheet/xls/model/workbook.h"
#include "spreadsheet/xls/officeart_drawing_group.h"
#include "spreadsheet/xls/officeart_sheet_drawing.h"
#include "spreadsheet/xls/officeart_template.h"
#include "spreadsheet/xls/record_stream.h"
#include "spreadsheet/xls/records/record_types.h"

namespace tavolen::fuzz {
namespace {

// Gives the first piece the type first and the later ones kContinue; empty data gives no records.
// The lengths depend on seed alone, so an input is cut the same way each time. With seed 0, r goes
// from 1 to 1103527590, and the first piece takes 1279 bytes if there are that many.
std::vector<spreadsheet::xls::RawRecord> CutIntoRecords(Input data, std::uint16_t first, std::uint8_t seed) {
  std::vector<spreadsheet::xls::RawRecord> out;
  std::size_t at = 0;
  std::uint32_t r = seed * 2654435761u + 1;
  while (at < data.size()) {
    r = r * 1103515245u + 12345u;
    // The low bits of such a generator repeat after a few steps, hence the shift. The added 1
    // makes each piece at least one byte long, so the loop ends.
    const std::size_t take = std::min<std::size_t>(data.size() - at, 1 + (r >> 8) % 8224);
    out.push_back({out.empty() ? first : spreadsheet::xls::rt::kContinue,
                   std::vector<std::uint8_t>(data.begin() + at, data.begin() + at + take)});
    at += take;
  }
  return out;
}

}  // namespace

void Drawing(Input in) {
  using namespace spreadsheet;
  using namespace spreadsheet::xls;
  namespace oa = spreadsheet::xls::officeart;
  if (in.size() < 3) return;
  // A length beyond the input is clamped instead of refused: with 100 bytes and a stated length of
  // 300, the group gets 97 and the sheet data is empty.
  const std::size_t groupSize = std::min<std::size_t>(in.size() - 3, in[0] | (in[1] << 8));
  const std::uint8_t seed = in[2];
  const Input group = in.subspan(3, groupSize), sheetData = in.subspan(3 + groupSize);

  xls::model::Workbook wb;
  wb.globals.Append({rt::kBof, std::vector<std::uint8_t>(16, 0)});
  for (auto& r : CutIntoRecords(group, rt::kMsoDrawingGroup, seed)) wb.globals.Append(std::move(r));
  wb.globals.Append({rt::kEof, {}});
  xls::model::Sheet sheet;
  sheet.name = "Sheet1";
  sheet.modeled = true;
  std::vector<RawRecord> records = CutIntoRecords(sheetData, rt::kMsoDrawing, static_cast<std::uint8_t>(seed + 1));
  std::vector<std::uint8_t> obj = {0x15, 0x00, 0x12, 0x00, 0x08, 0x00, 0x01, 0x00};
  obj.resize(26, 0);
  // Without sheet data there is no drawing record for the Obj to follow, so it is left out; the
  // note and window records are added regardless.
  if (!records.empty()) records.push_back({rt::kObj, obj});
  records.push_back({rt::kNote, std::vector<std::uint8_t>(12, 0)});
  records.push_back({rt::kWindow2, std::vector<std::uint8_t>(18, 0)});
  for (auto& r : records) sheet.records.Append(std::move(r));
  wb.sheets.push_back(std::move(sheet));

  oa::TemplateDrawingGroup g;
  oa::TemplateSheetDrawing d;
  std::optional<oa::DrawingIds> inserts;
  try {
    inserts = oa::CheckTemplateDrawings(wb);
    g = oa::ReadTemplateDrawingGroup(wb.globals);
    d = oa::ReadTemplateSheetDrawing(wb.sheets[0]);
  } catch (const AppError&) {
    return;
  }
  if (!g.present) return;
  // What the engine is told at each insert: whether the three pictures fit.
  bool fit = true;
  try {
    // The first refusal ends the loop: the plan below takes all three pictures or throws, so one
    // that does not fit decides for the three.
    for (int k = 0; k < 3; ++k) inserts->AddPicture(0);
  } catch (const AppError&) {
    fit = false;
  }
  std::vector<std::vector<oa::DrawingPicture>> pictures(1);
  for (std::uint8_t k = 0; k < 3; ++k) {
    oa::DrawingPicture p;
    // The fills end up as 1, 2 and 1: the 0 for the last picture is replaced on the next line, so
    // the first and the third share a uid.
    p.uid.fill(static_cast<std::uint8_t>(k == 2 ? 0 : k + 1));  // two alike
    if (k == 2) p.uid.fill(1);
    // Has to equal the number of bytes the chunk callback hands out below.
    p.size = 10;
    pictures[0].push_back(p);
  }
  std::unique_ptr<oa::DrawingGroupPlan> plan;
  try {
    plan = std::make_unique<oa::DrawingGroupPlan>(pictures, g, std::vector<const oa::TemplateSheetDrawing*>{&d});
  } catch (const AppError& e) {
    // Ids run out: refused with a message, and already at the insert.
    Check(!fit, "the save refused pictures whose inserts were taken: " + e.description());
    return;
  }
  // Together with the catch above, this makes both routes refuse in exactly the same cases.
  Check(fit, "an insert was refused although the save takes the picture");
  Check(inserts->Sheet(0).pictureShapeIds == plan->SheetIds(0).pictureShapeIds, "the inserts and the save gave other ids");
  std::vector<std::uint8_t> written;
  plan->WriteRecords([&](const std::uint8_t* p, std::size_t n) { written.insert(written.end(), p, p + n); },
                     [](std::size_t, std::size_t, const oa::ChunkWriter& w) {
                       const std::uint8_t ten[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
                       w(ten);
                     });
  Check(written.size() == plan->TotalRecordBytes(), "the drawing group has another size than planned");
  GlobalRecords again;
  RecordReader rr(written.data(), written.size());
  Record rec;
  while (rr.Next(rec)) again.Append({rec.type, std::vector<std::uint8_t>(rec.data, rec.data + rec.size)});
  Check(!rr.truncated(), "the drawing group's records are cut");
  oa::TemplateDrawingGroup g2;
  try {
    g2 = oa::ReadTemplateDrawingGroup(again);
  } catch (const AppError& e) {
    Check(false, "the written drawing group does not read: " + e.description());
  }
  Check(g2.blips.size() == g.blips.size() + plan->BlipCount(), "store entries after adding pictures");
  // Kept entries must also stay at their old index, with the new ones behind them.
  for (std::size_t k = 0; k < g.blips.size(); ++k) {
    Check(g2.blips[k].bytes == g.blips[k].bytes && g2.blips[k].uid == g.blips[k].uid, "a kept store entry changed");
  }

  const oa::SheetDrawingIds ids = plan->SheetIds(0);
  std::vector<oa::SheetPicture> placed(3);
  for (std::size_t k = 0; k < 3; ++k) placed[k].blipIndex = plan->BlipIndex(0, k);
  SheetRecords merged;
  const xls::model::Sheet& s = wb.sheets[0];
  Bytes fresh;
  std::size_t from = 0, to = 0;
  // The new records replace the range from from up to, but not including, to. Without a kept
  // drawing both stay 0, so they go in front of record 0 and nothing is dropped; the note and
  // window records ensure that record 0 exists.
  if (ids.kept) {
    const SheetDrawingEdit edit = oa::MergeSheetDrawing(s, d, ids, placed);
    fresh = edit.records;
    from = edit.from;
    to = edit.to;
  } else {
    fresh = oa::SheetDrawingRecords(ids, placed);
  }
  for (std::size_t i = 0; i < s.records.size(); ++i) {
    if (i == from) {
      RecordReader fr(fresh.data(), fresh.size());
      Record f;
      while (fr.Next(f)) merged.Append({f.type, std::vector<std::uint8_t>(f.data, f.data + f.size)});
      // Jumps to the last replaced record, and the loop's own step does the rest: with from 0 and
      // to 4, i becomes 3 and then 4. With an empty range, record i is still appended below.
      if (to > from) i = to - 1;
      if (to > from) continue;
    }
    merged.Append(s.records[i]);
  }
  xls::model::Sheet after;
  after.name = "Sheet1";
  after.modeled = true;
  after.records = merged;
  oa::TemplateSheetDrawing d2;
  try {
    d2 = oa::ReadTemplateSheetDrawing(after);
  } catch (const AppError& e) {
    Check(false, "the sheet's drawing with new pictures does not read: " + e.description());
  }
  Check(d2.present && d2.drawingId == ids.drawingId, "the drawing's id after adding pictures");
  Check(d2.shapeCount == ids.shapeCount && d2.lastShapeId == ids.lastShapeId, "the drawing's counters");
  Check(d2.largestShapeId >= ids.lastShapeId, "the new shapes' ids");
}

}  // namespace tavolen::fuzz
