// The photo-sheet example made through the object model, read back by
// independent readers (xlrd, olefile, Gnumeric, LibreOffice and its print).

#include <gtest/gtest.h>

#include "engine_test_support.h"
#include "spreadsheet/xls/workbook_reader.h"

namespace tavolen::spreadsheet {
namespace {

using namespace testing_support;

struct TemplateCase {
  const char* name;
  std::string path;
  int mdw;  // digit width of the template's default font
};

// Test names and failure messages show the template's name, not its bytes.
void PrintTo(const TemplateCase& c, std::ostream* os) { *os << c.name; }

class PhotoSheet : public ::testing::TestWithParam<TemplateCase> {};

TEST_P(PhotoSheet, ReadsBackAsMeantInEveryReader) {
  const TemplateCase& c = GetParam();
  ScratchFolder dir;
  const std::string out = dir.CopyIn(c.path, "写真帳.xls");
  Application x(StartWorkbookEngine());
  RunPhotoSheetExample(x, out, "現場写真 第1工区", "Subject: 外壁", "コメント「確認済み」");
  std::string output;
  const int rc = RunCommand("/usr/bin/python3 " + ShellQuote(SourcePath("tests/spreadsheet/engine/check_photo_sheet.py")) +
                                " " + ShellQuote(out) + " " + ShellQuote(c.path) + " --mdw " + std::to_string(c.mdw) +
                                " --title " + ShellQuote("現場写真 第1工区") + " --subject " + ShellQuote("Subject: 外壁") +
                                " --comments " + ShellQuote("コメント「確認済み」") + " --libreoffice",
                            output);
  EXPECT_EQ(rc, 0) << output;
}

INSTANTIATE_TEST_SUITE_P(Templates, PhotoSheet,
                         ::testing::Values(TemplateCase{"shipped", SourcePath("templates/list.dat"), 8},
                                           TemplateCase{"libreoffice", DataPath("xls/lo-template.xls"), 8},
                                           TemplateCase{"gnumeric", DataPath("xls/gnumeric-template.xls"), 7}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PhotoSheetFormats, FewCellFormatsAreAdded) {
  ScratchFolder dir;
  const std::string out = dir.CopyIn(DataPath("xls/lo-template.xls"), "out.xls");
  const std::size_t before = xls::ParseWorkbookFile(out)->formats.size();
  Application x(StartWorkbookEngine());
  RunPhotoSheetExample(x, out, "t", "s", "c");
  // One format for the labels, one for the ruled cells: the in-between
  // formats of the three border steps are not kept.
  EXPECT_EQ(xls::ParseWorkbookFile(out)->formats.size(), before + 2);
}

TEST(PhotoSheetFormats, SavingAgainWithoutChangesGivesTheSameStream) {
  ScratchFolder dir;
  const std::string out = dir.CopyIn(SourcePath("templates/list.dat"), "out.xls");
  Application x(StartWorkbookEngine());
  RunPhotoSheetExample(x, out, "題", "副題", "註");
  const auto first = ReadFile(out);
  Application y(StartWorkbookEngine());
  y.Workbooks().Open(out);
  y.ActiveWorkbook().Save();
  y.Quit();
  auto a = xls::ParseWorkbookFile(out);
  EXPECT_EQ(a->sheets.size(), 1u);
  // Same workbook stream: compare through the reader (the container's layout may differ).
  auto f1 = cfb::CompoundFileReader::OpenMemory(first.data(), first.size(), "first");
  auto f2 = cfb::CompoundFileReader::Open(out);
  EXPECT_EQ(f1->ReadStream("Workbook"), f2->ReadStream("Workbook"));
  EXPECT_EQ(f1->ReadStream("\005SummaryInformation"), f2->ReadStream("\005SummaryInformation"));
}

}  // namespace
}  // namespace tavolen::spreadsheet
