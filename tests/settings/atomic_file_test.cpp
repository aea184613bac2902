#include "settings/atomic_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <set>
#include <string>

#include "core/app_error.h"
#include "support/file_size_limit.h"
#include "test_support.h"

namespace tavolen::settings {
namespace {

using testing::ReadFile;
using testing::ScratchFolder;
using testing::WriteFile;

mode_t ModeOf(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

// Calls f, which must throw AppError with that number and a description naming path.
template <typename F>
void ExpectAppError(F f, std::int32_t number, const std::string& path, const std::string& alsoContains = "") {
  try {
    f();
    ADD_FAILURE() << "no error for " << path;
  } catch (const AppError& error) {
    EXPECT_EQ(error.number(), number) << error.description();
    EXPECT_NE(error.description().find("「" + path + "」"), std::string::npos) << error.description();
    EXPECT_NE(error.description().find(alsoContains), std::string::npos) << error.description();
  }
}

TEST(ReadWholeFile, ReadsBytesOrNothingForAMissingFile) {
  ScratchFolder folder;
  const std::string file = folder.File("a.ini");
  EXPECT_EQ(ReadWholeFile(file), std::nullopt);
  EXPECT_EQ(ReadWholeFile(folder.File("missing/a.ini")), std::nullopt);
  const std::string bytes = std::string("x\0\r\n\x83\x5C", 6) + std::string(20000, 'y');
  WriteFile(file, bytes);
  EXPECT_EQ(ReadWholeFile(file), bytes);
  EXPECT_EQ(ReadWholeFile(file + "/a.ini"), std::nullopt) << "a file used as a folder";
}

TEST(ReadWholeFile, FailsForAFolderOrAFileItMayNotRead) {
  ScratchFolder folder;
  ExpectAppError([&] { ReadWholeFile(folder.path()); }, error_code::kPathFileAccessError, folder.path(), "フォルダ");
  const std::string file = folder.File("secret.ini");
  WriteFile(file, "[Soft]\r\n");
  ::chmod(folder.path().c_str(), 0755);
  ::chmod(file.c_str(), 0644);
  EXPECT_EQ(testing::AppErrorNumberWithoutPrivileges([&] { ReadWholeFile(file); }), 0);
  ::chmod(file.c_str(), 0200);
  EXPECT_EQ(testing::AppErrorNumberWithoutPrivileges([&] { ReadWholeFile(file); }), error_code::kPermissionDenied);
}

TEST(ReplaceFileContent, CreatesOrReplacesTheFileAndLeavesNothingElse) {
  ScratchFolder folder;
  const std::string file = folder.File("Ostrel.ini");
  ReplaceFileContent(file, "first\r\n");
  EXPECT_EQ(ReadFile(file), "first\r\n");
  const mode_t mask = ::umask(0);
  ::umask(mask);
  EXPECT_EQ(ModeOf(file), 0666 & ~mask);
  ReplaceFileContent(file, "");
  EXPECT_EQ(ReadFile(file), "");
  ReplaceFileContent(file, std::string(100000, 'z'));
  EXPECT_EQ(ReadFile(file), std::string(100000, 'z'));
  EXPECT_EQ(folder.Names(), std::set<std::string>{"Ostrel.ini"});
}

TEST(ReplaceFileContent, KeepsThePermissionBitsOfTheOldFile) {
  ScratchFolder folder;
  const std::string file = folder.File("Ostrel.ini");
  WriteFile(file, "old");
  ::chmod(file.c_str(), 0640);
  ReplaceFileContent(file, "new");
  EXPECT_EQ(ReadFile(file), "new");
  EXPECT_EQ(ModeOf(file), 0640u);
}

TEST(ReplaceFileContent, WritesThroughASymbolicLinkAndKeepsTheLink) {
  ScratchFolder folder;
  const std::string real = folder.File("real.ini");
  const std::string link = folder.File("Ostrel.ini");
  WriteFile(real, "old");
  std::filesystem::create_symlink(real, link);
  ReplaceFileContent(link, "new");
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(ReadFile(real), "new");
  EXPECT_EQ(folder.Names(), (std::set<std::string>{"Ostrel.ini", "real.ini"}));
}

TEST(ReplaceFileContent, ARefusedWriteThrowsAndLeavesTheOldFile) {
  ScratchFolder folder;
  const std::string file = folder.File("Ostrel.ini");
  WriteFile(file, "[Soft]\r\nold=1\r\n");
  WriteFile(folder.File("plain"), "not a folder");
  std::filesystem::create_directory(folder.File("dir.ini"));

  // A read-only file stays read-only even for the superuser.
  ::chmod(file.c_str(), 0444);
  ExpectAppError([&] { ReplaceFileContent(file, "new"); }, error_code::kPermissionDenied, file, "読み取り専用");
  EXPECT_EQ(ReadFile(file), "[Soft]\r\nold=1\r\n");
  EXPECT_EQ(ModeOf(file), 0444u);
  ::chmod(file.c_str(), 0644);

  ExpectAppError([&] { ReplaceFileContent(folder.File("missing/Ostrel.ini"), "new"); }, error_code::kPathNotFound,
                 folder.File("missing/Ostrel.ini"));
  ExpectAppError([&] { ReplaceFileContent(folder.File("plain/Ostrel.ini"), "new"); }, error_code::kPathNotFound,
                 folder.File("plain/Ostrel.ini"));
  ExpectAppError([&] { ReplaceFileContent(folder.File("dir.ini"), "new"); }, error_code::kPathFileAccessError,
                 folder.File("dir.ini"), "フォルダ");
  EXPECT_TRUE(std::filesystem::is_directory(folder.File("dir.ini")));
  EXPECT_EQ(folder.Names(), (std::set<std::string>{"Ostrel.ini", "dir.ini", "plain"}));
}

TEST(ReplaceFileContent, AFolderOrFileWithoutWriteAccessIsRefused) {
  ScratchFolder folder;
  const std::string file = folder.File("Ostrel.ini");
  WriteFile(file, "old");
  ::chmod(file.c_str(), 0666);
  ::chmod(folder.path().c_str(), 0555);
  EXPECT_EQ(testing::AppErrorNumberWithoutPrivileges([&] { ReplaceFileContent(file, "new"); }),
            error_code::kPermissionDenied);
  EXPECT_EQ(ReadFile(file), "old");
  if (testing::RunningAsSuperuser()) {
    // Another user's file in a folder that everyone may write: the rename
    // would replace it, but the file itself is not ours to write.
    ::chmod(file.c_str(), 0644);
    ::chmod(folder.path().c_str(), 0777);
    EXPECT_EQ(testing::AppErrorNumberWithoutPrivileges([&] { ReplaceFileContent(file, "new"); }),
              error_code::kPermissionDenied);
    EXPECT_EQ(ReadFile(file), "old");
    ::chmod(file.c_str(), 0666);
    EXPECT_EQ(testing::AppErrorNumberWithoutPrivileges([&] { ReplaceFileContent(file, "new"); }), 0);
    EXPECT_EQ(ReadFile(file), "new");
  }
  EXPECT_EQ(folder.Names(), std::set<std::string>{"Ostrel.ini"});
}

using test_support::FileSizeLimit;

TEST(ReplaceFileContent, AWriteStoppedHalfWayLeavesTheOldFileWhole) {
  ScratchFolder folder;
  const std::string file = folder.File("Ostrel.ini");
  const std::string old = "[Soft]\r\n" + std::string(100, 'o') + "\r\n";
  WriteFile(file, old);
  {
    FileSizeLimit limit(64);
    // The disk of the file's folder is full: the message names the folder.
    ExpectAppError([&] { ReplaceFileContent(file, std::string(4096, 'n')); }, error_code::kDiskFull,
                   file.substr(0, file.rfind('/')), "ディスクの空き容量が足りません。");
  }
  EXPECT_EQ(ReadFile(file), old);
  EXPECT_EQ(folder.Names(), std::set<std::string>{"Ostrel.ini"}) << "the half-written file is removed";
}

}  // namespace
}  // namespace tavolen::settings
