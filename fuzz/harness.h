#pragma once
// What every fuzz target does with one input, shared by the libFuzzer
// programs in this folder and by the replay of kept inputs in
// tests/fuzz. A reader may refuse an input with AppError (that is
// its job); anything else that leaves it (another exception, a crash, a
// sanitizer report, a hang) is a finding. Beyond not crashing, each target
// checks what the program relies on afterwards: that a template which opens
// can be saved and opened again, that settings which load can be stored and
// load the same, that a stored picture is a JPEG of the promised size, that a
// text converted to code page 932 reads back the same.
//
// Built with TAVOLEN_FUZZING a broken promise aborts (libFuzzer keeps the
// input); otherwise it throws HarnessFailure for the test to report.

#include <turbojpeg.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/app_error.h"
#include "core/program_state.h"
#include "settings/cp932.h"
#include "core/app_error.h"
#include "settings/profile_file.h"
#include "settings/settings.h"
#include "settings/value_text.h"
#include "spreadsheet/application.h"
#include "spreadsheet/cfb/compound_file.h"
#include "spreadsheet/engine/workbook_engine.h"
#include "spreadsheet/oleps/summary_information.h"
#include "spreadsheet/picture/picture_compress.h"
#include "spreadsheet/picture/picture_probe.h"
#include "spreadsheet/xls/officeart_drawing_group.h"
#include "spreadsheet/xls/officeart_sheet_drawing.h"
#include "spreadsheet/xls/officeart_template.h"
#include "spreadsheet/xls/record_stream.h"
#include "spreadsheet/xls/records/record_types.h"
#include "spreadsheet/xls/workbook_reader.h"
#include "spreadsheet/xls/workbook_writer.h"
#include "spreadsheet/xlsx/zip_package.h"

namespace tavolen::fuzz {

using Input = std::span<const std::uint8_t>;

class HarnessFailure : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

inline void Check(bool ok, const std::string& what) {
  if (ok) return;
#ifdef TAVOLEN_FUZZING
  std::fprintf(stderr, "harness check failed: %s\n", what.c_str());
  std::abort();
#else
  throw HarnessFailure(what);
#endif
}

// A folder of this process for the targets that go through files; removed at exit.
inline const std::string& ScratchFolder() {
  static const std::string folder = [] {
    std::string base = "/dev/shm";
    if (::access(base.c_str(), W_OK) != 0) {
      const char* tmp = std::getenv("TMPDIR");
      base = tmp && *tmp ? tmp : "/tmp";
    }
    std::string pattern = base + "/tavolen-fuzz-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
      std::fprintf(stderr, "cannot create a scratch folder under %s\n", base.c_str());
      std::abort();
    }
    static std::string removeAtExit;
    removeAtExit = pattern;
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(removeAtExit, ec);
    });
    return pattern;
  }();
  return folder;
}

inline void WriteFile(const std::string& path, const void* data, std::size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
  out.close();
  Check(static_cast<bool>(out), "cannot write the scratch file " + path);
}

inline std::vector<std::uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// An empty folder of that name in the scratch folder.
inline std::string FreshFolder(const std::string& name) {
  const std::string folder = ScratchFolder() + "/" + name;
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
  std::filesystem::create_directory(folder, ec);
  Check(!ec, "cannot make the scratch folder " + folder);
  return folder;
}

