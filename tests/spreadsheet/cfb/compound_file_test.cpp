// Reading, writing and copying compound files, checked against files from
// independent writers (LibreOffice, OLE::Storage_Lite) and against olefile,
// LibreOffice and Gnumeric as readers of what we write.

#include "spreadsheet/cfb/compound_file.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "cfb_test_util.h"

namespace tavolen::spreadsheet::cfb {
namespace {

using namespace test_util;  // NOLINT
using ::testing::HasSubstr;

const std::string kSummary = "\005SummaryInformation";
const std::string kDocSummary = "\005DocumentSummaryInformation";

std::map<std::string, const Entry*> ByPath(const CompoundFileReader& r) {
  std::map<std::string, const Entry*> m;
  for (const Entry& e : r.Entries()) m[e.path] = &e;
  return m;
}

// ---- reading ----------------------------------------------------------------

TEST(CompoundFileReader, ListsTheStreamsOfALibreOfficeWorkbook) {
  auto reader = CompoundFileReader::Open(DataPath("libreoffice.xls"));
  const auto entries = ByPath(*reader);
  ASSERT_EQ(entries.size(), 5u);
  for (const std::string& name : {std::string("Workbook"), std::string("\001CompObj"), std::string("\001Ole"), kSummary, kDocSummary}) {
    ASSERT_TRUE(entries.count(name)) << Escape(name);
    EXPECT_EQ(entries.at(name)->kind, EntryKind::kStream);
    EXPECT_TRUE(reader->HasStream(name));
    EXPECT_FALSE(reader->HasStorage(name));
  }
  EXPECT_EQ(entries.at("Workbook")->size, 1731u);
  EXPECT_EQ(entries.at(kSummary)->size, 332u);
  EXPECT_EQ(ClsidText(reader->RootClsid()), "00020810-0000-0000-C000-000000000046");
  EXPECT_FALSE(reader->HasStream("Book"));
  EXPECT_FALSE(reader->HasStream("workbook"));  // names are exact
  EXPECT_EQ(reader->Path(), DataPath("libreoffice.xls"));

  // The workbook stream starts with a BIFF8 BOF record.
  const std::vector<std::uint8_t> book = reader->ReadStream("Workbook");
  ASSERT_EQ(book.size(), 1731u);
  EXPECT_EQ(book[0], 0x09);
  EXPECT_EQ(book[1], 0x08);
  EXPECT_EQ(book[4], 0x00);
  EXPECT_EQ(book[5], 0x06);
}

TEST(CompoundFileReader, AgreesWithOlefileOnEveryFixture) {
  for (const std::string name : {"libreoffice.xls", "storages.cfb", "sector4096.cfb"}) {
    SCOPED_TRACE(name);
    auto reader = CompoundFileReader::Open(DataPath(name));
    EXPECT_EQ(OurListing(*reader), OlefileListing(DataPath(name)));
  }
}

TEST(CompoundFileReader, ReadsNestedStoragesWithTheirClassIdsAndPatternStreams) {
  auto reader = CompoundFileReader::Open(DataPath("storages.cfb"));
  const auto entries = ByPath(*reader);
  ASSERT_TRUE(entries.count("_VBA_PROJECT_CUR/VBA"));
  EXPECT_EQ(entries.at("_VBA_PROJECT_CUR/VBA")->kind, EntryKind::kStorage);
  EXPECT_EQ(ClsidText(entries.at("_VBA_PROJECT_CUR/VBA")->clsid), "00020900-0000-0000-C000-000000000046");
  EXPECT_TRUE(reader->HasStorage("_VBA_PROJECT_CUR"));
  EXPECT_FALSE(reader->HasStream("_VBA_PROJECT_CUR"));

  // Parents come before their children.
  std::map<std::string, std::size_t> position;
  for (std::size_t i = 0; i < reader->Entries().size(); ++i) position[reader->Entries()[i].path] = i;
  EXPECT_LT(position.at("_VBA_PROJECT_CUR"), position.at("_VBA_PROJECT_CUR/VBA"));
  EXPECT_LT(position.at("_VBA_PROJECT_CUR/VBA"), position.at("_VBA_PROJECT_CUR/VBA/dir"));

  // Below the cutoff (mini stream), at it, and above it.
  const struct {
    std::string path;
    std::size_t size;
    unsigned seed;
  } cases[] = {{"_VBA_PROJECT_CUR/VBA/dir", 300, 1},      {"_VBA_PROJECT_CUR/VBA/Module1", 5000, 2},
               {"_VBA_PROJECT_CUR/PROJECT", 4095, 3},     {"Workbook", 20000, 4},
               {"\005Exact", 4096, 5},                     {"Empty", 0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(Escape(c.path));
    EXPECT_EQ(reader->ReadStream(c.path), Pattern(c.size, c.seed));
    EXPECT_EQ(entries.at(c.path)->size, c.size);
  }
}

TEST(CompoundFileReader, ReadsFilesWith4096ByteSectors) {
  // sector4096.cfb: libgsf's writer with 4096-byte sectors (version 4).
  auto reader = CompoundFileReader::Open(DataPath("sector4096.cfb"));
  EXPECT_EQ(reader->ReadStream("Workbook"), Pattern(10000, 4));
  EXPECT_EQ(reader->ReadStream("Storage/small"), Pattern(100, 1));
  EXPECT_TRUE(reader->HasStorage("Storage"));
}

TEST(CompoundFileReader, ReadsAStreamInChunksOfAnySize) {
  auto reader = CompoundFileReader::Open(DataPath("storages.cfb"));
  for (std::size_t chunk : {1u, 511u, 512u, 4096u, 7000u, 100000u}) {
    SCOPED_TRACE(chunk);
    auto stream = reader->OpenStream("Workbook");
    EXPECT_EQ(stream->Size(), 20000u);
    std::vector<std::uint8_t> all, buf(chunk);
    while (std::size_t n = stream->Read(buf.data(), buf.size())) all.insert(all.end(), buf.begin(), buf.begin() + n);
    EXPECT_EQ(all, Pattern(20000, 4));
    EXPECT_EQ(stream->Read(buf.data(), buf.size()), 0u);  // stays at the end
  }
}

TEST(CompoundFileReader, MissingStreamsAndStoragesFailWithTheirNames) {
  auto reader = CompoundFileReader::Open(DataPath("storages.cfb"));
  for (const std::string path : {"Nothing", "_VBA_PROJECT_CUR", "_VBA_PROJECT_CUR/VBA/none", "Workbook/x", ""}) {
    SCOPED_TRACE(path);
    try {
      reader->ReadStream(path);
      ADD_FAILURE() << "no error";
    } catch (const AppError& e) {
      EXPECT_EQ(e.number(), 1004);
      EXPECT_THAT(e.description(), HasSubstr("storages.cfb"));
      EXPECT_THAT(e.description(), HasSubstr("「" + path + "」"));
    }
    EXPECT_THROW(reader->OpenStream(path), AppError);
  }
}

TEST(CompoundFileReader, ReadsFromMemoryLikeFromAFile) {
  const std::vector<std::uint8_t> bytes = ReadBytes(DataPath("storages.cfb"));
  auto reader = CompoundFileReader::OpenMemory(bytes.data(), bytes.size(), "memory copy");
  EXPECT_EQ(reader->Path(), "memory copy");
  EXPECT_EQ(OurListing(*reader), OurListing(*CompoundFileReader::Open(DataPath("storages.cfb"))));
}

TEST(CompoundFileReader, StreamReaderOutlivesFurtherCalls) {
  auto reader = CompoundFileReader::Open(DataPath("storages.cfb"));
  auto first = reader->OpenStream("Workbook");
  auto second = reader->OpenStream("_VBA_PROJECT_CUR/VBA/Module1");
  std::vector<std::uint8_t> a(20000), b(5000);
  ASSERT_EQ(second->Read(b.data(), b.size()), 5000u);
  ASSERT_EQ(first->Read(a.data(), a.size()), 20000u);
  EXPECT_EQ(a, Pattern(20000, 4));
  EXPECT_EQ(b, Pattern(5000, 2));
}

// ---- writing ------------------------------------------------------------------

TEST(CompoundFileWriter, StreamsOfEverySizeReadBackExactly) {
  ScratchFolder dir;
  const std::string path = dir.File("sizes.cfb");
  // Around the mini stream cutoff and the sector size, and one past 1 MB,
  // each written in awkward chunks.
  const std::vector<std::size_t> sizes = {0, 1, 63, 64, 511, 512, 4095, 4096, 4097, 65539, (1u << 20) + 5};
  {
    auto writer = CompoundFileWriter::Create(path);
    for (std::size_t i = 0; i < sizes.size(); ++i) {
      const std::vector<std::uint8_t> data = Pattern(sizes[i], static_cast<unsigned>(i));
      StreamSink& sink = writer->OpenStream("s" + std::to_string(sizes[i]));
      const std::size_t chunk = 1 + (i * 997) % 5000;
      for (std::size_t off = 0; off < data.size(); off += chunk)
        sink.Write(data.data() + off, std::min(chunk, data.size() - off));
    }
    writer->Close();
  }
  auto reader = CompoundFileReader::Open(path);
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    SCOPED_TRACE(sizes[i]);
    EXPECT_EQ(reader->ReadStream("s" + std::to_string(sizes[i])), Pattern(sizes[i], static_cast<unsigned>(i)));
  }
  EXPECT_EQ(OurListing(*reader), OlefileListing(path));
}

TEST(CompoundFileWriter, BuildsStorageTreesWithClassIds) {
  ScratchFolder dir;
  const std::string path = dir.File("tree.cfb");
  const Clsid root = ClsidFromText("00020820-0000-0000-C000-000000000046");
  const Clsid vba = ClsidFromText("12345678-9ABC-DEF0-1122-334455667788");
  {
    auto writer = CompoundFileWriter::Create(path);
    writer->SetRootClsid(root);
    writer->WriteStream("A/B/C/deep", "xyz", 3);  // creates A, A/B, A/B/C
    writer->CreateStorage("A/B", vba);             // exists: takes the class id
    writer->CreateStorage("Empty storage");
    writer->WriteStream("A/top", "1", 1);
    writer->WriteStream("日本語の名前", "2", 1);
    writer->Close();
  }
  auto reader = CompoundFileReader::Open(path);
  const auto entries = ByPath(*reader);
  EXPECT_EQ(reader->RootClsid(), root);
  ASSERT_TRUE(entries.count("A/B"));
  EXPECT_EQ(entries.at("A/B")->clsid, vba);
  EXPECT_EQ(entries.at("A")->clsid, Clsid{});
  EXPECT_TRUE(reader->HasStorage("Empty storage"));
  EXPECT_EQ(reader->ReadStream("A/B/C/deep"), (std::vector<std::uint8_t>{'x', 'y', 'z'}));
  EXPECT_EQ(reader->ReadStream("日本語の名前"), (std::vector<std::uint8_t>{'2'}));
  EXPECT_EQ(OurListing(*reader), OlefileListing(path));
}

TEST(CompoundFileWriter, ManyStreamsInOneStorage) {
  ScratchFolder dir;
  const std::string path = dir.File("many.cfb");
  {
    auto writer = CompoundFileWriter::Create(path);
    for (int i = 0; i < 1000; ++i) {
      const std::string name = "Pic" + std::to_string(i);
      writer->WriteStream("Pictures/" + name, name.data(), name.size());
    }
    writer->Close();
  }
  auto reader = CompoundFileReader::Open(path);
  EXPECT_EQ(reader->Entries().size(), 1001u);
  const std::vector<std::uint8_t> v = reader->ReadStream("Pictures/Pic777");
  EXPECT_EQ(std::string(v.begin(), v.end()), "Pic777");
}

TEST(CompoundFileWriter, RefusesBadNamesAndDuplicates) {
  ScratchFolder dir;
  auto writer = CompoundFileWriter::Create(dir.File("names.cfb"));
  writer->WriteStream("Workbook", "a", 1);
  writer->CreateStorage("Store");
  const std::vector<std::string> bad = {
      "",                                  // no name
      "a//b",                              // empty middle name
      "trailing/",                         // empty last name
      "colon:",     "bang!",  "back\\slash",
      std::string(32, 'x'),                // 32 characters: one too many
      "WORKBOOK",                          // exists, names ignore case
      "Workbook/inside",                   // below a stream
      "Store",                             // a storage, not a stream
      std::string("bad\xff utf8"),
  };
  for (const std::string& name : bad) {
    SCOPED_TRACE(Escape(name));
    try {
      writer->OpenStream(name);
      ADD_FAILURE() << "accepted";
    } catch (const AppError& e) {
      EXPECT_EQ(e.number(), 1004);
      EXPECT_THAT(e.description(), HasSubstr("names.cfb"));
    }
  }
  EXPECT_THROW(writer->CreateStorage("Workbook"), AppError);
  writer->WriteStream(std::string(31, 'y'), "ok", 2);  // 31 characters is fine
  writer->WriteStream("Store/Workbook", "b", 1);       // the same name in another storage is fine
  writer->Close();
  auto reader = CompoundFileReader::Open(dir.File("names.cfb"));
  EXPECT_TRUE(reader->HasStream(std::string(31, 'y')));
  EXPECT_TRUE(reader->HasStream("Store/Workbook"));
}

TEST(CompoundFileWriter, AFinishedStreamCannotBeWrittenAgain) {
  ScratchFolder dir;
  auto writer = CompoundFileWriter::Create(dir.File("once.cfb"));
  StreamSink& first = writer->OpenStream("first");
  first.Write("1", 1);
  writer->OpenStream("second").Write("2", 1);
  EXPECT_THROW(first.Write("x", 1), AppError);  // opening "second" finished it
  StreamSink& third = writer->OpenStream("third");
  writer->CreateStorage("S");
  EXPECT_THROW(third.Write("x", 1), AppError);  // creating a storage finished it
  writer->Close();
  writer->Close();  // a second close does nothing
  EXPECT_THROW(writer->OpenStream("late"), AppError);
  auto reader = CompoundFileReader::Open(dir.File("once.cfb"));
  EXPECT_EQ(reader->ReadStream("first"), std::vector<std::uint8_t>{'1'});
  EXPECT_EQ(reader->ReadStream("third").size(), 0u);
}

TEST(CompoundFileWriter, RefusesAStreamOf4GigabytesBeforeTouchingTheData) {
  ScratchFolder dir;
  auto writer = CompoundFileWriter::Create(dir.File("big.cfb"));
  StreamSink& sink = writer->OpenStream("big");
  const std::uint8_t byte = 0;
  // The size alone is refused; the pointer is never read.
  try {
    sink.Write(&byte, std::size_t{1} << 32);
    ADD_FAILURE() << "accepted";
  } catch (const AppError& e) {
    EXPECT_EQ(e.number(), 1004);
    EXPECT_THAT(e.description(), HasSubstr("big"));
  }
}

TEST(CompoundFileWriter, AFolderThatDoesNotExistFailsCleanly) {
  ScratchFolder dir;
  const std::string path = dir.File("no such folder/out.xls");
  try {
    CompoundFileWriter::Create(path);
    ADD_FAILURE() << "created";
  } catch (const AppError& e) {
    EXPECT_EQ(e.number(), 1004);
    EXPECT_THAT(e.description(), HasSubstr(path));
    EXPECT_THAT(e.description(), HasSubstr("見つかりません"));
  }
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "no such folder"));
}

