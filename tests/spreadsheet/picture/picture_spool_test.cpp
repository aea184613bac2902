// The picture spool's failures: a disk that fills while prepared pictures
// wait for the save is reported naming the folder whose disk is full, which
// is the system's temporary folder when the folder given takes no scratch
// file.

#include "spreadsheet/picture/picture_spool.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "core/app_error.h"
#include "support/scratch_folder.h"

namespace tavolen::spreadsheet::picture {
namespace {

// Files of this process may grow to `bytes` only while it lives (writes past
// that fail with EFBIG, which the program takes for a full disk).
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &was_);
    oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit now = was_;
    now.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &now);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &was_);
    std::signal(SIGXFSZ, oldHandler_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit was_{};
  void (*oldHandler_)(int) = SIG_DFL;
};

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
