// Unix desktops: which programs may show the workbook and in which order,
// the wait for each one's window, and the message when none can.
#include "platform/desktop/desktop_open.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <set>
#include <thread>

#include "core/app_error.h"
#include "platform/desktop/desktop_entry.h"
#include "platform/desktop/office_suite.h"
#include "platform/desktop/process_spawn.h"
#include "platform/desktop/window_watch_x11.h"
#include "platform/file_read.h"

namespace tavolen::platform {
namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;
using desktop::FindOnPath;

// Longest wait for an xdg-mime query.
constexpr auto kQueryTimeout = std::chrono::seconds(10);
// How often a waiting call looks at the program and the windows.
constexpr auto kPollInterval = std::chrono::milliseconds(100);

ViewerWaits& Waits() {
  static ViewerWaits waits;
  return waits;
}

WindowWatch*& TestWatch() {
  static WindowWatch* watch = nullptr;
  return watch;
}

// The messages locale, for the name in a desktop entry.
std::string MessagesLocale() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return value;
  }
  return {};
}

struct EntryFile {
  std::string path;
  std::string text;
};

// The first of the handler's desktop entry files that exists, with its text.
std::optional<EntryFile> FindDesktopEntry(const std::string& id) {
  const auto folders =
      desktop::ApplicationFolders(std::getenv("XDG_DATA_HOME"), std::getenv("HOME"), std::getenv("XDG_DATA_DIRS"));
  for (const std::string& candidate : desktop::DesktopEntryPaths(id, folders)) {
    std::error_code ec;
    if (!fs::is_regular_file(candidate, ec)) continue;
    try {
      if (auto text = ReadWholeFile(candidate)) return EntryFile{candidate, std::move(*text)};
    } catch (const AppError&) {
    }
    return std::nullopt;  // there, but not to be read
  }
  return std::nullopt;
}

// The desktop's handler for the file's type, when there is one.
std::optional<Viewer> DesktopHandler(const std::string& file, std::vector<SkippedViewer>* skipped) {
  const auto xdgMime = FindOnPath("xdg-mime");
  if (!xdgMime) return std::nullopt;
  const std::string type = desktop::FileTypeFromAnswer(
      desktop::QueryOutput(*xdgMime, {"xdg-mime", "query", "filetype", file}, kQueryTimeout), file);
  const std::string id = desktop::DesktopIdFromAnswer(
      desktop::QueryOutput(*xdgMime, {"xdg-mime", "query", "default", type}, kQueryTimeout));
  if (id.empty()) return std::nullopt;
  auto skip = [&](const std::string& reason) -> std::optional<Viewer> {
    if (skipped) skipped->push_back({id, reason});
    return std::nullopt;
  };
  const auto entryFile = FindDesktopEntry(id);
  const auto entry = entryFile ? desktop::ParseDesktopEntry(entryFile->text, MessagesLocale()) : std::nullopt;
  if (!entry || entry->hidden || !entry->exec) return skip("起動方法が見つかりません");
  if (!entry->tryExec.empty() && !FindOnPath(entry->tryExec)) return skip(entry->tryExec + " が見つかりません");
  auto argv = desktop::ExecArguments(*entry, entryFile->path, file);
  if (!argv) return skip("起動方法を読み取れません");
  const auto executable = FindOnPath(argv->front());
  if (!executable) return skip(argv->front() + " が見つかりません");
  return Viewer{*executable, std::move(*argv), id};
}

bool HasDisplay() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return true;
  }
  return false;
}

[[noreturn]] void NoProgram(const std::string& why, const std::string& file) {
  throw AppError(kNoProgramForFile, why + ": " + file);
}

