// The hand-off to the desktop's spreadsheet program, with stand-ins for
// xdg-open, xdg-mime and soffice on PATH that record how they were started.

#include "platform/desktop_open.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/app_error.h"
#include "support/files.h"
#include "support/scratch_folder.h"

namespace tavolen::platform {
namespace {

namespace fs = std::filesystem;

// Saves an environment variable and puts it back afterwards.
class SavedVariable {
 public:
  // An unset variable leaves value_ empty while one set to an empty string is kept, so the
  // destructor knows whether to set or unset.
  explicit SavedVariable(const char* name) : name_(name) {
    if (const char* v = std::getenv(name)) value_ = v;
  }
  ~SavedVariable() {
    if (value_) {
      ::setenv(name_, value_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> value_;
};

// Lines of a record file written by a stand-in: "name=...", "argc=N", one
// "arg=..." per argument, "sid=..." and "pid=...".
std::vector<std::string> Lines(const std::string& text) {
  // The newline that ends the last line adds no empty entry, so a record with one argument gives
  // exactly five lines.
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class DesktopOpenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    bin_ = root_ / "bin";
    fs::create_directories(bin_);
    record_ = root_ / "record.txt";
    ::setenv("TAVOLEN_FAKE_RECORD", record_.c_str(), 1);
    ::setenv("PATH", bin_.c_str(), 1);  // only the stand-ins: the real programs stay out of reach
    ::setenv("DISPLAY", ":97", 1);
    ::unsetenv("WAYLAND_DISPLAY");
    workbook_ = root_ / "out.xls";
    std::ofstream(workbook_) << "workbook";
  }
  void Script(const std::string& name, const std::string& body) {
    const fs::path p = bin_ / name;
    // The temporary stream closes at the end of this statement, so the script is complete before
    // it can run. An existing script of that name is overwritten.
    std::ofstream(p) << "#!/bin/sh\n" << body;
    ::chmod(p.c_str(), 0755);
  }
  // A program that records its arguments, its session and its pid, then
  // exits with `status` or, with `keepRunning`, stays for a while as a
  // program showing a file would.
  void Recorder(const std::string& name, int status = 0, bool keepRunning = false) {
    Script(name,
           "{\n"
           "  echo 'name=" + name + "'\n"
           "  echo \"argc=$#\"\n"
           "  for a in \"$@\"; do printf 'arg=%s\\n' \"$a\"; done\n"
           "  read -r stat < /proc/$$/stat\n"
           "  set -- $stat\n"
           "  echo \"sid=$6\"\n"
           "  echo \"pid=$1\"\n"
           "} > \"$TAVOLEN_FAKE_RECORD.part\"\n"
           "/bin/mv \"$TAVOLEN_FAKE_RECORD.part\" \"$TAVOLEN_FAKE_RECORD\"\n" +
               std::string(keepRunning ? "exec /bin/sleep 3\n" : "") + "exit " + std::to_string(status) + "\n");
  }
  // xdg-mime answering every file type with `type` and its default program with `program`.
  void Mime(const std::string& type, const std::string& program) {
    // The question is the second argument, as in `xdg-mime query default TYPE`. The exit status is
    // 0 either way, so a missing association shows only as empty output.
    Script("xdg-mime",
           "case \"$2\" in\n"
           "  filetype) echo '" + type + "' ;;\n"
           "  default) [ \"$3\" = 'application/vnd.ms-excel' ] && echo '" + program + "' ;;\n"
           "esac\n"
           "exit 0\n");
  }

  // The record, once the stand-in has written it (it may still be starting).
  std::vector<std::string> WaitForRecord() {
    // Waits at most 500 times 10 ms, about five seconds. A record left by an earlier call would
    // end the wait at once, so loops that read the record remove it first.
    for (int i = 0; i < 500 && !fs::exists(record_); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return Lines(test_support::ReadFile(record_));
  }

  void ExpectNoProgram(const std::string& fileName) {
    try {
      OpenInDesktopSpreadsheet(fileName);
      FAIL() << "expected a failure";
    } catch (const AppError& e) {
      EXPECT_EQ(e.number(), kNoProgramForFile);
      EXPECT_NE(e.description().find(fs::absolute(fileName).string()), std::string::npos) << e.description();
    }
  }

  const test_support::ScratchFolder scratch_{"desktop-open"};
  const fs::path root_ = scratch_.path();
  fs::path bin_, record_, workbook_;
  // Filled during construction, before SetUp changes the environment. As the last members they are
  // destroyed first, so the variables are back before the scratch folder goes.
  SavedVariable path_{"PATH"}, display_{"DISPLAY"}, wayland_{"WAYLAND_DISPLAY"}, record_var_{"TAVOLEN_FAKE_RECORD"};
};

TEST_F(DesktopOpenTest, HandsTheFileToTheAssociatedProgramThroughXdgOpen) {
  Mime("application/vnd.ms-excel", "calc.desktop");
  Recorder("xdg-open");
  Recorder("soffice", 0);  // present, but the association comes first
  OpenInDesktopSpreadsheet(workbook_.string());
  const auto lines = WaitForRecord();
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], "name=xdg-open");
  EXPECT_EQ(lines[1], "argc=1");
  EXPECT_EQ(lines[2], "arg=" + workbook_.string());
  // A session of its own: it is not ended with this program.
  EXPECT_EQ(lines[3], "sid=" + lines[4].substr(4));
  // A session has its founder's pid as its id, so "pid=1234" goes with "sid=1234" above; this line
  // rules out the test's own session.
  EXPECT_NE(lines[3], "sid=" + std::to_string(::getsid(0)));
}

TEST_F(DesktopOpenTest, FileNamesReachTheProgramAsOneUnchangedArgument) {
  Mime("application/vnd.ms-excel", "calc.desktop");
  Recorder("xdg-open");
  // Most of these hold characters that a shell would split, expand or run; argc must stay 1 for
  // each of them.
  const std::vector<std::string> names = {
      "with space.xls", "$(touch injected).xls", "a;touch injected;.xls", "quote'\"`.xls", "-dash.xls",
      "現場写真　２０２４.xls", "*.xls",
  };
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    fs::remove(record_);
    const fs::path file = root_ / name;
    std::ofstream(file) << "workbook";
    OpenInDesktopSpreadsheet(file.string());
    const auto lines = WaitForRecord();
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[1], "argc=1");
    EXPECT_EQ(lines[2], "arg=" + file.string());
  }
  EXPECT_FALSE(fs::exists(root_ / "injected"));
  EXPECT_FALSE(fs::exists(fs::current_path() / "injected"));
}

TEST_F(DesktopOpenTest, ARelativeNameIsMadeAbsolute) {
  Mime("application/vnd.ms-excel", "calc.desktop");
  Recorder("xdg-open");
  const fs::path before = fs::current_path();
  // "out.xls" names the workbook only while root_ is the current folder, so the name has to be
  // resolved during the call.
  fs::current_path(root_);
  OpenInDesktopSpreadsheet("out.xls");
  fs::current_path(before);
  const auto lines = WaitForRecord();
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0], "name=xdg-open");
  EXPECT_EQ(lines[2], "arg=" + workbook_.string());
}

