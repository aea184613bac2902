// xl/workbook.xml as the program reads it: the sheets in their order, by name
// and relationship id under whatever prefixes the writer chose; a workbook in
// the strict-conformance namespaces told apart; a part that is no XML refused.

#include "spreadsheet/xlsx/workbook_part.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/app_error.h"

namespace tavolen::spreadsheet::xlsx {
namespace {

// Each test feeds a literal XML string to WorkbookPart::Parse and looks at what comes back: the
// sheet list, the strict flag or the AppError thrown. Sheets flattens the parsed entries into
// pairs of name and relationship id, so that a whole list, order included, is compared at once.
// The part name and file name passed to Parse matter to the last test, which looks for both in the
// message.
std::vector<std::pair<std::string, std::string>> Sheets(const WorkbookPart& w) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const SheetEntry& s : w.sheets) out.emplace_back(s.name, s.relationshipId);
  return out;
}

TEST(WorkbookPart, SheetsInTheirOrderByNameAndRelationshipIdUnderAnyPrefix) {
  struct Case {
    const char* what;
    std::string xml;
    std::vector<std::pair<std::string, std::string>> sheets;
  };
  // The first case lists sheetId 2, 1, 3, so a list sorted by sheetId would fail it. In the third,
  // an id without a prefix belongs to no namespace and is not the relationship id, which therefore
  // comes back empty while the sheet itself is kept.
  const std::vector<Case> cases = {
      {"the usual prefixes",
       "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
       "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets>"
       "<sheet name=\"メモ\" sheetId=\"2\" r:id=\"rId3\"/><sheet name=\"Sheet1\" sheetId=\"1\" r:id=\"rId1\"/>"
       "<sheet name=\"A &amp; &lt;B&gt;\" sheetId=\"3\" r:id=\"rId7\"/></sheets></workbook>",
       {{"メモ", "rId3"}, {"Sheet1", "rId1"}, {"A & <B>", "rId7"}}},
      {"other prefixes",
       "<x:workbook xmlns:x=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
       "xmlns:rel=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><x:sheets>"
       "<x:sheet name=\"Sheet1\" sheetId=\"1\" rel:id=\"rId2\"/></x:sheets></x:workbook>",
       {{"Sheet1", "rId2"}}},
      {"a sheet without a relationship",
       "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheets>"
       "<sheet name=\"Sheet1\" sheetId=\"1\" id=\"rId1\"/></sheets></workbook>",
       {{"Sheet1", ""}}},
      {"no sheets", "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"/>", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const WorkbookPart w = WorkbookPart::Parse(c.xml, "xl/workbook.xml", "t.xlsx");
    EXPECT_EQ(Sheets(w), c.sheets);
    EXPECT_FALSE(w.strict);
  }
}

TEST(WorkbookPart, AStrictConformanceWorkbookIsToldApartWhateverItsPrefix) {
  for (const std::string root : {"<workbook xmlns=\"http://purl.oclc.org/ooxml/spreadsheetml/main\">",
                                 "<s:workbook xmlns:s=\"http://purl.oclc.org/ooxml/spreadsheetml/main\">"}) {
    // The character after '<' is 's' in the prefixed root and 'w' in the other, so the end tag
    // matches its start tag and the part stays well formed.
    const std::string end = root[1] == 's' ? "</s:workbook>" : "</workbook>";
    EXPECT_TRUE(WorkbookPart::Parse(root + end, "xl/workbook.xml", "t.xlsx").strict) << root;
  }
}

TEST(WorkbookPart, APartThatIsNoXmlIsRefusedNamingTheFileAndThePart) {
  try {
    // Neither element is closed, which no XML parser may accept.
    WorkbookPart::Parse("<workbook><sheets>", "xl/workbook.xml", "/data/台帳.xlsx");
    FAIL() << "parsed";
  } catch (const AppError& e) {
    EXPECT_EQ(e.number(), 1004);
    EXPECT_NE(e.description().find("/data/台帳.xlsx"), std::string::npos) << e.description();
    EXPECT_NE(e.description().find("xl/workbook.xml"), std::string::npos) << e.description();
  }
}

}  // namespace
}  // namespace tavolen::spreadsheet::xlsx