TEST(CompoundFileWriter, AFolderAsTargetFailsCleanly) {
  ScratchFolder dir;
  EXPECT_THROW(CompoundFileWriter::Create(dir.path().string()), AppError);
}

TEST(CompoundFileWriter, AFullDiskIsReportedNamingTheFolder) {
  // /dev/full accepts the open and refuses every byte with ENOSPC.
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  const std::vector<std::uint8_t> data = Pattern(1 << 20, 9);
  try {
    auto writer = CompoundFileWriter::Create("/dev/full");
    StreamSink& sink = writer->OpenStream("Workbook");
    for (int i = 0; i < 4; ++i) sink.Write(data.data(), data.size());
    writer->Close();
    ADD_FAILURE() << "no error";
  } catch (const AppError& e) {
    EXPECT_EQ(e.number(), error_code::kDiskFull);
    EXPECT_EQ(e.description(), "ディスクの空き容量が足りません。フォルダ「/dev」のあるディスクがいっぱいです。");
  }
}

TEST(CompoundFileWriter, ASmallFileOnAFullDiskFailsAtClose) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  auto writer = CompoundFileWriter::Create("/dev/full");
  writer->WriteStream("tiny", "abc", 3);  // stays in memory until the close
  try {
    writer->Close();
    ADD_FAILURE() << "no error";
  } catch (const AppError& e) {
    EXPECT_EQ(e.number(), error_code::kDiskFull);
    EXPECT_THAT(e.description(), HasSubstr("フォルダ「/dev」のあるディスクがいっぱいです"));
  }
  EXPECT_THROW(writer->Close(), AppError);  // stays failed
}