// The names in a folder, sorted.
inline std::vector<std::string> Listing(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(folder, ec)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

inline bool IsValidUtf8(std::string_view s) {
  std::u16string ignored;
  for (std::size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    std::size_t n = b < 0x80 ? 1 : (b >= 0xC2 && b <= 0xDF) ? 2 : (b >= 0xE0 && b <= 0xEF) ? 3
                                                            : (b >= 0xF0 && b <= 0xF4) ? 4 : 0;
    if (n == 0 || i + n > s.size()) return false;
    for (std::size_t k = 1; k < n; ++k) {
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    }
    const auto b1 = static_cast<unsigned char>(n > 1 ? s[i + 1] : 0);
    if ((b == 0xE0 && b1 < 0xA0) || (b == 0xED && b1 >= 0xA0) || (b == 0xF0 && b1 < 0x90) ||
        (b == 0xF4 && b1 >= 0x90)) {
      return false;
    }
    i += n;
  }
  return true;
}

// ---- compound file -------------------------------------------------------------------

// Every entry listed can be read whole and in chunks, with the listed size;
// a copy of the file (what saving a template does) lists and holds the same.
inline void CompoundFile(Input in) {
  using namespace spreadsheet::cfb;
  std::unique_ptr<CompoundFileReader> file;
  try {
    file = CompoundFileReader::OpenMemory(in.data(), in.size(), "input.xls");
  } catch (const AppError&) {
    return;
  }
  bool readable = true;
  for (const Entry& e : file->Entries()) {
    Check(!e.path.empty(), "an entry with an empty path");
    if (e.kind == EntryKind::kStorage) {
      Check(file->HasStorage(e.path) && !file->HasStream(e.path), "storage lookup of " + e.path);
      continue;
    }
    Check(file->HasStream(e.path) && !file->HasStorage(e.path), "stream lookup of " + e.path);
    std::vector<std::uint8_t> whole;
    try {
      whole = file->ReadStream(e.path);
    } catch (const AppError&) {
      readable = false;  // damaged data: reading refuses, nothing more to check
      continue;
    }
    Check(whole.size() == e.size, "stream size of " + e.path);
    std::vector<std::uint8_t> chunked;
    try {
      auto reader = file->OpenStream(e.path);
      Check(reader->Size() == e.size, "chunked stream size of " + e.path);
      std::uint8_t buffer[1000];
      for (std::size_t n; (n = reader->Read(buffer, sizeof buffer)) > 0;) chunked.insert(chunked.end(), buffer, buffer + n);
    } catch (const AppError&) {
      Check(false, "the stream " + e.path + " reads whole but not in chunks");
    }
    Check(chunked == whole, "chunked read of " + e.path);
  }
  if (!readable) return;

  const std::string copy = ScratchFolder() + "/copy.cfb";
  try {
    auto writer = CompoundFileWriter::Create(copy);
    CopyAllExcept(*file, *writer, {});
    writer->Close();
  } catch (const AppError& e) {
    Check(false, "a readable compound file does not copy: " + e.description());
  }
  std::unique_ptr<CompoundFileReader> again;
  try {
    again = CompoundFileReader::Open(copy);
  } catch (const AppError& e) {
    Check(false, "the copy does not open: " + e.description());
  }
  Check(again->Entries().size() == file->Entries().size(), "the copy lists another number of entries");
  Check(again->RootClsid() == file->RootClsid(), "the copy's root class id");
  for (const Entry& e : file->Entries()) {
    if (e.kind == EntryKind::kStorage) {
      Check(again->HasStorage(e.path), "the copy lacks the storage " + e.path);
    } else {
      Check(again->HasStream(e.path), "the copy lacks the stream " + e.path);
      Check(again->ReadStream(e.path) == file->ReadStream(e.path), "the copy's stream " + e.path);
    }
  }
}

// ---- workbook ------------------------------------------------------------------------

inline std::unique_ptr<spreadsheet::xls::model::Workbook> ReadStreamOrNothing(const std::vector<std::uint8_t>& bytes) {
  try {
    return spreadsheet::xls::ReadWorkbookStream(bytes, "input.xls");
  } catch (const AppError&) {
    return nullptr;
  }
}

// A workbook that reads is written as a stream that reads again, with the same sheets.
inline void CheckRewrite(spreadsheet::xls::model::Workbook& wb) {
  using namespace spreadsheet;
  std::vector<std::uint8_t> written;
  try {
    written = xls::BuildWorkbookStream(wb);
  } catch (const AppError& e) {
    Check(false, "a workbook that reads does not write: " + e.description());
  }
  std::unique_ptr<xls::model::Workbook> again;
  try {
    again = xls::ReadWorkbookStream(written, "rewritten.xls");
  } catch (const AppError& e) {
    Check(false, "the rewritten workbook does not read: " + e.description());
  }
  Check(again->sheets.size() == wb.sheets.size(), "the rewritten workbook has another number of sheets");
  for (std::size_t i = 0; i < wb.sheets.size(); ++i) {
    Check(again->sheets[i].name == wb.sheets[i].name, "sheet name after rewriting");
    Check(again->sheets[i].modeled == wb.sheets[i].modeled, "sheet kind after rewriting");
  }
}

// The whole open of a workbook file from bytes.
inline void Workbook(Input in) {
  std::unique_ptr<spreadsheet::xls::model::Workbook> wb;
  try {
    wb = spreadsheet::xls::ParseWorkbookBuffer(in.data(), in.size());
  } catch (const AppError&) {
    return;
  }
  Check(wb != nullptr, "no workbook and no error");
  CheckRewrite(*wb);
}

// The workbook stream alone (the BIFF8 records, without the container).
inline void WorkbookStream(Input in) {
  const std::vector<std::uint8_t> bytes(in.begin(), in.end());
  auto wb = ReadStreamOrNothing(bytes);
  if (wb) CheckRewrite(*wb);
}

// ---- drawing ---------------------------------------------------------------------------

// The drawings of a template as the save keeps them. The input: a 16-bit
// length, that many bytes of drawing group data, then a sheet's drawing data;
// each is cut into records where the input's own bytes say (as writers cut
// them into MsoDrawingGroup / MsoDrawing and CONTINUE records), and the sheet
// has an Obj, a note and window settings after its drawing. What the reader accepts gets three new pictures: the group written
// with them has the planned size and reads again with the kept entries and
// the new ones; the sheet's records with them read again with the shapes
// counted and the last id the plan gave.
inline std::vector<spreadsheet::xls::RawRecord> CutIntoRecords(Input data, std::uint16_t first, std::uint8_t seed) {
  std::vector<spreadsheet::xls::RawRecord> out;
  std::size_t at = 0;
  std::uint32_t r = seed * 2654435761u + 1;
  while (at < data.size()) {
    r = r * 1103515245u + 12345u;
    const std::size_t take = std::min<std::size_t>(data.size() - at, 1 + (r >> 8) % 8224);
    out.push_back({out.empty() ? first : spreadsheet::xls::rt::kContinue,
                   std::vector<std::uint8_t>(data.begin() + at, data.begin() + at + take)});
    at += take;
  }
  return out;
}

inline void Drawing(Input in) {
  using namespace spreadsheet;
  using namespace spreadsheet::xls;
  namespace oa = spreadsheet::xls::officeart;
  if (in.size() < 3) return;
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
    for (int k = 0; k < 3; ++k) inserts->AddPicture(0);
  } catch (const AppError&) {
    fit = false;
  }
  std::vector<std::vector<oa::DrawingPicture>> pictures(1);
  for (std::uint8_t k = 0; k < 3; ++k) {
    oa::DrawingPicture p;
    p.uid.fill(static_cast<std::uint8_t>(k == 2 ? 0 : k + 1));  // two alike
    if (k == 2) p.uid.fill(1);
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

// What the error path of a run does with the application: quit without a
// question, whatever state it is in; then it is dropped.
inline void QuitQuietly(std::shared_ptr<spreadsheet::ApplicationBackend>& excel) {
  try {
    excel->SetDisplayAlerts(false);
    excel->Quit();
  } catch (const AppError&) {
  }
  excel.reset();
}

// A small photograph for the template runs, made once with the JPEG encoder.
inline const std::string& ScratchPhoto() {
  static const std::string path = [] {
    const int w = 48, h = 32;
    std::vector<unsigned char> rgb(static_cast<std::size_t>(w) * h * 3);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        unsigned char* p = &rgb[(static_cast<std::size_t>(y) * w + x) * 3];
        p[0] = static_cast<unsigned char>(x * 5);
        p[1] = static_cast<unsigned char>(y * 7);
        p[2] = static_cast<unsigned char>((x ^ y) * 9);
      }
    }
    tjhandle tj = tjInitCompress();
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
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
inline const std::string kRunTitle = "工事写真帳 ①";
inline const std::string kRunSubject = "配筋検査～第2工区";
inline const std::string kRunComments = "晴れ\r気温 12.5℃";
inline void EditAsARun(spreadsheet::ApplicationBackend& excel, const std::string& photo) {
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
  excel.SetShapeRangeLockAspectRatio(0);
  excel.SetShapeRangeHeight(141);
  excel.SetShapeRangeWidth(183);
  for (const char* ruled : {"D3:D13", "I3:I13"}) {
    excel.RangeSelect(ruled);
    for (int edge : {xlEdgeBottom, xlInsideHorizontal}) {
      excel.SetSelectionBorderLineStyle(edge, xlContinuous);
      excel.SetSelectionBorderWeight(edge, xlHairline);
      excel.SetSelectionBorderColorIndex(edge, xlColorIndexAutomatic);
    }
  }
  excel.SetPageSetupOrder(xlOverThenDown);
  excel.RangeSelect("A1");
}

// A template as a run uses it: opened through the engine, edited the way a
// run edits Sheet1 with one photograph, saved in place. The saved file opens
// again; a refusal leaves the file as it was. `fileName` is the copy's name.
inline void RunOnTemplate(Input in, const std::string& fileName) {
  using namespace spreadsheet;
  const std::string& photo = ScratchPhoto();
  const std::string folder = FreshFolder("template-run");
  const std::string path = folder + "/" + fileName;
  WriteFile(path, in.data(), in.size());
  auto excel = StartWorkbookEngine(EngineOptions{[](const std::string&) {}, {}});
  bool saving = false;
  try {
    excel->WorkbooksOpen(path);
    EditAsARun(*excel, photo);
    saving = true;
    excel->WorkbookSave();
    excel->Quit();
  } catch (const AppError& e) {
    if (saving) Check(false, "a template that takes every edit does not save: " + e.description());
    QuitQuietly(excel);
    const std::vector<std::uint8_t> now = ReadFile(path);
    Check(now.size() == in.size() && std::equal(now.begin(), now.end(), in.begin()),
          "a refused template was changed on disk");
    Check(Listing(folder) == std::vector<std::string>{fileName}, "files left beside a refused template");
    return;
  }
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
      Check(core.find(kRunTitle) != std::string::npos, "the saved title");
    } catch (const AppError& e) {
      Check(false, "the saved workbook does not open: " + e.description());
    }
    return;
  }
  std::unique_ptr<cfb::CompoundFileReader> saved;
  std::unique_ptr<xls::model::Workbook> wb;
  try {
    saved = cfb::CompoundFileReader::Open(path);
    wb = xls::ReadWorkbook(*saved);
  } catch (const AppError& e) {
    Check(false, "the saved workbook does not open: " + e.description());
  }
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

inline void TemplateRun(Input in) { RunOnTemplate(in, "book.xls"); }

// An Office Open XML package as template. An input whose first byte is odd
// stands for one part of the LibreOffice-made fixture: its second byte picks
// the part, the rest is the part's new content, put back into the package
// (so that the fuzzer reaches the XML of every part the program reads);
// any other input is the package's bytes themselves.
inline void XlsxPackage(Input in) {
  static const char* const kParts[] = {
      "[Content_Types].xml", "_rels/.rels",          "xl/workbook.xml",          "xl/_rels/workbook.xml.rels",
      "xl/styles.xml",       "xl/sharedStrings.xml", "xl/worksheets/sheet1.xml", "xl/worksheets/_rels/sheet1.xml.rels",
      "xl/drawings/drawing1.xml", "xl/drawings/_rels/drawing1.xml.rels", "docProps/core.xml"};
  if (in.size() < 2 || (in[0] & 1) == 0) {
    RunOnTemplate(in, "book.xlsx");
    return;
  }
  static const std::vector<std::uint8_t> kFixture = ReadFile(TAVOLEN_SOURCE_DIR "/tests/data/xlsx/lo-template.xlsx");
  Check(!kFixture.empty(), "the package fixture is missing");
  const std::string part = kParts[in[1] % (sizeof kParts / sizeof kParts[0])];
  zip_error_t err;
  zip_error_init(&err);
  zip_source_t* from = zip_source_buffer_create(kFixture.data(), kFixture.size(), 0, &err);
  zip_t* src = from ? zip_open_from_source(from, ZIP_RDONLY, &err) : nullptr;
  zip_source_t* to = zip_source_buffer_create(nullptr, 0, 0, &err);
  zip_source_keep(to);
  zip_t* dst = zip_open_from_source(to, ZIP_TRUNCATE, &err);
  Check(src && dst, "cannot build the package");
  for (zip_int64_t i = 0; i < zip_get_num_entries(src, 0); ++i) {
    const char* name = zip_get_name(src, static_cast<zip_uint64_t>(i), 0);
    zip_source_t* data = part == name ? zip_source_buffer(dst, in.data() + 2, in.size() - 2, 0)
                                      : zip_source_zip(dst, src, static_cast<zip_uint64_t>(i), 0, 0, -1);
    zip_file_add(dst, name, data, 0);
  }
  Check(zip_close(dst) == 0, "cannot write the package");
  zip_discard(src);
  std::vector<std::uint8_t> bytes;
  zip_stat_t st;
  if (zip_source_stat(to, &st) == 0 && zip_source_open(to) == 0) {
    bytes.resize(st.size);
    Check(zip_source_read(to, bytes.data(), st.size) == static_cast<zip_int64_t>(st.size), "cannot read the package");
    zip_source_close(to);
  }
  zip_source_free(to);
  zip_error_fini(&err);
  RunOnTemplate(Input(bytes.data(), bytes.size()), "book.xlsx");
}

// A photograph as a run places it: the shipped template opened by the engine,
// the photograph inserted at B3 and sized, the workbook saved. A picture the
// engine refuses leaves the copy as it was; a saved one opens again and holds
// a drawing group.
inline void PhotoRun(Input in) {
  using namespace spreadsheet;
  static const std::vector<std::uint8_t> kTemplate = ReadFile(TAVOLEN_SOURCE_DIR "/templates/list.dat");
  Check(!kTemplate.empty(), "the shipped template is missing");
  const std::string folder = FreshFolder("photo-run");
  const std::string photo = folder + "/input.jpg";
  const std::string path = folder + "/book.xls";
  WriteFile(photo, in.data(), in.size());
  WriteFile(path, kTemplate.data(), kTemplate.size());
  auto excel = StartWorkbookEngine(EngineOptions{[](const std::string&) {}, {}});
  bool saving = false;
  try {
    excel->WorkbooksOpen(path);
    excel->SetBuiltinDocumentProperty(kPropertyTitle, "写真");
    excel->WorksheetsSelect("Sheet1");
    excel->RangeSelect("B3");
    excel->PicturesInsertSelect(photo);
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
  std::unique_ptr<cfb::CompoundFileReader> saved;
  std::unique_ptr<xls::model::Workbook> wb;
  try {
    saved = cfb::CompoundFileReader::Open(path);
    wb = xls::ReadWorkbook(*saved);
  } catch (const AppError& e) {
    Check(false, "the saved workbook does not open: " + e.description());
  }
  bool drawingGroup = false;
  for (const auto& r : wb->globals) drawingGroup = drawingGroup || r.type == spreadsheet::xls::rt::kMsoDrawingGroup;
  Check(drawingGroup, "the saved workbook has no drawing group");
}

// ---- summary properties --------------------------------------------------------------

inline void SummaryInformation(Input in) {
  namespace oleps = spreadsheet::oleps;
  using Info = oleps::SummaryInformation;
  const std::vector<std::uint8_t> bytes(in.begin(), in.end());
  std::optional<Info> info;
  try {
    info = Info::Parse(bytes, "input.xls");
  } catch (const AppError&) {
    return;
  }
  for (auto text : {info->Title(), info->Subject(), info->Comments()}) {
    Check(!text || IsValidUtf8(*text), "a property text that is not UTF-8");
  }
  (void)info->CodePage();

  // Written back unchanged, it reads the same.
  std::optional<Info> same;
  try {
    same = Info::Parse(info->Serialize(), "rewritten.xls");
  } catch (const AppError& e) {
    Check(false, "the rewritten property set does not read: " + e.description());
  }
  for (std::uint32_t pid : {oleps::kPidTitle, oleps::kPidSubject, oleps::kPidComments}) {
    const auto was = info->Text(pid);
    Check(!was || same->Text(pid) == was, "property " + std::to_string(pid) + " reads another text after rewriting");
  }
  Check(same->Properties().size() == info->Properties().size(), "property count after rewriting");
  // A value is kept byte for byte; one that stood at an odd offset may gain
  // the zero padding that now aligns the next one.
  for (std::size_t i = 0; i < info->Properties().size(); ++i) {
    const auto& was = info->Properties()[i].value;
    const auto& now = same->Properties()[i].value;
    const bool padded = now.size() >= was.size() && now.size() - was.size() < 4 &&
                        std::equal(was.begin(), was.end(), now.begin()) &&
                        std::all_of(now.begin() + static_cast<std::ptrdiff_t>(was.size()), now.end(),
                                    [](std::uint8_t b) { return b == 0; });
    Check(same->Properties()[i].id == info->Properties()[i].id && padded, "a property changed by rewriting");
  }

  // The three texts a run sets come back as set; no other property is lost.
  const std::string title = "工事写真帳 ①";
  const std::string subject = "配筋検査～第2工区 Ⅱ";
  const std::string comments = std::string("晴れ\r") + std::string(300, 'x') + "℃";
  try {
    info->SetTitle(title);
    info->SetSubject(subject);
    info->SetComments(comments);
  } catch (const AppError& e) {
    Check(false, "setting valid texts failed: " + e.description());
  }
  std::optional<Info> edited;
  try {
    edited = Info::Parse(info->Serialize(), "edited.xls");
  } catch (const AppError& e) {
    Check(false, "the edited property set does not read: " + e.description());
  }
  Check(edited->Title() == title && edited->Subject() == subject && edited->Comments() == comments,
        "the texts set do not read back");
  for (const auto& p : same->Properties()) {
    bool found = false;
    for (const auto& q : edited->Properties()) found = found || q.id == p.id;
    Check(found, "property " + std::to_string(p.id) + " lost by setting the texts");
  }
}

// ---- pictures ------------------------------------------------------------------------

// The probe and, where the placed size calls for it, the decode and re-encode.
// The placed size is picked by the input's length, so that mutations reach
// every scale: the smallest factor, middle ones and keeping the original.
inline void Picture(Input in) {
  using namespace spreadsheet::picture;
  static const double kPlaced[][2] = {{1, 1}, {12, 9}, {72, 54}, {183, 141}};
  const auto& size = kPlaced[in.size() % 4];
  PreparedInMemory prepared;
  try {
    prepared = PreparePictureBytes(in, size[0], size[1], "input.jpg");
  } catch (const AppError&) {
    return;
  }
  Check(prepared.info.widthPx > 0 && prepared.info.heightPx > 0, "a probed picture without pixels");
  if (prepared.stored.empty()) return;
  Check(prepared.info.format == PictureFormat::kJpeg, "a picture other than JPEG was re-encoded");
  Check(prepared.stored.size() < in.size(), "a re-encoded picture that is not smaller");
  PictureInfo stored;
  try {
    stored = ProbePictureBytes(prepared.stored, "stored.jpg");
  } catch (const AppError& e) {
    Check(false, "the stored picture does not probe: " + e.description());
  }
  Check(stored.format == PictureFormat::kJpeg && stored.widthPx == prepared.scale.widthPx &&
            stored.heightPx == prepared.scale.heightPx,
        "the stored picture's size");
  Check(stored.components == prepared.info.components, "the stored picture's colour layout");
}

// ---- settings file -------------------------------------------------------------------

inline const char* const kSettingsKeys[] = {
    settings::kKeyImageHeight, settings::kKeyImageWidth,   settings::kKeyCommentWidth, settings::kKeyImageGapRows,
    settings::kKeyPageGapRows, settings::kKeyImagesPerPage, settings::kKeySaveFolder};

// What the settings store does with a value text.
inline void ValueText(const std::string& text) {
  using namespace settings;
  double d = 0;
  const NumberStatus ds = ConvertDecimal(text, d);
  if (ds == NumberStatus::kConverted) {
    Check(std::isfinite(d), "a converted number that is not finite");
    // Written and read again, a value stays what it was written as.
    const std::string written = CentimetreText(d);
    double again = 0;
    Check(ConvertDecimal(written, again) == NumberStatus::kConverted, "the written text " + written + " does not read");
    Check(CentimetreText(again) == written, "the text " + written + " reads as another value");
  }
  std::uint8_t b = 0;
  if (ConvertByteValue(text, b) == NumberStatus::kConverted) {
    Check(ds == NumberStatus::kConverted, "a byte value that is no number");
    Check(std::nearbyint(d) == b, "a byte value that is not the rounded number");
    std::uint8_t again = 0;
    Check(ConvertByteValue(ByteText(b), again) == NumberStatus::kConverted && again == b, "byte text round trip");
  }
}

inline bool SameRecord(const settings::SettingsRecord& a, const settings::SettingsRecord& b) {
  auto sameCm = [](double x, double y) {
    return settings::CentimetreText(x) == settings::CentimetreText(y);
  };
  return sameCm(a.ImageHeightCm, b.ImageHeightCm) && sameCm(a.ImageWidthCm, b.ImageWidthCm) &&
         sameCm(a.CommentWidthCm, b.CommentWidthCm) && a.ImageGapRows == b.ImageGapRows &&
         a.PageGapRows == b.PageGapRows && a.ImagesPerPage == b.ImagesPerPage && a.SaveFolder == b.SaveFolder;
}

// The settings file's bytes: every key read as the settings store reads it,
// a key written into the text keeps the others, and a file that loads is
// stored and loads again with the same values (or is refused and unchanged).
inline void SettingsFile(Input in) {
  using namespace settings;
  const std::string_view content(reinterpret_cast<const char*>(in.data()), in.size());
  const std::string section = kSettingsSection;
  std::vector<std::string> keys;
  std::vector<std::optional<std::string>> values;
  for (const char* key : kSettingsKeys) {
    keys.push_back(Utf8ToCp932(key));
    values.push_back(profile::FindValue(content, section, keys.back()));
  }
  (void)profile::HasSection(content, section);
  for (std::size_t k = 0; k < keys.size(); ++k) {
    if (!values[k]) continue;
    const std::string& v = *values[k];
    // A carriage return alone does not end a line; a line feed always does.
    Check(v.find('\n') == std::string::npos, "a value with a line feed");
    const std::string cut = v.substr(0, Cp932CutLength(v, kProfileBufferSize - 1));
    const std::string text = Cp932ToUtf8(cut);
    Check(IsValidUtf8(text), "a read value that is not UTF-8");
    ValueText(text);

    // Replacing one key's value leaves the others as they were.
    const std::string changed = profile::WithValue(content, section, keys[k], "12.5");
    Check(profile::FindValue(changed, section, keys[k]) == std::optional<std::string>("12.5"),
          "a written value does not read back");
    for (std::size_t o = 0; o < keys.size(); ++o) {
      if (o != k) Check(profile::FindValue(changed, section, keys[o]) == values[o], "writing one key changed another");
    }
  }

  // Through the file, as the program loads and stores it.
  State().AppFolder = ScratchFolder() + "/";
  const std::string file = SettingsFilePath();
  WriteFile(file, in.data(), in.size());
  SettingsRecord& record = Settings();
  record = SettingsRecord{};
  try {
    LoadSettings();
  } catch (const AppError&) {
    return;
  }
  const SettingsRecord loaded = record;
  Check(IsValidUtf8(loaded.SaveFolder), "a folder text that is not UTF-8");
  try {
    StoreSettings();
  } catch (const AppError&) {
    const std::vector<std::uint8_t> now = ReadFile(file);
    Check(now.size() == in.size() && std::equal(now.begin(), now.end(), in.begin()),
          "a refused store changed the file");
    return;
  }
  record = SettingsRecord{};
  try {
    LoadSettings();
  } catch (const AppError& e) {
    Check(false, "stored settings do not load: " + e.description());
  }
  Check(SameRecord(record, loaded), "stored settings load as other values");
}

// ---- code page 932 -------------------------------------------------------------------

inline void Cp932(Input in) {
  using namespace settings;
  const std::string_view bytes(reinterpret_cast<const char*>(in.data()), in.size());

  // Any bytes read from a file become valid UTF-8; what converts back reads the same.
  const std::string text = Cp932ToUtf8(bytes);
  Check(IsValidUtf8(text), "code page 932 text converted to invalid UTF-8");
  try {
    const std::string back = Utf8ToCp932(text);
    Check(Cp932ToUtf8(back) == text, "a text changed on its way through code page 932");
  } catch (const AppError& e) {
    Check(e.number() == error_code::kInvalidArgument, "an unexpected error number");
  }

  // The same bytes taken as program text.
  try {
    const std::string encoded = Utf8ToCp932(bytes);
    Check(IsValidUtf8(bytes), "invalid UTF-8 was converted");
    Check(Cp932ToUtf8(encoded) == bytes, "a converted text does not read back");
  } catch (const AppError& e) {
    Check(e.number() == error_code::kInvalidArgument, "an unexpected error number");
  }

  // Cutting never splits a character.
  const std::size_t limit = bytes.size() / 2;
  const std::size_t cut = Cp932CutLength(bytes, limit);
  Check(cut <= limit, "a cut longer than asked");
  std::size_t pos = 0;
  while (pos < cut) pos += Cp932CharLength(bytes, pos);
  Check(pos == cut, "a cut inside a double-byte character");
}

}  // namespace tavolen::fuzz
