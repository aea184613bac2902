/*
 * Takes a template through a whole run of the workbook engine: open, edit Sheet1 with one
 * photograph, save, quit. A refusal while opening or editing is a valid outcome, provided the file
 * and its folder stay as they were and the message carries no library text. From the save on, a
 * refusal is a failure. A saved file is read back, through the engine and the package reader if it
 * is Office Open XML, otherwise through ReadSavedWorkbook.
 */
#include "engine_run.h"

#include <turbojpeg.h>
#include <zip.h>

#include <pugixml.hpp>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/app_error.h"
#include "spreadsheet/cfb/compound_file.h"
#include "spreadsheet/engine/workbook_engine.h"
#include "spreadsheet/oleps/summary_information.h"
#include "spreadsheet/xls/workbook_reader.h"
#include "spreadsheet/xlsx/zip_package.h"

namespace tavolen::fuzz {

// The reset stands after the try, so the caller's pointer is released and null even when quitting
// is refused.
void QuitQuietly(std::shared_ptr<spreadsheet::ApplicationBackend>& excel) {
  try {
    excel->SetDisplayAlerts(false);
    excel->Quit();
  } catch (const AppError&) {
  }
  excel.reset();
}

namespace {

// A small photograph for the template runs, made once with the JPEG encoder.
const std::string& ScratchPhoto() {
  // The static local runs the encoder on the first call only; later calls return the same path, so
  // the file has to stay in the scratch folder between runs.
  static const std::string path = [] {
    const int w = 48, h = 32;
    std::vector<unsigned char> rgb(static_cast<std::size_t>(w) * h * 3);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        unsigned char* p = &rgb[(static_cast<std::size_t>(y) * w + x) * 3];
        p[0] = static_cast<unsigned char>(x * 5);
        p[1] = static_cast<unsigned char>(y * 7);
        // The cast keeps the low eight bits: at x 32 and y 31 the product is 63 * 9 = 567, stored
        // as 55.
        p[2] = static_cast<unsigned char>((x ^ y) * 9);
      }
    }
    tjhandle tj = tjInitCompress();
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    // The null buffer with flags 0 lets TurboJPEG allocate the output, which is why tjFree
    // releases it after the file is written.
    const bool ok = tj && tjCompress2(tj, rgb.data(), w, w * 3, h, TJPF_RGB, &jpeg, &size, TJSAMP_420, 85, 0) == 0;
    if (tj) tjDestroy(tj);
    Check(ok, "cannot make the scratch photograph");
    const std::string file = ScratchFolder() + "/photo.jpg";
    WriteFile(file, jpeg, size);
    tjFree(jpeg);
    return file;
  }();
  return path;
}

