/*
 * Checks the helpers that turn zero-based row and column numbers into A1-style text and back.
 * ParseCellReference takes only the strict form that files store and fills two output arguments.
 * ParseAddressReference also takes lower case, dollar signs and a lone row or column, and returns
 * an optional whose absent half stays empty. Both are given the sheet's bounds, so one text can be
 * valid for one format and refused for the other.
 */
#include "spreadsheet/document/a1_reference.h"

#include <gtest/gtest.h>

namespace tavolen::spreadsheet::document {
namespace {

TEST(A1Reference, ColumnLettersBothWays) {
  // Column letters count in base 26 without a zero digit, so the cases sit where the length
  // changes: 25 is "Z", 26 is "AA", 701 is "ZZ", 702 is "AAA". For "XFD", (24 * 26 + 6) * 26 + 4 =
  // 16384, less one is 16383.
  const struct {
    std::uint32_t col;
    const char* letters;
  } cases[] = {{0, "A"}, {25, "Z"}, {26, "AA"}, {51, "AZ"}, {52, "BA"}, {255, "IV"}, {701, "ZZ"}, {702, "AAA"},
               {16383, "XFD"}};
  for (const auto& c : cases) {
    EXPECT_EQ(ColumnLetters(c.col), c.letters);
    std::uint32_t row = 0, col = 0;
    ASSERT_TRUE(ParseCellReference(std::string(c.letters) + "1", kOoxmlSheet, row, col)) << c.letters;
    EXPECT_EQ(col, c.col) << c.letters;
    EXPECT_EQ(row, 0u);
  }
  EXPECT_EQ(CellReference(2, 1), "B3");
  EXPECT_EQ(CellReference(1048575, 16383), "XFD1048576");
}

// The cell references a file stores: upper case, both parts, no '$', within the sheet.
TEST(A1Reference, StoredCellReferences) {
  const struct {
    const char* ref;
    bool ok;
  } cases[] = {{"B3", true},        {"XFD1048576", true}, {"b3", false},  {"$B$3", false}, {"B", false},
               {"3", false},        {"B0", false},        {"XFE1", false}, {"A1048577", false}, {"AAAA1", false},
               {"A12345678", false}, {"B3 ", false},      {"", false}};
  for (const auto& c : cases) {
    std::uint32_t row = 0, col = 0;
    EXPECT_EQ(ParseCellReference(c.ref, kOoxmlSheet, row, col), c.ok) << c.ref;
  }
  std::uint32_t row = 0, col = 0;
  // "IW" is column 256 counted from zero, one past the BIFF8 sheet's last, "IV" (255).
  EXPECT_FALSE(ParseCellReference("IW1", kBiff8Sheet, row, col));
  EXPECT_TRUE(ParseCellReference("IV65536", kBiff8Sheet, row, col));
}

// One reference of an address as the object model reads it.
TEST(A1Reference, AddressReferences) {
  const struct {
    const char* text;
    std::optional<std::uint32_t> row, col;
    bool ok;
  } cases[] = {
      {"B3", 2, 1, true},     {"$B$3", 2, 1, true},  {"b3", 2, 1, true},         {"B", std::nullopt, 1, true},
      {"$B", std::nullopt, 1, true}, {"3", 2, std::nullopt, true}, {"$3", 2, std::nullopt, true},
      {"B$", {}, {}, false},  {"$$3", {}, {}, false}, {"", {}, {}, false},       {"B0", {}, {}, false},
      {"3B", {}, {}, false},  {"B3$", {}, {}, false}, {"ABCD1", {}, {}, false},  {"A12345678", {}, {}, false},
  };
  for (const auto& c : cases) {
    const auto r = ParseAddressReference(c.text, kBiff8Sheet);
    // This must stop the test on a mismatch, because the lines below read through r.
    ASSERT_EQ(r.has_value(), c.ok) << c.text;
    if (!r) continue;
    EXPECT_EQ(r->row, c.row) << c.text;
    EXPECT_EQ(r->col, c.col) << c.text;
  }
  // The sheet's bounds decide: the BIFF8 sheet ends at IV65536, the OOXML one at XFD1048576.
  EXPECT_FALSE(ParseAddressReference("IW1", kBiff8Sheet));
  EXPECT_FALSE(ParseAddressReference("A65537", kBiff8Sheet));
  EXPECT_TRUE(ParseAddressReference("IW65537", kOoxmlSheet));
  EXPECT_TRUE(ParseAddressReference("XFD1048576", kOoxmlSheet));
  EXPECT_FALSE(ParseAddressReference("XFE1", kOoxmlSheet));
  EXPECT_FALSE(ParseAddressReference("A1048577", kOoxmlSheet));
}

}  // namespace
}  // namespace tavolen::spreadsheet::document
