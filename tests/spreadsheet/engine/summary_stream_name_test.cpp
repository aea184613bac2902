// A template whose summary property stream is spelled in another letter case
// ("\005SUMMARYINFORMATION"; the container compares names regardless of case)
// is saved with one summary stream, under the usual spelling, holding the
// properties the run set. It used to fail on saving: the old stream was
// copied and the new one then clashed with it.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "spreadsheet/cfb/compound_file.h"
#include "spreadsheet/engine/workbook_engine.h"
#include "spreadsheet/oleps/summary_information.h"
#include "support/files.h"
#include "support/scratch_folder.h"

namespace {

using namespace tavolen::spreadsheet;

std::vector<std::uint8_t> Utf16(const std::string& ascii) {
  std::vector<std::uint8_t> out;
  for (char c : ascii) {
    out.push_back(static_cast<std::uint8_t>(c));
    out.push_back(0);
  }
  return out;
}

TEST(SummaryStreamName, AnotherLetterCaseIsTheSameStream) {
  std::vector<std::uint8_t> bytes = tavolen::test_support::ReadBytes(tavolen::test_support::SourcePath("templates/list.dat"));
  const auto from = Utf16("\005SummaryInformation");
  const auto to = Utf16("\005SUMMARYINFORMATION");
  auto at = std::search(bytes.begin(), bytes.end(), from.begin(), from.end());
  ASSERT_NE(at, bytes.end());
  std::copy(to.begin(), to.end(), at);
  const tavolen::test_support::ScratchFolder folder("summary-case");
  const std::string path = folder.File("summary-case.xls");
  tavolen::test_support::WriteFile(path, bytes);
  {
    auto before = cfb::CompoundFileReader::Open(path);
    ASSERT_TRUE(before->HasStream("\005SUMMARYINFORMATION"));
  }

  auto excel = StartWorkbookEngine(EngineOptions{[](const std::string&) {}, {}});
  excel->WorkbooksOpen(path);
  excel->SetBuiltinDocumentProperty(kPropertyTitle, "工事写真帳");
  excel->SetBuiltinDocumentProperty(kPropertySubject, "第2工区");
  excel->SetBuiltinDocumentProperty(kPropertyComments, "晴れ");
  excel->WorksheetsSelect("Sheet1");
  ASSERT_NO_THROW(excel->WorkbookSave());
  excel->Quit();

  auto after = cfb::CompoundFileReader::Open(path);
  int summaries = 0;
  for (const auto& e : after->Entries()) {
    if (cfb::SameEntryName(e.path, oleps::kSummaryInformationStreamName)) ++summaries;
  }
  EXPECT_EQ(summaries, 1);
  ASSERT_TRUE(after->HasStream(oleps::kSummaryInformationStreamName));
  auto info = oleps::SummaryInformation::Parse(after->ReadStream(oleps::kSummaryInformationStreamName));
  EXPECT_EQ(info.Title(), "工事写真帳");
  EXPECT_EQ(info.Subject(), "第2工区");
  EXPECT_EQ(info.Comments(), "晴れ");
  EXPECT_TRUE(after->HasStream("\005DocumentSummaryInformation"));
}

TEST(SameEntryName, ComparesRegardlessOfLetterCaseOnly) {
  EXPECT_TRUE(cfb::SameEntryName("Workbook", "WORKBOOK"));
  EXPECT_TRUE(cfb::SameEntryName("\005SummaryInformation", "\005summaryinformation"));
  EXPECT_TRUE(cfb::SameEntryName("写真", "写真"));
  EXPECT_FALSE(cfb::SameEntryName("Workbook", "Workbook2"));
  EXPECT_FALSE(cfb::SameEntryName("\005SummaryInformation", "\005DocumentSummaryInformation"));
  EXPECT_FALSE(cfb::SameEntryName("Book", "Workbook"));
}

}  // namespace
