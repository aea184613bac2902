#pragma once
// Handing a workbook file to the desktop's spreadsheet program (the system's
// default application for .xls files).
//
// Linux and other Unix desktops: the programs that may show the file are, in
// this order, the desktop's handler for the file's type (xdg-mime query
// default, its desktop entry's Exec line; left out when the entry is hidden,
// its TryExec program is missing or the line is malformed), LibreOffice Calc
// and Gnumeric.
// Each one is tried only when it can show a window (an office suite built
// without a user interface, as Debian's libreoffice-*-nogui, cannot) and
// only once. A program is started from an argument vector, never through a
// shell, in a session of its own, so it keeps running after this program
// ends; the call then waits until the program has shown a window (on the X
// display: a window of the program or its children, or one whose title names
// the file) or has failed (ended without a window, or no window within a
// minute), and goes on with the next program after a failure.
// Windows: ShellExecute with the "open" verb.

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "core/app_error.h"

namespace tavolen::platform {

// Number of the failure "no program can show this file".
inline constexpr std::int32_t kNoProgramForFile = error_code::kCannotCreateObject;

// Shows the file in a program's window and returns once it is shown; throws
// tavolen::AppError naming the file when no program can show it: the file
// does not exist (53); there is no display to show it on, or every program
// there is failed or cannot show a window (kNoProgramForFile, with what was
// tried and what to install).
void OpenInDesktopSpreadsheet(const std::string& fullName);

#ifndef _WIN32
// A program that may show the file.
struct Viewer {
  std::string executable;         // full path
  std::vector<std::string> argv;  // argv[0] first, the file among the others
  std::string name;               // as messages name it
};

// Why a program was not tried, for the message.
struct SkippedViewer {
  std::string name;
  std::string reason;
};

// The programs that may show `file` (an absolute name), in the order they
// are tried, and the ones left out with the reason.
std::vector<Viewer> ViewersFor(const std::string& file, std::vector<SkippedViewer>* skipped = nullptr);

// Whether the program can show a window: false for a LibreOffice whose
// program folder holds no window-system plug-in (libvclplug_*); true for
// every other program.
bool CanShowWindows(const std::string& executable);

// Sees the windows of the display. Tests replace it.
class WindowWatch {
 public:
  virtual ~WindowWatch() = default;
  // False when windows cannot be seen (no X display to ask).
  virtual bool CanLook() = 0;
  // A window of one of `processes` is shown, or one whose title holds `fileName`.
  virtual bool Shown(const std::vector<long>& processes, const std::string& fileName) = 0;
};

struct ViewerWaits {
  // Longest wait for a started program's window.
  std::chrono::milliseconds window{60000};
  // A program that ended without failing may have handed the file to one
  // that was already running: its window may follow for this long.
  std::chrono::milliseconds afterExit{5000};
  // Where windows cannot be seen: a program still running after this long
  // counts as showing the file.
  std::chrono::milliseconds unseen{3000};
};

// nullptr: the X display's windows again.
void SetWindowWatchForTesting(WindowWatch* watch);
void SetViewerWaitsForTesting(const ViewerWaits& waits);
#endif

}  // namespace tavolen::platform