TEST(CompoundFileWriter, AbandoningAWriterMidStreamDoesNotCrash) {
  ScratchFolder dir;
  const std::vector<std::uint8_t> data = Pattern(100000, 1);
  {
    auto writer = CompoundFileWriter::Create(dir.File("abandoned.cfb"));
    writer->WriteStream("small", "abc", 3);
    writer->OpenStream("open").Write(data.data(), data.size());
  }
  EXPECT_TRUE(std::filesystem::exists(dir.File("abandoned.cfb")));
}

// ---- copying ------------------------------------------------------------------

TEST(CopyAllExcept, CopiesEveryStreamOfALibreOfficeWorkbookByteForByte) {
  ScratchFolder dir;
  const std::string copy = dir.File("copy.xls");
  auto original = CompoundFileReader::Open(DataPath("libreoffice.xls"));
  {
    auto writer = CompoundFileWriter::Create(copy);
    CopyAllExcept(*original, *writer, {});
    writer->Close();
  }
  auto reader = CompoundFileReader::Open(copy);
  EXPECT_EQ(OurListing(*reader), OurListing(*original));
  for (const Entry& e : original->Entries()) EXPECT_EQ(reader->ReadStream(e.path), original->ReadStream(e.path));
  EXPECT_EQ(OlefileListing(copy), OlefileListing(DataPath("libreoffice.xls")));

  // Gnumeric reads the copy as the workbook it is.
  int status = 0;
  const std::string csv = dir.File("copy.csv");
  RunCommand("ssconvert " + ShellQuote(copy) + ' ' + ShellQuote(csv) + " 2>/dev/null", &status);
  const std::vector<std::uint8_t> text = ReadBytes(csv);
  EXPECT_THAT(std::string(text.begin(), text.end()), HasSubstr("写真台帳"));
}

