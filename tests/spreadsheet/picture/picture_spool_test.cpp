// The picture spool's failures: a disk that fills while prepared pictures
// wait for the save is reported naming the folder whose disk is full, which
// is the system's temporary folder when the folder given takes no scratch
// file.

#include "spreadsheet/picture/picture_spool.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "core/app_error.h"
#include "support/file_size_limit.h"
#include "support/scratch_folder.h"

namespace tavolen::spreadsheet::picture {
namespace {

using test_support::FileSizeLimit;

TEST(PictureSpool, AFullDiskNamesTheFolderTheScratchFileIsIn) {
  test_support::ScratchFolder dir("spool");
  const struct {
    std::string folder;
    std::string named;
    const char* what;
  } cases[] = {
      {dir.path().string(), dir.path().string(), "a folder that takes the file"},
      {dir.File("missing"), P_tmpdir, "a folder that is not there: the system's temporary folder"},
      {"", P_tmpdir, "no folder: the system's temporary folder"},
  };
  const std::vector<std::uint8_t> picture(std::size_t{1} << 16, 0xAB);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PictureSpool spool(c.folder);
    std::uint64_t at = 0;
    bool written = true;
    {
      const FileSizeLimit limit(4096);
      written = spool.Append(picture, at);
    }
    ASSERT_FALSE(written);
    try {
      spool.Fail("/photos/p1.jpg");
      ADD_FAILURE() << "no failure";
    } catch (const AppError& e) {
      EXPECT_EQ(e.number(), error_code::kDiskFull);
      EXPECT_NE(e.description().find("フォルダ「" + c.named + "」"), std::string::npos) << e.description();
    }
  }
}

}  // namespace
}  // namespace tavolen::spreadsheet::picture