// The run's edits of Sheet1 with one photograph, up to the save.
const std::string kRunTitle = "工事写真帳 ①";
const std::string kRunSubject = "配筋検査～第2工区";
// The carriage return inside the text must come back unchanged when the summary properties are
// compared after the save.
const std::string kRunComments = "晴れ\r気温 12.5℃";
// The selection and shape range setters name no target: they act on what the select or insert call
// before them chose, so the order of calls matters. An AppError passes through to the caller,
// which treats it as a refused template.
void EditAsARun(spreadsheet::ApplicationBackend& excel, const std::string& photo) {
  using namespace spreadsheet;
  excel.SetBuiltinDocumentProperty(kPropertyTitle, kRunTitle);
  excel.SetBuiltinDocumentProperty(kPropertySubject, kRunSubject);
  excel.SetBuiltinDocumentProperty(kPropertyComments, kRunComments);
  excel.WorksheetsSelect("Sheet1");
  excel.RangeSelect("A:A,C:C,E:E,F:F,H:H,J:J");
  excel.SetSelectionColumnWidth(2);
  excel.SetColumnsColumnWidth("B:B", 37);
  excel.SetColumnsColumnWidth("D:D", 24);
  excel.SetColumnsColumnWidth("G:G", 37);
  excel.SetColumnsColumnWidth("I:I", 24);
  excel.RowsSelect("1:108");
  excel.SetSelectionRowHeight(18);
  for (const char* cell : {"D2", "I2"}) {
    excel.RangeSelect(cell);
    excel.SetSelectionFormulaR1C1("Ｎｏ．1");
    excel.SetSelectionHorizontalAlignment(xlRight);
    excel.SetSelectionVerticalAlignment(xlBottom);
    excel.SetSelectionWrapText(false);
    excel.SetSelectionOrientation(0);
    excel.SetSelectionAddIndent(false);
    excel.SetSelectionShrinkToFit(false);
    excel.SetSelectionMergeCells(false);
  }
  excel.RangeSelect("B3");
  excel.PicturesInsertSelect(photo);
  // Unlocked before the sizes are set: the photograph is 1.5 to 1 and 183 by 141 is about 1.3 to
  // 1, so with a locked ratio the second setter would undo the first.
  excel.SetShapeRangeLockAspectRatio(0);
  excel.SetShapeRangeHeight(141);
  excel.SetShapeRangeWidth(183);
  for (const char* ruled : {"D3:D13", "I3:I13"}) {
    excel.RangeSelect(ruled);
    // The two edges together rule the bottom of each row: D3:D13 has 11 rows, giving 10 inside
    // lines and one at the bottom, and none above row 3.
    for (int edge : {xlEdgeBottom, xlInsideHorizontal}) {
      excel.SetSelectionBorderLineStyle(edge, xlContinuous);
      excel.SetSelectionBorderWeight(edge, xlHairline);
      excel.SetSelectionBorderColorIndex(edge, xlColorIndexAutomatic);
    }
  }
  excel.SetPageSetupOrder(xlOverThenDown);
  excel.RangeSelect("A1");
}

// The English texts of the libraries under the readers (libzip's error
// texts, pugixml's parse results): none may reach a message.
const std::vector<std::string>& LibraryTexts() {
  // Asks the libraries themselves for their texts, so the list follows the versions linked in. The
  // success codes are left out, as both loops start at the first error.
  static const std::vector<std::string> texts = [] {
    std::vector<std::string> all;
    for (int code = 1; code <= 40; ++code) {
      zip_error_t e;
      zip_error_init_with_code(&e, code);
      // Copied into a string before zip_error_fini, which may free the text.
      all.push_back(zip_error_strerror(&e));
      zip_error_fini(&e);
    }
    for (int status = pugi::status_file_not_found; status <= pugi::status_no_document_element; ++status) {
      pugi::xml_parse_result r;
      r.status = static_cast<pugi::xml_parse_status>(status);
      all.push_back(r.description());
    }
    return all;
  }();
  return texts;
}

// The message without what it quotes from the file ('...' and 「...」).
std::string Unquoted(const std::string& description) {
  // An apostrophe switches quoting on or off, while a corner bracket skips straight to its
  // partner, so apostrophes between brackets do not count. A quote left open drops the rest of the
  // message. The step of 3 is the length of a bracket in UTF-8.
  std::string out;
  bool quoted = false;
  for (std::size_t at = 0; at < description.size();) {
    if (description[at] == '\'') {
      quoted = !quoted;
      ++at;
    } else if (description.compare(at, 3, "「") == 0) {
      const std::size_t end = description.find("」", at);
      at = end == std::string::npos ? description.size() : end + 3;
    } else {
      if (!quoted) out += description[at];
      ++at;
    }
  }
  return out;
}

void CheckInTheProgramsWords(const std::string& description, Input source) {
  const std::string own = Unquoted(description);
  const std::string_view input(reinterpret_cast<const char*>(source.data()), source.size());
  for (const std::string& text : LibraryTexts()) {
    // A text that also occurs in the input may have reached the message from there, so it proves
    // nothing.
    if (input.find(text) != std::string_view::npos) continue;
    Check(own.find(text) == std::string::npos, "a library's English text in a message: " + description);
  }
}

}  // namespace

