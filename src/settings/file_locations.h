#pragma once
// Where the settings file and the template are found.
//
// A program folder (AppFolder) that holds "Ostrel.ini" is a portable copy:
// both files are read there, and the settings are written there. Otherwise
// the settings file is the one in the user's folder (UserFolder), made on
// first use from the site's default in SiteFolder (/etc/tavolen/) when there
// is one, else from the shipped copy in the data folder (DataFolder); the
// template is the user's own "list.dat" in UserFolder when there is one, else
// the site's in SiteFolder, else the shipped one in DataFolder. With no
// user's folder known (UserFolder empty) everything is in the program folder.
//
// When a file is missing under its exact name, a file of the same name in
// other letter case ("OSTREL.INI", "LIST.DAT") is used, under its own name.
// Every call looks at the folders anew.

#include <string>

namespace tavolen::settings {

inline constexpr const char* kTemplateFileName = "list.dat";

// The folder that the settings are read from and written to.
std::string SettingsFolder();

// The settings file: SettingsFolder() and the name found there.
std::string SettingsFilePath();

// The template workbook that a run copies.
std::string TemplateFilePath();

// Sets UserFolder to the user's folder, and SiteFolder and DataFolder to the
// site's and the data folder of a program installed in programFolder
// (without a separator at the end), as the program and the batch command do
// at start-up.
void UseInstalledFolders(const std::string& programFolder);

// When the settings are in the user's folder and it holds no settings file
// yet, or an empty one: creates the folder and copies the site's settings file
// into it, else the shipped one (when neither folder holds one, nothing is
// copied). Throws tavolen::AppError naming the folder or
// the file when that fails.
void PrepareUserSettings();

}  // namespace tavolen::settings
