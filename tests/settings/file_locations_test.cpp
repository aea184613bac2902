#include "settings/file_locations.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <set>
#include <string>

#include "core/app_error.h"
#include "core/program_state.h"
#include "platform/cp932.h"
#include "settings/settings.h"
#include "test_support.h"

namespace tavolen::settings {
namespace {

using testing::ReadFile;
using testing::WriteFile;

std::string B(const std::string& utf8) { return platform::Utf8ToCp932(utf8); }

std::string Shipped(int imagesPerPage = 3) {
  return B("; shipped\r\n[Soft]\r\n画像縦=7.5\r\n画像横=10\r\nコメント=5\r\n画像行=1\r\nページ行=1\r\n繰返数=" +
           std::to_string(imagesPerPage) + "\r\nフォルダ=\r\n");
}

// A program folder (app/), a user's folder not made yet (home/.config/tavolen/),
// a data folder (share/tavolen/) with the shipped copies and a site's folder
// (etc/tavolen/) not made yet.
class FileLocations : public ::testing::Test {
 protected:
  FileLocations()
      : folders_(root_.File("app/"), root_.File("home/.config/tavolen/"), root_.File("share/tavolen/"),
                 root_.File("etc/tavolen/")),
        saved_(Settings()) {
    std::filesystem::create_directories(root_.File("app"));
    std::filesystem::create_directories(root_.File("share/tavolen"));
    std::filesystem::create_directories(root_.File("home"));
    WriteFile(Data("Ostrel.ini"), Shipped());
    WriteFile(Data("list.dat"), "shipped template");
  }
  ~FileLocations() override { Settings() = saved_; }

  std::string App(const std::string& name) const { return State().AppFolder + name; }
  std::string User(const std::string& name) const { return State().UserFolder + name; }
  std::string Data(const std::string& name) const { return State().DataFolder + name; }
  std::string Site(const std::string& name) const { return State().SiteFolder + name; }

