// The reader faces damaged and hostile workbooks: it fails with AppError or
// reads something, never reads out of bounds or crashes, and whatever it
// reads it can write again.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <random>

#include "spreadsheet/cfb/compound_file.h"
#include "spreadsheet/xls/record_stream.h"
#include "spreadsheet/xls/records/record_types.h"
#include "spreadsheet/xls/workbook_reader.h"
#include "spreadsheet/xls/workbook_writer.h"
#include "support/files.h"

namespace tavolen::spreadsheet::xls {
namespace {

std::string Data(const std::string& rel) { return std::string(TAVOLEN_TEST_DATA_DIR) + "/" + rel; }

Bytes StreamOf(const std::string& path) {
  auto f = cfb::CompoundFileReader::Open(path);
  return f->ReadStream(WorkbookStreamName(*f));
}

// Reads, and when that works writes and reads again.
void Survive(const Bytes& s) {
  try {
    auto wb = ReadWorkbookStream(s, "fuzz");
    for (auto& sheet : wb->sheets) sheet.modified = sheet.modeled;
    const Bytes out = BuildWorkbookStream(*wb);
    ReadWorkbookStream(out, "fuzz again");
  } catch (const AppError& e) {
    EXPECT_EQ(e.number(), error_code::kApplicationDefined);
  }
}

TEST(Robustness, EveryTruncationOfTheStream) {
  for (const char* name : {"xls/lo-template.xls", "xls/gnumeric-template.xls"}) {
    const Bytes s = StreamOf(Data(name));
    for (std::size_t n = 0; n < s.size(); ++n) Survive(Bytes(s.begin(), s.begin() + static_cast<std::ptrdiff_t>(n)));
  }
}

TEST(Robustness, RandomByteChanges) {
  std::mt19937 rng(20240601);
  for (const char* name : {"xls/lo-template.xls", "xls/gnumeric-template.xls"}) {
    const Bytes s = StreamOf(Data(name));
    std::uniform_int_distribution<std::size_t> pos(0, s.size() - 1);
    std::uniform_int_distribution<int> byte(0, 255), count(1, 8);
    for (int round = 0; round < 3000; ++round) {
      Bytes m = s;
      const int k = count(rng);
      for (int i = 0; i < k; ++i) m[pos(rng)] = static_cast<std::uint8_t>(byte(rng));
      Survive(m);
    }
  }
}

TEST(Robustness, HostileLengthsAndCountsInRecordsThatMatter) {
  const Bytes s = StreamOf(Data("xls/lo-template.xls"));
  // For each record the reader interprets, set its fields to extremes.
  RecordReader rr(s.data(), s.size());
  Record r;
  std::vector<Record> targets;
  while (rr.Next(r)) {
    switch (r.type) {
      case rt::kBoundSheet8: case rt::kSst: case rt::kXf: case rt::kFont: case rt::kRow: case rt::kColInfo:
      case rt::kLabelSst: case rt::kMergeCells: case rt::kBof: case rt::kDimensions: case rt::kIndex:
      case rt::kMulBlank: case rt::kMulRk: case rt::kDefaultRowHeight:
        targets.push_back(r);
        break;
      default:
        break;
    }
  }
  ASSERT_FALSE(targets.empty());
  for (const Record& t : targets) {
    for (std::size_t at = 0; at < t.size; ++at) {
      for (std::uint8_t v : {0x00, 0x01, 0x7F, 0x80, 0xFF}) {
        Bytes m = s;
        m[t.position + 4 + at] = v;
        Survive(m);
      }
    }
    // The record's own length, too short and too long.
    for (std::uint16_t len : std::vector<std::uint16_t>{0, 1, 3, 15, static_cast<std::uint16_t>(t.size + 1), 0xFFFF}) {
      Bytes m = s;
      PutU16(m.data() + t.position + 2, len);
      Survive(m);
    }
  }
}

TEST(Robustness, WholeFilesFromBytes) {
  std::mt19937 rng(7);
  for (const char* name : {"xls/lo-template.xls", "xls/encrypted.xls", "xls/biff5.xls", "xls/xlsx-renamed.xls"}) {
    const Bytes file = test_support::ReadBytes(Data(name));
    std::uniform_int_distribution<std::size_t> pos(0, file.size() - 1);
    for (int round = 0; round < 300; ++round) {
      Bytes m = file;
      for (int i = 0; i < 4; ++i) m[pos(rng)] = static_cast<std::uint8_t>(rng());
      try {
        ParseWorkbookBuffer(m.data(), m.size());
      } catch (const AppError&) {
      }
    }
  }
}

}  // namespace
}  // namespace tavolen::spreadsheet::xls
