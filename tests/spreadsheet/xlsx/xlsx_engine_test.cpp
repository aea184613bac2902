// The object model on Office Open XML workbooks: what reaches the package's
// parts, what is kept, and what is refused. The readers' view of whole runs is
// the e2e_xlsx suite's.

#include <gtest/gtest.h>

#include "package_entries.h"
#include <zip.h>

#include <pugixml.hpp>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "spreadsheet/application.h"
#include "spreadsheet/cfb/compound_file.h"
#include "spreadsheet/engine/workbook_engine.h"
#include "spreadsheet/xlsx/relationships.h"
#include "spreadsheet/xlsx/zip_package.h"
#include "support/error_number.h"
#include "support/files.h"
#include "support/scratch_folder.h"

namespace tavolen::spreadsheet {
namespace {

using test_support::DataPath;
using test_support::ErrorNumberOf;
using test_support::ScratchFolder;

using Entry = xlsx::PackageEntry;
// The tests drive the object model as a run does: a template is copied to a scratch folder,
// opened, edited through Select and Selection, and saved. The saved archive is then read again
// from disk, its parts checked as XML or as compressed bytes, so the checks do not lean on the
// open workbook. LayOne makes the edits that several tests share. The refusal tests build their
// own packages, send them down the same path and check the error's number and message; the last
// test checks part name arithmetic alone.
std::map<std::string, Entry> Entries(const std::string& path) { return xlsx::PackageEntries(path); }

// The parse result is not checked: bytes that are no XML leave an empty or partial tree, whose
// missing nodes and attributes read as empty strings, so the caller's expectations fail instead of
// crashing. load_buffer works on a copy of the bytes, so the document may outlive the string it
// came from.
pugi::xml_document Xml(const std::string& bytes) {
  pugi::xml_document d;
  d.load_buffer(bytes.data(), bytes.size());
  return d;
}

// The run's operations for one photograph at B3 with its label and ruled rows.
void LayOne(Application& x, const std::string& photo, int photoRow) {
  // photoRow must be at least 2, as the label goes one row above it. With photoRow 3 the label is
  // in D2, the picture at B3 and the ruled cells are D3:D10 and I3:I10.
  const std::string r = std::to_string(photoRow);
  x.Range("D" + std::to_string(photoRow - 1)).Select();
  x.Selection().FormulaR1C1 = "Ｎｏ．1";
  x.Selection().HorizontalAlignment = xlRight;
  x.Selection().VerticalAlignment = xlBottom;
  x.Range("B" + r).Select();
  // Insert is given no position: the picture goes to the cell selected just before, so the order
  // of these two lines decides where it lands. Selecting the result turns Selection from the cell
  // into the picture for the size calls that follow.
  x.ActiveSheet().Pictures().Insert(photo).Select();
  // The ratio is unlocked before the sizes are set; in Excel's object model a locked ratio makes a
  // change of width alter the height too, and 183 by 141 would not both hold.
  x.Selection().ShapeRange().LockAspectRatio = 0;
  x.Selection().ShapeRange().Height = 141;
  x.Selection().ShapeRange().Width = 183;
  for (const char* col : {"D", "I"}) {
    x.Range(std::string(col) + r + ":" + col + std::to_string(photoRow + 7)).Select();
    // The bottom edge and the inner lines together put a rule under each of the eight rows and
    // none above the first.
    for (int edge : {xlEdgeBottom, xlInsideHorizontal}) {
      x.Selection().Borders(edge).LineStyle = xlContinuous;
      x.Selection().Borders(edge).Weight = xlHairline;
      x.Selection().Borders(edge).ColorIndex = xlColorIndexAutomatic;
    }
  }
}

// Save writes to the path that was opened, so tests that save work on a file in dir_ and leave the
// shared test data as it was.
class Xlsx : public ::testing::Test {
 protected:
  ScratchFolder dir_{"xlsx"};
  std::string photo_ = DataPath("picture/rose.jpg");
};

TEST_F(Xlsx, AnXlsxUnderAnyNameIsOpenedByItsContent) {
  const std::string path = dir_.CopyIn(DataPath("xlsx/xlsxwriter-template.xlsx"), "list.xls");
  EXPECT_EQ(WorkbookFormatOf(path), WorkbookFormat::kOfficeOpenXml);
  EXPECT_EQ(WorkbookFormatOf(DataPath("xls/lo-template.xls")), WorkbookFormat::kBiff8);
  // A file that cannot be found has no content to judge; the answer is the older format, not an
  // error.
  EXPECT_EQ(WorkbookFormatOf(dir_.File("missing")), WorkbookFormat::kBiff8);
  Application x(StartWorkbookEngine());
  x.Workbooks().Open(path);
  // The sheet is found although the letter case differs from Sheet1. An unknown name gives 9, the
  // number for a subscript out of range.
  x.Worksheets("SHEET1").Select();
  EXPECT_EQ(ErrorNumberOf([&] { x.Worksheets("Sheet9").Select(); }), 9);
  x.ActiveWorkbook().BuiltinDocumentProperties(kPropertyTitle).Value = "題名";
  x.ActiveWorkbook().Save();
  x.Quit();
  auto e = Entries(path);
  const auto core = Xml(e.at("docProps/core.xml").data);
  EXPECT_STREQ(core.document_element().child("dc:title").text().get(), "題名");
}

TEST_F(Xlsx, PartsTheRunDoesNotChangeAreCopiedAsTheirCompressedBytes) {
  const std::string tpl = DataPath("xlsx/lo-template.xlsx");
  const std::string path = dir_.CopyIn(tpl, "out.xlsx");
  Application x(StartWorkbookEngine());
  x.Workbooks().Open(path);
  x.Worksheets("Sheet1").Select();
  LayOne(x, photo_, 3);
  // The page order is kept in the worksheet part, which the label and borders change anyway, so it
  // adds no name to the set below.
  x.ActiveSheet().PageSetup().Order = xlOverThenDown;
  x.ActiveWorkbook().Save();
  x.Quit();
  const auto before = Entries(tpl), after = Entries(path);
  // The label brings a shared string, the alignments and borders bring styles, and the picture
  // brings an anchor, a relationship and a content type. A name in this set is only excused from
  // the comparison; the loop does not demand that the part did change.
  const std::set<std::string> changed = {"[Content_Types].xml",        "xl/styles.xml",
                                         "xl/sharedStrings.xml",       "xl/worksheets/sheet1.xml",
                                         "xl/drawings/drawing1.xml",   "xl/drawings/_rels/drawing1.xml.rels"};
  for (const auto& [name, e] : before) {
    // This must be an ASSERT: the at() calls below would throw for a part that was lost.
    ASSERT_TRUE(after.count(name)) << name;
    if (changed.count(name)) continue;
    EXPECT_EQ(after.at(name).method, e.method) << name;
    // Comparing inside EXPECT_TRUE keeps a failure from printing the compressed bytes of both
    // parts.
    EXPECT_TRUE(after.at(name).raw == e.raw) << name << " not kept byte for byte";
  }
  // The logo and the text box stay in the drawing, before the new picture;
  // marked to neither move nor size with their cells, they keep the place
  // and size the template drew them at over any columns.
  const auto drawing = Xml(after.at("xl/drawings/drawing1.xml").data);
  std::vector<std::string> kinds;
  for (auto a : drawing.document_element().children()) kinds.push_back(a.name());
  EXPECT_EQ(kinds, (std::vector<std::string>{"xdr:absoluteAnchor", "xdr:absoluteAnchor", "xdr:oneCellAnchor"}));
  const auto logo = drawing.document_element().first_child();
  // Drawing positions and sizes are in EMU, 360000 to the centimetre, so 72000 is 0.2 cm.
  EXPECT_STREQ(logo.child("xdr:pos").attribute("x").value(), "72000");
  EXPECT_STREQ(logo.child("xdr:ext").attribute("cx").value(), "914400");  // 2.54 cm
  const auto one = drawing.document_element().last_child();
  // A point is 12700 EMU: 183 × 12700 = 2324100, and for the height 141 × 12700 = 1790700.
  EXPECT_STREQ(one.child("xdr:ext").attribute("cx").value(), "2324100");  // 183 pt
  EXPECT_STREQ(one.child("xdr:ext").attribute("cy").value(), "1790700");  // 141 pt
  // Anchor columns and rows count from 0, so B3 is column 1, row 2.
  EXPECT_STREQ(one.child("xdr:from").child("xdr:col").text().get(), "1");
  EXPECT_STREQ(one.child("xdr:from").child("xdr:row").text().get(), "2");
  // LockAspectRatio = 0 reaches the file.
  EXPECT_FALSE(one.child("xdr:pic").child("xdr:nvPicPr").child("xdr:cNvPicPr").child("a:picLocks").attribute(
      "noChangeAspect"));
  // The new photograph is stored, the XML deflated.
  for (const auto& [name, e] : after) {
    // Parts that the template already had are passed over, because they keep whatever method they
    // came with.
    if (before.count(name)) continue;
    // rfind with position 0 can match only at the start, which makes this a prefix test.
    if (name.rfind("xl/media/", 0) == 0) {
      EXPECT_EQ(e.method, ZIP_CM_STORE) << name;
    }
  }
  EXPECT_EQ(after.at("xl/worksheets/sheet1.xml").method, ZIP_CM_DEFLATE);
}

TEST_F(Xlsx, EqualFormatsAndBordersAreSharedAndFormatsUsedOnTheWayAreDropped) {
  const std::string path = dir_.CopyIn(DataPath("xlsx/xlsxwriter-template.xlsx"), "out.xlsx");
  const auto stylesBefore = Xml(Entries(path).at("xl/styles.xml").data);
  // The counts are taken before the run and the expectations are differences from them, so the
  // test does not depend on how many formats the template holds.
  const int xfsBefore = stylesBefore.document_element().child("cellXfs").attribute("count").as_int();
  const int bordersBefore = stylesBefore.document_element().child("borders").attribute("count").as_int();
  Application x(StartWorkbookEngine());
  x.Workbooks().Open(path);
  x.Worksheets("Sheet1").Select();
  // Photo rows are 3, 12, 21, 30 and 39. A block takes nine rows, the label and eight ruled ones
  // (2 to 10, then 11 to 19), so no block touches another's cells.
  for (int i = 0; i < 5; ++i) LayOne(x, photo_, 3 + 9 * i);
  x.ActiveWorkbook().Save();
  x.Quit();
  auto e = Entries(path);
  const auto styles = Xml(e.at("xl/styles.xml").data);
  const auto xfs = styles.document_element().child("cellXfs");
  const auto borders = styles.document_element().child("borders");
  // One format for the labels (right), one for the ruled cells (hair), one border.
  EXPECT_EQ(xfs.attribute("count").as_int(), xfsBefore + 2);
  // A single new border also means that an inner line is stored once, as the bottom of the upper
  // cell. Were it stored as the top of the lower cell as well, the first ruled cell would differ
  // from those under it and the count would rise by two.
  EXPECT_EQ(borders.attribute("count").as_int(), bordersBefore + 1);
  const auto hair = borders.last_child().child("bottom");
  EXPECT_STREQ(hair.attribute("style").value(), "hair");
  EXPECT_STREQ(hair.child("color").attribute("auto").value(), "1");
  // borderId counts from 0, so the border appended after the old ones has the old count as its
  // index: after 3 borders the new one is number 3.
  EXPECT_STREQ(xfs.last_child().attribute("borderId").value(), std::to_string(bordersBefore).c_str());
  // The five photographs are one photograph: one media part.
  int media = 0;
  for (const auto& [name, entry] : e) media += name.rfind("xl/media/", 0) == 0 ? 1 : 0;
  EXPECT_EQ(media, 2);  // the template's own picture and the photograph
}

TEST_F(Xlsx, ColumnWidthsFollowTheDefaultFontsWholePixelDigits) {
  // XlsxWriter's Calibri 11 (7-pixel digits) and the shipped Noto Sans CJK JP 11.4 (8-pixel digits).
  struct Case {
    const char* tpl;
    double width;
    // The stored width adds 5 pixels of padding to the digits and is cut down to a 256th of a
    // character. With 7-pixel digits, 2 gives (2 × 7 + 5) / 7 = 2.714, and 694 / 256 = 2.7109375;
    // with 8-pixel digits it gives 21 / 8 = 2.625, which needs no cutting. Width 0 stays 0,
    // without padding.
    const char* stored;
  } cases[] = {{"xlsx/xlsxwriter-template.xlsx", 2, "2.7109375"}, {"xlsx/xlsxwriter-template.xlsx", 32, "32.7109375"},
               {"xlsx/xlsxwriter-template.xlsx", 0, "0"},         {"../../templates/list.xlsx", 2, "2.625"},
               {"../../templates/list.xlsx", 32, "32.625"},       {"../../templates/list.xlsx", 20, "20.625"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.tpl) + " " + std::to_string(c.width));
    const std::string path = dir_.CopyIn(DataPath(c.tpl), "w.xlsx");
    Application x(StartWorkbookEngine());
    x.Workbooks().Open(path);
    x.Worksheets("Sheet1").Select();
    x.Columns("B:B").ColumnWidth = c.width;
    x.ActiveWorkbook().Save();
    x.Quit();
    const auto sheet = Xml(Entries(path).at("xl/worksheets/sheet1.xml").data);
    // Column numbers in `min` count from 1, so 2 is B. The lookup also demands that B starts an
    // entry of its own; inside a span beginning at A it would not be found.
    const auto col = sheet.document_element().child("cols").find_child_by_attribute("col", "min", "2");
    EXPECT_STREQ(col.attribute("width").value(), c.stored);
    EXPECT_STREQ(col.attribute("customWidth").value(), "1");
  }
}

TEST_F(Xlsx, RowsUpToTheFormatsLastRow) {
  const std::string path = dir_.CopyIn(DataPath("xlsx/xlsxwriter-template.xlsx"), "rows.xlsx");
  Application x(StartWorkbookEngine());
  x.Workbooks().Open(path);
  x.Worksheets("Sheet1").Select();
  // A sheet has 1048576 rows and its last column is XFD, so each of these two addresses lies just
  // one past the end.
  EXPECT_EQ(ErrorNumberOf([&] { x.Rows("1:1048577").Select(); }), error_code::kApplicationDefined);
  EXPECT_EQ(ErrorNumberOf([&] { x.Range("XFE1").Select(); }), error_code::kApplicationDefined);
  x.Range("D1048576").Select();
  x.Selection().FormulaR1C1 = "last";
  // These rows hold no cells, so the height alone must be enough to get them written. They also
  // lie beyond row 65536, where the BIFF8 format ends.
  x.Rows("70000:70002").Select();
  x.Selection().RowHeight = 18;
  x.ActiveWorkbook().Save();
  x.Quit();
  const auto sheet = Xml(Entries(path).at("xl/worksheets/sheet1.xml").data);
  const auto data = sheet.document_element().child("sheetData");
  const auto r = data.find_child_by_attribute("row", "r", "70001");
  EXPECT_STREQ(r.attribute("ht").value(), "18");
  EXPECT_STREQ(r.attribute("customHeight").value(), "1");
  // Row 1048576 was filled before rows 70000 to 70002 were touched, yet it must come last: rows
  // are written in ascending order, not in the order of the edits.
  EXPECT_STREQ(data.last_child().attribute("r").value(), "1048576");
}

TEST_F(Xlsx, BadPackagesAreRefusedWithAMessageThatSaysWhatTheyAre) {
  // An encrypted package: a compound file with EncryptionInfo and EncryptedPackage.
  const std::string encrypted = dir_.File("encrypted.xlsx");
  {
    auto w = cfb::CompoundFileWriter::Create(encrypted);
    const std::string info(4096, '\x04'), package(8192, '\0');
    w->WriteStream("EncryptionInfo", info.data(), info.size());
    w->WriteStream("EncryptedPackage", package.data(), package.size());
    // The file has to be complete on disk before the loop below opens it.
    w->Close();
  }
  const std::string good = test_support::ReadFile(DataPath("xlsx/xlsxwriter-template.xlsx"));
  const std::string cut = dir_.File("cut.xlsx");
  // A ZIP archive keeps its directory at the end, so the first half is left with entries but no
  // list of them.
  test_support::WriteFile(cut, good.substr(0, good.size() / 2));
  const std::string notOoxml = dir_.File("plain.zip");
  {
    int err;
    // This archive is sound as a ZIP and merely holds no workbook, so the refusal has to come from
    // looking at its parts.
    zip_t* z = zip_open(notOoxml.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    // libzip reads a source buffer only when the archive is closed, so the text must live until
    // zip_close; the final 0 of zip_source_buffer leaves ownership with the caller.
    static const char kText[] = "hello";
    zip_file_add(z, "readme.txt", zip_source_buffer(z, kText, 5, 0), 0);
    zip_close(z);
  }
  struct Case {
    std::string path;
    const char* says;
  } cases[] = {{encrypted, "暗号化"}, {cut, "壊れています"}, {notOoxml, "Excel ブック (.xlsx) ではありません"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    Application x(StartWorkbookEngine());
    std::string d;
    try {
      x.Workbooks().Open(c.path);
      // ADD_FAILURE records the failure and goes on, so the remaining cases still run; FAIL would
      // leave the test.
      ADD_FAILURE() << "opened";
    } catch (const AppError& e) {
      EXPECT_EQ(e.number(), error_code::kApplicationDefined);
      d = e.description();
    }
    EXPECT_NE(d.find(c.path), std::string::npos) << d;
    EXPECT_NE(d.find(c.says), std::string::npos) << d;
  }
}

// A copy of the package at `from` with the parts in `parts` replaced (or added).
void WritePackageWith(const std::string& from, const std::string& to, const std::map<std::string, std::string>& parts) {
  // The map lets a given part take the place of the one with the same name and adds the others. It
  // also keeps the bytes alive until zip_close, when libzip reads them.
  std::map<std::string, std::string> all;
  for (const auto& [name, e] : Entries(from)) all[name] = e.data;
  for (const auto& [name, bytes] : parts) all[name] = bytes;
  int err = 0;
  zip_t* z = zip_open(to.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  // A failed ASSERT here returns from this helper only; the calling test carries on.
  ASSERT_NE(z, nullptr);
  for (const auto& [name, bytes] : all) {
    zip_file_add(z, name.c_str(), zip_source_buffer(z, bytes.data(), bytes.size(), 0), ZIP_FL_OVERWRITE);
  }
  ASSERT_EQ(zip_close(z), 0);
}

// A sheet whose drawing relationship names anything but a drawing part of its
// own would take the pictures somewhere they are lost (or overwrite the part
// it names): such a template is refused, naming the file, the sheet and the
// part, and never ends in a workbook without its pictures.
TEST_F(Xlsx, ADrawingRelationshipThatNamesNoDrawingIsRefused) {
  const std::string good = DataPath("xlsx/xlsxwriter-template.xlsx");
  // Only relationship rId1 varies. rId2 and rId3 stay the same in each case, so that the drawing's
  // relationship is the one thing wrong with the sheet.
  const auto sheetRels = [](const std::string& type, const std::string& target) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships "
           "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship Id=\"rId1\" Type=\"" +
           type + "\" Target=\"" + target +
           "\"/><Relationship Id=\"rId2\" "
           "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/vmlDrawing\" "
           "Target=\"../drawings/vmlDrawing1.vml\"/><Relationship Id=\"rId3\" "
           "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/comments\" "
           "Target=\"../comments1.xml\"/></Relationships>";
  };
  const std::string drawing = xlsx::rel_type::kDrawing;
  struct Case {
    const char* what;
    std::string rels;
    const char* part;  // named in the message
  };
  // The last case renames rId1 to rId9, so the sheet asks for an id that nobody has, and the
  // message names the id in place of a part. The position comes from a second string built with an
  // empty target; it fits because both strings are equal up to the target, which comes after the
  // id.
  const std::vector<Case> cases = {
      {"the sheet itself", sheetRels(drawing, "sheet1.xml"), "xl/worksheets/sheet1.xml"},
      {"the styles", sheetRels(drawing, "../styles.xml"), "xl/styles.xml"},
      {"the core properties", sheetRels(drawing, "/docProps/core.xml"), "docProps/core.xml"},
      {"the workbook's relationships", sheetRels(drawing, "../_rels/workbook.xml.rels"), "xl/_rels/workbook.xml.rels"},
      {"a missing part", sheetRels(drawing, "../drawings/drawing9.xml"), "xl/drawings/drawing9.xml"},
      {"a relationship of another type", sheetRels(xlsx::rel_type::kImage, "../drawings/drawing1.xml"),
       "xl/drawings/drawing1.xml"},
      {"no relationship of that id",
       sheetRels(drawing, "../drawings/drawing1.xml").replace(sheetRels(drawing, "").find("rId1"), 4, "rId9"), "rId1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = dir_.File("list.xlsx");
    WritePackageWith(good, path, {{"xl/worksheets/_rels/sheet1.xml.rels", c.rels}});
    // These bytes are the measure for the last check: a refused run must leave the file exactly as
    // it was.
    const std::string before = test_support::ReadFile(path);
    Application x(StartWorkbookEngine());
    std::string d;
    try {
      // All steps stand inside the try, because the test leaves open which of them refuses, as
      // long as Save does not succeed.
      x.Workbooks().Open(path);
      x.Worksheets("Sheet1").Select();
      LayOne(x, photo_, 3);
      x.ActiveWorkbook().Save();
      ADD_FAILURE() << "saved";
    } catch (const AppError& e) {
      EXPECT_EQ(e.number(), error_code::kApplicationDefined);
      d = e.description();
    }
    // Quitting comes before the file is compared, so a write made while closing would be noticed
    // too.
    x.Quit();
    EXPECT_NE(d.find(path), std::string::npos) << d;
    EXPECT_NE(d.find("Sheet1"), std::string::npos) << d;
    EXPECT_NE(d.find(c.part), std::string::npos) << d;
    EXPECT_EQ(test_support::ReadFile(path), before);
  }
}

// What a template may cost is bounded: the XML parts the run reads, one and
// all together, and the trees parsed from them. A template past a bound is
// refused naming the part (before, a 2 MB template could take gigabytes and
// end in 終了); one well within them is run as any other.
TEST_F(Xlsx, WhatATemplateMayCostIsBounded) {
  const std::string good = DataPath("xlsx/xlsxwriter-template.xlsx");
  const auto entries = Entries(good);
  // The part with `fill` put just before its last closing tag.
  const auto padded = [&](const std::string& part, const std::string& fill) {
    // The last closing tag is the root's, so the filling lands inside the root element, where
    // spaces leave the XML well formed.
    std::string xml = entries.at(part).data;
    return xml.insert(xml.rfind("</"), fill);
  };
  // A row element with a six-digit number takes 17 bytes, so 600000 rows add only about 10 MB of
  // text. That stays under the 16 MB for one part, and the refusal must come from the size of the
  // parsed tree.
  const auto rows = [&](int count) {
    std::string xml = entries.at("xl/worksheets/sheet1.xml").data;
    std::string many;
    for (int r = 3; r < 3 + count; ++r) many += "<row r=\"" + std::to_string(r) + "\"/>";
    return xml.insert(xml.find("</sheetData>"), many);
  };
  const std::string mb(1 << 20, ' ');
  const auto spaces = [&](int megabytes) {
    std::string s;
    for (int i = 0; i < megabytes; ++i) s += mb;
    return s;
  };
  struct Case {
    const char* what;
    std::map<std::string, std::string> parts;
    const char* says;  // nullptr: the run saves
  };
  // In the first case 17 MB of spaces and the sheet's own text come to 18 MB when rounded up. In
  // the second each part stays under 16 MB, but three times 12 MB is 36 MB, over the 32 MB allowed
  // together. The last case has a third of the rows of the one before and must go through.
  const std::vector<Case> cases = {
      {"one part past its bound", {{"xl/worksheets/sheet1.xml", padded("xl/worksheets/sheet1.xml", spaces(17))}},
       "'xl/worksheets/sheet1.xml'は展開すると 18 MB になり、大きすぎるため読み込めません (16 MB まで)"},
      {"parts past their bound together",
       {{"xl/styles.xml", padded("xl/styles.xml", spaces(12))},
        {"xl/worksheets/sheet1.xml", padded("xl/worksheets/sheet1.xml", spaces(12))},
        {"xl/sharedStrings.xml", padded("xl/sharedStrings.xml", spaces(12))}},
       "合わせて 32 MB を超える"},
      {"a tree past its bound", {{"xl/worksheets/sheet1.xml", rows(600000)}},
       "'xl/worksheets/sheet1.xml'は大きすぎるため読み込めません (読み込んだ部品が合わせて 64 MB を超えます)"},
      {"a large template within the bounds", {{"xl/worksheets/sheet1.xml", rows(200000)}}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = dir_.File("list.xlsx");
    WritePackageWith(good, path, c.parts);
    Application x(StartWorkbookEngine());
    std::string d;
    // Starting from kPlain means that a run which throws nothing cannot pass the kind check
    // further down.
    ErrorKind kind = ErrorKind::kPlain;
    try {
      // No failure is recorded after Save, since one case is meant to get there. If a case that
      // should be refused saves, d stays empty and the searches for the path and the message fail.
      x.Workbooks().Open(path);
      x.Worksheets("Sheet1").Select();
      LayOne(x, photo_, 3);
      x.ActiveWorkbook().Save();
    } catch (const AppError& e) {
      EXPECT_EQ(e.number(), error_code::kApplicationDefined);
      d = e.description();
      kind = e.kind();
    }
    x.Quit();
    if (c.says) {
      EXPECT_NE(d.find(path), std::string::npos) << d;
      EXPECT_NE(d.find(c.says), std::string::npos) << d;
      // A bound is the template's: the run's message names the template,
      // even when the part is first read after the workbook was opened.
      EXPECT_EQ(kind, ErrorKind::kOpenedFile) << d;
    } else {
      EXPECT_EQ(d, "");
      EXPECT_EQ(Entries(path).count("xl/drawings/drawing1.xml"), 1u);
    }
  }
}

TEST_F(Xlsx, VisibleHandsTheOpenXlsxToTheDesktop) {
  const std::string path = dir_.CopyIn(DataPath("xlsx/xlsxwriter-template.xlsx"), "台帳.xlsx");
  // The callback writes to this string by reference, so it is declared before the application and
  // outlives it.
  std::string shown;
  EngineOptions o;
  o.showWorkbook = [&shown](const std::string& name) { shown = name; };
  Application x(StartWorkbookEngine(o));
  x.Workbooks().Open(path);
  x.Visible = true;
  // The callback gets the full path that was opened, not just the file name, and no Save is needed
  // first.
  EXPECT_EQ(shown, path);
}

TEST(XlsxPartNames, RelationshipTargetsResolveAgainstTheirSourcePart) {
  using xlsx::ResolvePartName;
  EXPECT_EQ(ResolvePartName("xl/workbook.xml", "worksheets/sheet1.xml"), "xl/worksheets/sheet1.xml");
  EXPECT_EQ(ResolvePartName("xl/worksheets/sheet1.xml", "../drawings/drawing1.xml"), "xl/drawings/drawing1.xml");
  // A leading slash starts from the package root, and the folder of the source part plays no role.
  EXPECT_EQ(ResolvePartName("xl/workbook.xml", "/xl/styles.xml"), "xl/styles.xml");
  // An empty source stands for the package itself, whose relationships are in _rels/.rels, so the
  // target is taken from the root.
  EXPECT_EQ(ResolvePartName("", "xl/workbook.xml"), "xl/workbook.xml");
  // The source's own name is dropped, leaving xl/drawings; each '.' is skipped and '..' removes
  // drawings, which gives xl/media/image1.png.
  EXPECT_EQ(ResolvePartName("xl/drawings/drawing1.xml", "./../media/./image1.png"), "xl/media/image1.png");
  EXPECT_EQ(xlsx::RelationshipsPartFor("xl/worksheets/sheet1.xml"), "xl/worksheets/_rels/sheet1.xml.rels");
  EXPECT_EQ(xlsx::RelationshipsPartFor(""), "_rels/.rels");
  xlsx::Relationships sheet("xl/worksheets/sheet1.xml");
  // TargetFor goes the other way, from a part name to a target relative to the source's folder, so
  // resolving its result against the same source leads back to the part. A part in that same
  // folder gets its bare name.
  EXPECT_EQ(sheet.TargetFor("xl/drawings/drawing2.xml"), "../drawings/drawing2.xml");
  EXPECT_EQ(sheet.TargetFor("xl/worksheets/x.xml"), "x.xml");
  xlsx::Relationships drawing("xl/drawings/drawing1.xml");
  EXPECT_EQ(drawing.TargetFor("xl/media/image3.jpeg"), "../media/image3.jpeg");
}

}  // namespace
}  // namespace tavolen::spreadsheet