// Starts the viewer and waits for its window. Empty when it is shown; else
// why not.
std::string ShowIn(const Viewer& viewer, const std::string& file, WindowWatch& watch) {
  const std::optional<pid_t> pid = desktop::StartInOwnSession(viewer.executable, viewer.argv);
  if (!pid) return "起動できません";

  const ViewerWaits waits = Waits();
  const std::string fileName = fs::path(file).filename().string();
  const bool canLook = watch.CanLook();
  const auto started = Clock::now();
  std::optional<Clock::time_point> endedAt;
  std::vector<long> processes{static_cast<long>(*pid)};
  while (true) {
    if (!endedAt) {
      if (const auto end = desktop::EndOf(*pid)) {
        if (end->Failed()) {
          return end->signalled ? "シグナル " + std::to_string(end->number) + " で終了しました"
                                : "終了コード " + std::to_string(end->number) + " で終了しました";
        }
        endedAt = Clock::now();
        if (!canLook) return "ウィンドウを表示せずに終了しました";
      }
    }
    if (canLook) {
      if (!endedAt) processes = desktop::ProcessAndChildren(*pid);
      if (watch.Shown(processes, fileName)) break;
      if (endedAt && Clock::now() - *endedAt >= waits.afterExit) return "ウィンドウを表示せずに終了しました";
    } else if (Clock::now() - started >= waits.unseen) {
      break;  // still running where windows cannot be seen: it has the file
    }
    if (Clock::now() - started >= waits.window) {
      return std::to_string(std::chrono::duration_cast<std::chrono::seconds>(waits.window).count()) +
             " 秒待ってもウィンドウを表示しませんでした";
    }
    std::this_thread::sleep_for(kPollInterval);
  }
  // Shown: its end is collected when it comes.
  if (!endedAt) desktop::CollectEndLater(*pid);
  return {};
}

}  // namespace

std::vector<Viewer> ViewersFor(const std::string& file, std::vector<SkippedViewer>* skipped) {
  std::vector<Viewer> candidates;
  if (auto handler = DesktopHandler(file, skipped)) candidates.push_back(std::move(*handler));
  // LibreOffice Calc by its first starter found, then Gnumeric.
  const std::pair<const char*, std::vector<std::string>> calcStarters[] = {
      {"localc", {"localc", file}},
      {"libreoffice", {"libreoffice", "--calc", file}},
      {"soffice", {"soffice", "--calc", file}},
  };
  for (const auto& [name, argv] : calcStarters) {
    if (const auto found = FindOnPath(name)) {
      candidates.push_back(Viewer{*found, argv, "LibreOffice Calc"});
      break;
    }
  }
  if (const auto found = FindOnPath("gnumeric")) candidates.push_back(Viewer{*found, {"gnumeric", file}, "Gnumeric"});

  std::vector<Viewer> viewers;
  std::set<std::string> programs;
  for (Viewer& v : candidates) {
    // One program is tried once, whichever way it was found.
    if (!programs.insert(desktop::ProgramOf(v.executable)).second) continue;
    if (!CanShowWindows(v.executable)) {
      if (skipped) skipped->push_back({v.name, "画面を表示できない版です"});
      continue;
    }
    viewers.push_back(std::move(v));
  }
  return viewers;
}

void SetWindowWatchForTesting(WindowWatch* watch) { TestWatch() = watch; }
void SetViewerWaitsForTesting(const ViewerWaits& waits) { Waits() = waits; }

void OpenInDesktopSpreadsheet(const std::string& fullName) {
  // The programs get an absolute name: they may run in another folder, and a
  // name starting with "/" is never taken for an option or an address.
  std::string file = fullName;
  std::error_code ec;
  if (!fullName.empty()) {
    const fs::path absolute = fs::absolute(fullName, ec);
    if (!ec) file = absolute.string();
  }
  struct stat st {};
  if (fullName.empty() || ::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    throw AppError(error_code::kFileNotFound, "ファイルが見つかりません: " + fullName);
  }
  if (!HasDisplay()) {
    NoProgram("画面に接続されていないため、次のファイルを表示できません", file);
  }

  std::vector<SkippedViewer> failures;
  const std::vector<Viewer> viewers = ViewersFor(file, &failures);
  const std::unique_ptr<WindowWatch> xWatch = desktop::NewXWindowWatch();
  WindowWatch& watch = TestWatch() != nullptr ? *TestWatch() : *xWatch;
  for (const Viewer& viewer : viewers) {
    const std::string failure = ShowIn(viewer, file, watch);
    if (failure.empty()) return;
    failures.push_back({viewer.name, failure});
  }

  std::string text = "次のファイルを表示できるプログラムがありません: " + file;
  for (const SkippedViewer& f : failures) text += "\r" + f.name + ": " + f.reason;
  text +=
      "\r表計算ソフトをインストールして下さい"
      "（LibreOffice Calc: libreoffice-calc パッケージ、または Gnumeric: gnumeric パッケージ）。";
  throw AppError(kNoProgramForFile, text);
}

}  // namespace tavolen::platform