  testing::ScratchFolder root_;
  testing::AppFolderScope folders_;
  SettingsRecord saved_;
};

TEST_F(FileLocations, AProgramFolderThatHoldsTheSettingsFileKeepsEverything) {
  for (const std::string name : {"Ostrel.ini", "OSTREL.INI"}) {
    SCOPED_TRACE(name);
    WriteFile(App(name), Shipped(4));
    std::filesystem::create_directories(User(""));
    WriteFile(User("list.dat"), "the user's template");
    EXPECT_EQ(SettingsFolder(), State().AppFolder);
    EXPECT_EQ(SettingsFilePath(), App(name));
    EXPECT_EQ(TemplateFilePath(), App("list.dat"));
    WriteFile(App("LIST.DAT"), "portable template");
    EXPECT_EQ(TemplateFilePath(), App("LIST.DAT"));
    LoadSettings();
    EXPECT_EQ(Settings().ImagesPerPage, 4);
    StoreSettings();
    EXPECT_FALSE(testing::Exists(User("Ostrel.ini")));
    std::filesystem::remove_all(User(""));
    std::filesystem::remove(App(name));
    std::filesystem::remove(App("LIST.DAT"));
  }
}

TEST_F(FileLocations, TheFirstLoadCopiesTheShippedSettingsIntoTheUsersFolder) {
  EXPECT_EQ(SettingsFilePath(), User("Ostrel.ini"));
  EXPECT_EQ(TemplateFilePath(), Data("list.dat"));
  Settings() = SettingsRecord{};
  LoadSettings();
  EXPECT_EQ(Settings().ImageHeightCm, 7.5);
  EXPECT_EQ(ReadFile(User("Ostrel.ini")), Shipped());
  struct stat info {};
  ASSERT_EQ(::stat(State().UserFolder.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);

  // Saved where it was read; the shipped copy stays as it is.
  Settings().ImagesPerPage = 9;
  StoreSettings();
  EXPECT_EQ(ReadFile(Data("Ostrel.ini")), Shipped());
  EXPECT_EQ(ReadFile(User("Ostrel.ini")), Shipped(9)) << "comments of the shipped copy kept";
  // An edit by hand is what the next load reads.
  WriteFile(User("Ostrel.ini"), Shipped(5));
  LoadSettings();
  EXPECT_EQ(Settings().ImagesPerPage, 5);
  // A user's file removed is made again from the shipped one, and so is an
  // empty one, in whatever letter case it has.
  std::filesystem::remove(User("Ostrel.ini"));
  LoadSettings();
  EXPECT_EQ(Settings().ImagesPerPage, 3);
  for (const std::string name : {"Ostrel.ini", "OSTREL.INI"}) {
    SCOPED_TRACE(name);
    std::filesystem::remove(User("Ostrel.ini"));
    WriteFile(User(name), "");
    Settings() = SettingsRecord{};
    LoadSettings();
    EXPECT_EQ(Settings().ImagesPerPage, 3);
    EXPECT_EQ(ReadFile(User(name)), Shipped());
    std::filesystem::remove(User(name));
  }
}

TEST_F(FileLocations, TheSitesDefaultsComeBeforeTheShippedOnes) {
  std::filesystem::create_directories(Site(""));
  WriteFile(Site("Ostrel.ini"), Shipped(2));
  WriteFile(Site("List.dat"), "the site's template");
  EXPECT_EQ(TemplateFilePath(), Site("List.dat"));
  // A new user's first load copies the site's settings, not the shipped ones.
  LoadSettings();
  EXPECT_EQ(Settings().ImagesPerPage, 2);
  EXPECT_EQ(ReadFile(User("Ostrel.ini")), Shipped(2));
  // Once the user has a file, a later change of the site's is not the user's.
  WriteFile(Site("Ostrel.ini"), Shipped(4));
  LoadSettings();
  EXPECT_EQ(Settings().ImagesPerPage, 2);
  // The user's own template still comes first.
  WriteFile(User("list.dat"), "the user's template");
  EXPECT_EQ(TemplateFilePath(), User("list.dat"));
  std::filesystem::remove(User("list.dat"));

  // Each file on its own: without a site's settings file the shipped one is
  // copied, and without a site's template the shipped one is used.
  std::filesystem::remove(User("Ostrel.ini"));
  std::filesystem::remove(Site("Ostrel.ini"));
  LoadSettings();
  EXPECT_EQ(ReadFile(User("Ostrel.ini")), Shipped());
  EXPECT_EQ(TemplateFilePath(), Site("List.dat"));
  std::filesystem::remove(Site("List.dat"));
  EXPECT_EQ(TemplateFilePath(), Data("list.dat"));
}

TEST_F(FileLocations, TheUsersOwnFilesAreFoundInAnyLetterCase) {
  std::filesystem::create_directories(User(""));
  WriteFile(User("OSTREL.INI"), Shipped(6));
  WriteFile(Data("LIST.DAT"), "shipped, other case");
  std::filesystem::remove(Data("list.dat"));
  EXPECT_EQ(TemplateFilePath(), Data("LIST.DAT"));
  WriteFile(User("List.Dat"), "the user's template");
  EXPECT_EQ(TemplateFilePath(), User("List.Dat"));
  LoadSettings();
  EXPECT_EQ(Settings().ImagesPerPage, 6);
  StoreSettings();
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(State().UserFolder)) {
    names.insert(entry.path().filename().string());
  }
  EXPECT_EQ(names, (std::set<std::string>{"OSTREL.INI", "List.Dat"}));
}

TEST_F(FileLocations, AReadOnlySettingsFileInTheProgramFolderIsNotWrittenElsewhere) {
  WriteFile(App("Ostrel.ini"), Shipped());
  ::chmod(App("Ostrel.ini").c_str(), 0444);
  LoadSettings();
  Settings().ImagesPerPage = 8;
  try {
    StoreSettings();
    FAIL() << "stored";
  } catch (const AppError& error) {
    EXPECT_EQ(error.number(), error_code::kPermissionDenied);
    EXPECT_NE(error.description().find("「" + App("Ostrel.ini") + "」"), std::string::npos) << error.description();
  }
  EXPECT_FALSE(testing::Exists(State().UserFolder));
}

TEST_F(FileLocations, WhatCannotBeMadeIsReportedWithTheFileName) {
  // No shipped copy: the user's file is missing.
  std::filesystem::remove(Data("Ostrel.ini"));
  try {
    LoadSettings();
    FAIL() << "loaded";
  } catch (const AppError& error) {
    EXPECT_EQ(error.number(), error_code::kTypeMismatch);
    EXPECT_NE(error.description().find("「" + User("Ostrel.ini") + "」が見つかりません"), std::string::npos)
        << error.description();
  }
  // A file where the user's folder should be.
  WriteFile(Data("Ostrel.ini"), Shipped());
  std::filesystem::remove_all(root_.File("home/.config"));
  WriteFile(root_.File("home/.config"), "a file");
  try {
    LoadSettings();
    FAIL() << "loaded";
  } catch (const AppError& error) {
    EXPECT_EQ(error.number(), error_code::kPathNotFound);
    EXPECT_NE(error.description().find("「" + User("Ostrel.ini") + "」を作成できません"), std::string::npos)
        << error.description();
  }
}

}  // namespace
}  // namespace tavolen::settings
