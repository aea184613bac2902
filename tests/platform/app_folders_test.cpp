/*
 * Checks the folders the program works out for itself: the user's settings and cache folders from
 * the environment, the data and site folders from the program's own folder, and where the running
 * executable lies. Further cases cover a file-name lookup that falls back to other letter case and
 * the creation of private folders. The environment cases change the real process environment
 * through a scope object, so the call under test must run while that object lives. Lookup and
 * creation work on real files in a scratch folder.
 */
#include "platform/app_folders.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>

#include "core/app_error.h"
#include "support/files.h"
#include "support/scratch_folder.h"
#include "support/without_privileges.h"

namespace tavolen::platform {
namespace {

using test_support::ScratchFolder;
using test_support::WriteFile;

// Sets an environment variable (or removes it, for nullopt) for one scope.
class EnvironmentScope {
 public:
  EnvironmentScope(const char* name, std::optional<std::string> value) : name_(name) {
    // The old value is copied before setenv runs, since getenv's pointer may not outlive a change
    // of the variable.
    if (const char* old = std::getenv(name)) saved_ = old;
    if (value) ::setenv(name, value->c_str(), 1);
    else ::unsetenv(name);
  }
  // A variable that was unset is removed again instead of being left as an empty string; saved_
  // without a value marks that case.
  ~EnvironmentScope() {
    if (saved_) ::setenv(name_, saved_->c_str(), 1);
    else ::unsetenv(name_);
  }
  // A copy would restore the variable a second time, at the end of its own scope.
  EnvironmentScope(const EnvironmentScope&) = delete;
  EnvironmentScope& operator=(const EnvironmentScope&) = delete;

