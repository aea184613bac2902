// Pictures through the object model: Pictures.Insert(path).Select at the
// active cell, ShapeRange.LockAspectRatio, Height and Width, saved by the
// engine and read back from the file's own drawing records and by Gnumeric,
// LibreOffice and their prints.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <set>

#include "../picture/test_support.h"
#include "drawing_reader.h"
#include "engine_test_support.h"
#include "spreadsheet/picture/md5.h"

namespace tavolen::spreadsheet {
namespace {

using namespace testing_support;
namespace pt = picture::testing;

int ErrorOf(const std::function<void()>& op, std::string* description = nullptr) {
  try {
    op();
  } catch (const AppError& e) {
    if (description) *description = e.description();
    return e.number();
  }
  return 0;
}

std::string Template() { return SourcePath("templates/list.dat"); }

void Place(Application& x, const std::string& cell, const std::string& path, double w = kExampleWidthPt,
           double h = kExampleHeightPt) {
  x.Range(cell).Select();
  x.ActiveSheet().Pictures().Insert(path).Select();
  x.Selection().ShapeRange().LockAspectRatio = 0;
  x.Selection().ShapeRange().Height = h;
  x.Selection().ShapeRange().Width = w;
}

// Zero-based column and row of an A1 cell.
std::pair<int, int> Cell(const std::string& a1) {
  int col = 0;
  std::size_t i = 0;
  while (i < a1.size() && std::isalpha(static_cast<unsigned char>(a1[i]))) col = col * 26 + (a1[i++] - 'A' + 1);
  return {col - 1, std::stoi(a1.substr(i)) - 1};
}

struct Decoded {
  bool ok = false;
  int width = 0, height = 0, subsamp = -1, colorspace = -1;
};
Decoded JpegHeader(const std::vector<std::uint8_t>& jpeg) {
  Decoded d;
  tjhandle h = tjInitDecompress();
  d.ok = tjDecompressHeader3(h, jpeg.data(), static_cast<unsigned long>(jpeg.size()), &d.width, &d.height,
                             &d.subsamp, &d.colorspace) == 0;
  tjDestroy(h);
  return d;
}

std::string RunChecker(const std::string& file, const std::vector<std::pair<std::string, std::string>>& placed,
                       const std::vector<std::string>& types, const std::string& extra) {
  std::string cmd = "/usr/bin/python3 " + ShellQuote(SourcePath("tests/spreadsheet/engine/check_pictures.py")) + " " +
                    ShellQuote(file);
  for (std::size_t i = 0; i < placed.size(); ++i) {
    cmd += " --picture " + ShellQuote(placed[i].first + ":183:141:" + types[i] + ":" + placed[i].second);
  }
  std::string output;
  const int rc = RunCommand(cmd + " " + extra, output);
  return rc == 0 ? std::string() : "exit " + std::to_string(rc) + "\n" + output;
}

// ---- every common kind of photo --------------------------------------------

struct Variant {
  const char* name;
  std::function<std::string(const pt::ScratchFolder&)> make;  // writes the photo, returns its path
  const char* type;        // "jpeg" or "png" as stored
  bool original;           // stored byte for byte
  int colorspace = -1;     // TurboJPEG colour space a re-encoded JPEG keeps (-1: not checked)
  int uprightWidth = 0;    // a photograph turned upright at its own size: its upright size
  int uprightHeight = 0;
};

std::string Write(const pt::ScratchFolder& dir, const std::string& name, const std::vector<std::uint8_t>& bytes) {
  pt::WriteFile(dir.File(name), bytes);
  return dir.File(name);
}
std::string Copy(const pt::ScratchFolder& dir, const std::string& from, const std::string& name) {
  return Write(dir, name, pt::ReadBytes(from));
}

std::vector<Variant> Variants() {
  // 400 x 300 at 183 x 141 pt is 157 ppi: kept; 2400 x 1800 is 944 ppi: downscaled.
  return {
      {"baseline 4:2:0", [](auto& d) { return Write(d, "b420.jpg", pt::MakeJpeg(400, 300, TJPF_RGB, TJSAMP_420)); },
       "jpeg", true},
      {"baseline 4:2:2", [](auto& d) { return Write(d, "b422.jpg", pt::MakeJpeg(400, 300, TJPF_RGB, TJSAMP_422)); },
       "jpeg", true},
      {"baseline 4:4:4", [](auto& d) { return Write(d, "b444.jpg", pt::MakeJpeg(400, 300, TJPF_RGB, TJSAMP_444)); },
       "jpeg", true},
      {"baseline 4:4:0", [](auto& d) { return Write(d, "b440.jpg", pt::MakeJpeg(400, 300, TJPF_RGB, TJSAMP_440)); },
       "jpeg", true},
      {"baseline 4:1:1", [](auto& d) { return Write(d, "b411.jpg", pt::MakeJpeg(400, 300, TJPF_RGB, TJSAMP_411)); },
       "jpeg", true},
      {"progressive",
       [](auto& d) {
         return Write(d, "prog.jpg", pt::MakeJpeg(400, 300, TJPF_RGB, TJSAMP_420, 90, TJFLAG_PROGRESSIVE));
       },
       "jpeg", true},
      {"grayscale", [](auto& d) { return Copy(d, pt::DataFile("tower_grayscale.jpg"), "tower.jpg"); }, "jpeg", true},
      {"CMYK", [](auto& d) { return Copy(d, pt::DataFile("video-001.cmyk.jpg"), "cmyk.jpg"); }, "jpeg", true},
      // Turned upright without loss: not its own bytes.
      {"EXIF, orientation 6", [](auto& d) { return Copy(d, pt::DataFile("has-lens-info.jpg"), "exif.jpg"); }, "jpeg",
       false, -1, 102, 205},
      {"upper-case name", [](auto& d) { return Copy(d, pt::DataFile("rose.jpg"), "IMG_0001.JPG"); }, "jpeg", true},
      {"Japanese name, downscaled",
       [](auto& d) { return Copy(d, pt::DataFile("現場写真01.jpg"), "現場写真01.jpg"); }, "jpeg", false, TJCS_YCbCr},
      {"PNG under a .jpg name",
       [](auto& d) { return Copy(d, pt::DataFile("checkershadow_illusion4med_proof.jpg"), "png.jpg"); }, "png", true},
      {"large progressive",
       [](auto& d) {
         return Write(d, "bigprog.jpg", pt::MakeJpeg(2400, 1800, TJPF_RGB, TJSAMP_444, 90, TJFLAG_PROGRESSIVE, 3));
       },
       "jpeg", false, TJCS_YCbCr},
      {"large grayscale",
       [](auto& d) { return Write(d, "biggray.jpg", pt::MakeJpeg(2400, 1800, TJPF_GRAY, TJSAMP_GRAY, 90, 0, 4)); },
       "jpeg", false, TJCS_GRAY},
      {"large CMYK",
       [](auto& d) { return Write(d, "bigcmyk.jpg", pt::MakeJpeg(2400, 1800, TJPF_CMYK, TJSAMP_444, 90, 0, 5)); },
       "jpeg", false, TJCS_YCCK},
  };
}

TEST(Pictures, EveryCommonKindIsEmbeddedSoReadersShowIt) {
  pt::ScratchFolder dir("variants");
  const std::vector<Variant> variants = Variants();
  std::vector<std::pair<std::string, std::string>> placed;  // anchor, file
  std::vector<std::string> types;
  // Four pictures to a printed page of 40 rows (rows 3, 12, 21 and 30 of
  // it), none across a page break.
  for (std::size_t i = 0; i < variants.size(); ++i) {
    const int slot = static_cast<int>(i % 8);
    placed.emplace_back(std::string(i < 8 ? "B" : "G") + std::to_string(3 + 40 * (slot / 4) + 9 * (slot % 4)),
                        variants[i].make(dir));
    types.push_back(variants[i].type);
  }
  const std::string out = dir.File("写真帳.xls");
  testing_support::fs::copy_file(Template(), out);
  {
    Application x(StartWorkbookEngine());
    x.Workbooks().Open(out);
    LayOutColumns(x);
    for (const auto& [cell, file] : placed) Place(x, cell, file);
    x.Range("A1").Select();
    x.ActiveWorkbook().Save();
    x.Quit();
  }

  // The file's own records: one picture shape per photo at its cell, each
  // blip of its kind, kept byte for byte or downscaled to 220-440 ppi.
  const FileDrawings d = ReadFileDrawings(out);
  ASSERT_TRUE(d.groupOk);
  ASSERT_EQ(d.sheets.size(), 1u);
  const FileDrawing& sheet = d.sheets[0];
  ASSERT_EQ(sheet.pictures.size(), variants.size());
  EXPECT_EQ(sheet.objRecords, static_cast<int>(variants.size()));
  for (std::size_t i = 0; i < variants.size(); ++i) {
    const Variant& v = variants[i];
    SCOPED_TRACE(v.name);
    const FileShape& s = sheet.pictures[i];
    const auto [col, row] = Cell(placed[i].first);
    EXPECT_EQ(s.anchor[1], col);
    EXPECT_EQ(s.anchor[2], 0);  // dxL: the corner on the cell's corner
    EXPECT_EQ(s.anchor[3], row);
    EXPECT_EQ(s.anchor[4], 0);
    EXPECT_FALSE(s.lockAspectRatio);
    ASSERT_GE(s.pib, 1u);
    ASSERT_LE(s.pib, d.blips.size());
    const FileBlip& b = d.blips[s.pib - 1];
    const picture::Md5Digest md5 = picture::ComputeMd5(b.bytes);
    EXPECT_EQ(b.uid, std::vector<std::uint8_t>(md5.begin(), md5.end()));
    const std::vector<std::uint8_t> source = pt::ReadBytes(placed[i].second);
    if (std::string(v.type) == "png") {
      EXPECT_EQ(b.btWin32, 6);
      EXPECT_EQ(b.recType, 0xF01E);
      EXPECT_EQ(b.instance, 0x6E0);
    } else {
      EXPECT_EQ(b.btWin32, 5);
      EXPECT_EQ(b.recType, 0xF01D);
      EXPECT_EQ(b.instance, 0x46A);
    }
    if (v.original) {
      EXPECT_EQ(b.bytes, source);
      continue;
    }
    const Decoded stored = JpegHeader(b.bytes);
    ASSERT_TRUE(stored.ok);
    if (v.uprightWidth > 0) {
      // 205 x 102 stored, a quarter turn clockwise: 102 x 205, at its own size.
      EXPECT_EQ(stored.width, v.uprightWidth);
      EXPECT_EQ(stored.height, v.uprightHeight);
      continue;
    }
    EXPECT_LT(b.bytes.size(), source.size());
    const double ppiW = stored.width / (kExampleWidthPt / 72.0), ppiH = stored.height / (kExampleHeightPt / 72.0);
    EXPECT_GE(std::min(ppiW, ppiH), 220.0 - 1e-9);
    EXPECT_LE(std::min(ppiW, ppiH), 440.0);
    if (v.colorspace == TJCS_YCCK) {
      EXPECT_TRUE(stored.colorspace == TJCS_CMYK || stored.colorspace == TJCS_YCCK) << stored.colorspace;
    } else {
      EXPECT_EQ(stored.colorspace, v.colorspace);
    }
  }
  // The same photo twice shares one blip; here every photo differs.
  EXPECT_EQ(d.blips.size(), variants.size());

  // Gnumeric and LibreOffice show every one at its place, and both prints
  // show them the right way up as stored: pages down, then over.
  EXPECT_EQ(RunChecker(out, placed, types, "--libreoffice --pdf --pages 4,4,4,3"), "");
}

// ---- the worked example in the readers ------------------------------------------

// Gnumeric takes 0.7 px a digit per point of the default font's size (7.98
// px at the shipped template's 11.4 pt, 7 px at Gnumeric's own "Sans" 10 pt)
// where the application has `mdw`: the checker scales Gnumeric's widths by
// that ratio, read from the template's font. LibreOffice measures the real
// font: "Sans" becomes DejaVu Sans there, about a fifth wider.
struct ExampleTemplate {
  const char* name;
  std::string path;
  std::string options;
};

void PrintTo(const ExampleTemplate& t, std::ostream* os) { *os << t.name; }

class WorkedExample : public ::testing::TestWithParam<ExampleTemplate> {};

TEST_P(WorkedExample, PicturesSitAtTheirCellsAtTheirSizeInGnumericAndLibreOffice) {
  const ExampleTemplate& t = GetParam();
  pt::ScratchFolder dir("example");
  const std::vector<std::string> photos = {
      pt::DataFile("placed_244x188.jpg"), pt::DataFile("現場写真01.jpg"),      pt::DataFile("tower_grayscale.jpg"),
      pt::DataFile("has-lens-info.jpg"),  pt::DataFile("video-001.cmyk.jpg"), pt::DataFile("rose.jpg"),
      pt::DataFile("checkershadow_illusion4med_proof.jpg")};
  const std::string out = dir.File("worked example.xls");
  testing_support::fs::copy_file(t.path, out);
  Application x(StartWorkbookEngine());
  RunPhotoSheetExample(x, out, "工事写真", "第2工区", "晴れ", photos);
  std::vector<std::pair<std::string, std::string>> placed;
  for (std::size_t i = 0; i < photos.size(); ++i) placed.emplace_back(kExampleAnchors[i], photos[i]);
  std::vector<std::string> types(6, "jpeg");
  types.push_back("png");
  EXPECT_EQ(RunChecker(out, placed, types, "--libreoffice --pdf " + t.options), "");
}

INSTANTIATE_TEST_SUITE_P(
    Templates, WorkedExample,
    ::testing::Values(
        // Printed over, then down: A-E with the first and third groups (rows
        // 1-40), then F-J with the second.
        ExampleTemplate{"shipped", SourcePath("templates/list.dat"), "--pages 4,3"},
        // Written by Gnumeric: 7-pixel digits, no drawing group of its own.
        ExampleTemplate{"gnumeric", DataPath("xls/gnumeric-template.xls"), "--mdw 7 --lo-width-tol 0.25"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- size and aspect ratio ----------------------------------------------------

TEST(Pictures, SizeAndAspectRatio) {
  pt::ScratchFolder dir("size");
  const std::string photo = Write(dir, "p.jpg", pt::MakeJpeg(400, 300));
  struct Step {
    const char* what;
    std::function<void(Application&)> op;
    double w, h;
  };
  // Inserted at 400 x 300 px = 300 x 225 pt; the aspect ratio is locked
  // until it is switched off.
  const Step steps[] = {
      {"inserted", [](Application&) {}, 300, 225},
      {"height locked", [](Application& x) { x.Selection().ShapeRange().Height = 150; }, 200, 150},
      {"width locked", [](Application& x) { x.Selection().ShapeRange().Width = 400; }, 400, 300},
      {"unlocked", [](Application& x) { x.Selection().ShapeRange().LockAspectRatio = 0; }, 400, 300},
      {"height free", [](Application& x) { x.Selection().ShapeRange().Height = 141; }, 400, 141},
      {"width free", [](Application& x) { x.Selection().ShapeRange().Width = 183; }, 183, 141},
      {"locked again", [](Application& x) { x.Selection().ShapeRange().LockAspectRatio = -1; }, 183, 141},
      {"height from 141 to 282", [](Application& x) { x.Selection().ShapeRange().Height = 282; }, 366, 282},
      {"zero size", [](Application& x) {
         x.Selection().ShapeRange().LockAspectRatio = 0;
         x.Selection().ShapeRange().Width = 0;
         x.Selection().ShapeRange().Height = 0;
       }, 0, 0},
      {"back from zero", [](Application& x) {
         x.Selection().ShapeRange().LockAspectRatio = 1;  // msoCTrue locks too
         x.Selection().ShapeRange().Width = 183;          // no height to scale from: kept
         x.Selection().ShapeRange().LockAspectRatio = 0;
         x.Selection().ShapeRange().Height = 141;
       }, 183, 141},
  };
  for (std::size_t n = 1; n <= std::size(steps); ++n) {
    SCOPED_TRACE(steps[n - 1].what);
    const std::string out = dir.File("size" + std::to_string(n) + ".xls");
    testing_support::fs::copy_file(Template(), out);
    Application x(StartWorkbookEngine());
    x.Workbooks().Open(out);
    LayOutColumns(x);
    x.Range("B3").Select();
    x.ActiveSheet().Pictures().Insert(photo).Select();
    for (std::size_t k = 0; k < n; ++k) steps[k].op(x);
    x.ActiveWorkbook().Save();
    x.Quit();
    const FileDrawings d = ReadFileDrawings(out);
    ASSERT_EQ(d.sheets.at(0).pictures.size(), 1u);
    const auto& a = d.sheets[0].pictures[0].anchor;
    // Width and height back from the anchor over the whole-pixel columns
    // (21, 261, 21, 165, ... px) and rows of 24 px.
    const int colPx[] = {21, 261, 21, 165, 21, 21, 261, 21, 165, 21};
    double wPx = -a[2] / 1024.0 * colPx[a[1]];
    for (int c = a[1]; c < a[5]; ++c) wPx += colPx[c];
    wPx += a[6] / 1024.0 * colPx[a[5]];
    const double hPx = (a[7] - a[3]) * 24 + (a[8] - a[4]) / 256.0 * 24;
    EXPECT_NEAR(wPx * 0.75, steps[n - 1].w, 0.3);
    EXPECT_NEAR(hPx * 0.75, steps[n - 1].h, 0.3);
    EXPECT_EQ(d.sheets[0].pictures[0].lockAspectRatio, n <= 3 || n == 7 || n == 8);  // locked when inserted
  }
}

// ---- what Insert and the shape range refuse ------------------------------------

TEST(Pictures, InsertRefusesWhatIsNoUsablePictureNamingTheFile) {
  pt::ScratchFolder dir("refuse");
  const std::string good = Write(dir, "good.jpg", pt::MakeJpeg(64, 48));
  std::vector<std::uint8_t> truncated = pt::MakeJpeg(64, 48);
  truncated.resize(12);
  std::vector<std::uint8_t> png = pt::ReadBytes(pt::DataFile("checkershadow_illusion4med_proof.jpg"));
  png.resize(20);
  testing_support::fs::create_directory(dir.File("folder.jpg"));
  struct Case {
    const char* what;
    std::string path;
  };
  const Case cases[] = {
      {"missing", dir.File("missing.jpg")},
      {"empty", Write(dir, "empty.jpg", {})},
      {"text", Write(dir, "text.jpg", {'p', 'h', 'o', 't', 'o', '\n'})},
      {"workbook", SourcePath("templates/list.dat")},
      {"JPEG cut in its header", Write(dir, "cut.jpg", truncated)},
      {"PNG cut in its header", Write(dir, "cutpng.jpg", png)},
      {"a folder", dir.File("folder.jpg")},
      {"missing folder", dir.File("nowhere/p.jpg")},
      {"Japanese name, missing", dir.File("写真（なし）.jpg")},
  };
  const std::string out = dir.File("out.xls");
  testing_support::fs::copy_file(Template(), out);
  const std::string before = ReadFile(out);
  Application x(StartWorkbookEngine());
  x.Workbooks().Open(out);
  LayOutColumns(x);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    x.Range("B3").Select();
    std::string d;
    EXPECT_EQ(ErrorOf([&] { x.ActiveSheet().Pictures().Insert(c.path).Select(); }, &d), 1004);
    EXPECT_NE(d.find(c.path), std::string::npos) << d;
    // Nothing was inserted: the range is still the selection.
    EXPECT_EQ(ErrorOf([&] { x.Selection().ShapeRange().Height = 10; }), 1004);
    EXPECT_EQ(ErrorOf([&] { x.Selection().RowHeight = 18; }), 0);
  }
  x.Quit();  // the run's error path: nothing saved
  EXPECT_EQ(ReadFile(out), before);
  // A good picture after the refusals is the only one.
  Application y(StartWorkbookEngine());
  y.Workbooks().Open(out);
  LayOutColumns(y);
  EXPECT_EQ(ErrorOf([&] { y.ActiveSheet().Pictures().Insert(dir.File("missing.jpg")).Select(); }), 1004);
  Place(y, "B3", good);
  y.ActiveWorkbook().Save();
  y.Quit();
  EXPECT_EQ(ReadFileDrawings(out).sheets.at(0).pictures.size(), 1u);
}

TEST(Pictures, SelectionDecidesWhichOperationsApply) {
  pt::ScratchFolder dir("selection");
  const std::string photo = Write(dir, "p.jpg", pt::MakeJpeg(64, 48));
  const std::string out = dir.File("out.xls");
  testing_support::fs::copy_file(Template(), out);
  Application x(StartWorkbookEngine());
  x.Workbooks().Open(out);
  LayOutColumns(x);
  // A range is selected: the shape range is not there.
  x.Range("B3").Select();
  for (auto op : std::vector<std::function<void()>>{[&] { x.Selection().ShapeRange().LockAspectRatio = 0; },
                                                    [&] { x.Selection().ShapeRange().Height = 141; },
                                                    [&] { x.Selection().ShapeRange().Width = 183; }}) {
    EXPECT_EQ(ErrorOf(op), 1004);
  }
  // A picture is selected: range operations fail, bad sizes are refused.
  x.ActiveSheet().Pictures().Insert(photo).Select();
  const double nan = std::nan("");
  const std::vector<std::pair<const char*, std::function<void()>>> refused = {
      {"row height", [&] { x.Selection().RowHeight = 18; }},
      {"column width", [&] { x.Selection().ColumnWidth = 2; }},
      {"text", [&] { x.Selection().FormulaR1C1 = std::string("x"); }},
      {"border", [&] { x.Selection().Borders(xlEdgeBottom).LineStyle = xlContinuous; }},
      {"lock 2", [&] { x.Selection().ShapeRange().LockAspectRatio = 2; }},
      {"lock -2 (mixed)", [&] { x.Selection().ShapeRange().LockAspectRatio = -2; }},
      {"height -1", [&] { x.Selection().ShapeRange().Height = -1; }},
      {"height NaN", [&] { x.Selection().ShapeRange().Height = nan; }},
      {"width infinite", [&] { x.Selection().ShapeRange().Width = INFINITY; }},
  };
  for (const auto& [what, op] : refused) EXPECT_EQ(ErrorOf(op), 1004) << what;
  // Columns(...) does not go through the selection.
  EXPECT_EQ(ErrorOf([&] { x.Columns("K:K").ColumnWidth = 3; }), 0);
  // A second picture goes to the same active cell (the picture selection
  // does not move it); selecting a range ends the picture selection.
  x.ActiveSheet().Pictures().Insert(photo).Select();
  x.Range("G12").Select();
  EXPECT_EQ(ErrorOf([&] { x.Selection().RowHeight = 18; }), 0);
  x.ActiveSheet().Pictures().Insert(photo).Select();
  x.Rows("40:41").Select();  // rows: the active cell is the first cell, A40
  x.ActiveSheet().Pictures().Insert(photo).Select();
  x.Worksheets("Sheet1").Select();  // a sheet selection starts at A1
  x.ActiveSheet().Pictures().Insert(photo).Select();
  x.ActiveWorkbook().Save();
  x.Quit();
  const FileDrawings d = ReadFileDrawings(out);
  ASSERT_EQ(d.sheets.at(0).pictures.size(), 5u);
  const std::pair<int, int> want[] = {{1, 2}, {1, 2}, {6, 11}, {0, 39}, {0, 0}};
  for (std::size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(d.sheets[0].pictures[i].anchor[1], want[i].first) << i;
    EXPECT_EQ(d.sheets[0].pictures[i].anchor[3], want[i].second) << i;
  }
  // One photo five times: one blip, five references.
  ASSERT_EQ(d.blips.size(), 1u);
  EXPECT_EQ(d.blips[0].refs, 5u);
}

// ---- compression ----------------------------------------------------------

TEST(Pictures, ACameraPhotoAtTenBySevenAndAHalfCentimetresTakesAboutATenthOfItsBytes) {
  pt::ScratchFolder dir("camera");
  // 12 MP, quality 95, 4:2:2 as cameras write it.
  const std::string photo =
      Write(dir, "DSC_0001.JPG", pt::MakeJpeg(4000, 3000, TJPF_RGB, TJSAMP_422, 95, 0, 7));
  const std::string small = Write(dir, "small.jpg", pt::MakeJpeg(600, 450, TJPF_RGB, TJSAMP_420, 90, 0, 8));
  const std::string out = dir.File("out.xls");
  testing_support::fs::copy_file(Template(), out);
  Application x(StartWorkbookEngine());
  x.Workbooks().Open(out);
  LayOutColumns(x);
  // 10 x 7.5 cm as the layout computes it: 282 x 211 pt.
  Place(x, "B3", photo, 282, 211);
  Place(x, "B20", small, 282, 211);  // 153 ppi: kept
  x.ActiveWorkbook().Save();
  x.Quit();
  const FileDrawings d = ReadFileDrawings(out);
  ASSERT_EQ(d.blips.size(), 2u);
  // A sixteenth of the pixels; the bytes go down at least as much as the
  // pixels, give or take the encoder (camera photos: about a tenth, see the
  // benchmark; this made-up one compresses far better once scaled down).
  const auto source = pt::ReadBytes(photo);
  const double ratio = static_cast<double>(d.blips[0].bytes.size()) / static_cast<double>(source.size());
  EXPECT_LT(ratio, 0.16) << d.blips[0].bytes.size() << " of " << source.size();
  const Decoded stored = JpegHeader(d.blips[0].bytes);
  EXPECT_EQ(stored.width, 1000);  // 1/4: 255 ppi; 1/8 would be 128
  EXPECT_EQ(stored.height, 750);
  EXPECT_EQ(d.blips[1].bytes, pt::ReadBytes(small));
  // The whole file is about the two stored pictures and the sheet.
  EXPECT_LT(static_cast<double>(testing_support::fs::file_size(out)),
            static_cast<double>(d.blips[0].bytes.size() + d.blips[1].bytes.size()) + 64 * 1024);
}

// ---- the file and the folder ---------------------------------------------------

TEST(Pictures, APhotoThatChangesBeforeTheSaveFailsTheSaveNamingItAndKeepsTheFile) {
  pt::ScratchFolder dir("changed");
  // Changed after it was inserted and before its preparation starts (when
  // the selection moves on): the worker finds another file than the one
  // probed.
  const std::string photo = Write(dir, "p.jpg", pt::MakeJpeg(400, 300));
  const std::string out = dir.File("out.xls");
  testing_support::fs::copy_file(Template(), out);
  const std::string before = ReadFile(out);
  Application x(StartWorkbookEngine());
  x.Workbooks().Open(out);
  LayOutColumns(x);
  Place(x, "B3", photo);
  pt::WriteFile(photo, pt::MakeJpeg(300, 400));  // another photo under the same name
  x.Range("A1").Select();
  std::string d;
  EXPECT_EQ(ErrorOf([&] { x.ActiveWorkbook().Save(); }, &d), 1004);
  EXPECT_NE(d.find(photo), std::string::npos) << d;
  x.Quit();
  EXPECT_EQ(ReadFile(out), before);
  // Nothing is left in the folder but the photo and the workbook.
  std::set<std::string> names;
  for (const auto& e : testing_support::fs::directory_iterator(dir.path())) names.insert(e.path().filename());
  EXPECT_EQ(names, (std::set<std::string>{"out.xls", "p.jpg"}));
}

TEST(Pictures, DownscaledPicturesSpoolBesideTheWorkbookAndLeaveNothingBehind) {
  pt::ScratchFolder dir("spool");
  testing_support::fs::create_directory(dir.File("photos"));
  testing_support::fs::create_directory(dir.File("out"));
  std::vector<std::string> photos;
  for (int i = 0; i < 4; ++i) {
    photos.push_back(Write(dir, "photos/p" + std::to_string(i) + ".jpg",
                           pt::MakeJpeg(1600, 1200, TJPF_RGB, TJSAMP_420, 90, 0, 20 + i)));
  }
  const std::string out = dir.File("out/写真帳.xls");
  testing_support::fs::copy_file(Template(), out);
  Application x(StartWorkbookEngine());
  x.Workbooks().Open(out);
  LayOutColumns(x);
  for (std::size_t i = 0; i < photos.size(); ++i) Place(x, "B" + std::to_string(3 + 9 * i), photos[i]);
  x.ActiveWorkbook().Save();
  // Saved twice from the same prepared pictures: the same stream.
  const auto first = xls::testing::ReadWorkbookStream(out);
  x.ActiveWorkbook().Save();
  EXPECT_EQ(xls::testing::ReadWorkbookStream(out), first);
  x.Quit();
  std::set<std::string> names;
  for (const auto& e : testing_support::fs::directory_iterator(dir.File("out"))) names.insert(e.path().filename());
  EXPECT_EQ(names, (std::set<std::string>{"写真帳.xls"}));
  EXPECT_EQ(ReadFileDrawings(out).blips.size(), 4u);
}

// ---- workbooks that already have drawings --------------------------------------

TEST(Pictures, OurOwnOutputOpenedAgainKeepsItsPicturesAndTakesNewOnes) {
  pt::ScratchFolder dir("again");
  const std::string a = Write(dir, "a.jpg", pt::MakeJpeg(1600, 1200, TJPF_RGB, TJSAMP_420, 90, 0, 31));
  const std::string b = Write(dir, "b.jpg", pt::MakeJpeg(400, 300, TJPF_RGB, TJSAMP_420, 90, 0, 32));
  const std::string c = Write(dir, "c.jpg", pt::MakeJpeg(640, 480, TJPF_RGB, TJSAMP_420, 90, 0, 33));
  const std::string out = dir.File("out.xls");
  testing_support::fs::copy_file(Template(), out);
  {
    Application x(StartWorkbookEngine());
    x.Workbooks().Open(out);
    LayOutColumns(x);
    Place(x, "B3", a);
    Place(x, "G3", b);
    x.ActiveWorkbook().Save();
    x.Quit();
  }
  const FileDrawings first = ReadFileDrawings(out);
  // A finished ledger used again: its pictures stay, the new ones go on top;
  // a photograph stored already shares its entry.
  {
    Application x(StartWorkbookEngine());
    x.Workbooks().Open(out);
    LayOutColumns(x);
    Place(x, "B12", b);
    Place(x, "G12", c);
    x.ActiveWorkbook().Save();
    x.Quit();
  }
  const FileDrawings again = ReadFileDrawings(out);
  ASSERT_TRUE(again.groupOk);
  ASSERT_EQ(again.blips.size(), 3u);
  for (std::size_t i = 0; i < first.blips.size(); ++i) EXPECT_EQ(again.blips[i].bytes, first.blips[i].bytes);
  EXPECT_EQ(again.blips[0].refs, 1u);
  EXPECT_EQ(again.blips[1].refs, 2u);  // b twice
  EXPECT_EQ(again.blips[2].refs, 1u);
  const FileDrawing& s = again.sheets.at(0);
  ASSERT_EQ(s.pictures.size(), 4u);
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(s.pictures[i].spid, first.sheets[0].pictures[i].spid);
    EXPECT_TRUE(std::equal(std::begin(s.pictures[i].anchor), std::end(s.pictures[i].anchor),
                           std::begin(first.sheets[0].pictures[i].anchor)));
  }
  EXPECT_EQ(s.pictures[2].pib, 2u);
  EXPECT_EQ(s.pictures[3].pib, 3u);
  EXPECT_EQ(s.dgid, first.sheets[0].dgid);
  EXPECT_EQ(s.csp, 5u);
  EXPECT_EQ(s.spidCur, s.pictures.back().spid);
  EXPECT_EQ(s.objRecords, 4);
  std::set<std::uint32_t> spids{s.groupSpid};
  for (const FileShape& p : s.pictures) EXPECT_TRUE(spids.insert(p.spid).second) << p.spid;
  EXPECT_EQ(again.cspSaved, first.cspSaved + 2);
  EXPECT_EQ(again.cdgSaved, first.cdgSaved);
  EXPECT_GT(again.spidMax, *spids.rbegin());
  EXPECT_EQ(RunChecker(out, {{"B3", a}, {"G3", b}, {"B12", b}, {"G12", c}}, {"jpeg", "jpeg", "jpeg", "jpeg"}, ""), "");
}

TEST(Pictures, WorkbooksWhoseDrawingsHoldSomethingKeepItAndTakeNewPictures) {
  pt::ScratchFolder dir("shapes");
  const std::string photo = Write(dir, "p.jpg", pt::MakeJpeg(400, 300));
  const std::pair<const char*, std::string> cases[] = {
      {"a cell note (a text shape, no picture)", DataPath("picture/with-note.xls")},
      {"pictures written by another program", DataPath("picture/writeexcel_reference.xls")},
  };
  for (const auto& [what, fixture] : cases) {
    SCOPED_TRACE(what);
    const std::string out = dir.File("out.xls");
    testing_support::fs::copy_file(fixture, out, testing_support::fs::copy_options::overwrite_existing);
    const FileDrawings before = ReadFileDrawings(out);
    Application x(StartWorkbookEngine());
    x.Workbooks().Open(out);
    x.Worksheets("Sheet1").Select();
    x.Range("F20").Select();
    x.ActiveSheet().Pictures().Insert(photo).Select();
    x.ActiveWorkbook().Save();
    x.Quit();
    const FileDrawings after = ReadFileDrawings(out);
    ASSERT_TRUE(after.groupOk);
    ASSERT_EQ(after.blips.size(), before.blips.size() + 1);
    for (std::size_t i = 0; i < before.blips.size(); ++i) EXPECT_EQ(after.blips[i].bytes, before.blips[i].bytes);
    ASSERT_EQ(after.sheets.size(), before.sheets.size());
    const FileDrawing& s = after.sheets.at(0);
    const FileDrawing& was = before.sheets.at(0);
    ASSERT_EQ(s.pictures.size(), was.pictures.size() + 1);
    EXPECT_EQ(s.pictures.back().pib, after.blips.size());
    EXPECT_EQ(s.csp, was.csp + 1);
    EXPECT_EQ(s.spidCur, s.pictures.back().spid);
    EXPECT_GT(s.pictures.back().spid, was.spidCur);
    EXPECT_EQ(s.objRecords, was.objRecords + 1);
    EXPECT_EQ(after.cspSaved, before.cspSaved + 1);
  }
}

TEST(Pictures, EveryDrawingOfAWorkbookGetsItsIdsFromTheNewGroup) {
  // The LibreOffice template has an empty drawing on both of its sheets.
  pt::ScratchFolder dir("ids");
  const std::string photo = Write(dir, "p.jpg", pt::MakeJpeg(400, 300));
  const std::string out = dir.File("out.xls");
  testing_support::fs::copy_file(DataPath("xls/lo-template.xls"), out);
  ASSERT_EQ(ReadFileDrawings(out).sheets.size(), 2u);
  Application x(StartWorkbookEngine());
  x.Workbooks().Open(out);
  LayOutColumns(x);
  for (int i = 0; i < 3; ++i) Place(x, "B" + std::to_string(3 + 9 * i), photo);
  x.ActiveWorkbook().Save();
  x.Quit();
  const FileDrawings d = ReadFileDrawings(out);
  ASSERT_EQ(d.sheets.size(), 2u);
  std::set<std::uint32_t> dgids;
  std::set<std::uint32_t> spids;
  std::uint32_t shapes = 0;
  for (const FileDrawing& s : d.sheets) {
    ASSERT_NE(s.dgid, 0u);
    EXPECT_TRUE(dgids.insert(s.dgid).second) << "drawing id " << s.dgid << " twice";
    EXPECT_TRUE(spids.insert(s.groupSpid).second);
    for (const FileShape& p : s.pictures) EXPECT_TRUE(spids.insert(p.spid).second) << p.spid;
    EXPECT_EQ(s.csp, s.pictures.size() + 1);
    EXPECT_EQ(s.spidCur, s.pictures.empty() ? s.groupSpid : s.pictures.back().spid);
    shapes += s.csp;
    // Every shape id lies in a cluster the group gives to this drawing.
    for (std::uint32_t spid : {s.groupSpid, s.spidCur}) {
      const std::size_t cluster = spid / 1024;
      ASSERT_GE(cluster, 1u);
      ASSERT_LE(cluster, d.clusters.size());
      EXPECT_EQ(d.clusters[cluster - 1].first, s.dgid) << spid;
    }
  }
  EXPECT_EQ(d.sheets[0].pictures.size() + d.sheets[1].pictures.size(), 3u);
  EXPECT_EQ(d.cdgSaved, 2u);
  EXPECT_EQ(d.cspSaved, shapes);
  EXPECT_GT(d.spidMax, *spids.rbegin());
}

// ---- pictures for which the ids have run out ---------------------------------

// A record of a workbook stream: its type, its substream (0: the globals)
// and where its data starts in the stream.
struct StreamRecord {
  std::uint16_t type;
  int substream;
  std::size_t data;
};
using StreamPatch = std::function<void(std::vector<std::uint8_t>&, const std::vector<StreamRecord>&)>;

// A copy of the .xls file `from` at `to` whose Workbook stream `patch` changed.
void PatchedWorkbook(const std::string& from, const std::string& to, const StreamPatch& patch) {
  std::vector<std::uint8_t> stream = xls::testing::ReadWorkbookStream(from);
  std::vector<StreamRecord> records;
  int substream = -1;
  for (const auto& r : xls::testing::SplitRecords(stream)) {
    if (r.type == 0x0809) ++substream;
    records.push_back({r.type, substream, r.offset + 4});
  }
  patch(stream, records);
  xls::testing::WriteWorkbookStream(to, stream);
}

void Put16(std::vector<std::uint8_t>& b, std::size_t at, std::uint16_t v) {
  for (int k = 0; k < 2; ++k) b.at(at + k) = static_cast<std::uint8_t>(v >> (8 * k));
}
void Put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
  for (int k = 0; k < 4; ++k) b.at(at + k) = static_cast<std::uint8_t>(v >> (8 * k));
}
// Where the first record of `type` in substream `substream` has its data.
std::size_t DataOf(const std::vector<StreamRecord>& records, std::uint16_t type, int substream) {
  for (const StreamRecord& r : records) {
    if (r.type == type && r.substream == substream) return r.data;
  }
  throw std::runtime_error("no such record");
}
// In the drawing group's data: spidMax at 16, then cidcl, cspSaved,
// cdgSaved, the first cluster (dgid, used) at 32. In a sheet's drawing:
// the FDG's header at 8 (its instance is the drawing id), csp at 16,
// spidCur at 20.
constexpr std::uint16_t kGroupRecord = 0x00EB, kSheetDrawing = 0x00EC, kObjRecord = 0x005D;
// No new cluster of shape ids fits below the format's limit past this spidMax.
constexpr std::uint32_t kSpidMaxAtTheLimit = 65525 * 1024;

// The shipped template whose Sheet1 drawing (drawing 1, its group shape
// 1024) has `left` shape ids left in its cluster and the group no room for
// another cluster.
StreamPatch ShapeIdsLeft(std::uint32_t left) {
  return [left](std::vector<std::uint8_t>& b, const std::vector<StreamRecord>& r) {
    const std::size_t group = DataOf(r, kGroupRecord, 0), sheet = DataOf(r, kSheetDrawing, 1);
    Put32(b, group + 16, kSpidMaxAtTheLimit);
    Put32(b, group + 36, 1024 - left);  // ids used in the cluster
    Put32(b, sheet + 20, 1024 + (1024 - left) - 1);  // the last of them
  };
}
// The two-sheet fixture (a picture on its cover, Sheet1 without drawing)
// whose cover drawing has the id `dgid`, in its FDG and its cluster.
StreamPatch CoverDrawingId(std::uint16_t dgid) {
  return [dgid](std::vector<std::uint8_t>& b, const std::vector<StreamRecord>& r) {
    Put32(b, DataOf(r, kGroupRecord, 0) + 32, dgid);
    Put16(b, DataOf(r, kSheetDrawing, 1) + 8, static_cast<std::uint16_t>(dgid << 4));
  };
}
// The note fixture whose note object (Obj) has the id `id`.
StreamPatch NoteObjectId(std::uint16_t id) {
  return [id](std::vector<std::uint8_t>& b, const std::vector<StreamRecord>& r) {
    Put16(b, DataOf(r, kObjRecord, 1) + 6, id);
  };
}

TEST(Pictures, APictureForWhichNoIdIsLeftIsRefusedAtItsInsertAndTheSaveKeepsTheOthers) {
  pt::ScratchFolder dir("ids-left");
  const std::string photo = Write(dir, "p.jpg", pt::MakeJpeg(64, 48));
  struct Case {
    const char* what;
    std::string fixture;
    StreamPatch patch;
    const char* sheet;
    int accepted;         // inserts that pass
    const char* refusal;  // what the next one is refused with
  };
  const Case cases[] = {
      {"3 shape ids left in the drawing's cluster", Template(), ShapeIdsLeft(3), "Sheet1", 3, "図形の ID が足りない"},
      {"the drawing's cluster full", Template(), ShapeIdsLeft(0), "Sheet1", 0, "図形の ID が足りない"},
      {"no drawing id left for Sheet1's new drawing", DataPath("drawings/other-sheet-picture.xls"),
       CoverDrawingId(0xFFE), "Sheet1", 0, "図の ID が足りない"},
      {"one object id left on the sheet", DataPath("picture/with-note.xls"), NoteObjectId(0xFFFD), "Sheet1", 1,
       "オブジェクトの ID が足りません"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string out = dir.File("out.xls");
    PatchedWorkbook(c.fixture, out, c.patch);
    const FileDrawings before = ReadFileDrawings(out);
    const int sheet = c.fixture == Template() ? 0 : static_cast<int>(before.sheets.size()) - 1;
    Application x(StartWorkbookEngine());
    x.Workbooks().Open(out);
    x.Worksheets(c.sheet).Select();
    for (int i = 0; i <= c.accepted; ++i) {
      x.Range("B" + std::to_string(3 + 9 * i)).Select();
      std::string d;
      const int number = ErrorOf([&] { x.ActiveSheet().Pictures().Insert(photo).Select(); }, &d);
      if (i < c.accepted) {
        ASSERT_EQ(number, 0) << "insert " << i + 1 << ": " << d;
        continue;
      }
      EXPECT_EQ(number, 1004);
      EXPECT_NE(d.find(c.refusal), std::string::npos) << d;
      // Nothing was inserted: the range is still the selection.
      EXPECT_EQ(ErrorOf([&] { x.Selection().ShapeRange().Height = 10; }), 1004);
    }
    // The save meets no refusal: the pictures that fitted are in the file.
    x.Range("A1").Select();
    std::string d;
    EXPECT_EQ(ErrorOf([&] { x.ActiveWorkbook().Save(); }, &d), 0) << d;
    x.Quit();
    const FileDrawings after = ReadFileDrawings(out);
    ASSERT_TRUE(after.groupOk);
    ASSERT_EQ(after.sheets.size(), before.sheets.size());
    const FileDrawing& s = after.sheets.at(static_cast<std::size_t>(sheet));
    const std::size_t had = before.sheets.at(static_cast<std::size_t>(sheet)).pictures.size();
    ASSERT_EQ(s.pictures.size(), had + static_cast<std::size_t>(c.accepted));
    EXPECT_EQ(after.blips.size(), before.blips.size() + (c.accepted > 0 ? 1 : 0));
    if (c.accepted == 0) continue;
    EXPECT_EQ(s.objRecords, before.sheets.at(static_cast<std::size_t>(sheet)).objRecords + c.accepted);
    // Every new shape id is the drawing's, in one of its clusters, below spidMax.
    std::set<std::uint32_t> spids{s.groupSpid};
    for (const FileShape& p : s.pictures) {
      EXPECT_TRUE(spids.insert(p.spid).second) << p.spid;
      ASSERT_GE(p.spid / 1024, 1u);
      ASSERT_LE(p.spid / 1024, after.clusters.size());
      EXPECT_EQ(after.clusters[p.spid / 1024 - 1].first, s.dgid) << p.spid;
      EXPECT_LT(p.spid, after.spidMax);
    }
    EXPECT_EQ(s.spidCur, s.pictures.back().spid);
  }
}

TEST(Pictures, TheLastDrawingIdGoesToTheFirstSheetThatNeedsOne) {
  // One drawing id left: Sheet1's new drawing takes it, and its pictures
  // after the first need no other.
  pt::ScratchFolder dir("last-drawing-id");
  const std::string photo = Write(dir, "p.jpg", pt::MakeJpeg(64, 48));
  const std::string out = dir.File("out.xls");
  PatchedWorkbook(DataPath("drawings/other-sheet-picture.xls"), out, CoverDrawingId(0xFFD));
  Application x(StartWorkbookEngine());
  x.Workbooks().Open(out);
  x.Worksheets("Sheet1").Select();
  for (int i = 0; i < 3; ++i) Place(x, "B" + std::to_string(3 + 9 * i), photo);
  x.Range("A1").Select();
  x.ActiveWorkbook().Save();
  x.Quit();
  const FileDrawings d = ReadFileDrawings(out);
  ASSERT_EQ(d.sheets.size(), 2u);
  EXPECT_EQ(d.sheets[0].dgid, 0xFFDu);
  EXPECT_EQ(d.sheets[1].dgid, 0xFFEu);
  EXPECT_EQ(d.sheets[1].pictures.size(), 3u);
  EXPECT_EQ(d.cdgSaved, 2u);
}

}  // namespace
}  // namespace tavolen::spreadsheet