TEST(CopyAllExcept, LibreOfficeOpensACopyWithANewWorkbookStreamAndSummary) {
  // The engine's save: everything but the two rewritten streams is copied,
  // then those two are written afresh (here: the original bytes, in chunks).
  ScratchFolder dir;
  const std::string copy = dir.File("saved.xls");
  auto original = CompoundFileReader::Open(DataPath("libreoffice.xls"));
  {
    auto writer = CompoundFileWriter::Create(copy);
    const std::vector<std::uint8_t> book = original->ReadStream("Workbook");
    StreamSink& sink = writer->OpenStream("Workbook");
    for (std::size_t off = 0; off < book.size(); off += 100)
      sink.Write(book.data() + off, std::min<std::size_t>(100, book.size() - off));
    CopyAllExcept(*original, *writer, {"Workbook", kSummary});
    const std::vector<std::uint8_t> summary = original->ReadStream(kSummary);
    writer->WriteStream(kSummary, summary.data(), summary.size());
    writer->Close();
  }
  EXPECT_EQ(OlefileListing(copy), OlefileListing(DataPath("libreoffice.xls")));
  const std::string profile = "file://" + dir.File("lo-profile");
  int status = 0;
  RunCommand("soffice -env:UserInstallation=" + ShellQuote(profile) + " --headless --convert-to 'csv:Text - txt - csv (StarCalc):44,34,76' --outdir " +
          ShellQuote(dir.path().string()) + ' ' + ShellQuote(copy) + " >/dev/null 2>&1",
      &status);
  const std::vector<std::uint8_t> text = ReadBytes(dir.File("saved.csv"));
  EXPECT_THAT(std::string(text.begin(), text.end()), HasSubstr("写真台帳"));
}

