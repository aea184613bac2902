// The list reader shared by "リストを開く" and the batch command's --list:
// every line end, blank lines, the byte order mark, bytes that are no UTF-8,
// and each bound refused with the line it stopped at, whether the bytes come
// in one piece, byte by byte or from a file.

#include "generation/photo_list.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/app_error.h"
#include "support/files.h"
#include "support/scratch_folder.h"

namespace tavolen::generation {
namespace {

using test_support::ScratchFolder;
using namespace std::string_literals;

struct Refusal {
  std::int32_t number;
  std::string text;  // what the description says after "リスト「NAME」の "
};

// The entries of `bytes` fed in pieces of `piece` bytes (0: all at once).
std::vector<PhotoEntry> Parse(const std::string& bytes, std::size_t piece, std::size_t entryLimit) {
  PhotoListParser parser("list.txt", entryLimit);
  if (piece == 0) {
    parser.Add(bytes);
  } else {
    for (std::size_t at = 0; at < bytes.size(); at += piece) parser.Add(std::string_view(bytes).substr(at, piece));
  }
  return parser.Finish();
}

TEST(PhotoListReader, LinesAndRefusalsWhateverPiecesTheBytesComeIn) {
  const std::string longPath = "/" + std::string(kListPathLimit - 1, 'p');
  const std::string longCaption = std::string(kListLineLimit - 9, 'c');
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<PhotoEntry> entries;
    std::optional<Refusal> refusal;
    std::size_t entryLimit = kListEntryLimit;
  };
  const std::vector<Case> cases = {
      {"lines ended by CR alone", "/p/1.jpg\r/p/2.jpg\ta\r/p/3.jpg",
       {{"/p/1.jpg", {}}, {"/p/2.jpg", {"a"}}, {"/p/3.jpg", {}}}, {}},
      {"CR LF", "/p/1.jpg\tx\r\n/p/2.jpg\r\n", {{"/p/1.jpg", {"x"}}, {"/p/2.jpg", {}}}, {}},
      {"blank lines and lines of blanks", "\r\n/p/1.jpg\n\n  \n\t\r\n\r/p/2.jpg\n\n",
       {{"/p/1.jpg", {}}, {"/p/2.jpg", {}}}, {}},
      {"a byte order mark only before the first line", "\xEF\xBB\xBF/p/1.jpg\n\xEF\xBB\xBF/p/2.jpg",
       {{"/p/1.jpg", {}}, {"\xEF\xBB\xBF/p/2.jpg", {}}}, {}},
      {"nothing but a byte order mark", "\xEF\xBB\xBF", {}, {}},
      {"bytes that are no UTF-8: the path's kept, the caption's replaced",
       "/p/\x8E\x82.jpg\tcap\xFFtion\x01", {{"/p/\x8E\x82.jpg", {"cap\xEF\xBF\xBDtion"}}}, {}},
      {"a NUL byte, named by its line", "/p/1.jpg\n/p/2\0.jpg\n"s, {},
       Refusal{error_code::kInvalidArgument, "2 行目に NUL 文字（値 0 のバイト）があります。"}},
      {"lines counted across CR alone and CR LF", "/p/1.jpg\r/p/2.jpg\r\n\r\n\0"s, {},
       Refusal{error_code::kInvalidArgument, "4 行目に NUL 文字（値 0 のバイト）があります。"}},
      {"the longest line", "/p/x.jpg\t" + longCaption + "\n", {{"/p/x.jpg", {longCaption}}}, {}},
      {"a line longer than 64 KiB", "/p/1.jpg\n/p/x.jpg\t" + longCaption + "c", {},
       Refusal{error_code::kInvalidArgument, "2 行目が 65535 バイトを超えています。"}},
      {"the longest path", longPath + "\tok", {{longPath, {"ok"}}}, {}},
      {"a path longer than a path can be", "/p/1.jpg\n" + longPath + "p\tok\n", {},
       Refusal{error_code::kInvalidArgument, "2 行目の写真の名前が 4095 バイトを超えています。"}},
      {"as many photographs as taken, blank lines between", "/p/1.jpg\n\n/p/2.jpg\n \n/p/3.jpg\n\n",
       {{"/p/1.jpg", {}}, {"/p/2.jpg", {}}, {"/p/3.jpg", {}}}, {}, 3},
      {"one photograph too many", "/p/1.jpg\n/p/2.jpg\n\n/p/3.jpg\n/p/4.jpg", {},
       Refusal{error_code::kOverflow, "5 行目で、写真が 3 枚を超えます。リストに入るのは 3 枚までです。"}, 3},
  };
  for (const Case& c : cases) {
    for (std::size_t piece : {0, 1, 2, 7}) {
      SCOPED_TRACE(std::string(c.what) + ", pieces of " + std::to_string(piece));
      if (!c.refusal) {
        EXPECT_EQ(Parse(c.bytes, piece, c.entryLimit), c.entries);
        continue;
      }
      try {
        Parse(c.bytes, piece, c.entryLimit);
        ADD_FAILURE() << "taken";
      } catch (const AppError& error) {
        EXPECT_EQ(error.number(), c.refusal->number);
        EXPECT_EQ(error.description(), "リスト「list.txt」の " + c.refusal->text);
      }
    }
  }
}

TEST(PhotoListReader, ListsLargerThan64MegabytesAreRefused) {
  const std::string lines(std::size_t{1} << 20, '\n');
  PhotoListParser parser("big.txt");
  for (int i = 0; i < 64; ++i) parser.Add(lines);
  try {
    parser.Add("\n");
    FAIL() << "a byte past 64 MB was taken";
  } catch (const AppError& error) {
    EXPECT_EQ(error.number(), error_code::kOverflow);
    EXPECT_EQ(error.description(), "リスト「big.txt」の 67108865 行目で、リストが 64 MB を超えます。");
  }
}

// Files, devices and names that are not there, as both callers open them.
TEST(PhotoListReader, FilesAndDevices) {
  ScratchFolder folder("photo-list");
  const std::string list = folder.File("写真.txt");
  const std::vector<PhotoEntry> entries{{"/p/1.jpg", {"a", "b"}}, {"/p/2.jpg", {}}, {"/p/3.jpg", {"c"}}};
  // What "リストを保存" writes reads back as it was.
  EXPECT_EQ(PhotoListText(entries), "/p/1.jpg\ta\tb\n/p/2.jpg\n/p/3.jpg\tc\n");
  test_support::WriteFile(list, PhotoListText(entries));
  EXPECT_EQ(ReadPhotoListFile(list), entries);
  test_support::WriteFile(list, "");
  EXPECT_EQ(ReadPhotoListFile(list), std::vector<PhotoEntry>{});

  struct Case {
    std::string path;
    std::int32_t number;
    std::string text;
  };
  const Case cases[] = {
      // A device that never ends is refused at its first byte, not read into memory.
      {"/dev/zero", error_code::kInvalidArgument, "リスト「/dev/zero」の 1 行目に NUL 文字"},
      {folder.File("ない.txt"), error_code::kPathNotFound, "ファイル「" + folder.File("ない.txt") + "」が見つかりません。"},
      {folder.path().string(), error_code::kPathFileAccessError, "はフォルダのため読み込めません。"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    try {
      ReadPhotoListFile(c.path);
      ADD_FAILURE() << "read";
    } catch (const AppError& error) {
      EXPECT_EQ(error.number(), c.number);
      EXPECT_NE(error.description().find(c.text), std::string::npos) << error.description();
    }
  }
}

}  // namespace
}  // namespace tavolen::generation
