#include "spreadsheet/xls/records/sst.h"

#include <gtest/gtest.h>

#include "spreadsheet/xls/record_stream.h"
#include "spreadsheet/xls/records/record_types.h"

namespace tavolen::spreadsheet::xls {
namespace {

std::vector<Record> Records(const Bytes& stream, std::uint16_t stopAt = rt::kExtSst) {
  std::vector<Record> out;
  RecordReader rr(stream.data(), stream.size());
  Record r;
  while (rr.Next(r) && r.type != stopAt) out.push_back(r);
  return out;
}

// Writes and reads back; `parts` (when given) point into `storage`.
model::SharedStrings RoundTrip(const model::SharedStrings& in, std::vector<Record>* parts = nullptr,
                                  Bytes* storage = nullptr) {
  Bytes local;
  Bytes& stream = storage ? *storage : local;
  stream.clear();
  AppendSst(stream, in, 0);
  model::SharedStrings out;
  auto recs = Records(stream);
  EXPECT_TRUE(ReadSst(recs, out));
  if (parts) *parts = recs;
  return out;
}

std::u16string Repeat(std::u16string unit, std::size_t n) {
  std::u16string s;
  while (s.size() < n) s += unit;
  s.resize(n);
  return s;
}

TEST(Sst, StringsOfEveryKindSurviveWritingAndReading) {
  model::SharedStrings in;
  in.Intern(u"");
  in.Intern(u"plain");
  in.Intern(u"Ｎｏ．1");
  in.Intern(Repeat(u"写真", 20000));      // UTF-16, several CONTINUE records
  in.Intern(Repeat(u"abcdefg", 30000));   // compressed, several CONTINUE records
  model::SharedString rich{u"rich text", {0, 0, 1, 0, 4, 0, 2, 0}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}};
  in.AddOriginal(rich);
  model::SharedString bigExt{u"ふりがな", {}, Bytes(10000, 0x5A)};  // phonetic data over a boundary
  in.AddOriginal(bigExt);
  for (int i = 0; i < 3000; ++i) in.Intern(u"n" + std::u16string(1, static_cast<char16_t>(u'0' + i % 10)) + u"_" +
                                          Repeat(u"x", static_cast<std::size_t>(i % 50)));
  in.setTotalReferences(5000);
  std::vector<Record> parts;
  Bytes storage;
  const auto out = RoundTrip(in, &parts, &storage);
  ASSERT_EQ(out.size(), in.size());
  for (std::size_t i = 0; i < in.size(); ++i) {
    EXPECT_EQ(out.at(i).text, in.at(i).text) << i;
    EXPECT_EQ(out.at(i).runs, in.at(i).runs) << i;
    EXPECT_EQ(out.at(i).ext, in.at(i).ext) << i;
  }
  EXPECT_EQ(out.totalReferences(), 5000u);
  EXPECT_GT(parts.size(), 5u);
  for (const Record& r : parts) EXPECT_LE(r.size, rt::kMaxRecordData);
}

TEST(Sst, ASplitInsideCharactersRepeatsTheFlagsByte) {
  model::SharedStrings in;
  in.Intern(Repeat(u"字", 5000));  // 10,000 bytes: must split
  std::vector<Record> parts;
  Bytes stream;
  RoundTrip(in, &parts, &stream);
  ASSERT_EQ(parts.size(), 2u);
  EXPECT_EQ(parts[1].type, rt::kContinue);
  EXPECT_EQ(parts[1].data[0], 0x01);  // UTF-16 again
  // 8 bytes of counts and 3 of header, then whole characters only.
  EXPECT_EQ((parts[0].size - 11) % 2, 0);
}

TEST(Sst, ReadsAStringWhoseContinuationSwitchesToCompressed) {
  // cch 4: two UTF-16 characters, then a CONTINUE with flags 0 and two
  // one-byte characters, as other writers split strings.
  Bytes stream;
  Bytes sst = {1, 0, 0, 0, 1, 0, 0, 0, 4, 0, 1, 0x1B, 0x75, 0x1F, 0x57};
  AppendRecord(stream, rt::kSst, sst);
  AppendRecord(stream, rt::kContinue, Bytes{0x00, 'a', 'b'});
  model::SharedStrings out;
  ASSERT_TRUE(ReadSst(Records(stream), out));
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out.at(0).text, u"\u751B\u571Fab");
}

TEST(Sst, DamagedTablesAreRefusedOrCutWithoutOverrun) {
  struct Case {
    Bytes data;
    bool ok;
    std::size_t strings;
  };
  const Case cases[] = {
      {{}, false, 0},                                         // no counts
      {{1, 0, 0, 0, 5, 0, 0, 0}, true, 0},                    // announces 5, holds none
      {{1, 0, 0, 0, 1, 0, 0, 0, 10, 0, 0, 'a'}, false, 0},    // characters missing
      {{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0x08, 0xFF, 0xFF, 'a'}, false, 0},  // 65,535 runs missing
      {{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0x04, 0xFF, 0xFF, 0xFF, 0x7F, 'a'}, false, 0},  // 2 GB phonetic data
      {{1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 1, 0, 0, 'a'}, true, 1},  // 4 billion announced
      {{1, 0, 0, 0, 1, 0, 0, 0, 2, 0, 1, 'a'}, false, 0},     // odd byte for a UTF-16 character
  };
  for (const Case& c : cases) {
    Bytes stream;
    AppendRecord(stream, rt::kSst, c.data);
    model::SharedStrings out;
    EXPECT_EQ(ReadSst(Records(stream), out), c.ok);
    if (c.ok) {
      EXPECT_EQ(out.size(), c.strings);
    }
  }
}

TEST(Sst, ExtSstPointsAtEveryEighthString) {
  model::SharedStrings in;
  for (int i = 0; i < 20; ++i) in.Intern(u"s" + std::u16string(1, static_cast<char16_t>(u'a' + i)));
  Bytes stream(100, 0);  // the SST starts at stream position 100
  AppendSst(stream, in, 100);
  RecordReader rr(stream.data() + 100, stream.size() - 100);
  Record sst, ext;
  ASSERT_TRUE(rr.Next(sst));
  ASSERT_TRUE(rr.Next(ext));
  ASSERT_EQ(ext.type, rt::kExtSst);
  EXPECT_EQ(ReadU16(ext.data), 8);
  ASSERT_EQ(ext.size, 2 + 3 * 8);  // 20 strings: buckets at 0, 8, 16
  for (int b = 0; b < 3; ++b) {
    const std::uint32_t ib = ReadU32(ext.data + 2 + 8 * b);
    const std::uint16_t off = ReadU16(ext.data + 6 + 8 * b);
    EXPECT_EQ(ib, 100 + off);  // all in the SST record itself
    // Each string is "s" + one letter: 3 bytes of header, 2 characters.
    EXPECT_EQ(off, 4 + 8 + 5 * 8 * b);
    EXPECT_EQ(stream[ib + 3], 's');
    EXPECT_EQ(stream[ib + 4], 'a' + 8 * b);
  }
}

}  // namespace
}  // namespace tavolen::spreadsheet::xls
