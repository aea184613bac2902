// Showing a workbook in a program's window: which programs are tried, in
// which order, and how long the call waits. Stand-ins for xdg-mime, the
// desktop's handler, LibreOffice and Gnumeric on PATH record how they were
// started; a window watch of the test sees the "window" a stand-in shows.

#include "platform/desktop/desktop_open.h"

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
using std::chrono::milliseconds;

// Saves an environment variable and puts it back afterwards.
class SavedVariable {
 public:
  // Only remembers the value and changes nothing itself, so a test may set or unset the variable
  // as often as it likes in between.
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

// Line ends are dropped, a last line without one still counts, and empty text gives no lines.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// A "window" is shown when a stand-in has written the window file.
class MarkerWatch : public WindowWatch {
 public:
  explicit MarkerWatch(fs::path marker) : marker_(std::move(marker)) {}
  // Set to false, this plays a desktop where windows cannot be observed.
  bool canLook = true;
  std::vector<long> lastProcesses;
  bool CanLook() override { return canLook; }
  // The processes and the name are recorded for the test to inspect but do not affect the answer:
  // the window file alone decides. One left over from an earlier run would therefore count as a
  // window at once.
  bool Shown(const std::vector<long>& processes, const std::string& fileName) override {
    lastProcesses = processes;
    lastFileName = fileName;
    return fs::exists(marker_);
  }
  std::string lastFileName;

 private:
  fs::path marker_;
};

class DesktopOpenTest : public ::testing::Test {
 protected:
  // Runs after the SavedVariable members have stored the real environment, so everything set here
  // is undone when the fixture is destroyed.
  void SetUp() override {
    bin_ = root_ / "bin";
    fs::create_directories(bin_);
    fs::create_directories(root_ / "share" / "applications");
    record_ = root_ / "record.txt";
    window_ = root_ / "record.txt.window";
    ::setenv("TAVOLEN_FAKE_RECORD", record_.c_str(), 1);
    ::setenv("PATH", bin_.c_str(), 1);  // only the stand-ins: the real programs stay out of reach
    ::setenv("DISPLAY", ":97", 1);
    ::unsetenv("WAYLAND_DISPLAY");
    ::setenv("XDG_DATA_HOME", (root_ / "home").c_str(), 1);
    ::setenv("XDG_DATA_DIRS", (root_ / "share").c_str(), 1);
    workbook_ = root_ / "out.xls";
    std::ofstream(workbook_) << "workbook";
    watch_ = std::make_unique<MarkerWatch>(window_);
    // The hook gets a plain pointer while the fixture keeps ownership, so TearDown has to take it
    // back before watch_ is destroyed.
    SetWindowWatchForTesting(watch_.get());
    ViewerWaits waits;
    waits.window = milliseconds(4000);
    waits.afterExit = milliseconds(300);
    waits.unseen = milliseconds(500);
    SetViewerWaitsForTesting(waits);
  }
  // Clears the process-wide test settings, so the next test meets neither a dangling watch nor
  // these shortened waits.
  void TearDown() override {
    SetWindowWatchForTesting(nullptr);
    SetViewerWaitsForTesting(ViewerWaits{});
  }

  void Script(const fs::path& p, const std::string& body) {
    fs::create_directories(p.parent_path());
    // The stream is a temporary and closes with this statement; the system refuses to execute a
    // file that is still open for writing.
    std::ofstream(p) << "#!/bin/sh\n" << body;
    ::chmod(p.c_str(), 0755);
  }
  // A stand-in that appends "name|arg|arg..." and its session and process
  // ids to the record, then does `then`.
  static std::string Records(const std::string& name, const std::string& then) {
    return "{ printf '%s' '" + name + "'; for a in \"$@\"; do printf '|%s' \"$a\"; done; echo; } >> \"$TAVOLEN_FAKE_RECORD\"\n"
           "read -r stat < /proc/$$/stat; set -- $stat; echo \"sid=$6 pid=$1\" >> \"$TAVOLEN_FAKE_RECORD.ids\"\n" +
           then;
  }
  static std::string ShowsWindow(const std::string& name, const std::string& delay = "") {
    // The window file is written before the sleep, and exec keeps the same process id, so the
    // viewer goes on running for 3 seconds with its window "open". The full path to sleep is
    // needed because PATH does not reach it.
    return (delay.empty() ? "" : "/bin/sleep " + delay + "\n") + "echo '" + name +
           "' > \"$TAVOLEN_FAKE_RECORD.window\"\nexec /bin/sleep 3\n";
  }
  void Program(const std::string& name, const std::string& then) { Script(bin_ / name, Records(name, then)); }

