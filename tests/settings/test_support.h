#pragma once
// Helpers of the settings tests: the test data, the program folder, and the
// shared scratch folders and whole-file reads.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>

#include "core/app_error.h"
#include "core/program_state.h"
#include "support/files.h"
#include "support/scratch_folder.h"
#include "support/without_privileges.h"

namespace tavolen::settings::testing {

using test_support::Exists;
using test_support::ReadFile;
using test_support::ScratchFolder;
using test_support::WriteFile;

inline std::string DataFile(const std::string& name) {
  return ReadFile(std::string(TAVOLEN_TEST_DATA_DIR) + "/settings/" + name);
}

// Replaces every occurrence of from in text.
inline std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t pos = 0; (pos = text.find(from, pos)) != std::string::npos; pos += to.size()) {
    text.replace(pos, from.size(), to);
  }
  return text;
}

using test_support::AppErrorNumberWithoutPrivileges;
using test_support::RunningAsSuperuser;

// Points AppFolder (and UserFolder, DataFolder and SiteFolder, empty unless
// given) at scratch folders for one test and restores them afterwards.
class AppFolderScope {
 public:
  explicit AppFolderScope(const std::string& folder, const std::string& user = {}, const std::string& data = {},
                          const std::string& site = {})
      : saved_{State().AppFolder, State().UserFolder, State().DataFolder, State().SiteFolder} {
    State().AppFolder = folder;
    State().UserFolder = user;
    State().DataFolder = data;
    State().SiteFolder = site;
  }
  ~AppFolderScope() {
    State().AppFolder = saved_[0];
    State().UserFolder = saved_[1];
    State().DataFolder = saved_[2];
    State().SiteFolder = saved_[3];
  }
  AppFolderScope(const AppFolderScope&) = delete;
  AppFolderScope& operator=(const AppFolderScope&) = delete;

 private:
  std::string saved_[4];
};

}  // namespace tavolen::settings::testing
