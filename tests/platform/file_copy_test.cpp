/*
 * Checks that copying a file over another either puts the complete new content in place or leaves
 * the old target as it was, with no temporary file behind. Each test gets a fresh folder holding a
 * small template, copies it and then looks at content, permissions and the names in the folder.
 * Failures are compared by error number: 61 for a full disk, 70 for a refused target, 75 for
 * something that cannot be read or replaced as a file, 76 for a missing path. Cases that depend on
 * mode bits run as an unprivileged user, since the superuser would pass them.
 */
#include "platform/file_copy.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "core/app_error.h"
#include "support/error_number.h"
#include "support/files.h"
#include "support/scratch_folder.h"
#include "support/without_privileges.h"

namespace tavolen::platform {
namespace {

namespace fs = std::filesystem;

using tavolen::test_support::ReadFile;
using tavolen::test_support::WriteFile;

// Hidden files are included, so a leftover temporary file would show up in the comparison.
std::set<std::string> Names(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

using test_support::ErrorNumberOf;

using test_support::AppErrorNumberWithoutPrivileges;

class FileCopyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    chmod(root.c_str(), 0777);  // the unprivileged child works here too
    templateFile = root + "/list.dat";
    WriteFile(templateFile, "template bytes\n");
    chmod(templateFile.c_str(), 0644);
  }

