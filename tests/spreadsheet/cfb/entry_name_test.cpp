// Compound file entry names that the container format forbids (a / \ : or !,
// or two names in one storage that differ only in letter case) are refused
// when the file is opened. Such a template used to open, take a whole run's
// work and only then fail on saving, because the writer refuses those names.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "spreadsheet/cfb/compound_file.h"
#include "support/files.h"
#include "support/scratch_folder.h"

namespace {

namespace fs = std::filesystem;
using tavolen::AppError;
using tavolen::spreadsheet::cfb::CompoundFileReader;
using tavolen::spreadsheet::cfb::CompoundFileWriter;

std::vector<std::uint8_t> Utf16(const std::string& ascii) {
  std::vector<std::uint8_t> out;
  for (char c : ascii) {
    out.push_back(static_cast<std::uint8_t>(c));
    out.push_back(0);
  }
  return out;
}

// A small compound file with the streams "Workbook", "Xyz" and "Qrs" and a
// storage "Store" holding "Abc", as the program's own writer makes it.
std::vector<std::uint8_t> MakeFile() {
  const tavolen::test_support::ScratchFolder folder("cfb-names");
  const std::string path = folder.File("names.cfb");
  auto writer = CompoundFileWriter::Create(path);
  const std::string data(100, 'd');
  writer->WriteStream("Workbook", data.data(), data.size());
  writer->WriteStream("Xyz", data.data(), data.size());
  writer->WriteStream("Qrs", data.data(), data.size());
  writer->WriteStream("Store/Abc", data.data(), data.size());
  writer->Close();
  return tavolen::test_support::ReadBytes(path);
}

// The file with the directory name `from` renamed to `to` (same length).
std::vector<std::uint8_t> Renamed(std::vector<std::uint8_t> bytes, const std::string& from, const std::string& to) {
  const auto a = Utf16(from);
  const auto b = Utf16(to);
  auto it = std::search(bytes.begin(), bytes.end(), a.begin(), a.end());
  EXPECT_NE(it, bytes.end()) << from;
  if (it != bytes.end()) std::copy(b.begin(), b.end(), it);
  return bytes;
}

TEST(EntryNames, HarmlessRenameStillOpens) {
  const auto bytes = Renamed(MakeFile(), "Xyz", "Xyw");
  auto reader = CompoundFileReader::OpenMemory(bytes.data(), bytes.size(), "names.xls");
  EXPECT_TRUE(reader->HasStream("Xyw"));
  EXPECT_TRUE(reader->HasStream("Store/Abc"));
}

struct BadName {
  const char* from;
  const char* to;
};

void PrintTo(const BadName& n, std::ostream* os) { *os << n.from << " -> " << n.to; }

class ForbiddenEntryName : public testing::TestWithParam<BadName> {};

TEST_P(ForbiddenEntryName, IsRefusedAsDamagedWhenOpened) {
  const auto bytes = Renamed(MakeFile(), GetParam().from, GetParam().to);
  try {
    CompoundFileReader::OpenMemory(bytes.data(), bytes.size(), "names.xls");
    FAIL() << "opened a file with the entry " << GetParam().to;
  } catch (const AppError& e) {
    EXPECT_EQ(e.number(), 1004);
    EXPECT_NE(e.description().find("壊れています"), std::string::npos) << e.description();
    EXPECT_NE(e.description().find("names.xls"), std::string::npos) << e.description();
  }
}

INSTANTIATE_TEST_SUITE_P(Names, ForbiddenEntryName,
                         testing::Values(BadName{"Xyz", "X!z"}, BadName{"Xyz", "X:z"}, BadName{"Xyz", "X\\z"},
                                         BadName{"Abc", "A/c"},
                                         // "XYZ" beside "Xyz": one name, given twice.
                                         BadName{"Qrs", "XYZ"}));

// The case-insensitive duplicate only counts within one storage.
TEST(EntryNames, SameNameInAnotherStorageIsFine) {
  const auto bytes = Renamed(MakeFile(), "Abc", "Xyz");
  auto reader = CompoundFileReader::OpenMemory(bytes.data(), bytes.size(), "names.xls");
  EXPECT_TRUE(reader->HasStream("Xyz"));
  EXPECT_TRUE(reader->HasStream("Store/Xyz"));
}

}  // namespace
