// xl/styles.xml: a changed cell format is an equal format of the template's
// or a new one (with a new border only when no equal border exists); formats
// added on the way and no longer used go on saving; what is written keeps the
// order a reader expects; the Normal style's font is the one the column
// widths are measured in.

#include "spreadsheet/xlsx/styles_part.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "spreadsheet/document/cell_codes.h"
#include "spreadsheet/xlsx/strict_xml.h"
#include "support/error_number.h"

namespace tavolen::spreadsheet::xlsx {
namespace {

using testing::StrictXml;
namespace halign = document::halign;
namespace valign = document::valign;
namespace line = document::line;

// Two fonts, the Normal style's the second; border 1 has no bottom; format 2
// is format 0 aligned right.
std::string Styles(const std::string& cellXfs = "<xf numFmtId=\"0\" fontId=\"1\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>"
                                                "<xf numFmtId=\"0\" fontId=\"1\" fillId=\"0\" borderId=\"1\" xfId=\"0\"/>"
                                                "<xf numFmtId=\"0\" fontId=\"1\" fillId=\"0\" borderId=\"0\" xfId=\"0\" "
                                                "applyAlignment=\"1\"><alignment horizontal=\"right\"/></xf>") {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
         "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
         "<fonts count=\"2\"><font><sz val=\"11\"/><name val=\"Calibri\"/></font>"
         "<font><sz val=\"10.5\"/><name val=\"ＭＳ Ｐゴシック\"/></font></fonts>"
         "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill>"
         "<fill><patternFill patternType=\"gray125\"/></fill></fills>"
         "<borders count=\"2\"><border><left/><right/><top/><bottom/><diagonal/></border>"
         "<border><left/><right/><top/><diagonal/></border></borders>"
         "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"1\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>"
         "<cellXfs count=\"3\">" +
         cellXfs +
         "</cellXfs>"
         "<cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles>"
         "</styleSheet>";
}

StylesPart Loaded(const std::string& xml = Styles()) {
  StylesPart s;
  s.Load(xml, "xl/styles.xml", "t.xlsx");
  return s;
}

void Right(XfEditor& e) {
  e.setHorizontal(halign::kRight);
  e.setVertical(valign::kBottom);
}
void HairBottom(XfEditor& e) {
  e.setBottomLine(line::kHair);
  e.setBottomColor(document::kAutomaticColor);
}

TEST(StylesPart, TheNormalStylesFontIsTheDefaultFont) {
  const StylesPart s = Loaded();
  EXPECT_EQ(s.defaultFontName(), "ＭＳ Ｐゴシック");
  EXPECT_EQ(s.defaultFontPoints(), 10.5);
  StylesPart fresh;
  fresh.LoadNew();
  EXPECT_EQ(fresh.defaultFontName(), "Calibri");
  EXPECT_EQ(fresh.defaultFontPoints(), 11);
  EXPECT_EQ(fresh.formatCount(), 1u);
}

TEST(StylesPart, AChangedFormatIsAnEqualOneOrANewOneAndEqualBordersAreShared) {
  StylesPart s = Loaded();
  EXPECT_EQ(s.Convert(0, Right), 2u);   // the template's own right-aligned format
  EXPECT_EQ(s.Convert(2, Right), 2u);   // no change
  EXPECT_EQ(s.Convert(99, Right), 2u);  // a format that does not exist counts as format 0
  EXPECT_FALSE(s.changed());

  // Format 0 and format 1 differ in their border only; with the same bottom
  // line they are one format with one new border.
  const std::uint32_t ruled = s.Convert(0, HairBottom);
  EXPECT_EQ(ruled, 3u);
  EXPECT_EQ(s.Convert(1, HairBottom), ruled);
  const std::uint32_t both = s.Convert(2, HairBottom);
  EXPECT_EQ(both, 4u);
  EXPECT_EQ(s.Convert(ruled, Right), both);
  EXPECT_TRUE(s.changed());
  EXPECT_EQ(s.formatCount(), 5u);

  std::vector<bool> used(s.formatCount(), true);
  s.DropUnusedAdded(used);
  const StrictXml x(s.Save());
  ASSERT_EQ(x.problem(), "");
  EXPECT_EQ(x.Value("/m:styleSheet/m:cellXfs/@count"), "5");
  EXPECT_EQ(x.Value("/m:styleSheet/m:borders/@count"), "3");
  EXPECT_EQ(x.Count("/m:styleSheet/m:borders/m:border"), 3u);
  // The new border lists its sides in the order readers expect, bottom before diagonal.
  EXPECT_EQ(x.Values("/m:styleSheet/m:borders/m:border[3]/*/@style | "
                     "/m:styleSheet/m:borders/m:border[3]/m:bottom/m:color/@auto"),
            (std::vector<std::string>{"hair", "1"}));
  EXPECT_EQ(x.Count("/m:styleSheet/m:borders/m:border[3]/m:bottom/following-sibling::m:diagonal"), 1u);
  for (const char* f : {"4", "5"}) {
    const std::string xf = std::string("/m:styleSheet/m:cellXfs/m:xf[") + f + "]";
    EXPECT_EQ(x.Value(xf + "/@borderId"), "2");
    EXPECT_EQ(x.Value(xf + "/@applyBorder"), "1");
    EXPECT_EQ(x.Value(xf + "/@fontId"), "1");
  }
  // The alignment is the format's first child, as the schema orders them.
  EXPECT_EQ(x.Value("/m:styleSheet/m:cellXfs/m:xf[5]/*[1]/@horizontal"), "right");
  EXPECT_EQ(x.Count("/m:styleSheet/m:cellXfs/m:xf[5]/m:alignment/@vertical"), 0u);  // bottom, the default
}

TEST(StylesPart, AnEqualFormatIsFoundWhateverTheOrderOfItsAttributesAndItsLayout) {
  StylesPart s = Loaded(Styles("<xf numFmtId=\"0\" fontId=\"1\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>\n"
                               "  <xf applyAlignment=\"1\" xfId=\"0\" borderId=\"0\" fillId=\"0\" fontId=\"1\" numFmtId=\"0\">\n"
                               "    <alignment horizontal=\"right\"/>\n"
                               "  </xf>\n"));
  EXPECT_EQ(s.Convert(0, Right), 1u);
  EXPECT_FALSE(s.changed());
}

TEST(StylesPart, FormatsAddedOnTheWayAndNoLongerUsedGoWithTheirBorders) {
  StylesPart s = Loaded();
  const std::uint32_t thin = s.Convert(0, [](XfEditor& e) { e.setBottomLine(line::kThin); });       // 3, border 2
  const std::uint32_t hair = s.Convert(0, HairBottom);                                                // 4, border 3
  const std::uint32_t centre = s.Convert(hair, [](XfEditor& e) { e.setHorizontal(halign::kCenter); });  // 5
  ASSERT_EQ(std::vector<std::uint32_t>({thin, hair, centre}), (std::vector<std::uint32_t>{3, 4, 5}));
  // The cells use formats 1 and 5 only.
  const std::vector<std::uint32_t> map = s.DropUnusedAdded({false, true, false, false, false, true});
  EXPECT_EQ(map, (std::vector<std::uint32_t>{0, 1, 2, 0, 0, 3}));  // the template's stay, even unused
  EXPECT_EQ(s.formatCount(), 4u);
  const StrictXml x(s.Save());
  ASSERT_EQ(x.problem(), "");
  EXPECT_EQ(x.Value("/m:styleSheet/m:cellXfs/@count"), "4");
  EXPECT_EQ(x.Count("/m:styleSheet/m:cellXfs/m:xf"), 4u);
  EXPECT_EQ(x.Value("/m:styleSheet/m:borders/@count"), "3");  // the thin one went
  EXPECT_EQ(x.Value("/m:styleSheet/m:borders/m:border[3]/m:bottom/@style"), "hair");
  EXPECT_EQ(x.Value("/m:styleSheet/m:cellXfs/m:xf[4]/@borderId"), "2");
  EXPECT_EQ(x.Value("/m:styleSheet/m:cellXfs/m:xf[4]/m:alignment/@horizontal"), "center");

  // After saving, the kept formats are found again by their content.
  EXPECT_EQ(s.Convert(0, [](XfEditor& e) {
    HairBottom(e);
    e.setHorizontal(halign::kCenter);
  }),
            3u);
}

TEST(StylesPart, TheBottomLineAndItsColourAreReplacedNotAddedTo) {
  StylesPart s = Loaded();
  const std::uint32_t red = s.Convert(0, [](XfEditor& e) {
    e.setBottomLine(line::kThin);
    e.setBottomColor(10);
  });
  const std::uint32_t automatic = s.Convert(red, [](XfEditor& e) {
    EXPECT_EQ(e.bottomLine(), line::kThin);
    e.setBottomColor(document::kAutomaticColor);
  });
  const std::uint32_t none = s.Convert(automatic, [](XfEditor& e) { e.setBottomLine(line::kNone); });
  s.DropUnusedAdded(std::vector<bool>(s.formatCount(), true));
  const StrictXml x(s.Save());
  ASSERT_EQ(x.problem(), "");
  auto bottom = [&x](std::uint32_t xf) {
    const std::string border = x.Value("/m:styleSheet/m:cellXfs/m:xf[" + std::to_string(xf + 1) + "]/@borderId");
    return "/m:styleSheet/m:borders/m:border[" + std::to_string(std::stoi(border) + 1) + "]/m:bottom";
  };
  EXPECT_EQ(x.Value(bottom(red) + "/m:color/@indexed"), "10");
  EXPECT_EQ(x.Count(bottom(automatic) + "/m:color/@*"), 1u);
  EXPECT_EQ(x.Value(bottom(automatic) + "/m:color/@auto"), "1");
  // No line: no style and no colour; the same as the template's own bottomless side.
  EXPECT_EQ(x.Count(bottom(none) + "/@style"), 0u);
  EXPECT_EQ(x.Count(bottom(none) + "/*"), 0u);
}

TEST(StylesPart, APrefixedPartWithoutFormatsGetsThemUnderItsPrefixInTheirPlace) {
  StylesPart s = Loaded("<x:styleSheet xmlns:x=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
                        "<x:fonts count=\"1\"><x:font><x:sz val=\"9\"/><x:name val=\"IPAGothic\"/></x:font></x:fonts>"
                        "<x:fills count=\"1\"><x:fill/></x:fills>"
                        "<x:cellStyles count=\"0\"/></x:styleSheet>");
  EXPECT_EQ(s.defaultFontName(), "IPAGothic");
  EXPECT_EQ(s.formatCount(), 0u);
  const std::uint32_t f = s.Convert(0, [](XfEditor& e) {
    Right(e);
    HairBottom(e);
  });
  EXPECT_EQ(f, 0u);
  s.DropUnusedAdded({true});
  const StrictXml x(s.Save());
  ASSERT_EQ(x.problem(), "");
  // fonts, fills, borders, cellXfs, cellStyles: the order of the part.
  EXPECT_EQ(x.Count("/m:styleSheet/m:fills/following-sibling::*[1][self::m:borders]"), 1u);
  EXPECT_EQ(x.Count("/m:styleSheet/m:borders/following-sibling::*[1][self::m:cellXfs]"), 1u);
  EXPECT_EQ(x.Count("/m:styleSheet/m:cellXfs/following-sibling::*[1][self::m:cellStyles]"), 1u);
  EXPECT_EQ(x.Value("/m:styleSheet/m:cellXfs/m:xf/m:alignment/@horizontal"), "right");
  EXPECT_EQ(x.Value("/m:styleSheet/m:borders/m:border/m:bottom/@style"), "hair");
}

TEST(StylesPart, TheLastFormatAWorkbookMayHoldIsTheLast) {
  std::string xfs;
  for (std::size_t i = 0; i + 1 < StylesPart::kMaxFormats; ++i) {
    xfs += "<xf numFmtId=\"0\" fontId=\"1\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>";
  }
  StylesPart s = Loaded(Styles(xfs));
  ASSERT_EQ(s.formatCount(), StylesPart::kMaxFormats - 1);
  EXPECT_EQ(s.Convert(0, Right), StylesPart::kMaxFormats - 1);
  EXPECT_EQ(s.Convert(0, Right), StylesPart::kMaxFormats - 1);  // an equal one is no new one
  EXPECT_EQ(test_support::ErrorNumberOf([&s] { s.Convert(0, [](XfEditor& e) { e.setWrap(true); }); }), 1004);
  EXPECT_EQ(s.formatCount(), StylesPart::kMaxFormats);
}

}  // namespace
}  // namespace tavolen::spreadsheet::xlsx
