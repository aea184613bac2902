// Saving a workbook file: the process-wide umask is never touched (picture
// workers create their spool files while the save runs), a new file gets the
// permissions the umask gives, and a symbolic link at the name stays.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string>

#include "support/files.h"
#include "support/scratch_folder.h"
#include "spreadsheet/cfb/compound_file.h"
#include "spreadsheet/xls/workbook_reader.h"
#include "spreadsheet/xls/workbook_writer.h"

// Every call of umask in this test program is counted.
namespace {
std::atomic<int> umaskCalls{0};
}
extern "C" mode_t umask(mode_t mask) noexcept {
  umaskCalls.fetch_add(1);
  return static_cast<mode_t>(::syscall(SYS_umask, mask));
}

namespace tavolen::spreadsheet::xls {
namespace {

namespace fs = std::filesystem;

TEST(WorkbookSave, NeverChangesTheUmaskAndReachesTheFileBehindALink) {
  test_support::ScratchFolder dir("save");
  const std::string templatePath = std::string(TAVOLEN_SOURCE_DIR) + "/templates/list.dat";
  auto file = cfb::CompoundFileReader::Open(templatePath);
  auto wb = ReadWorkbook(*file);
  wb->properties.title = "題名";

  const mode_t mask = static_cast<mode_t>(::syscall(SYS_umask, 022));
  ::syscall(SYS_umask, mask);
  umaskCalls = 0;
  const std::string fresh = dir.File("new.xls");
  SaveWorkbookFile(*wb, file.get(), fresh, nullptr);
  EXPECT_EQ(umaskCalls.load(), 0);
  struct stat info {};
  ASSERT_EQ(::stat(fresh.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0666 & ~mask);

  fs::create_directory(dir.path() / "real");
  const std::string real = dir.File("real/book.xls");
  test_support::WriteFile(real, "an older workbook");
  fs::create_symlink(real, dir.File("link.xls"));
  SaveWorkbookFile(*wb, file.get(), dir.File("link.xls"), nullptr);
  EXPECT_TRUE(fs::is_symlink(dir.File("link.xls")));
  EXPECT_EQ(test_support::ReadFile(real), test_support::ReadFile(fresh));
  EXPECT_EQ(umaskCalls.load(), 0);
}

}  // namespace
}  // namespace tavolen::spreadsheet::xls