  const test_support::ScratchFolder scratch{"copy"};
  // Built from scratch, which must stay declared before it.
  std::string root = scratch.path().string();
  std::string templateFile;
};

TEST_F(FileCopyTest, CopiesToANewFileAndLeavesNoTemporaryFile) {
  fs::create_directory(root + "/out");
  CopyFileOver(templateFile, root + "/out/site.xls");
  EXPECT_EQ(ReadFile(root + "/out/site.xls"), "template bytes\n");
  EXPECT_EQ(Names(root + "/out"), (std::set<std::string>{"site.xls"}));
}

TEST_F(FileCopyTest, ReplacesAnExistingFileKeepingItsPermissions) {
  const std::string target = root + "/site.xls";
  // Much longer than the 15 bytes of the template, so any remainder of the old content would be
  // noticed.
  WriteFile(target, std::string(100000, 'x'));
  chmod(target.c_str(), 0640);
  CopyFileOver(templateFile, target);
  EXPECT_EQ(ReadFile(target), "template bytes\n");
  struct stat st {};
  ASSERT_EQ(stat(target.c_str(), &st), 0);
  // 0640 is the old target's mode; the template has 0644, so a mode copied from there would fail.
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(Names(root), (std::set<std::string>{"list.dat", "site.xls"}));
}

TEST_F(FileCopyTest, CopiesLargeFilesExactlyAndOntoThemselves) {
  std::string bytes;
  // Successive bytes differ by 138 modulo 251, and the pattern repeats after 251 bytes. As 251 is
  // an odd prime, a block of a power-of-two size that was lost, doubled or moved changes the
  // content. The largest product, about 2.4 billion, still fits in 32 unsigned bits.
  for (unsigned i = 0; i < 300000; ++i) bytes += static_cast<char>((i * 7919u) % 251u);
  WriteFile(templateFile, bytes);
  CopyFileOver(templateFile, root + "/big.xls");
  EXPECT_EQ(ReadFile(root + "/big.xls"), bytes);
  // Source and target are the same file: emptying the target before reading would lose the
  // content.
  CopyFileOver(templateFile, templateFile);
  EXPECT_EQ(ReadFile(templateFile), bytes);
}

TEST_F(FileCopyTest, MissingFoldersAndAMissingTemplateArePathNotFound) {
  WriteFile(root + "/plain.txt", "not a folder");
  struct Case {
    const char* what;
    std::string from, to;
  };
  const std::vector<Case> cases = {
      {"template folder missing", root + "/nowhere/list.dat", root + "/a.xls"},
      {"template file missing", root + "/missing.dat", root + "/a.xls"},
      {"template below a file", root + "/plain.txt/list.dat", root + "/a.xls"},
      {"target folder missing", templateFile, root + "/nowhere/a.xls"},
      {"target below a file", templateFile, root + "/plain.txt/a.xls"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ErrorNumberOf([&] { CopyFileOver(c.from, c.to); }), 76);
  }
  // Neither a.xls nor a temporary file was made by any of the failed copies.
  EXPECT_EQ(Names(root), (std::set<std::string>{"list.dat", "plain.txt"}));
}

TEST_F(FileCopyTest, AFileHeldOpenBySpreadsheetProgramIsNotReplaced) {
  const std::string target = root + "/site.xls";
  WriteFile(target, "the user's workbook");
  // LibreOffice marks an open document with a file named ".~lock.", the document's name and "#",
  // in the same folder.
  WriteFile(root + "/.~lock.site.xls#", ",user,host,01.01.2024 10:00,file:///home/user/.config/libreoffice/4;");
  EXPECT_EQ(ErrorNumberOf([&] { CopyFileOver(templateFile, target); }), 70);
  EXPECT_EQ(ReadFile(target), "the user's workbook");
  // Another file in the same folder is not affected by that lock.
  CopyFileOver(templateFile, root + "/other.xls");
  EXPECT_EQ(ReadFile(root + "/other.xls"), "template bytes\n");
  // A lock left behind for a file that no longer exists does not block a new one.
  WriteFile(root + "/.~lock.gone.xls#", "stale");
  CopyFileOver(templateFile, root + "/gone.xls");
  EXPECT_EQ(ReadFile(root + "/gone.xls"), "template bytes\n");
}

TEST_F(FileCopyTest, AReadOnlyFolderOrFileIsPermissionDenied) {
  const std::string locked = root + "/locked";
  fs::create_directory(locked);
  WriteFile(locked + "/site.xls", "old");
  // The file itself may be written, so the refusal has to come from the folder, where no new file
  // can be created or renamed.
  chmod((locked + "/site.xls").c_str(), 0666);
  chmod(locked.c_str(), 0555);
  EXPECT_EQ(AppErrorNumberWithoutPrivileges([&] { CopyFileOver(templateFile, locked + "/new.xls"); }), 70);
  EXPECT_EQ(AppErrorNumberWithoutPrivileges([&] { CopyFileOver(templateFile, locked + "/site.xls"); }), 70);
  EXPECT_EQ(ReadFile(locked + "/site.xls"), "old");

  // A write-protected file in a folder that would allow the rename.
  const std::string target = root + "/protected.xls";
  WriteFile(target, "keep me");
  chmod(target.c_str(), 0444);
  // A rename asks for write access to the folder only, so the mode of the old file has to be
  // respected separately.
  EXPECT_EQ(AppErrorNumberWithoutPrivileges([&] { CopyFileOver(templateFile, target); }), 70);
  EXPECT_EQ(ReadFile(target), "keep me");
  EXPECT_EQ(Names(locked), (std::set<std::string>{"site.xls"}));
}

TEST_F(FileCopyTest, ADiskThatFillsUpLeavesTheOldTargetWhole) {
  std::string bytes(200000, 'b');
  WriteFile(templateFile, bytes);
  const std::string target = root + "/site.xls";
  WriteFile(target, "previous workbook");
  chmod(target.c_str(), 0666);
  // The child may write files of at most 4 KB, as if the disk were full.
  auto limitFileSize = [] {
    // By default this signal ends the process; when it is ignored, the write fails with an error
    // that the copy can report.
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit {4096, 4096};
    setrlimit(RLIMIT_FSIZE, &limit);
  };
  // 200000 bytes are to be written but only 4096 are allowed, so the copy breaks off in the
  // middle.
  EXPECT_EQ(AppErrorNumberWithoutPrivileges([&] { CopyFileOver(templateFile, target); }, limitFileSize), 61);
  EXPECT_EQ(ReadFile(target), "previous workbook");
  EXPECT_EQ(Names(root), (std::set<std::string>{"list.dat", "site.xls"}));
}

TEST_F(FileCopyTest, FoldersWhereFilesAreExpectedAreAccessErrors) {
  fs::create_directory(root + "/folder.xls");
  // A folder gives 75 on either side: as the target here, as the template in the next line.
  EXPECT_EQ(ErrorNumberOf([&] { CopyFileOver(templateFile, root + "/folder.xls"); }), 75);
  EXPECT_EQ(ErrorNumberOf([&] { CopyFileOver(root + "/folder.xls", root + "/a.xls"); }), 75);
  EXPECT_TRUE(fs::is_directory(root + "/folder.xls"));
  // An unreadable template is no missing template.
  chmod(templateFile.c_str(), 0000);
  // The number tells the cases apart: 76 would mean that the template is not there, 70 that the
  // target is refused.
  EXPECT_EQ(AppErrorNumberWithoutPrivileges([&] { CopyFileOver(templateFile, root + "/a.xls"); }), 75);
}

TEST_F(FileCopyTest, DescriptionsNameTheFile) {
  try {
    CopyFileOver(templateFile, root + "/nowhere/a.xls");
    FAIL() << "no error";
  } catch (const AppError& e) {
    // The message must hold the target's path, as that is the side that failed.
    EXPECT_NE(e.description().find(root + "/nowhere/a.xls"), std::string::npos) << e.description();
  }
}

}  // namespace
}  // namespace tavolen::platform
