/*
 * Puts the shipped template and the input photograph into a fresh folder and drives the engine
 * through one insertion and save. An AppError from any engine call, from opening to quitting,
 * leads to the refusal path, where the copy must still equal the template byte for byte. Otherwise
 * the workbook is read back from disk and its global records are searched. Both paths compare the
 * folder's listing with the same two names.
 */
#include "photo_run_check.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/app_error.h"
#include "engine_run.h"
#include "spreadsheet/cfb/compound_file.h"
#include "spreadsheet/engine/workbook_engine.h"
#include "spreadsheet/xls/records/record_types.h"
#include "spreadsheet/xls/workbook_reader.h"

namespace tavolen::fuzz {

void PhotoRun(Input in) {
  using namespace spreadsheet;
  static const std::vector<std::uint8_t> kTemplate = ReadFile(TAVOLEN_SOURCE_DIR "/templates/list.dat");
  Check(!kTemplate.empty(), "the shipped template is missing");
  const std::string folder = FreshFolder("photo-run");
  const std::string photo = folder + "/input.jpg";
  const std::string path = folder + "/book.xls";
  WriteFile(photo, in.data(), in.size());
  WriteFile(path, kTemplate.data(), kTemplate.size());
  auto excel = StartWorkbookEngine(EngineOptions{[](const std::string&) {}, {}});
  // Only picks the message, telling a refused save from a refusal before it.
  bool saving = false;
  try {
    excel->WorkbooksOpen(path);
    excel->SetBuiltinDocumentProperty(kPropertyTitle, "写真");
    excel->WorksheetsSelect("Sheet1");
    excel->RangeSelect("B3");
    excel->PicturesInsertSelect(photo);
    // Unlocked first: with a locked ratio, as in Excel, setting the width would change the height
    // just set.
    excel->SetShapeRangeLockAspectRatio(0);
    excel->SetShapeRangeHeight(141);
    excel->SetShapeRangeWidth(183);
    excel->RangeSelect("A1");
    saving = true;
    excel->WorkbookSave();
    excel->Quit();
  } catch (const AppError&) {
    QuitQuietly(excel);
    const std::vector<std::uint8_t> now = ReadFile(path);
    Check(now == kTemplate, saving ? "a refused save changed the file" : "a refused photograph changed the file");
    Check(Listing(folder) == std::vector<std::string>{"book.xls", "input.jpg"}, "files left beside a refused run");
    return;
  }
  excel.reset();
  Check(Listing(folder) == std::vector<std::string>{"book.xls", "input.jpg"}, "files left beside a saved run");
  // The workbook is moved out of a temporary, whose file reader is destroyed when this statement
  // ends.
  const auto wb = ReadSavedWorkbook(path).wb;
  bool drawingGroup = false;
  for (const auto& r : wb->globals) drawingGroup = drawingGroup || r.type == spreadsheet::xls::rt::kMsoDrawingGroup;
  Check(drawingGroup, "the saved workbook has no drawing group");
}

}  // namespace tavolen::fuzz