TEST(CopyAllExcept, SkipsNamedStreamsAndWholeStoragesAndKeepsTheRest) {
  ScratchFolder dir;
  const std::string copy = dir.File("partial.cfb");
  auto original = CompoundFileReader::Open(DataPath("storages.cfb"));
  {
    auto writer = CompoundFileWriter::Create(copy);
    CopyAllExcept(*original, *writer, {"Workbook", "_VBA_PROJECT_CUR/VBA", "not there"});
    writer->WriteStream("Workbook", "new", 3);
    writer->Close();
  }
  auto reader = CompoundFileReader::Open(copy);
  EXPECT_EQ(reader->ReadStream("Workbook"), (std::vector<std::uint8_t>{'n', 'e', 'w'}));
  EXPECT_FALSE(reader->HasStorage("_VBA_PROJECT_CUR/VBA"));
  EXPECT_FALSE(reader->HasStream("_VBA_PROJECT_CUR/VBA/dir"));
  EXPECT_EQ(reader->ReadStream("_VBA_PROJECT_CUR/PROJECT"), Pattern(4095, 3));
  EXPECT_EQ(reader->ReadStream("\005Exact"), Pattern(4096, 5));
  EXPECT_TRUE(reader->HasStream("Empty"));
  // Class ids of the root and of the storages that stay.
  EXPECT_EQ(reader->RootClsid(), original->RootClsid());
  EXPECT_EQ(ByPath(*reader).at("_VBA_PROJECT_CUR")->clsid, ByPath(*original).at("_VBA_PROJECT_CUR")->clsid);
  EXPECT_EQ(OurListing(*reader), OlefileListing(copy));
}

TEST(CopyAllExcept, AFullCopyOfNestedStoragesMatchesOlefile) {
  ScratchFolder dir;
  const std::string copy = dir.File("full.cfb");
  auto original = CompoundFileReader::Open(DataPath("storages.cfb"));
  {
    auto writer = CompoundFileWriter::Create(copy);
    CopyAllExcept(*original, *writer, {});
    writer->Close();
  }
  EXPECT_EQ(OlefileListing(copy), OlefileListing(DataPath("storages.cfb")));
}

}  // namespace
}  // namespace tavolen::spreadsheet::cfb
