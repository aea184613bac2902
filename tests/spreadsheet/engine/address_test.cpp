#include "spreadsheet/engine/address.h"

#include <gtest/gtest.h>

#include "core/app_error.h"

namespace tavolen::spreadsheet::engine {
namespace {

using document::kBiff8Sheet;

struct Good {
  const char* address;
  std::uint32_t row1, row2;  // one-based, as written
  const char* col1;
  const char* col2;
  bool wholeRows, wholeColumns;
};

std::uint16_t Col(const char* letters) {
  unsigned c = 0;
  for (const char* p = letters; *p; ++p) c = c * 26 + static_cast<unsigned>(*p - 'A' + 1);
  return static_cast<std::uint16_t>(c - 1);
}

TEST(Address, RangeAddressesTheSheetAccepts) {
  const Good cases[] = {
      {"B3", 3, 3, "B", "B", false, false},
      {"$B$3", 3, 3, "B", "B", false, false},
      {"$B3", 3, 3, "B", "B", false, false},
      {"B$3", 3, 3, "B", "B", false, false},
      {"b3", 3, 3, "B", "B", false, false},
      {"D3:D10", 3, 10, "D", "D", false, false},
      {"D12:D10", 10, 12, "D", "D", false, false},  // reversed: the same cells
      {"J9:B1", 1, 9, "B", "J", false, false},
      {"A1", 1, 1, "A", "A", false, false},
      {"IV65536", 65536, 65536, "IV", "IV", false, false},
      {"A1:IV65536", 1, 65536, "A", "IV", false, false},
      {"A:A", 1, 65536, "A", "A", false, true},
      {"$B:$D", 1, 65536, "B", "D", false, true},
      {"D:B", 1, 65536, "B", "D", false, true},
      {"1:135", 1, 135, "A", "IV", true, false},
      {"$1:$3", 1, 3, "A", "IV", true, false},
      {"65536:1", 1, 65536, "A", "IV", true, false},
  };
  for (const Good& c : cases) {
    const auto areas = ParseRangeAddress(c.address, kBiff8Sheet);
    ASSERT_EQ(areas.size(), 1u) << c.address;
    const Area& a = areas[0];
    EXPECT_EQ(a.rect.row1, c.row1 - 1) << c.address;
    EXPECT_EQ(a.rect.row2, c.row2 - 1) << c.address;
    EXPECT_EQ(a.rect.col1, Col(c.col1)) << c.address;
    EXPECT_EQ(a.rect.col2, Col(c.col2)) << c.address;
    EXPECT_EQ(a.wholeRows, c.wholeRows) << c.address;
    EXPECT_EQ(a.wholeColumns, c.wholeColumns) << c.address;
  }
}

TEST(Address, UnionsKeepEveryArea) {
  const auto areas = ParseRangeAddress("A:A,C:C,E:E,F:F,H:H,J:J", kBiff8Sheet);
  ASSERT_EQ(areas.size(), 6u);
  const char* cols[] = {"A", "C", "E", "F", "H", "J"};
  for (std::size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(areas[i].rect.col1, Col(cols[i]));
    EXPECT_EQ(areas[i].rect.col2, Col(cols[i]));
    EXPECT_TRUE(areas[i].wholeColumns);
  }
  const auto mixed = ParseRangeAddress("B3,D3:D10,1:2", kBiff8Sheet);
  ASSERT_EQ(mixed.size(), 3u);
  EXPECT_TRUE(mixed[2].wholeRows);
}

TEST(Address, AddressesTheSheetRefuses) {
  const char* bad[] = {
      "D0", "D-1", "A65537", "A99999999", "IW1", "AAA1", "AAAA1", "", "A", "1", "$", "$$A1", "A$", "A1:",
      ":A1", "A1:B2:C3", "A 1", " A1", "A1 ", "A1,,B1", "A1,", ",A1", "A:1", "1:A", "A1:B", "A:B1", "Ｄ2",
      "D2\n", "R1C1", "A1.5", "+A1", "D3;D10", "Sheet1!A1",
  };
  for (const char* a : bad) {
    try {
      ParseRangeAddress(a, kBiff8Sheet);
      ADD_FAILURE() << "accepted '" << a << "'";
    } catch (const AppError& e) {
      EXPECT_EQ(e.number(), error_code::kApplicationDefined) << a;
      EXPECT_NE(e.description().find(a), std::string::npos) << e.description();
    }
  }
}

TEST(Address, RowsAndColumnsTakeOnlyTheirKind) {
  EXPECT_EQ(ParseRowsAddress("3", kBiff8Sheet)[0].rect.row1, 2u);
  EXPECT_EQ(ParseRowsAddress("1:135", kBiff8Sheet)[0].rect.row2, 134u);
  EXPECT_EQ(ParseRowsAddress("1:2,5:6", kBiff8Sheet).size(), 2u);
  EXPECT_EQ(ParseColumnsAddress("B", kBiff8Sheet)[0].rect.col1, 1);
  EXPECT_EQ(ParseColumnsAddress("B:B", kBiff8Sheet)[0].rect.col2, 1);
  EXPECT_EQ(ParseColumnsAddress("A:C", kBiff8Sheet)[0].rect.col2, 2);
  for (const char* a : {"A1", "A:A", "0", "1:65537", "B2:C3", ""}) {
    EXPECT_THROW(ParseRowsAddress(a, kBiff8Sheet), AppError) << a;
  }
  for (const char* a : {"A1", "1:1", "1", "IW", "B2:C3", ""}) {
    EXPECT_THROW(ParseColumnsAddress(a, kBiff8Sheet), AppError) << a;
  }
}

}  // namespace
}  // namespace tavolen::spreadsheet::engine