  // xdg-mime answering every file with `type` and `type`'s default with `id`.
  void Mime(const std::string& type, const std::string& id) {
    // The second argument tells the two queries apart, as in "xdg-mime query filetype FILE" and
    // "xdg-mime query default TYPE". The id is given just for the expected type; an empty type
    // stands for an unknown file, whose default is then answered for application/vnd.ms-excel. The
    // closing "exit 0" keeps a type that does not match from looking like a failed command.
    Script(bin_ / "xdg-mime",
           "case \"$2\" in\n"
           "  filetype) echo '" + type + "' ;;\n"
           "  default) [ \"$3\" = '" + (type.empty() ? "application/vnd.ms-excel" : type) + "' ] && echo '" + id + "' ;;\n"
           "esac\n"
           "exit 0\n");
  }
  void DesktopEntry(const std::string& id, const std::string& exec) {
    // The second Exec line belongs to an action; were it read by mistake, a program called "wrong"
    // would turn up in the results.
    std::ofstream(root_ / "share" / "applications" / id)
        << "[Desktop Entry]\nType=Application\nName=Viewer\n"
        << "Exec=" << exec << "\n[Desktop Action other]\nExec=wrong %f\n";
  }
  // A LibreOffice installation in its own program folder, soffice on PATH
  // linking there; with or without a window-system plug-in.
  void LibreOffice(bool withWindows, const std::string& then) {
    const fs::path program = root_ / "libreoffice" / "program";
    Script(program / "soffice", Records("soffice", then));
    std::ofstream(program / "soffice.bin") << "";
    // The installations with and without windows differ in this one empty file, so its presence
    // beside the real soffice is what decides.
    if (withWindows) std::ofstream(program / "libvclplug_gtk3lo.so") << "";
    // Creating a link fails if the name exists, so a test that calls this repeatedly must empty
    // bin_ first. Both links run the same script, which records itself as "soffice" under either
    // name.
    fs::create_symlink(program / "soffice", bin_ / "soffice");
    fs::create_symlink(program / "soffice", bin_ / "libreoffice");
  }

  std::vector<std::string> Started() { return Lines(test_support::ReadFile(record_)); }
  // Uses the executable's own file name, which stays "libreoffice" even though that is a link to
  // soffice.
  std::vector<std::string> Names(const std::vector<Viewer>& viewers) {
    std::vector<std::string> names;
    for (const Viewer& v : viewers) names.push_back(fs::path(v.executable).filename().string());
    return names;
  }
  // Hands back the error for the caller to examine. If nothing is thrown, the test is marked
  // failed and an error numbered 0 is returned, so the caller's checks can still run.
  AppError Failure() {
    try {
      OpenInDesktopSpreadsheet(workbook_.string());
    } catch (const AppError& e) {
      return e;
    }
    ADD_FAILURE() << "expected a failure";
    return AppError(0, "");
  }

