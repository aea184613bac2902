// Files that are not sound compound files: each fails with AppError 1004,
// names the file, says what is wrong, never crashes and prints nothing.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <random>

#include "cfb_test_util.h"
#include "spreadsheet/cfb/compound_file.h"

namespace tavolen::spreadsheet::cfb {
namespace {

using namespace test_util;  // NOLINT
using ::testing::HasSubstr;

// Opens the bytes as a file and, when that works, reads every stream; returns
// the description of the AppError that stopped it ("" when all went well).
std::string OpenAndReadAll(const std::string& path) {
  try {
    auto reader = CompoundFileReader::Open(path);
    for (const Entry& e : reader->Entries())
      if (e.kind == EntryKind::kStream) reader->ReadStream(e.path);
    return "";
  } catch (const AppError& e) {
    EXPECT_EQ(e.number(), 1004);
    return e.description();
  }
}

std::string OpenAndReadAll(const std::vector<std::uint8_t>& bytes) {
  try {
    auto reader = CompoundFileReader::OpenMemory(bytes.data(), bytes.size(), "mem.xls");
    for (const Entry& e : reader->Entries())
      if (e.kind == EntryKind::kStream) reader->ReadStream(e.path);
    return "";
  } catch (const AppError& e) {
    EXPECT_EQ(e.number(), 1004);
    return e.description();
  }
}

void PutLe32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

TEST(DamagedInput, WhatTheFileIsInsteadIsNamed) {
  ScratchFolder dir;
  const std::vector<std::uint8_t> xlsx = ReadBytes(DataPath("workbook.xlsx"));
  const std::string csv = "日付,場所\r\n2024/01/05,現場A\r\n";
  const std::vector<std::uint8_t> biff4 = {0x09, 0x04, 0x06, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00};
  const std::vector<std::uint8_t> zip = {'P', 'K', 3, 4, 20, 0, 0, 0, 8, 0, 'a', 'b', 'c'};
  const std::string html = "\xEF\xBB\xBF  <!DOCTYPE html><html><body><table></table></body></html>";
  const std::vector<std::uint8_t> binary = {0x00, 0x01, 0x02, 0x03, 0xFF, 0xFE, 0x00, 0x7F};
  const struct {
    std::string name;
    std::vector<std::uint8_t> bytes;
    std::string says;
  } cases[] = {
      {"empty.xls", {}, "空です"},
      {"renamed.xls", xlsx, "Excel 2007 以降の形式 (.xlsx) のブックです"},
      {"zip.xls", zip, "ZIP 形式"},
      {"old.xls", biff4, "古い形式の Excel ファイル"},
      {"text.xls", std::vector<std::uint8_t>(csv.begin(), csv.end()), "テキスト ファイル (CSV など)"},
      {"page.xls", std::vector<std::uint8_t>(html.begin(), html.end()), "HTML または XML"},
      {"binary.xls", binary, "複合ドキュメント形式のファイルではありません"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.File(c.name);
    WriteFile(path, c.bytes);
    const std::string description = OpenAndReadAll(path);
    EXPECT_THAT(description, HasSubstr(path));
    EXPECT_THAT(description, HasSubstr(c.says));
  }
}

TEST(DamagedInput, MissingFilesAndFoldersAreNamed) {
  ScratchFolder dir;
  const std::string missing = dir.File("missing.xls");
  EXPECT_THAT(OpenAndReadAll(missing), HasSubstr(missing + "」が見つかりません"));
  EXPECT_THAT(OpenAndReadAll(dir.File("no folder/missing.xls")), HasSubstr("見つかりません"));
  EXPECT_THAT(OpenAndReadAll(dir.path().string()), HasSubstr("フォルダーです"));
}

TEST(DamagedInput, TruncatedFilesFailAtEveryCut) {
  ScratchFolder dir;
  // libreoffice.xls ends with its directory, so every cut loses part of it.
  // storages.cfb ends with its allocation table and one sector that nothing
  // uses: a cut in that last sector leaves
  // a sound file, which must read as olefile reads it.
  const struct {
    std::string fixture;
    std::vector<std::size_t> failing;
    std::vector<std::size_t> harmless;
  } cases[] = {
      {"libreoffice.xls", {8, 100, 511, 512, 513, 1024, 2000, 4608, 5120, 5631}, {}},
      {"storages.cfb", {8, 512, 1024, 15872, 30000, 35000, 36000, 36863, 36864, 37375}, {37376, 37887}},
      {"sector4096.cfb", {8, 512, 4095, 4096, 8191, 12288, 20000, 28672, 32767}, {}},
  };
  for (const auto& c : cases) {
    const std::vector<std::uint8_t> whole = ReadBytes(DataPath(c.fixture));
    const std::string path = dir.File("cut.xls");
    for (std::size_t cut : c.failing) {
      SCOPED_TRACE(c.fixture + " cut at " + std::to_string(cut));
      WriteFile(path, std::vector<std::uint8_t>(whole.begin(), whole.begin() + cut));
      const std::string description = OpenAndReadAll(path);
      EXPECT_THAT(description, HasSubstr(path));
      EXPECT_THAT(description, AnyOf(HasSubstr("途中で切れている"), HasSubstr("壊れています")));
    }
    for (std::size_t cut : c.harmless) {
      SCOPED_TRACE(c.fixture + " harmless cut at " + std::to_string(cut));
      WriteFile(path, std::vector<std::uint8_t>(whole.begin(), whole.begin() + cut));
      EXPECT_EQ(OpenAndReadAll(path), "");
      EXPECT_EQ(OurListing(*CompoundFileReader::Open(path)), OlefileListing(path));
    }
  }
}

TEST(DamagedInput, DamagedHeadersFail) {
  const std::vector<std::uint8_t> good = ReadBytes(DataPath("storages.cfb"));
  ASSERT_EQ(OpenAndReadAll(good), "");
  const struct {
    const char* what;
    std::size_t at;
    std::uint32_t value;
    int bytes;
  } cases[] = {
      {"sector shift 8", 0x1E, 8, 2},
      {"sector shift 30", 0x1E, 30, 2},
      {"mini sector shift 7", 0x20, 7, 2},
      {"mini stream cutoff 0", 0x38, 0, 4},
      {"no allocation table sector", 0x2C, 0, 4},
      {"huge allocation table count", 0x2C, 0x7FFFFFFF, 4},
      {"directory past the end", 0x30, 100000, 4},
      {"directory is a special sector", 0x30, 0xFFFFFFFD, 4},
      {"allocation table sector past the end", 0x4C, 0x00FFFFFF, 4},
      {"mini allocation table past the end", 0x3C, 0x00FFFFFF, 4},
      {"extra table count past the end", 0x48, 0x7FFFFFFF, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::uint8_t> bytes = good;
    if (c.bytes == 2) {
      bytes[c.at] = static_cast<std::uint8_t>(c.value);
      bytes[c.at + 1] = static_cast<std::uint8_t>(c.value >> 8);
    } else {
      PutLe32(bytes, c.at, c.value);
    }
    EXPECT_THAT(OpenAndReadAll(bytes), AllOf(HasSubstr("mem.xls"), AnyOf(HasSubstr("壊れています"))));
  }
  // The whole header zeroed, signature included: no compound file at all.
  std::vector<std::uint8_t> zeroed = good;
  std::fill(zeroed.begin(), zeroed.begin() + 512, 0);
  EXPECT_THAT(OpenAndReadAll(zeroed), HasSubstr("複合ドキュメント形式のファイルではありません"));
  // Everything after the signature zeroed.
  zeroed = good;
  std::fill(zeroed.begin() + 8, zeroed.begin() + 512, 0);
  EXPECT_THAT(OpenAndReadAll(zeroed), HasSubstr("壊れています"));
}

TEST(DamagedInput, LoopsInChainsFail) {
  // storages.cfb (512-byte sectors): make the directory chain and the mini
  // allocation table chain point back at themselves.
  const std::vector<std::uint8_t> good = ReadBytes(DataPath("storages.cfb"));
  auto le32 = [&](std::size_t at) {
    return static_cast<std::uint32_t>(good[at] | good[at + 1] << 8 | good[at + 2] << 16 | good[at + 3] << 24);
  };
  const std::uint32_t fat0 = le32(0x4C);
  for (std::size_t field : {std::size_t{0x30}, std::size_t{0x3C}}) {
    SCOPED_TRACE(field);
    const std::uint32_t start = le32(field);
    std::vector<std::uint8_t> bytes = good;
    PutLe32(bytes, 512 + 512 * fat0 + 4 * start, start);  // start -> start
    EXPECT_THAT(OpenAndReadAll(bytes), HasSubstr("壊れています"));
  }
}

TEST(DamagedInput, ARootEntryThatIsNoRootOrHasSiblingsFails) {
  // storages.cfb: the directory starts at sector 68; entry 0 is the root.
  const std::vector<std::uint8_t> good = ReadBytes(DataPath("storages.cfb"));
  const std::size_t root = 512 + 512 * 68;
  ASSERT_EQ(good[root + 0x42], 5);
  const struct {
    const char* what;
    std::size_t at;
    std::uint32_t value;
  } cases[] = {{"left sibling", 0x44, 3}, {"right sibling", 0x48, 1}, {"a storage, not the root", 0x42, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::uint8_t> bytes = good;
    if (c.at == 0x42)
      bytes[root + c.at] = static_cast<std::uint8_t>(c.value);
    else
      PutLe32(bytes, root + c.at, c.value);
    EXPECT_THAT(OpenAndReadAll(bytes), HasSubstr("壊れています"));
  }
}

TEST(DamagedInput, AStreamLongerThanItsChainFails) {
  // Workbook in storages.cfb occupies sectors 18 to 57; end its chain early.
  std::vector<std::uint8_t> bytes = ReadBytes(DataPath("storages.cfb"));
  const std::uint32_t fat0 = static_cast<std::uint32_t>(bytes[0x4C] | bytes[0x4D] << 8);
  PutLe32(bytes, 512 + 512 * fat0 + 4 * 40, 0xFFFFFFFEu);
  EXPECT_THAT(OpenAndReadAll(bytes), AnyOf(HasSubstr("途中で切れている"), HasSubstr("壊れています")));
}

TEST(DamagedInput, RandomBytesAndMutationsNeverCrashAndPrintNothing) {
  // A deterministic little fuzzer: random files, random files behind a valid
  // signature, and fixtures with bytes changed. Each open must succeed or fail
  // with AppError 1004.
  std::mt19937 rng(20240105);
  std::vector<std::vector<std::uint8_t>> seeds = {ReadBytes(DataPath("libreoffice.xls")),
                                                  ReadBytes(DataPath("storages.cfb"))};
  const std::uint8_t signature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
  ::testing::internal::CaptureStderr();
  int opened = 0;
  for (int round = 0; round < 1500; ++round) {
    std::vector<std::uint8_t> bytes;
    const int kind = round % 5;
    if (kind == 0) {
      bytes.resize(rng() % 6000);
      for (auto& b : bytes) b = static_cast<std::uint8_t>(rng());
      if (bytes.size() >= 8 && round % 2) std::memcpy(bytes.data(), signature, 8);
    } else {
      bytes = seeds[round % 2];
      const int changes = 1 + static_cast<int>(rng() % 16);
      for (int i = 0; i < changes; ++i) {
        // Most of the structure sits in the header and the first sectors.
        const std::size_t limit = (rng() % 2) ? std::min<std::size_t>(bytes.size(), 2048) : bytes.size();
        const std::size_t at = rng() % limit;
        bytes[at] = (kind == 1) ? static_cast<std::uint8_t>(rng()) : static_cast<std::uint8_t>(bytes[at] ^ (1u << (rng() % 8)));
      }
      if (kind == 4) bytes.resize(rng() % bytes.size());
    }
    if (OpenAndReadAll(bytes).empty()) ++opened;
  }
  const std::string printed = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(printed, "");
  EXPECT_GT(opened, 0);  // some mutations leave a readable file
}

}  // namespace
}  // namespace tavolen::spreadsheet::cfb