void RunOnTemplate(Input in, const std::string& fileName) { RunOnTemplate(in, fileName, in); }

// in is what gets written as the template; source is only searched for library texts that the
// input itself contains. fileName must be a plain name, since the folder listing is compared with
// it.
void RunOnTemplate(Input in, const std::string& fileName, Input source) {
  using namespace spreadsheet;
  const std::string& photo = ScratchPhoto();
  const std::string folder = FreshFolder("template-run");
  const std::string path = folder + "/" + fileName;
  WriteFile(path, in.data(), in.size());
  auto excel = StartWorkbookEngine(EngineOptions{[](const std::string&) {}, {}});
  // Tells the catch which side of the save an AppError came from: before it the template was
  // refused, after it the engine failed on edits it had already taken.
  bool saving = false;
  try {
    excel->WorkbooksOpen(path);
    EditAsARun(*excel, photo);
    saving = true;
    excel->WorkbookSave();
    excel->Quit();
  } catch (const AppError& e) {
    if (saving) Check(false, "a template that takes every edit does not save: " + e.description());
    CheckInTheProgramsWords(e.description(), source);
    QuitQuietly(excel);
    const std::vector<std::uint8_t> now = ReadFile(path);
    // The sizes are compared first because this form of std::equal takes its length from now and
    // would read past the end of a shorter in.
    Check(now.size() == in.size() && std::equal(now.begin(), now.end(), in.begin()),
          "a refused template was changed on disk");
    Check(Listing(folder) == std::vector<std::string>{fileName}, "files left beside a refused template");
    return;
  }
  // The engine is destroyed before the folder is listed, so a file it still held until then is not
  // counted as left behind.
  excel.reset();
  Check(Listing(folder) == std::vector<std::string>{fileName}, "files left beside a saved template");
  if (WorkbookFormatOf(path) == WorkbookFormat::kOfficeOpenXml) {
    // An Office Open XML package: it opens again, with Sheet1 and the title.
    auto again = StartWorkbookEngine(EngineOptions{[](const std::string&) {}, {}});
    try {
      again->WorkbooksOpen(path);
      again->WorksheetsSelect("Sheet1");
      again->Quit();
      auto package = xlsx::PackageReader::Open(path, path);
      const std::string core = package->Read("docProps/core.xml");
      // A plain search is enough, as the title has no character that XML requires to be escaped.
      Check(core.find(kRunTitle) != std::string::npos, "the saved title");
    } catch (const AppError& e) {
      Check(false, "the saved workbook does not open: " + e.description());
    }
    return;
  }
  const auto [saved, wb] = ReadSavedWorkbook(path);
  const int sheet = wb->FindSheet("Sheet1");
  Check(sheet >= 0 && wb->sheets[static_cast<std::size_t>(sheet)].modeled, "the saved workbook lost Sheet1");
  try {
    auto info = oleps::SummaryInformation::Parse(saved->ReadStream(oleps::kSummaryInformationStreamName));
    Check(info.Title() == kRunTitle && info.Subject() == kRunSubject && info.Comments() == kRunComments,
          "the saved summary properties");
  } catch (const AppError& e) {
    Check(false, "the saved summary properties do not read: " + e.description());
  }
}

// Hands back the open file together with the workbook, so that the caller can read further
// streams, such as the summary properties, without opening it again.
SavedWorkbook ReadSavedWorkbook(const std::string& path) {
  SavedWorkbook saved;
  try {
    saved.file = spreadsheet::cfb::CompoundFileReader::Open(path);
    saved.wb = spreadsheet::xls::ReadWorkbook(*saved.file);
  } catch (const AppError& e) {
    Check(false, "the saved workbook does not open: " + e.description());
  }
  return saved;
}

}  // namespace tavolen::fuzz