 private:
  const char* name_;
  std::optional<std::string> saved_;
};

TEST(AppFolders, TheUsersFolderFollowsXdgConfigHomeElseHome) {
  struct Case {
    std::optional<std::string> config;
    std::optional<std::string> home;
    std::string folder;
  } const cases[] = {
      {"/cfg", "/home/u", "/cfg/tavolen/"},
      {"/cfg/", "/home/u", "/cfg/tavolen/"},
      {std::nullopt, "/home/u", "/home/u/.config/tavolen/"},
      {"", "/home/u/", "/home/u/.config/tavolen/"},
      {"relative/cfg", "/home/u", "/home/u/.config/tavolen/"},  // a relative path is ignored
  };
  for (const Case& c : cases) {
    // Both scopes end with each pass, so one case's values do not reach the next.
    EnvironmentScope config("XDG_CONFIG_HOME", c.config);
    EnvironmentScope home("HOME", c.home);
    EXPECT_EQ(UserSettingsFolder(), c.folder) << c.config.value_or("(unset)");
  }
  // Without HOME the account's home folder.
  EnvironmentScope config("XDG_CONFIG_HOME", std::nullopt);
  EnvironmentScope home("HOME", std::nullopt);
  const std::string folder = UserSettingsFolder();
  EXPECT_EQ(folder.front(), '/');
  // "/.config/tavolen/" is 17 characters long; the account's home before it differs from machine
  // to machine, so just the tail is compared.
  EXPECT_EQ(folder.substr(folder.size() - 17), "/.config/tavolen/");
}

TEST(AppFolders, TheCacheFolderFollowsXdgCacheHomeElseHome) {
  struct Case {
    std::optional<std::string> cache;
    std::optional<std::string> home;
    std::string folder;
  } const cases[] = {
      {"/var/c", "/home/u", "/var/c/tavolen/"},
      {"/var/c/", "/home/u", "/var/c/tavolen/"},
      {std::nullopt, "/home/u", "/home/u/.cache/tavolen/"},
      {"", "/home/u/", "/home/u/.cache/tavolen/"},
      {"relative/c", "/home/u", "/home/u/.cache/tavolen/"},  // a relative path is ignored
  };
  // The settings' variable plays no part.
  EnvironmentScope config("XDG_CONFIG_HOME", "/cfg");
  for (const Case& c : cases) {
    EnvironmentScope cache("XDG_CACHE_HOME", c.cache);
    EnvironmentScope home("HOME", c.home);
    EXPECT_EQ(UserCacheFolder(), c.folder) << c.cache.value_or("(unset)");
  }
  EnvironmentScope cache("XDG_CACHE_HOME", std::nullopt);
  EnvironmentScope home("HOME", std::nullopt);
  const std::string folder = UserCacheFolder();
  EXPECT_EQ(folder.front(), '/');
  // Here the tail is 16 characters, "/.cache/tavolen/".
  EXPECT_EQ(folder.substr(folder.size() - 16), "/.cache/tavolen/");
}

TEST(AppFolders, TheDataFolderIsShareTavolenBesideTheProgramsParent) {
  EXPECT_EQ(InstalledDataFolder("/usr/bin"), "/usr/share/tavolen/");
  EXPECT_EQ(InstalledDataFolder("/opt/t/bin/"), "/opt/t/share/tavolen/");
  EXPECT_EQ(InstalledDataFolder("/tmp/root/usr/bin"), "/tmp/root/usr/share/tavolen/");
  EXPECT_EQ(InstalledDataFolder("bin"), "./share/tavolen/");
  // Cutting the last part of "a/.." would give "a", which is not its parent, so a further ".." is
  // appended instead.
  EXPECT_EQ(InstalledDataFolder("a/.."), "a/../../share/tavolen/");
}

// The folder above bin is the prefix, and a prefix whose last part is usr gives way to the folder
// above it: /tmp/root/usr/bin leads to /tmp/root/etc, while /usr/local/bin keeps /usr/local.
TEST(AppFolders, TheSiteFolderIsEtcTavolenAsThePrefixHasIt) {
  struct Case {
    const char* program;
    const char* site;
  } cases[] = {
      {"/usr/bin", "/etc/tavolen/"},
      {"/usr/bin/", "/etc/tavolen/"},
      {"/tmp/root/usr/bin", "/tmp/root/etc/tavolen/"},  // an unpacked package
      {"/usr/local/bin", "/usr/local/etc/tavolen/"},
      {"/opt/t/bin", "/opt/t/etc/tavolen/"},
      {"/bin", "/etc/tavolen/"},
      {"usr/bin", "./etc/tavolen/"},
      {"bin", "./etc/tavolen/"},
  };
  for (const Case& c : cases) EXPECT_EQ(InstalledSiteFolder(c.program), c.site) << c.program;
}

TEST(AppFolders, TheExecutableFolderHoldsThisTest) {
  const std::string folder = ExecutableFolder();
  EXPECT_EQ(folder, std::filesystem::canonical("/proc/self/exe").parent_path().string());
}

TEST(AppFolders, NamesAreFoundExactlyFirstThenInOtherLetterCase) {
  ScratchFolder dir("app-folders");
  const std::string folder = dir.path().string() + "/";
  EXPECT_EQ(FindNameIgnoringCase(folder, "Ostrel.ini"), std::nullopt);
  WriteFile(folder + "OSTREL.INI", "x");
  EXPECT_EQ(FindNameIgnoringCase(folder, "Ostrel.ini"), "OSTREL.INI");
  WriteFile(folder + "ostrel.ini", "x");
  // Both names match once case is ignored; "O" (0x4F) sorts before "o" (0x6F), so the upper-case
  // name wins.
  EXPECT_EQ(FindNameIgnoringCase(folder, "Ostrel.ini"), "OSTREL.INI") << "the first in byte order";
  WriteFile(folder + "Ostrel.ini", "x");
  // The exact name wins although OSTREL.INI still sorts before it.
  EXPECT_EQ(FindNameIgnoringCase(folder, "Ostrel.ini"), "Ostrel.ini");
  // Only ASCII letters fold; any kind of entry counts, a broken link too.
  EXPECT_EQ(FindNameIgnoringCase(folder, "Ostrel.inı"), std::nullopt);
  std::filesystem::create_symlink(folder + "nowhere", folder + "LIST.DAT");
  EXPECT_EQ(FindNameIgnoringCase(folder, "list.dat"), "LIST.DAT");
  // A folder that does not exist gives no name and no error.
  EXPECT_EQ(FindNameIgnoringCase(folder + "missing/", "list.dat"), std::nullopt);
}

TEST(AppFolders, CreateFoldersMakesThePathOpenToItsOwnerOnly) {
  ScratchFolder dir("app-folders");
  const std::string base = dir.path().string();
  CreateFolders(base + "/a/b/tavolen/");
  struct stat info {};
  ASSERT_EQ(::stat((base + "/a/b/tavolen").c_str(), &info), 0);
  EXPECT_TRUE(S_ISDIR(info.st_mode));
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  EXPECT_NO_THROW(CreateFolders(base + "/a/b/tavolen/")) << "already there";

  WriteFile(base + "/file", "x");
  // FAIL() returns from the test without throwing, so the handler sees just what CreateFolders
  // throws.
  try {
    CreateFolders(base + "/file/tavolen/");
    FAIL() << "created under a file";
  } catch (const AppError& error) {
    EXPECT_EQ(error.number(), error_code::kPathNotFound);
    EXPECT_NE(error.description().find(base + "/file"), std::string::npos) << error.description();
  }
  ::chmod(base.c_str(), 0755);
  ::chmod((base + "/a").c_str(), 0755);
  // Mode 0755 lets other users pass through both folders but not write there, so the refusal comes
  // from making c and not from reaching a. The call needs lowered privileges because root is not
  // held back by mode bits.
  EXPECT_EQ(test_support::AppErrorNumberWithoutPrivileges([&] { CreateFolders(base + "/a/c/"); }),
            error_code::kPermissionDenied);
}

}  // namespace
}  // namespace tavolen::platform
