// The drawing layer on the real save path: the template workbook with
// pictures placed as a run places them, saved by the workbook writer with
// our layer and read back by our reader and by Gnumeric.

#include "spreadsheet/xls/officeart_drawing_layer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <regex>

#include "core/app_error.h"
#include "spreadsheet/xls/workbook_reader.h"
#include "spreadsheet/xls/workbook_writer.h"
#include "support/command.h"
#include "support/files.h"
#include "support/scratch_folder.h"
#include "support/test_jpeg.h"

namespace tavolen::spreadsheet::xls::officeart {
namespace {

using test_support::DataPath;
using test_support::MakeJpeg;
using test_support::RunCommand;
using test_support::HaveProgram;
using test_support::ScratchFolder;
using test_support::WriteFile;

struct Laid {
  std::unique_ptr<model::Workbook> wb;
  document::SheetPictures pictures;
};

// The worked example's columns (A 2, B 32, C 2, D 20, ...) and 18-point rows
// on the template's Sheet1, with pictures at B3, G3 and B12.
Laid LayOut(picture::PictureStore& store, const std::vector<std::string>& files) {
  Laid l;
  l.wb = ParseWorkbookFile(std::string(TAVOLEN_SOURCE_DIR) + "/templates/list.dat");
  const int s = l.wb->FindSheet("Sheet1");
  EXPECT_GE(s, 0);
  model::Sheet& sheet = l.wb->sheets[static_cast<std::size_t>(s)];
  const document::ColumnModel model = l.wb->columnModel();
  const double widths[] = {2, 32, 2, 20, 2, 2, 32, 2, 20, 2};
  for (int c = 0; c < 10; ++c) {
    auto& col = sheet.columns[static_cast<std::size_t>(c)];
    col.present = true;
    col.width = model.stored(widths[c]);
    col.flags = 0x0002;
  }
  for (std::uint32_t r = 0; r < 40; ++r) {
    auto& row = sheet.rows[r];
    row.hasRecord = true;
    row.heightTwips = 360;
    row.flags |= model::Row::kUnsynced;
  }
  sheet.modified = true;
  const std::pair<int, int> cells[] = {{2, 1}, {2, 6}, {11, 1}};
  l.pictures.resize(static_cast<std::size_t>(s) + 1);
  for (std::size_t i = 0; i < files.size(); ++i) {
    document::PlacedPicture p;
    p.id = store.Insert(files[i]);
    store.Prepare(p.id, 183, 141);
    p.sourcePath = files[i];
    p.row = static_cast<std::uint32_t>(cells[i].first);
    p.col = static_cast<std::uint32_t>(cells[i].second);
    p.heightPoints = 141;
    p.widthPoints = 183;
    p.lockAspectRatio = false;
    l.pictures[static_cast<std::size_t>(s)].push_back(p);
  }
  return l;
}

TEST(PictureDrawingLayer, SavedWorkbookShowsThePicturesWhereTheRunPutThem) {
  ScratchFolder dir("layer");
  WriteFile(dir.File("big.jpg"), MakeJpeg(2400, 1800));
  picture::PictureStore store;
  const std::vector<std::string> files = {dir.File("big.jpg"), DataPath("picture/rose.jpg"), dir.File("big.jpg")};
  Laid l = LayOut(store, files);
  PictureDrawingLayer layer(*l.wb, l.pictures, store);
  ASSERT_FALSE(layer.empty());
  const std::string out = dir.File("out.xls");
  SaveWorkbookFile(*l.wb, nullptr, out, &layer);
  // Our own reader takes it back.
  EXPECT_NO_THROW(ParseWorkbookFile(out));
  if (!HaveProgram("ssconvert")) GTEST_SKIP() << "no ssconvert";
  RunCommand("ssconvert " + out + " " + dir.File("out.gnumeric") + " 2>&1");
  const std::string xml = RunCommand("gzip -dc " + dir.File("out.gnumeric"));
  const std::regex image(
      R"re(<gnm:SheetObjectImage ObjectBound="([A-Z]+[0-9]+)(:([A-Z]+[0-9]+))?"[^>]*ObjectOffset="([^"]+)"[^>]*>\s*<Content image-type="([a-z]+)")re");
  std::vector<std::smatch> found;
  for (auto it = std::sregex_iterator(xml.begin(), xml.end(), image); it != std::sregex_iterator(); ++it) {
    found.push_back(*it);
  }
  ASSERT_EQ(found.size(), 3u) << xml.substr(xml.find("<gnm:Objects"), 2000);
  // Heights are exact: 141 pt from the anchor cell. Widths: Gnumeric
  // measures the template's font itself, so its column B may differ from our
  // model's; the picture must end where our anchor says, at dxR/1024 of
  // Gnumeric's own column B (one column: 244 px of our 261).
  std::smatch colB;
  ASSERT_TRUE(std::regex_search(xml, colB, std::regex(R"re(<gnm:ColInfo No="1" Unit="([0-9.]+)")re")));
  const double colBPt = std::stod(colB[1].str());
  const double expectW = std::lround(244.0 / 261.0 * 1024) / 1024.0 * colBPt;
  const char* before[] = {"A2", "F2", "A11"};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(found[i][1].str(), before[i]) << i;
    double x, y, w, h;
    ASSERT_EQ(std::sscanf(found[i][4].str().c_str(), "%lf %lf %lf %lf", &x, &y, &w, &h), 4) << found[i][4];
    EXPECT_NEAR(w, expectW, 0.5) << i << " (column B " << colBPt << " pt)";
    EXPECT_NEAR(h, 141, 0.5) << i;
  }
}

TEST(PictureDrawingLayer, APictureThatFailsAtSaveIsReportedNamingIt) {
  ScratchFolder dir("layer-fail");
  WriteFile(dir.File("big.jpg"), MakeJpeg(2400, 1800));
  picture::PictureStore store;
  Laid l = LayOut(store, {dir.File("big.jpg")});
  store.WaitIdle();
  // Replaced by a different picture between Insert and the save.
  WriteFile(dir.File("big.jpg"), MakeJpeg(1800, 2400));
  l.pictures[0][0].widthPoints = 91;  // a size stored at another scale: prepared again at save
  l.pictures[0][0].heightPoints = 70;
  try {
    PictureDrawingLayer layer(*l.wb, l.pictures, store);
    ADD_FAILURE();
  } catch (const AppError& e) {
    EXPECT_EQ(e.number(), 1004);
    EXPECT_NE(e.description().find(dir.File("big.jpg")), std::string::npos) << e.description();
  }
}

TEST(PictureDrawingLayer, ColumnAndRowPixels) {
  model::Sheet sheet;
  const document::ColumnModel model(8);
  sheet.columns[1].present = true;
  sheet.columns[1].width = model.stored(32);
  sheet.columns[2].present = true;
  sheet.columns[2].width = model.stored(10);
  sheet.columns[2].flags = 0x0001;  // hidden
  EXPECT_EQ(SheetColumnPx(sheet, model, 1), 261);
  EXPECT_EQ(SheetColumnPx(sheet, model, 2), 0);
  EXPECT_EQ(SheetColumnPx(sheet, model, 0), 8 * 8 + 5);  // no DefColWidth: 8 characters
  model::RawRecord def;
  def.type = 0x0055;
  def.data = {10, 0};
  sheet.records.Append(def);
  EXPECT_EQ(SheetColumnPx(sheet, model, 0), 10 * 8 + 5);
  sheet.defaultRowTwips = 270;
  EXPECT_EQ(SheetRowPx(sheet, 7), 18);
  sheet.rows[3].hasRecord = true;
  sheet.rows[3].heightTwips = 360;
  EXPECT_EQ(SheetRowPx(sheet, 3), 24);
  sheet.rows[4].hasRecord = true;
  sheet.rows[4].heightTwips = 360;
  sheet.rows[4].flags |= model::Row::kDyZero;
  EXPECT_EQ(SheetRowPx(sheet, 4), 0);
}

}  // namespace
}  // namespace tavolen::spreadsheet::xls::officeart
