// The ZIP container: what a file's first bytes say it is; a package's parts
// read by name in any letter case, and every kind of damage refused with a
// message naming the file; a saved package whose kept parts are the
// template's compressed bytes, whose written parts are deflated and whose
// pictures are stored, read by an unzip of its own.

#include "spreadsheet/xlsx/zip_package.h"

#include <gtest/gtest.h>

#include "package_entries.h"
#include <sys/stat.h>
#include <zip.h>

#include <cstdio>
#include <functional>
#include <map>
#include <ctime>
#include <string>
#include <tuple>
#include <vector>

#include "core/app_error.h"
#include "support/command.h"
#include "support/files.h"
#include "support/named_pipe.h"
#include "support/scratch_folder.h"

namespace tavolen::spreadsheet::xlsx {
namespace {

using test_support::ReadFile;
using test_support::ScratchFolder;
using test_support::WriteFile;

struct Part {
  std::string name, bytes;
  bool stored = false;
};

// An archive made by libzip itself, as a writer of packages would.
void MakeArchive(const std::string& path, const std::vector<Part>& parts, const char* password = nullptr) {
  int err = 0;
  zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  ASSERT_NE(z, nullptr);
  for (const Part& p : parts) {
    zip_source_t* src = zip_source_buffer(z, p.bytes.data(), p.bytes.size(), 0);
    const zip_int64_t i = zip_file_add(z, p.name.c_str(), src, ZIP_FL_ENC_UTF_8);
    ASSERT_GE(i, 0);
    zip_set_file_compression(z, static_cast<zip_uint64_t>(i), p.stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 9);
    if (password) zip_file_set_encryption(z, static_cast<zip_uint64_t>(i), ZIP_EM_AES_256, password);
  }
  ASSERT_EQ(zip_close(z), 0);
}

// Every entry of an archive by name: method and compressed bytes, read by libzip.
std::map<std::string, std::pair<int, std::string>> RawEntries(const std::string& path) {
  std::map<std::string, std::pair<int, std::string>> out;
  for (auto& [name, e] : PackageEntries(path)) out[name] = {e.method, std::move(e.raw)};
  return out;
}

// A text long enough that deflating it pays.
std::string Xml(const std::string& what) {
  std::string s = "<?xml version=\"1.0\"?><x>";
  for (int i = 0; i < 200; ++i) s += "<" + what + " n=\"" + std::to_string(i) + "\"/>";
  return s + "</x>";
}

std::string Picture() {
  std::string s;
  for (int i = 0; i < 5000; ++i) s += static_cast<char>((i * 7919) % 251);
  return s;
}

std::string ErrorOf(const std::function<void()>& f, ErrorKind* kind = nullptr) {
  try {
    f();
  } catch (const AppError& e) {
    if (kind) *kind = e.kind();
    return std::to_string(e.number()) + " " + e.description();
  }
  return "";
}

// The words of a message in another language than the program's: runs of
// three or more ASCII letters outside the names in quotes ('' and 「」), but for the
// format's own names.
std::string ForeignWords(std::string message) {
  for (std::size_t open; (open = message.find("「")) != std::string::npos;) {
    const std::size_t close = message.find("」", open);
    message.erase(open, close == std::string::npos ? std::string::npos : close + std::string("」").size() - open);
  }
  std::string words;
  bool quoted = false;
  std::string word;
  auto end = [&] {
    if (word.size() >= 3 && word != "ZIP" && word != "CRC" && word != "XML") words += word + " ";
    word.clear();
  };
  for (char c : message) {
    if (c == '\'') quoted = !quoted;
    if (!quoted && ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) {
      word += c;
    } else {
      end();
    }
  }
  end();
  return words;
}

class ZipPackage : public ::testing::Test {
 protected:
  ScratchFolder dir_{"zip"};
  const std::vector<Part> parts_ = {{"[Content_Types].xml", Xml("Default")},
                                    {"xl/workbook.xml", Xml("sheet")},
                                    {"xl/media/image1.png", Picture(), true}};
  std::string Template() {
    const std::string path = dir_.File("template.xlsx");
    MakeArchive(path, parts_);
    return path;
  }
};

TEST_F(ZipPackage, PartsAreFoundInAnyLetterCaseAndReadWhole) {
  const auto pkg = PackageReader::Open(Template(), "見本.xlsx");
  ASSERT_EQ(pkg->entries().size(), 3u);
  EXPECT_EQ(pkg->displayName(), "見本.xlsx");
  EXPECT_EQ(pkg->entries()[2].name, "xl/media/image1.png");
  EXPECT_EQ(pkg->entries()[2].method, ZIP_CM_STORE);
  EXPECT_EQ(pkg->entries()[1].method, ZIP_CM_DEFLATE);
  EXPECT_EQ(pkg->entries()[1].size, parts_[1].bytes.size());
  EXPECT_LT(pkg->entries()[1].compressedSize, parts_[1].bytes.size());
  EXPECT_EQ(pkg->Find("XL/Workbook.XML"), 1);
  EXPECT_EQ(pkg->Find("xl/workbook.xm"), -1);
  EXPECT_FALSE(pkg->Has("xl/styles.xml"));
  EXPECT_EQ(pkg->Read("[content_types].xml"), parts_[0].bytes);
  EXPECT_EQ(pkg->Read(2), parts_[2].bytes);
  const std::string missing = ErrorOf([&] { pkg->Read("xl/styles.xml"); });
  EXPECT_EQ(missing.rfind("1004 ", 0), 0u) << missing;
  EXPECT_NE(missing.find("'見本.xlsx'"), std::string::npos) << missing;
  EXPECT_NE(missing.find("'xl/styles.xml'"), std::string::npos) << missing;
}

TEST_F(ZipPackage, DamagedArchivesAreRefusedNamingTheFile) {
  const std::string good = ReadFile(Template());
  std::string flipped = good;
  const auto at = flipped.find("xl/workbook.xml") + 40;  // into the deflated data of the part
  for (std::size_t k = at; k < at + 32; ++k) flipped[k] = static_cast<char>(flipped[k] ^ 0x5A);
  struct Case {
    const char* what;
    std::string bytes;
    bool opens;  // damage that only reading the part finds
  };
  const std::vector<Case> cases = {
      {"no archive", "just some text that is long enough to be looked at", false},
      {"empty", "", false},
      {"cut in half", good.substr(0, good.size() / 2), false},
      {"without its last byte", good.substr(0, good.size() - 1), false},
      {"a part's data damaged", flipped, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = dir_.File("damaged.xlsx");
    WriteFile(path, c.bytes);
    ErrorKind kind = ErrorKind::kPlain;
    const std::string error = ErrorOf(
        [&] {
          const auto pkg = PackageReader::Open(path, "/shown/damaged.xlsx");
          ASSERT_TRUE(c.opens);
          pkg->Read("xl/workbook.xml");
        },
        &kind);
    EXPECT_EQ(error.rfind("1004 ", 0), 0u) << error;
    EXPECT_NE(error.find("'/shown/damaged.xlsx'"), std::string::npos) << error;
    // In the program's words (libzip's own are English), and about the opened file.
    EXPECT_EQ(ForeignWords(error), "") << error;
    EXPECT_EQ(kind, ErrorKind::kOpenedFile);
  }
}

// The writer's failures: libzip's in the program's words, a full disk as 61
// naming the folder.
TEST_F(ZipPackage, WriteFailuresAreToldInTheProgramsWords) {
  struct Case {
    const char* what;
    std::string file;
    std::function<void(PackageWriter&)> write;
    std::string error;  // the start of the message
  };
  const std::vector<Case> cases = {
      {"a part added twice", dir_.File("twice.xlsx"),
       [](PackageWriter& w) {
         w.AddDeflated("xl/workbook.xml", Xml("sheet"));
         w.AddDeflated("xl/workbook.xml", Xml("sheet"));
       },
       "1004 ファイル'shown.xlsx'に部品'xl/workbook.xml'を書き込めません。同じ名前の部品がすでにあります。"},
      {"a full disk", "/dev/full", [](PackageWriter& w) { w.AddDeflated("xl/workbook.xml", Xml("sheet")); },
       "61 ディスクの空き容量が足りません。フォルダ「/dev」のあるディスクがいっぱいです。"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.file == "/dev/full" && !std::filesystem::exists("/dev/full")) continue;
    std::FILE* f = std::fopen(c.file.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    const std::string shown = c.file == "/dev/full" ? c.file : "shown.xlsx";
    const std::string error = ErrorOf([&] {
      PackageWriter w(f, shown);
      c.write(w);
      w.Close();
    });
    std::fclose(f);
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(ForeignWords(error), "") << error;
  }
}

// Entry names that are no part names, or two names for one part, are refused
// before anything is read: the saved package would carry them on.
TEST_F(ZipPackage, EntryNamesThatNameNoPartAreRefused) {
  struct Case {
    const char* what;
    std::vector<std::string> names;  // added to the parts
    const char* named;               // in the message
  };
  const std::vector<Case> cases = {
      {"a parent segment", {"../../x"}, "'../../x'"},
      {"a parent segment inside", {"xl/../../x.xml"}, "'xl/../../x.xml'"},
      {"an absolute name", {"/etc/x.xml"}, "'/etc/x.xml'"},
      {"a backslash", {"xl\\worksheets\\sheet9.xml"}, "'xl\\worksheets\\sheet9.xml'"},
      {"a current-folder segment", {"xl/./x.xml"}, "'xl/./x.xml'"},
      {"an empty segment", {"xl//x.xml"}, "'xl//x.xml'"},
      {"names differing only in case", {"XL/Workbook.xml"}, "'xl/workbook.xml'と'XL/Workbook.xml'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<Part> parts = parts_;
    for (const std::string& name : c.names) parts.push_back({name, Xml("other")});
    const std::string path = dir_.File("hostile.xlsx");
    MakeArchive(path, parts);
    const std::string error = ErrorOf([&] { PackageReader::Open(path, "見本.xlsx"); });
    EXPECT_EQ(error.rfind("1004 ", 0), 0u) << error;
    EXPECT_NE(error.find("'見本.xlsx'"), std::string::npos) << error;
    EXPECT_NE(error.find(c.named), std::string::npos) << error;
  }
  // A folder entry is no part and no harm.
  std::vector<Part> parts = parts_;
  parts.push_back({"xl/", ""});
  MakeArchive(dir_.File("folder.xlsx"), parts);
  EXPECT_EQ(ErrorOf([&] { PackageReader::Open(dir_.File("folder.xlsx"), "見本.xlsx"); }), "");
}

TEST_F(ZipPackage, AnEncryptedPartIsRefused) {
  if (!zip_encryption_method_supported(ZIP_EM_AES_256, 1)) GTEST_SKIP() << "libzip writes no encrypted entries here";
  const std::string path = dir_.File("encrypted.xlsx");
  MakeArchive(path, parts_, "secret");
  const std::string error = ErrorOf([&] { PackageReader::Open(path, "e.xlsx"); });
  EXPECT_EQ(error.rfind("1004 ", 0), 0u) << error;
  EXPECT_NE(error.find("暗号化"), std::string::npos) << error;
  EXPECT_NE(error.find("'e.xlsx'"), std::string::npos) << error;
}

TEST_F(ZipPackage, ASavedPackageKeepsCopiedPartsAsTheirCompressedBytesAndStoresPictures) {
  const std::string from = Template();
  const auto pkg = PackageReader::Open(from, "t.xlsx");
  const std::string out = dir_.File("out.xlsx");
  std::FILE* f = std::fopen(out.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  const std::string picture = Picture() + "more";
  int produced = 0;
  {
    PackageWriter w(f, "out.xlsx");
    w.Copy(*pkg, 0);
    w.AddDeflated("xl/workbook.xml", Xml("changed"));  // the template's part, written again
    w.Copy(*pkg, 2);
    w.AddDeflated("xl/sharedStrings.xml", Xml("si"));
    w.AddStored("xl/media/image2.jpeg", picture.size(), [&](const auto& sink) {
      ++produced;
      const auto* bytes = reinterpret_cast<const std::uint8_t*>(picture.data());
      for (std::size_t at = 0; at < picture.size(); at += 1000) {
        sink({bytes + at, std::min<std::size_t>(1000, picture.size() - at)});
      }
    });
    w.Close();
  }
  ASSERT_EQ(std::fclose(f), 0);
  EXPECT_EQ(produced, 1);

  const auto was = RawEntries(from);
  const auto now = RawEntries(out);
  ASSERT_EQ(now.size(), 5u);
  for (const char* kept : {"[Content_Types].xml", "xl/media/image1.png"}) {
    EXPECT_EQ(now.at(kept), was.at(kept)) << kept;  // method and compressed bytes
  }
  EXPECT_EQ(now.at("xl/workbook.xml").first, ZIP_CM_DEFLATE);
  EXPECT_EQ(now.at("xl/sharedStrings.xml").first, ZIP_CM_DEFLATE);
  EXPECT_EQ(now.at("xl/media/image2.jpeg"), (std::pair<int, std::string>{ZIP_CM_STORE, picture}));
  // New parts carry one fixed time (1 January 1980), so a ledger is the same
  // byte for byte from run to run; copied ones keep the template's.
  {
    int err = 0;
    zip_t* z = zip_open(out.c_str(), ZIP_RDONLY, &err);
    ASSERT_NE(z, nullptr);
    for (const char* name : {"xl/workbook.xml", "xl/sharedStrings.xml", "xl/media/image2.jpeg"}) {
      zip_stat_t st;
      ASSERT_EQ(zip_stat(z, name, 0, &st), 0) << name;
      std::tm local{};
      const std::time_t when = st.mtime;
      ::localtime_r(&when, &local);
      EXPECT_EQ(std::make_tuple(local.tm_year, local.tm_mon, local.tm_mday, local.tm_hour, local.tm_min),
                std::make_tuple(80, 0, 1, 0, 0))
          << name;
    }
    zip_discard(z);
  }

  const auto again = PackageReader::Open(out, "out.xlsx");
  EXPECT_EQ(again->Read("xl/workbook.xml"), Xml("changed"));
  EXPECT_EQ(again->Read("xl/sharedStrings.xml"), Xml("si"));
  EXPECT_EQ(again->Read("[Content_Types].xml"), parts_[0].bytes);
  // Another unzip tests every part's checksum.
  if (test_support::HaveProgram("unzip")) {
    std::string said;
    EXPECT_EQ(test_support::RunCommand("unzip -tq " + test_support::ShellQuote(out), said), 0) << said;
  }
}

TEST_F(ZipPackage, APictureThatFailsOrChangesSizeFailsTheSave) {
  struct Case {
    const char* what;
    PackageWriter::Producer produce;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"its own failure",
       [](const auto&) { throw AppError(error_code::kApplicationDefined, "画像'a.jpg'を読み込めません。"); },
       "1004 画像'a.jpg'を読み込めません。"},
      {"fewer bytes than announced",
       [](const auto& sink) {
         const std::uint8_t b[3] = {1, 2, 3};
         sink({b, 3});
       },
       "1004 画像のバイト数が準備したときと異なります。"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string out = dir_.File("out.xlsx");
    std::FILE* f = std::fopen(out.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    const std::string error = ErrorOf([&] {
      PackageWriter w(f, "out.xlsx");
      w.AddDeflated("xl/workbook.xml", Xml("sheet"));
      w.AddStored("xl/media/image1.jpeg", 4, c.produce);
      w.Close();
    });
    std::fclose(f);
    EXPECT_EQ(error, c.error);
  }
}

TEST_F(ZipPackage, TheFirstBytesTellAPackageFromACompoundFileAndAnythingElse) {
  const std::string cfb = std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(504, '\0');
  struct Case {
    const char* what;
    std::string bytes;
    FileKind kind;
  };
  const std::vector<Case> cases = {
      {"a package", ReadFile(Template()), FileKind::kZip},
      {"an empty archive (its end record only)", std::string("PK\x05\x06", 4) + std::string(18, '\0'), FileKind::kZip},
      {"a four-byte archive head", std::string("PK\x03\x04", 4), FileKind::kZip},
      {"a compound file", cfb, FileKind::kCompoundFile},
      {"text", "PK is not enough", FileKind::kOther},
      {"empty", "", FileKind::kOther},
  };
  for (const Case& c : cases) {
    const std::string path = dir_.File("sniffed");
    WriteFile(path, c.bytes);
    EXPECT_EQ(SniffFile(path), c.kind) << c.what;
  }
  EXPECT_EQ(SniffFile(dir_.File("missing")), FileKind::kOther);
  EXPECT_EQ(SniffFile(dir_.path().string()), FileKind::kOther);
  // A named pipe is not read (nothing would ever be written into it).
  const std::string pipe = dir_.File("pipe");
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  FileKind kind = FileKind::kZip;
  EXPECT_EQ(test_support::ErrorNumberGuardingPipe([&] { kind = SniffFile(pipe); }, pipe), 0);
  EXPECT_EQ(kind, FileKind::kOther);
}

}  // namespace
}  // namespace tavolen::spreadsheet::xlsx