  // Declared first because root_ is built from it; being destroyed last, the folder outlives the
  // members that refer to it.
  const test_support::ScratchFolder scratch_{"desktop-open"};
  const fs::path root_ = scratch_.path();
  fs::path bin_, record_, window_, workbook_;
  std::unique_ptr<MarkerWatch> watch_;
  SavedVariable path_{"PATH"}, display_{"DISPLAY"}, wayland_{"WAYLAND_DISPLAY"}, record_var_{"TAVOLEN_FAKE_RECORD"},
      dataHome_{"XDG_DATA_HOME"}, dataDirs_{"XDG_DATA_DIRS"};
};

TEST_F(DesktopOpenTest, TheDesktopsHandlerShowsTheFileFromItsExecLine) {
  Mime("application/vnd.ms-excel", "viewer.desktop");
  // Covers a quoted argument with a space, a file code in the middle, and %i, which adds nothing
  // because the entry has no icon.
  DesktopEntry("viewer.desktop", "viewer --new-window \"--title=A b\" %U %i");
  Program("viewer", ShowsWindow("viewer"));
  Program("gnumeric", ShowsWindow("gnumeric"));  // there, but the desktop's choice comes first
  OpenInDesktopSpreadsheet(workbook_.string());
  EXPECT_EQ(Started(), (std::vector<std::string>{"viewer|--new-window|--title=A b|" + workbook_.string()}));
  EXPECT_EQ(watch_->lastFileName, "out.xls");
  // A session of its own: it is not ended with this program.
  const auto ids = Lines(test_support::ReadFile(record_.string() + ".ids"));
  ASSERT_EQ(ids.size(), 1u);
  // Takes the digits between "sid=" and the space: in "sid=123 pid=123" the space is at 7, so 3
  // characters from position 4.
  const std::string sid = ids[0].substr(4, ids[0].find(' ') - 4);
  // Session id and process id are equal just for the process that leads its session.
  EXPECT_EQ(ids[0], "sid=" + sid + " pid=" + sid);
  EXPECT_NE(sid, std::to_string(::getsid(0)));
}

TEST_F(DesktopOpenTest, ProgramsAreTriedInOrderWhereTheyCanShowAWindow) {
  struct Case {
    const char* what;
    const char* handlerId;  // xdg-mime's answer; empty: none
    const char* exec;       // the handler's Exec line
    int office;             // 0 none, 1 LibreOffice without windows, 2 with
    bool localc, gnumeric;
    std::vector<std::string> tried;
    std::vector<std::string> skipped;  // "name: reason" in part
  };
  // A program that is both the handler and a fallback appears once: with Gnumeric as handler the
  // list is gnumeric, then libreoffice. Likewise a suite without windows is reported once, under
  // the handler's id.
  const Case cases[] = {
      {"the handler is Gnumeric", "gnumeric.desktop", "gnumeric %U", 2, false, true, {"gnumeric", "libreoffice"}, {}},
      {"the handler is an office suite without windows", "libreoffice-calc.desktop", "libreoffice --calc %U", 1,
       false, true, {"gnumeric"}, {"libreoffice-calc.desktop: 画面を表示できない版です"}},
      {"no handler: Calc, then Gnumeric", "", "", 2, false, true, {"libreoffice", "gnumeric"}, {}},
      {"the Calc starter comes first", "", "", 2, true, true, {"localc", "gnumeric"}, {}},
      {"a handler whose program is gone", "gone.desktop", "gone %f", 0, false, true, {"gnumeric"},
       {"gone.desktop: gone が見つかりません"}},
      {"a handler without a desktop entry", "missing.desktop", "", 0, false, true, {"gnumeric"},
       {"missing.desktop: 起動方法が見つかりません"}},
      {"nothing at all", "", "", 1, false, false, {}, {"LibreOffice Calc: 画面を表示できない版です"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The programs are rebuilt for each case, but the desktop entries stay, so each id that needs
    // an entry of its own, or none, has a different name.
    fs::remove_all(bin_);
    fs::remove_all(root_ / "libreoffice");
    fs::create_directories(bin_);
    Mime("application/vnd.ms-excel", c.handlerId);
    // Without an Exec line no entry is written, which leaves the answered id pointing at nothing.
    if (*c.exec != '\0') DesktopEntry(c.handlerId, c.exec);
    if (c.office) LibreOffice(c.office == 2, "exit 0\n");
    if (c.localc) Program("localc", "exit 0\n");
    if (c.gnumeric) Program("gnumeric", "exit 0\n");
    std::vector<SkippedViewer> skipped;
    const std::vector<Viewer> viewers = ViewersFor(workbook_.string(), &skipped);
    EXPECT_EQ(Names(viewers), c.tried);
    std::vector<std::string> reasons;
    for (const SkippedViewer& s : skipped) reasons.push_back(s.name + ": " + s.reason);
    EXPECT_EQ(reasons, c.skipped);
    for (const Viewer& v : viewers) {
      EXPECT_EQ(v.argv.back(), workbook_.string());
      // As a fallback the suite is started with --calc, so that the file opens in the spreadsheet.
      if (v.argv.front() == "libreoffice") {
        EXPECT_EQ(v.argv, (std::vector<std::string>{"libreoffice", "--calc", workbook_.string()}));
      }
    }
  }
}

TEST_F(DesktopOpenTest, AHandlerWhoseEntryCannotBeUsedIsLeftOutWithTheReason) {
  struct Case {
    const char* what;
    std::string entry;  // the desktop entry's text
    std::vector<std::string> tried;
    std::vector<std::string> skipped;
  };
  // The viewer program is on PATH in each case, so what is left out depends on the entry alone.
  // TryExec=gnumeric shows that the named program merely has to exist: the one listed is still
  // viewer from the Exec line.
  const Case cases[] = {
      {"hidden: as if there were none", "[Desktop Entry]\nHidden=true\nExec=viewer %f\n", {"gnumeric"},
       {"viewer.desktop: 起動方法が見つかりません"}},
      {"its TryExec program is missing", "[Desktop Entry]\nTryExec=viewer-core\nExec=viewer %f\n", {"gnumeric"},
       {"viewer.desktop: viewer-core が見つかりません"}},
      {"its TryExec program is there", "[Desktop Entry]\nTryExec=gnumeric\nExec=viewer %f\n",
       {"viewer", "gnumeric"}, {}},
      {"an Exec line for a shell", "[Desktop Entry]\nExec=viewer %f | tee log\n", {"gnumeric"},
       {"viewer.desktop: 起動方法を読み取れません"}},
      {"no Exec line but a localized one", "[Desktop Entry]\nExec[de]=viewer %f\n", {"gnumeric"},
       {"viewer.desktop: 起動方法が見つかりません"}},
  };
  Mime("application/vnd.ms-excel", "viewer.desktop");
  Program("viewer", "exit 0\n");
  Program("gnumeric", "exit 0\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::ofstream(root_ / "share" / "applications" / "viewer.desktop") << c.entry;
    std::vector<SkippedViewer> skipped;
    EXPECT_EQ(Names(ViewersFor(workbook_.string(), &skipped)), c.tried);
    std::vector<std::string> reasons;
    for (const SkippedViewer& s : skipped) reasons.push_back(s.name + ": " + s.reason);
    EXPECT_EQ(reasons, c.skipped);
  }
}

TEST_F(DesktopOpenTest, AnOfficeSuiteWithoutWindowsIsNeverStarted) {
  // The desktop's handler and the Calc starter are the same suite, built without windows.
  Mime("application/vnd.ms-excel", "libreoffice-calc.desktop");
  DesktopEntry("libreoffice-calc.desktop", "libreoffice --calc %U");
  LibreOffice(false, "exit 0\n");  // would end at once and show nothing
  Program("gnumeric", ShowsWindow("gnumeric"));
  OpenInDesktopSpreadsheet(workbook_.string());
  EXPECT_EQ(Started(), (std::vector<std::string>{"gnumeric|" + workbook_.string()}));
  // The check follows the link from bin_ to the suite's program folder. A program that is no
  // office suite passes.
  EXPECT_FALSE(CanShowWindows((bin_ / "soffice").string()));
  EXPECT_TRUE(CanShowWindows((bin_ / "gnumeric").string()));
}

TEST_F(DesktopOpenTest, AProgramThatFailsOrShowsNothingLeavesTheNextOneToTry) {
  struct Case {
    const char* what;
    std::string first;
  };
  // The last one sleeps 8 seconds against a window wait of 1.5, so the call moves on while it is
  // still running.
  const Case cases[] = {
      {"ends with a failure status", "exit 3\n"},
      {"killed by a signal", "kill -9 $$\n"},
      {"ends without a window", "exit 0\n"},
      {"runs without a window until the wait is over", "exec /bin/sleep 8\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(bin_);
    fs::create_directories(bin_);
    // Gnumeric's window file from the previous case would make localc look successful, and an old
    // record would add lines to the comparison.
    fs::remove(record_);
    fs::remove(window_);
    ViewerWaits waits;
    waits.window = milliseconds(1500);
    waits.afterExit = milliseconds(300);
    SetViewerWaitsForTesting(waits);
    Program("localc", c.first);
    Program("gnumeric", ShowsWindow("gnumeric"));
    OpenInDesktopSpreadsheet(workbook_.string());
    EXPECT_EQ(Started(),
              (std::vector<std::string>{"localc|" + workbook_.string(), "gnumeric|" + workbook_.string()}));
  }
}

TEST_F(DesktopOpenTest, TheCallWaitsForASlowViewersWindow) {
  Program("gnumeric", ShowsWindow("gnumeric", "1.5"));
  const auto started = std::chrono::steady_clock::now();
  OpenInDesktopSpreadsheet(workbook_.string());
  // The viewer shows its window after 1.5 seconds; 100 milliseconds are allowed as a margin, and
  // the steady clock is not moved by changes to the system time.
  EXPECT_GE(std::chrono::steady_clock::now() - started, milliseconds(1400));
  EXPECT_TRUE(fs::exists(window_));
}

TEST_F(DesktopOpenTest, AWindowOfAChildOfTheStartedProgramCounts) {
  // A starter that runs the viewer as its child and waits for it.
  Program("localc", "/bin/sh -c 'exec /bin/sleep 3' & wait\n");
  watch_->canLook = true;
  // The call blocks this thread, so another one has to produce the window. At 600 milliseconds the
  // starter and its child, which sleeps 3 seconds, are both still running.
  std::thread shower([this] {
    std::this_thread::sleep_for(milliseconds(600));
    std::ofstream(window_) << "child";
  });
  OpenInDesktopSpreadsheet(workbook_.string());
  // Joined before the checks, so the thread is done with window_ before the fixture goes away.
  shower.join();
  EXPECT_GE(watch_->lastProcesses.size(), 2u) << "the starter and its child are both looked for";
}

// The two reasons arise differently: the suite is ruled out without being started, while Gnumeric
// is started and its exit status 1 is quoted. The record therefore holds Gnumeric alone.
TEST_F(DesktopOpenTest, NothingThatCanShowTheFileFailsNamingItAndWhatToInstall) {
  Mime("application/vnd.ms-excel", "");
  LibreOffice(false, "exit 0\n");
  Program("gnumeric", "exit 1\n");
  const AppError e = Failure();
  EXPECT_EQ(e.number(), kNoProgramForFile);
  const std::string& text = e.description();
  EXPECT_NE(text.find(workbook_.string()), std::string::npos) << text;
  EXPECT_NE(text.find("LibreOffice Calc: 画面を表示できない版です"), std::string::npos) << text;
  EXPECT_NE(text.find("Gnumeric: 終了コード 1 で終了しました"), std::string::npos) << text;
  EXPECT_NE(text.find("libreoffice-calc パッケージ"), std::string::npos) << text;
  EXPECT_NE(text.find("gnumeric パッケージ"), std::string::npos) << text;
  EXPECT_EQ(Started(), (std::vector<std::string>{"gnumeric|" + workbook_.string()}));
}

TEST_F(DesktopOpenTest, WhereWindowsCannotBeSeenARunningProgramCounts) {
  watch_->canLook = false;
  Program("localc", "exit 0\n");  // gives up at once
  // Writes no window file, so success can come just from the program still running when the wait
  // ends.
  Program("gnumeric", "exec /bin/sleep 3\n");
  OpenInDesktopSpreadsheet(workbook_.string());
  EXPECT_EQ(Started(), (std::vector<std::string>{"localc|" + workbook_.string(), "gnumeric|" + workbook_.string()}));
}

TEST_F(DesktopOpenTest, FileNamesReachTheProgramAsOneUnchangedArgument) {
  Program("gnumeric", ShowsWindow("gnumeric"));
  // A space, shell syntax, a leading dash, the record's own separator and a field code. The whole
  // recorded line is compared, so a "|" inside a name does no harm.
  for (const std::string name : {"a b.xls", "$(touch injected).xls", "-x.xls", "写真台帳 ;|&.xls", "%f.xls"}) {
    SCOPED_TRACE(name);
    fs::remove(record_);
    fs::remove(window_);
    const fs::path file = root_ / name;
    std::ofstream(file) << "workbook";
    OpenInDesktopSpreadsheet(file.string());
    EXPECT_EQ(Started(), (std::vector<std::string>{"gnumeric|" + file.string()}));
  }
  EXPECT_FALSE(fs::exists(root_ / "injected"));
}

TEST_F(DesktopOpenTest, ARelativeNameIsMadeAbsolute) {
  Program("gnumeric", ShowsWindow("gnumeric"));
  const fs::path before = fs::current_path();
  fs::current_path(root_);
  OpenInDesktopSpreadsheet("out.xls");
  // The working folder belongs to the whole process, so it is put back before the check; later
  // tests would otherwise start in a scratch folder that has been removed.
  fs::current_path(before);
  EXPECT_EQ(Started(), (std::vector<std::string>{"gnumeric|" + workbook_.string()}));
}

TEST_F(DesktopOpenTest, AnUnknownFileTypeIsAskedByItsEnding) {
  Mime("", "viewer.desktop");  // filetype gives nothing: the default of .xls files applies
  DesktopEntry("viewer.desktop", "viewer %f");
  Program("viewer", ShowsWindow("viewer"));
  OpenInDesktopSpreadsheet(workbook_.string());
  EXPECT_EQ(Started(), (std::vector<std::string>{"viewer|" + workbook_.string()}));
}

TEST_F(DesktopOpenTest, NoDisplayFailsBeforeAnythingStarts) {
  Program("gnumeric", ShowsWindow("gnumeric"));
  ::unsetenv("DISPLAY");
  EXPECT_EQ(Failure().number(), kNoProgramForFile);
  ::setenv("DISPLAY", "", 1);
  EXPECT_EQ(Failure().number(), kNoProgramForFile);
  // Neither an unset nor an empty DISPLAY lets a program start, although a working viewer is on
  // PATH.
  EXPECT_FALSE(fs::exists(record_));
  ::setenv("WAYLAND_DISPLAY", "wayland-0", 1);
  // DISPLAY is still empty here; WAYLAND_DISPLAY on its own is enough.
  OpenInDesktopSpreadsheet(workbook_.string());
  EXPECT_FALSE(Started().empty());
}

TEST_F(DesktopOpenTest, AProgramThatCannotBeStartedIsAFailure) {
  const fs::path p = bin_ / "gnumeric";
  // The execute bit lets the file be found on PATH, and the failure appears when it is started.
  // The literal is split because "E" is a hexadecimal digit and would otherwise become part of the
  // \x7f escape.
  std::ofstream(p) << "\x7f" "ELF garbage";
  ::chmod(p.c_str(), 0755);
  const AppError e = Failure();
  EXPECT_EQ(e.number(), kNoProgramForFile);
  EXPECT_NE(e.description().find("Gnumeric: 起動できません"), std::string::npos) << e.description();
}

TEST_F(DesktopOpenTest, AMissingFileIsReportedAsSuch) {
  Program("gnumeric", ShowsWindow("gnumeric"));
  // The last one, root_, does exist but is a folder, which is reported just like a missing file.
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
  // Gnumeric could have shown a window, so an absent record means the name was checked before any
  // program was started.
  EXPECT_FALSE(fs::exists(record_));
}

}  // namespace
}  // namespace tavolen::platform