TEST_F(DesktopOpenTest, FallsBackToTheOfficeSuiteWithoutAnAssociation) {
  struct Case {
    const char* what;
    bool xdgOpen;
    bool xdgMime;
    const char* program;  // xdg-mime's default answer
    const char* office;   // the office program on PATH
  };
  // The rows without an association still have xdg-open, which must be passed over; the third has
  // an association but no xdg-open to use it.
  const Case cases[] = {
      {"no association", true, true, "", "soffice"},
      {"no xdg-mime to ask", true, false, "", "soffice"},
      {"no xdg-open", false, true, "calc.desktop", "soffice"},
      {"only the Calc starter", true, true, "", "localc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(bin_);
    fs::create_directories(bin_);
    fs::remove(record_);
    if (c.xdgMime) Mime("application/vnd.ms-excel", c.program);
    if (c.xdgOpen) Recorder("xdg-open");
    Recorder(c.office);
    OpenInDesktopSpreadsheet(workbook_.string());
    const auto lines = WaitForRecord();
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], std::string("name=") + c.office);
    EXPECT_EQ(lines[1], "argc=1");
    EXPECT_EQ(lines[2], "arg=" + workbook_.string());
  }
}

TEST_F(DesktopOpenTest, AnUnknownFileTypeIsAskedAsAnExcelWorkbook) {
  Mime("", "calc.desktop");  // filetype gives nothing: the default of .xls files applies
  Recorder("xdg-open");
  OpenInDesktopSpreadsheet(workbook_.string());
  const auto lines = WaitForRecord();
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0], "name=xdg-open");
  EXPECT_EQ(lines[2], "arg=" + workbook_.string());
}

