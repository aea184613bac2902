// A summary property set whose code page value is cut short (the next value
// starts before the code page's two bytes) is refused as damaged. It used to
// read as code page 1252, and, once rewritten with padding, as code page 0:
// the same file gave two readings.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "spreadsheet/oleps/summary_information.h"

namespace {

using tavolen::AppError;
using tavolen::spreadsheet::oleps::SummaryInformation;

void Put32(std::vector<std::uint8_t>& b, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// One section: the code page (its value cut to `codePageBytes`) and the title "abc".
std::vector<std::uint8_t> PropertySet(std::size_t codePageBytes) {
  std::vector<std::uint8_t> b = {0xFE, 0xFF, 0x00, 0x00, 0x06, 0x00, 0x02, 0x00};
  b.resize(b.size() + 16);  // class id
  Put32(b, 1);
  const std::uint8_t fmtid[16] = {0xE0, 0x85, 0x9F, 0xF2, 0xF9, 0x4F, 0x68, 0x10,
                                  0xAB, 0x91, 0x08, 0x00, 0x2B, 0x27, 0xB3, 0xD9};
  b.insert(b.end(), fmtid, fmtid + 16);
  Put32(b, 48);
  const std::vector<std::uint8_t> codePage = {0x02, 0x00, 0x00, 0x00, 0xA4, 0x03, 0x00, 0x00};  // VT_I2 932
  const std::vector<std::uint8_t> title = {0x1E, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 'a', 'b', 'c', 0x00};
  const std::uint32_t first = 8 + 2 * 8;
  const std::uint32_t second = first + static_cast<std::uint32_t>(codePageBytes);
  Put32(b, second + static_cast<std::uint32_t>(title.size()));
  Put32(b, 2);
  Put32(b, 1);
  Put32(b, first);
  Put32(b, 2);
  Put32(b, second);
  b.insert(b.end(), codePage.begin(), codePage.begin() + static_cast<std::ptrdiff_t>(codePageBytes));
  b.insert(b.end(), title.begin(), title.end());
  return b;
}

TEST(SummaryCodePage, ValueCutShortIsDamaged) {
  for (std::size_t n : {4u, 5u}) {
    EXPECT_THROW(SummaryInformation::Parse(PropertySet(n), "book.xls"), AppError) << n << " bytes";
  }
}

TEST(SummaryCodePage, WholeValueReadsTheSameBeforeAndAfterRewriting) {
  for (std::size_t n : {6u, 8u}) {
    const SummaryInformation info = SummaryInformation::Parse(PropertySet(n), "book.xls");
    EXPECT_EQ(info.CodePage(), 932) << n << " bytes";
    EXPECT_EQ(info.Title(), "abc") << n << " bytes";
    const SummaryInformation again = SummaryInformation::Parse(info.Serialize(), "book.xls");
    EXPECT_EQ(again.CodePage(), 932) << n << " bytes";
    EXPECT_EQ(again.Title(), "abc") << n << " bytes";
  }
}

}  // namespace
