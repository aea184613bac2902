// A named pipe, a device or a folder in the place of the settings file is
// refused at once. Opening a pipe used to wait for a writer for ever, and
// reading /dev/zero as the settings file never ended.

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/app_error.h"
#include "settings/atomic_file.h"
#include "support/named_pipe.h"
#include "support/scratch_folder.h"

namespace {

using tavolen::AppError;
using tavolen::test_support::ErrorNumberGuardingPipe;
using tavolen::test_support::ScratchFolder;

TEST(SpecialFiles, SettingsFileThatIsANamedPipeIsRefused) {
  const ScratchFolder folder("pipe-settings");
  const std::string pipe = folder.File("Ostrel.ini");
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  EXPECT_EQ(ErrorNumberGuardingPipe([&] { tavolen::settings::ReadWholeFile(pipe); }, pipe), 75);
}

TEST(SpecialFiles, SettingsFileThatIsADeviceIsRefused) {
  const ScratchFolder folder("device-settings");
  const std::string link = folder.File("Ostrel.ini");
  std::filesystem::create_symlink("/dev/zero", link);
  EXPECT_EQ(ErrorNumberGuardingPipe([&] { tavolen::settings::ReadWholeFile(link); }, link), 75);
}

TEST(SpecialFiles, SettingsFileThatIsAFolderKeepsItsMessage) {
  const ScratchFolder folder("folder-settings");
  const std::string inside = folder.File("Ostrel.ini");
  std::filesystem::create_directory(inside);
  try {
    tavolen::settings::ReadWholeFile(inside);
    FAIL() << "read a folder";
  } catch (const AppError& e) {
    EXPECT_EQ(e.number(), 75);
    EXPECT_NE(e.description().find("フォルダ"), std::string::npos) << e.description();
  }
}

}  // namespace