TEST_F(DesktopOpenTest, NoProgramAtAllFailsNamingTheFile) {
  Mime("application/vnd.ms-excel", "");
  Recorder("xdg-open");
  ExpectNoProgram(workbook_.string());
  EXPECT_FALSE(fs::exists(record_)) << "xdg-open must not be tried without an association";
}

TEST_F(DesktopOpenTest, NoDisplayFailsBeforeAnythingStarts) {
  Mime("application/vnd.ms-excel", "calc.desktop");
  Recorder("xdg-open");
  ::unsetenv("DISPLAY");
  ExpectNoProgram(workbook_.string());
  ::setenv("DISPLAY", "", 1);
  ExpectNoProgram(workbook_.string());
  EXPECT_FALSE(fs::exists(record_));
  ::setenv("WAYLAND_DISPLAY", "wayland-0", 1);
  // DISPLAY is still empty here, so WAYLAND_DISPLAY alone must be enough.
  OpenInDesktopSpreadsheet(workbook_.string());
  EXPECT_FALSE(WaitForRecord().empty());
}

// The call has to notice the quick end and its status, not just that the program started. No
// office program is on PATH to take over.
TEST_F(DesktopOpenTest, AProgramThatGivesUpAtOnceIsAFailure) {
  Mime("application/vnd.ms-excel", "calc.desktop");
  for (int status : {3, 4}) {
    SCOPED_TRACE(status);
    Recorder("xdg-open", status);
    ExpectNoProgram(workbook_.string());
  }
  // Killed by a signal.
  Script("xdg-open", "kill -9 $$\n");
  ExpectNoProgram(workbook_.string());
}

TEST_F(DesktopOpenTest, AProgramThatIsStillRunningIsShowingTheFile) {
  Mime("application/vnd.ms-excel", "calc.desktop");
  Recorder("xdg-open", 0, true);
  OpenInDesktopSpreadsheet(workbook_.string());
  const auto lines = WaitForRecord();
  ASSERT_EQ(lines.size(), 5u);
  // It was still running when the call returned.
  EXPECT_EQ(::kill(std::stoi(lines[4].substr(4)), 0), 0);
}

TEST_F(DesktopOpenTest, AProgramThatCannotBeStartedIsAFailure) {
  Mime("application/vnd.ms-excel", "calc.desktop");
  // Executable but not a program the system can start.
  const fs::path p = bin_ / "xdg-open";
  // The literal is split because E is a hex digit: in one piece, the escape \x7f would swallow it.
  std::ofstream(p) << "\x7f" "ELF garbage";
  ::chmod(p.c_str(), 0755);
  ExpectNoProgram(workbook_.string());
}

TEST_F(DesktopOpenTest, AMissingFileIsReportedAsSuch) {
  Mime("application/vnd.ms-excel", "calc.desktop");
  Recorder("xdg-open");
  // A missing file, a missing folder and a folder in place of a file must all give the same
  // number, even with a working association.
  for (const fs::path& missing : {root_ / "gone.xls", root_ / "no-folder" / "out.xls", root_}) {
    SCOPED_TRACE(missing.string());
    try {
      OpenInDesktopSpreadsheet(missing.string());
      FAIL() << "expected a failure";
    } catch (const AppError& e) {
      EXPECT_EQ(e.number(), error_code::kFileNotFound);
      EXPECT_NE(e.description().find(missing.string()), std::string::npos) << e.description();
    }
  }
  EXPECT_THROW(OpenInDesktopSpreadsheet(""), AppError);
  EXPECT_FALSE(fs::exists(record_));
}

}  // namespace
}  // namespace tavolen::platform
