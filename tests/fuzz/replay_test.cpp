// Replays every input the fuzz targets keep: the seeds (fuzz/corpus/TARGET/)
// and the inputs that once crashed, hung or broke a promise
// (fuzz/regressions/TARGET/), through the same check the target's fuzz program
// runs (fuzz/harness/TARGET_check.h), in an ordinary build and in the sanitizer build.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "../../fuzz/harness/compound_file_check.h"
#include "../../fuzz/harness/cp932_check.h"
#include "../../fuzz/harness/drawing_check.h"
#include "../../fuzz/harness/photo_run_check.h"
#include "../../fuzz/harness/picture_check.h"
#include "../../fuzz/harness/settings_file_check.h"
#include "../../fuzz/harness/shared.h"
#include "../../fuzz/harness/summary_information_check.h"
#include "../../fuzz/harness/template_run_check.h"
#include "../../fuzz/harness/workbook_check.h"
#include "../../fuzz/harness/workbook_stream_check.h"
#include "../../fuzz/harness/xlsx_package_check.h"

namespace {

namespace fs = std::filesystem;
using tavolen::fuzz::Input;

struct Target {
  const char* name;
  void (*run)(Input);
};

const Target kTargets[] = {
    {"compound_file", tavolen::fuzz::CompoundFile},
    {"workbook", tavolen::fuzz::Workbook},
    {"workbook_stream", tavolen::fuzz::WorkbookStream},
    {"drawing", tavolen::fuzz::Drawing},
    {"template_run", tavolen::fuzz::TemplateRun},
    {"xlsx_package", tavolen::fuzz::XlsxPackage},
    {"photo_run", tavolen::fuzz::PhotoRun},
    {"summary_information", tavolen::fuzz::SummaryInformation},
    {"picture", tavolen::fuzz::Picture},
    {"settings_file", tavolen::fuzz::SettingsFile},
    {"cp932", tavolen::fuzz::Cp932},
};

const fs::path kFuzzFolder = fs::path(TAVOLEN_SOURCE_DIR) / "fuzz";

struct Case {
  const Target* target;
  std::string kind;  // "corpus" or "regressions"
  fs::path file;
  std::string testName;
};

std::vector<Case> AllCases() {
  std::vector<Case> cases;
  std::set<std::string> names;
  for (const Target& t : kTargets) {
    for (const char* kind : {"corpus", "regressions"}) {
      const fs::path folder = kFuzzFolder / kind / t.name;
      if (!fs::is_directory(folder)) continue;
      std::vector<fs::path> files;
      for (const auto& e : fs::directory_iterator(folder)) {
        if (e.is_regular_file() && e.path().filename() != "README.md") files.push_back(e.path());
      }
      std::sort(files.begin(), files.end());
      for (const fs::path& f : files) {
        std::string name = std::string(t.name) + "_" + kind + "_";
        for (char c : f.filename().string()) {
          name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        }
        while (!names.insert(name).second) name += "_";
        cases.push_back({&t, kind, f, name});
      }
    }
  }
  return cases;
}

void PrintTo(const Case& c, std::ostream* os) { *os << c.file.string(); }

class KeptInput : public testing::TestWithParam<Case> {};

TEST_P(KeptInput, IsRefusedOrHandledWithoutBreakingAPromise) {
  const Case& c = GetParam();
  const std::vector<std::uint8_t> bytes = tavolen::fuzz::ReadFile(c.file.string());
  ASSERT_TRUE(fs::file_size(c.file) == bytes.size()) << c.file;
  try {
    c.target->run(Input(bytes.data(), bytes.size()));
  } catch (const tavolen::fuzz::HarnessFailure& failure) {
    FAIL() << c.file << ": " << failure.what();
  } catch (const std::exception& e) {
    FAIL() << c.file << ": an exception other than AppError left the reader: " << e.what();
  }
}

INSTANTIATE_TEST_SUITE_P(Fuzz, KeptInput, testing::ValuesIn(AllCases()),
                         [](const testing::TestParamInfo<Case>& info) { return info.param.testName; });

// Programs that need Qt are not replayed here (this test has no Qt): the
// main window's preview. Its fuzz program replays its own kept inputs.
const std::set<std::string> kQtPrograms = {"preview"};

// Every fuzz program is replayed here and starts from real files.
TEST(FuzzTargets, EachProgramHasAReplayAndSeeds) {
  std::set<std::string> programs;
  for (const auto& e : fs::directory_iterator(kFuzzFolder)) {
    const std::string file = e.path().filename().string();
    if (file.rfind("fuzz_", 0) == 0 && e.path().extension() == ".cpp") {
      const std::string name = file.substr(5, file.size() - 9);
      if (!kQtPrograms.count(name)) programs.insert(name);
      if (kQtPrograms.count(name)) {
        EXPECT_TRUE(fs::is_directory(kFuzzFolder / "corpus" / name)) << "no seeds for " << name;
        EXPECT_FALSE(fs::is_directory(kFuzzFolder / "regressions" / name))
            << "kept inputs of " << name << " need a replay with Qt";
      }
    }
  }
  std::set<std::string> replayed;
  for (const Target& t : kTargets) replayed.insert(t.name);
  EXPECT_EQ(programs, replayed);
  for (const Target& t : kTargets) {
    const fs::path seeds = kFuzzFolder / "corpus" / t.name;
    EXPECT_TRUE(fs::is_directory(seeds) && !fs::is_empty(seeds)) << "no seeds for " << t.name;
  }
}

}  // namespace
