// Our drawing records inside a real workbook, read by Gnumeric and
// LibreOffice: the reference workbook's drawing group and sheet drawing are
// replaced by ours (four pictures: an original JPEG, a downscaled one, a
// CMYK JPEG and a PNG), and both readers must show all four at their
// places and sizes, with either way of continuing the drawing group.

#include <gtest/gtest.h>

#include <cstdio>
#include <regex>

#include "spreadsheet/picture/md5.h"
#include "spreadsheet/picture/picture_compress.h"
#include "spreadsheet/xls/officeart_anchor.h"
#include "spreadsheet/xls/officeart_drawing_group.h"
#include "spreadsheet/xls/officeart_sheet_drawing.h"
#include "biff_test_support.h"
#include "support/command.h"
#include "support/files.h"
#include "support/scratch_folder.h"
#include "support/test_jpeg.h"

namespace tavolen::spreadsheet::xls::officeart {
namespace {

using namespace tavolen::test_support;
using namespace tavolen::spreadsheet::xls::testing;

struct TestPicture {
  BlipKind kind;
  std::vector<std::uint8_t> bytes;
  int col, row;
  double widthPt, heightPt;
  const char* gnumericType;
};

std::vector<TestPicture> Pictures() {
  std::vector<TestPicture> out;
  out.push_back({BlipKind::kJpeg, ReadBytes(DataPath("picture/placed_244x188.jpg")), 1, 2, 183, 141, "jpeg"});
  const auto big = MakeJpeg(1600, 1200, TJPF_RGB, TJSAMP_444, 92);
  out.push_back({BlipKind::kJpeg, picture::PreparePictureBytes(big, 183, 141, "big").stored, 6, 2, 183, 141, "jpeg"});
  out.push_back({BlipKind::kJpegCmyk, ReadBytes(DataPath("picture/video-001.cmyk.jpg")), 1, 11, 112.5, 77.25, "jpeg"});
  out.push_back({BlipKind::kPng, ReadBytes(DataPath("picture/checkershadow_illusion4med_proof.jpg")), 6, 11, 63, 19.5, "png"});
  return out;
}

int ReferenceColumnPx(int col) {  // the reference workbook's Arial 10 (7-px digits)
  const double widths[] = {2, 32, 2, 20, 2, 2, 32, 2, 20, 2};
  return col < 10 ? static_cast<int>(widths[col] * 7) + 5 : 64;
}
int ReferenceRowPx(int row) { return row < 40 ? 24 : 17; }

// The reference workbook with its drawings replaced by ours.
std::vector<std::uint8_t> SplicedStream(const std::vector<TestPicture>& pics, GroupContinuation continuation) {
  const auto stream = ReadWorkbookStream(DataPath("picture/writeexcel_reference.xls"));
  const auto records = SplitRecords(stream);
  std::size_t gBegin = 0, gEnd = 0, sBegin = 0, sEnd = 0;
  for (std::size_t i = 0; i < records.size(); ++i) {
    const auto& r = records[i];
    const std::size_t end = r.offset + 4 + r.data.size();
    if (r.type == 0x00EB && gBegin == 0) gBegin = r.offset;
    if ((r.type == 0x00EB || r.type == 0x003C) && gBegin && !sBegin) gEnd = end;
    if (r.type == 0x00EC && !sBegin) sBegin = r.offset;
    if (r.type == 0x005D) sEnd = end;
  }
  std::vector<DrawingPicture> dp;
  for (const auto& p : pics) dp.push_back({p.kind, picture::ComputeMd5(p.bytes), p.bytes.size()});
  const DrawingGroupPlan plan({dp}, continuation);
  std::vector<std::uint8_t> group;
  plan.WriteRecords([&](const std::uint8_t* d, std::size_t n) { group.insert(group.end(), d, d + n); },
                    [&](std::size_t, std::size_t i, const ChunkWriter& w) { w(pics[i].bytes); });
  std::vector<SheetPicture> sp;
  for (std::size_t i = 0; i < pics.size(); ++i) {
    SheetPicture s;
    s.anchor = AnchorPicture(pics[i].col, pics[i].row, pics[i].widthPt, pics[i].heightPt, ReferenceColumnPx,
                             ReferenceRowPx);
    s.blipIndex = plan.BlipIndex(0, i);
    sp.push_back(s);
  }
  const Bytes sheet = SheetDrawingRecords(plan.SheetIds(0), sp);
  std::vector<std::uint8_t> out(stream.begin(), stream.begin() + gBegin);
  out.insert(out.end(), group.begin(), group.end());
  out.insert(out.end(), stream.begin() + gEnd, stream.begin() + sBegin);
  out.insert(out.end(), sheet.begin(), sheet.end());
  out.insert(out.end(), stream.begin() + sEnd, stream.end());
  // The sheet's BOF moved by the change in the globals.
  const std::int64_t delta = static_cast<std::int64_t>(group.size()) - static_cast<std::int64_t>(gEnd - gBegin);
  for (const auto& r : records) {
    if (r.type == 0x0085 && r.offset < gBegin) {
      const std::uint32_t pos = U32(stream, r.offset + 4);
      PutU32(out.data() + r.offset + 4, static_cast<std::uint32_t>(pos + delta));
    }
  }
  return out;
}

TEST(DrawingReaders, GnumericShowsEveryPictureAtItsPlaceAndSize) {
  if (!HaveProgram("ssconvert") || !HaveProgram("gzip")) GTEST_SKIP() << "no ssconvert";
  const auto pics = Pictures();
  for (auto continuation : {GroupContinuation::kContinue, GroupContinuation::kRepeatDrawingGroup}) {
    SCOPED_TRACE(continuation == GroupContinuation::kContinue ? "CONTINUE" : "repeated MsoDrawingGroup");
    ScratchFolder dir("gnumeric");
    WriteWorkbookStream(dir.File("ours.xls"), SplicedStream(pics, continuation));
    RunCommand("ssconvert " + dir.File("ours.xls") + " " + dir.File("ours.gnumeric") + " 2>&1");
    const std::string xml = RunCommand("gzip -dc " + dir.File("ours.gnumeric"));
    const std::regex image(R"re(<gnm:SheetObjectImage ObjectBound="([A-Z]+[0-9]+)[^"]*"[^>]*ObjectOffset="([^"]+)"[^>]*>\s*<Content image-type="([a-z]+)")re");
    std::vector<std::smatch> found;
    for (auto it = std::sregex_iterator(xml.begin(), xml.end(), image); it != std::sregex_iterator(); ++it) {
      found.push_back(*it);
    }
    ASSERT_EQ(found.size(), pics.size()) << xml.substr(xml.find("<gnm:Objects"), 3000);
    // One-cell anchors: the cell before the corner, offsets 1 1, then the
    // size in points.
    const char* cells[] = {"A2", "F2", "A11", "F11"};
    for (std::size_t i = 0; i < pics.size(); ++i) {
      EXPECT_EQ(found[i][1].str(), cells[i]) << i;
      EXPECT_EQ(found[i][3].str(), pics[i].gnumericType) << i;
      double x, y, w, h;
      ASSERT_EQ(std::sscanf(found[i][2].str().c_str(), "%lf %lf %lf %lf", &x, &y, &w, &h), 4);
      EXPECT_NEAR(w, pics[i].widthPt, 0.5) << i;
      EXPECT_NEAR(h, pics[i].heightPt, 0.5) << i;
    }
  }
}

TEST(DrawingReaders, LibreOfficeKeepsEveryPicture) {
  if (!HaveProgram("soffice") || !HaveProgram("unzip")) GTEST_SKIP() << "no LibreOffice";
  const auto pics = Pictures();
  ScratchFolder dir("libreoffice");
  WriteWorkbookStream(dir.File("ours.xls"), SplicedStream(pics, GroupContinuation::kContinue));
  RunCommand("soffice -env:UserInstallation=file://" + dir.File("profile") + " --headless --convert-to xlsx --outdir " +
      dir.path().string() + " " + dir.File("ours.xls") + " >/dev/null 2>&1");
  ASSERT_TRUE(std::filesystem::exists(dir.File("ours.xlsx")));
  const std::string listing = RunCommand("unzip -l " + dir.File("ours.xlsx"));
  const std::regex media(R"re(xl/media/[^\s]+\.(jpeg|jpg|png))re");
  std::size_t n = 0;
  for (auto it = std::sregex_iterator(listing.begin(), listing.end(), media); it != std::sregex_iterator(); ++it) ++n;
  EXPECT_EQ(n, pics.size()) << listing;
  // Heights as LibreOffice places them (widths follow its own font metrics).
  const std::string drawing = RunCommand("unzip -p " + dir.File("ours.xlsx") + " xl/drawings/drawing1.xml");
  const std::regex ext(R"re(<a:ext cx="([0-9]+)" cy="([0-9]+)")re");
  std::vector<double> heights;
  for (auto it = std::sregex_iterator(drawing.begin(), drawing.end(), ext); it != std::sregex_iterator(); ++it) {
    heights.push_back(std::stod((*it)[2].str()) / 12700.0);
  }
  ASSERT_EQ(heights.size(), pics.size()) << drawing.substr(0, 2000);
  for (std::size_t i = 0; i < pics.size(); ++i) EXPECT_NEAR(heights[i], pics[i].heightPt, 0.5) << i;
}

}  // namespace
}  // namespace tavolen::spreadsheet::xls::officeart
