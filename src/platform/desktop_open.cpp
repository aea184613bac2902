#include "platform/desktop_open.h"

#include "core/app_error.h"

#ifdef _WIN32

#include <windows.h>
#include <shellapi.h>

namespace tavolen::platform {
namespace {

std::wstring Wide(const std::string& text) {
  if (text.empty()) return {};
  int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()), nullptr, 0);
  if (n <= 0) return {};
  std::wstring wide(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()), wide.data(), n);
  return wide;
}

}  // namespace

void OpenInDesktopSpreadsheet(const std::string& fullName) {
  const std::wstring wide = Wide(fullName);
  const DWORD attributes = wide.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    throw AppError(error_code::kFileNotFound, "ファイルが見つかりません: " + fullName);
  }
  // Above 32 means the shell started (or reused) the associated program.
  const auto result = reinterpret_cast<INT_PTR>(
      ShellExecuteW(nullptr, L"open", wide.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  if (result <= 32) {
    throw AppError(kNoProgramForFile, "次のファイルを表示できるプログラムがありません: " + fullName);
  }
}

}  // namespace tavolen::platform

#else  // Unix desktops

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string_view>
#include <thread>

extern char** environ;

namespace tavolen::platform {
namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

// Longest wait for an xdg-mime query.
constexpr auto kQueryTimeout = std::chrono::seconds(10);
// How often a waiting call looks at the program and the windows.
constexpr auto kPollInterval = std::chrono::milliseconds(100);

ViewerWaits& Waits() {
  static ViewerWaits waits;
  return waits;
}

// The executable that PATH gives for `name`, or nothing. A name with a
// separator is taken as it is.
std::optional<std::string> FindOnPath(const std::string& name) {
  auto runnable = [](const std::string& candidate) {
    struct stat st {};
    return ::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0;
  };
  if (name.empty()) return std::nullopt;
  if (name.find('/') != std::string::npos) return runnable(name) ? std::optional<std::string>(name) : std::nullopt;
  const char* path = std::getenv("PATH");
  if (path == nullptr) return std::nullopt;
  std::string_view rest(path);
  while (true) {
    const size_t colon = rest.find(':');
    std::string dir(rest.substr(0, colon));
    if (dir.empty()) dir = ".";
    const std::string candidate = dir + "/" + name;
    if (runnable(candidate)) return candidate;
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  return std::nullopt;
}

std::vector<char*> ArgvPointers(std::vector<std::string>& argv) {
  std::vector<char*> pointers;
  for (std::string& a : argv) pointers.push_back(a.data());
  pointers.push_back(nullptr);
  return pointers;
}

// Spawn attributes and file actions shared by every program we start: signals
// back to their defaults, nothing inherited but the standard descriptors.
class SpawnSetup {
 public:
  explicit SpawnSetup(bool ownSession) {
    posix_spawnattr_init(&attr_);
    posix_spawn_file_actions_init(&actions_);
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    if (ownSession) {
#ifdef POSIX_SPAWN_SETSID
      flags |= POSIX_SPAWN_SETSID;
#else
      flags |= POSIX_SPAWN_SETPGROUP;
      posix_spawnattr_setpgroup(&attr_, 0);
#endif
    }
    posix_spawnattr_setflags(&attr_, flags);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attr_, &none);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int s : {SIGHUP, SIGINT, SIGQUIT, SIGPIPE, SIGTERM, SIGCHLD, SIGTSTP, SIGTTIN, SIGTTOU, SIGUSR1, SIGUSR2}) {
      sigaddset(&defaults, s);
    }
    posix_spawnattr_setsigdefault(&attr_, &defaults);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions_);
    posix_spawnattr_destroy(&attr_);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;

  posix_spawn_file_actions_t* actions() { return &actions_; }

  void CloseTheRest() {
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
    posix_spawn_file_actions_addclosefrom_np(&actions_, 3);
#endif
  }

  // Returns the child's id, or nothing with errno set.
  std::optional<pid_t> Spawn(const std::string& executable, std::vector<std::string> argv) {
    std::vector<char*> pointers = ArgvPointers(argv);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, executable.c_str(), &actions_, &attr_, pointers.data(), environ);
    if (rc != 0) {
      errno = rc;
      return std::nullopt;
    }
    return pid;
  }

 private:
  posix_spawnattr_t attr_;
  posix_spawn_file_actions_t actions_;
};

void Reap(pid_t pid, int* status) {
  while (::waitpid(pid, status, 0) < 0 && errno == EINTR) {
  }
}

// Runs a short query program and returns what it printed when it succeeded.
std::optional<std::string> Query(const std::string& executable, std::vector<std::string> argv) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return std::nullopt;
  SpawnSetup setup(false);
  posix_spawn_file_actions_addopen(setup.actions(), 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(setup.actions(), fds[1], 1);
  posix_spawn_file_actions_addopen(setup.actions(), 2, "/dev/null", O_WRONLY, 0);
  setup.CloseTheRest();
  const std::optional<pid_t> pid = setup.Spawn(executable, std::move(argv));
  ::close(fds[1]);
  if (!pid) {
    ::close(fds[0]);
    return std::nullopt;
  }
  std::string output;
  bool timedOut = false;
  const auto deadline = Clock::now() + kQueryTimeout;
  while (true) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) {
      timedOut = true;
      break;
    }
    pollfd p{fds[0], POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) {
      timedOut = ready == 0;
      break;
    }
    char buffer[4096];
    const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    output.append(buffer, static_cast<size_t>(n));
    if (output.size() > 65536) break;  // no sane answer is this long
  }
  ::close(fds[0]);
  if (timedOut) ::kill(*pid, SIGKILL);
  int status = 0;
  Reap(*pid, &status);
  if (timedOut || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return output;
}

std::string Trimmed(std::string_view text) {
  const size_t begin = text.find_first_not_of(" \t\r\n");
  if (begin == std::string_view::npos) return {};
  const size_t end = text.find_last_not_of(" \t\r\n");
  return std::string(text.substr(begin, end - begin + 1));
}

// The first line of a query's answer, without surrounding blanks.
std::string FirstLine(const std::string& text) { return Trimmed(std::string_view(text).substr(0, text.find('\n'))); }

std::string LowerExtension(const std::string& file) {
  std::string ext = fs::path(file).extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ext;
}

// ---- the desktop's handler ----------------------------------------------------

// The folders that hold desktop entries, most important first.
std::vector<std::string> ApplicationFolders() {
  std::vector<std::string> folders;
  const char* dataHome = std::getenv("XDG_DATA_HOME");
  const char* home = std::getenv("HOME");
  if (dataHome != nullptr && *dataHome != '\0') {
    folders.push_back(std::string(dataHome) + "/applications");
  } else if (home != nullptr && *home != '\0') {
    folders.push_back(std::string(home) + "/.local/share/applications");
  }
  const char* dataDirs = std::getenv("XDG_DATA_DIRS");
  std::string dirs = dataDirs != nullptr && *dataDirs != '\0' ? dataDirs : "/usr/local/share:/usr/share";
  std::stringstream in(dirs);
  for (std::string dir; std::getline(in, dir, ':');) {
    if (!dir.empty()) folders.push_back(dir + "/applications");
  }
  return folders;
}

// The desktop entry file of a desktop file id ("gnumeric.desktop"; "kde-foo.desktop"
// may also be kde/foo.desktop).
std::optional<std::string> DesktopEntryFile(const std::string& id) {
  if (id.empty() || id.find('/') != std::string::npos) return std::nullopt;
  std::vector<std::string> names{id};
  for (size_t dash = id.find('-'); dash != std::string::npos; dash = id.find('-', dash + 1)) {
    std::string nested = id;
    nested[dash] = '/';
    names.push_back(nested);
  }
  for (const std::string& folder : ApplicationFolders()) {
    for (const std::string& name : names) {
      const std::string candidate = folder + "/" + name;
      std::error_code ec;
      if (fs::is_regular_file(candidate, ec)) return candidate;
    }
  }
  return std::nullopt;
}

// The Exec line of a desktop entry's [Desktop Entry] group.
std::optional<std::string> ExecLine(const std::string& entryFile) {
  std::ifstream in(entryFile);
  bool inMainGroup = false;
  for (std::string line; std::getline(in, line);) {
    const std::string text = Trimmed(line);
    if (text.empty() || text[0] == '#') continue;
    if (text[0] == '[') {
      inMainGroup = text == "[Desktop Entry]";
      continue;
    }
    if (inMainGroup && text.rfind("Exec", 0) == 0) {
      const size_t equals = text.find('=');
      if (equals != std::string::npos && Trimmed(std::string_view(text).substr(4, equals - 4)).empty()) {
        return Trimmed(std::string_view(text).substr(equals + 1));
      }
    }
  }
  return std::nullopt;
}

// The arguments of an Exec line with the file in place of its field code
// (appended when there is none); other field codes are dropped.
std::vector<std::string> ExecArguments(const std::string& exec, const std::string& file) {
  std::vector<std::string> words;
  std::string word;
  bool inWord = false, quoted = false;
  for (size_t i = 0; i < exec.size(); ++i) {
    const char c = exec[i];
    if (quoted) {
      if (c == '\\' && i + 1 < exec.size()) {
        word += exec[++i];
      } else if (c == '"') {
        quoted = false;
      } else {
        word += c;
      }
    } else if (c == '"') {
      quoted = true;
      inWord = true;
    } else if (c == ' ' || c == '\t') {
      if (inWord) words.push_back(word);
      word.clear();
      inWord = false;
    } else {
      word += c;
      inWord = true;
    }
  }
  if (inWord) words.push_back(word);

  std::vector<std::string> argv;
  bool fileGiven = false;
  for (const std::string& w : words) {
    if (w == "%f" || w == "%F" || w == "%u" || w == "%U") {
      if (!fileGiven) argv.push_back(file);
      fileGiven = true;
      continue;
    }
    std::string out;
    bool dropped = false;
    for (size_t i = 0; i < w.size(); ++i) {
      if (w[i] == '%' && i + 1 < w.size()) {
        const char code = w[++i];
        if (code == '%') {
          out += '%';
        } else if (code == 'f' || code == 'F' || code == 'u' || code == 'U') {
          out += file;
          fileGiven = true;
        } else {
          dropped = true;  // %i, %c, %k and the deprecated codes
        }
      } else {
        out += w[i];
      }
    }
    if (!out.empty() || !dropped) argv.push_back(out);
  }
  if (!fileGiven) argv.push_back(file);
  return argv;
}

// The desktop's handler for the file's type, when there is one.
std::optional<Viewer> DesktopHandler(const std::string& file, std::vector<SkippedViewer>* skipped) {
  const auto xdgMime = FindOnPath("xdg-mime");
  if (!xdgMime) return std::nullopt;
  std::string type;
  if (const auto answer = Query(*xdgMime, {"xdg-mime", "query", "filetype", file})) {
    type = FirstLine(*answer);
    type = Trimmed(type.substr(0, type.find(';')));
  }
  // A file type the desktop cannot tell is taken from the name's ending.
  if (type.empty() || type == "application/octet-stream" || type == "text/plain") {
    type = LowerExtension(file) == ".xlsx" ? "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"
                                           : "application/vnd.ms-excel";
  }
  const auto answer = Query(*xdgMime, {"xdg-mime", "query", "default", type});
  const std::string id = answer ? FirstLine(*answer) : std::string();
  if (id.empty()) return std::nullopt;
  const auto entry = DesktopEntryFile(id);
  const auto exec = entry ? ExecLine(*entry) : std::nullopt;
  if (!exec) {
    if (skipped) skipped->push_back({id, "起動方法が見つかりません"});
    return std::nullopt;
  }
  std::vector<std::string> argv = ExecArguments(*exec, file);
  if (argv.empty()) return std::nullopt;
  const auto executable = FindOnPath(argv.front());
  if (!executable) {
    if (skipped) skipped->push_back({id, argv.front() + " が見つかりません"});
    return std::nullopt;
  }
  return Viewer{*executable, std::move(argv), id};
}

std::string Canonical(const std::string& path) {
  std::error_code ec;
  const fs::path canonical = fs::canonical(path, ec);
  return ec ? path : canonical.string();
}

bool IsLibreOfficeStarter(const std::string& executable) {
  static const std::set<std::string> starters{"soffice", "soffice.bin", "libreoffice", "loffice", "localc",
                                              "oosplash"};
  return starters.count(fs::path(executable).filename().string()) != 0 ||
         starters.count(fs::path(Canonical(executable)).filename().string()) != 0;
}

// LibreOffice's program folder for one of its starters: where the starter
// really lies, else where soffice on PATH really lies.
std::optional<std::string> LibreOfficeProgramFolder(const std::string& executable) {
  std::vector<std::string> candidates{Canonical(executable)};
  if (const auto soffice = FindOnPath("soffice")) candidates.push_back(Canonical(*soffice));
  for (const std::string& c : candidates) {
    const fs::path folder = fs::path(c).parent_path();
    std::error_code ec;
    if (fs::exists(folder / "soffice.bin", ec) || fs::exists(folder / "oosplash", ec)) return folder.string();
  }
  return std::nullopt;
}

}  // namespace

bool CanShowWindows(const std::string& executable) {
  if (!IsLibreOfficeStarter(executable)) return true;
  const auto folder = LibreOfficeProgramFolder(executable);
  if (!folder) return true;  // a starter we cannot place: let it try
  // A build with a user interface has a plug-in per window system
  // (libvclplug_gtk3lo.so, libvclplug_genlo.so, ...); one without has none.
  DIR* dir = ::opendir(folder->c_str());
  if (dir == nullptr) return true;
  bool found = false;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name.rfind("libvclplug_", 0) == 0 && name.find("svp") == std::string::npos) {
      found = true;
      break;
    }
  }
  ::closedir(dir);
  return found;
}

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
    const std::string program = IsLibreOfficeStarter(v.executable) ? "libreoffice" : Canonical(v.executable);
    if (!programs.insert(program).second) continue;
    if (!CanShowWindows(v.executable)) {
      if (skipped) skipped->push_back({v.name, "画面を表示できない版です"});
      continue;
    }
    viewers.push_back(std::move(v));
  }
  return viewers;
}

namespace {

// ---- windows on the X display ---------------------------------------------------

int IgnoreXError(Display*, XErrorEvent*) { return 0; }

class XWindowWatch : public WindowWatch {
 public:
  ~XWindowWatch() override {
    if (display_ != nullptr) XCloseDisplay(display_);
  }
  bool CanLook() override { return Open(); }
  bool Shown(const std::vector<long>& processes, const std::string& fileName) override {
    if (!Open()) return false;
    int (*before)(Display*, XErrorEvent*) = XSetErrorHandler(IgnoreXError);
    const bool shown = Look(DefaultRootWindow(display_), processes, fileName, 0);
    XSync(display_, False);
    XSetErrorHandler(before);
    return shown;
  }

 private:
  bool Open() {
    if (display_ == nullptr && !tried_) {
      tried_ = true;
      display_ = XOpenDisplay(nullptr);
      if (display_ != nullptr) {
        pidAtom_ = XInternAtom(display_, "_NET_WM_PID", False);
        nameAtom_ = XInternAtom(display_, "_NET_WM_NAME", False);
        utf8Atom_ = XInternAtom(display_, "UTF8_STRING", False);
      }
    }
    return display_ != nullptr;
  }

  std::optional<long> WindowPid(Window w) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::optional<long> pid;
    if (XGetWindowProperty(display_, w, pidAtom_, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &data) ==
            Success &&
        data != nullptr && format == 32 && count == 1) {
      pid = static_cast<long>(*reinterpret_cast<unsigned long*>(data));
    }
    if (data != nullptr) XFree(data);
    return pid;
  }

  std::string WindowTitle(Window w) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::string title;
    if (XGetWindowProperty(display_, w, nameAtom_, 0, 1024, False, utf8Atom_, &type, &format, &count, &after,
                           &data) == Success &&
        data != nullptr && format == 8) {
      title.assign(reinterpret_cast<char*>(data), count);
    }
    if (data != nullptr) XFree(data);
    if (title.empty()) {
      char* name = nullptr;
      if (XFetchName(display_, w, &name) != 0 && name != nullptr) {
        title = name;
        XFree(name);
      }
    }
    return title;
  }

  // Top-level windows lie below the root, or one or two levels further down
  // inside a window manager's frames.
  bool Look(Window w, const std::vector<long>& processes, const std::string& fileName, int depth) {
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display_, w, &root, &parent, &children, &count) == 0) return false;
    bool shown = false;
    for (unsigned int i = 0; i < count && !shown; ++i) {
      XWindowAttributes attributes{};
      if (XGetWindowAttributes(display_, children[i], &attributes) == 0 || attributes.map_state != IsViewable) {
        continue;
      }
      const auto pid = WindowPid(children[i]);
      if (pid && std::find(processes.begin(), processes.end(), *pid) != processes.end()) {
        shown = true;
      } else if (!fileName.empty() && WindowTitle(children[i]).find(fileName) != std::string::npos) {
        shown = true;
      } else if (depth < 3) {
        shown = Look(children[i], processes, fileName, depth + 1);
      }
    }
    if (children != nullptr) XFree(children);
    return shown;
  }

  Display* display_ = nullptr;
  bool tried_ = false;
  Atom pidAtom_ = None, nameAtom_ = None, utf8Atom_ = None;
};

WindowWatch*& TestWatch() {
  static WindowWatch* watch = nullptr;
  return watch;
}

// The process and every process below it, from /proc.
std::vector<long> ProcessAndChildren(pid_t pid) {
  std::map<long, std::vector<long>> children;
  if (DIR* dir = ::opendir("/proc")) {
    while (const dirent* entry = ::readdir(dir)) {
      const long id = std::strtol(entry->d_name, nullptr, 10);
      if (id <= 0) continue;
      std::ifstream stat(std::string("/proc/") + entry->d_name + "/stat");
      std::string text;
      std::getline(stat, text);
      const size_t close = text.rfind(')');
      if (close == std::string::npos) continue;
      std::istringstream rest(text.substr(close + 1));
      std::string state;
      long parent = 0;
      rest >> state >> parent;
      children[parent].push_back(id);
    }
    ::closedir(dir);
  }
  std::vector<long> all{static_cast<long>(pid)};
  for (size_t i = 0; i < all.size() && all.size() < 4096; ++i) {
    const auto found = children.find(all[i]);
    if (found != children.end()) all.insert(all.end(), found->second.begin(), found->second.end());
  }
  return all;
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
  SpawnSetup setup(true);
  posix_spawn_file_actions_addopen(setup.actions(), 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(setup.actions(), 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(setup.actions(), 1, 2);
  setup.CloseTheRest();
  const std::optional<pid_t> pid = setup.Spawn(viewer.executable, viewer.argv);
  if (!pid) return "起動できません";

  const ViewerWaits waits = Waits();
  const std::string fileName = fs::path(file).filename().string();
  const bool canLook = watch.CanLook();
  const auto started = Clock::now();
  std::optional<Clock::time_point> endedAt;
  std::vector<long> processes{static_cast<long>(*pid)};
  while (true) {
    if (!endedAt) {
      int status = 0;
      const pid_t done = ::waitpid(*pid, &status, WNOHANG);
      if (done == *pid) {
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
          return WIFEXITED(status) ? "終了コード " + std::to_string(WEXITSTATUS(status)) + " で終了しました"
                                   : "シグナル " + std::to_string(WTERMSIG(status)) + " で終了しました";
        }
        endedAt = Clock::now();
        if (!canLook) return "ウィンドウを表示せずに終了しました";
      }
    }
    if (canLook) {
      if (!endedAt) processes = ProcessAndChildren(*pid);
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
  // Shown. Collect its exit status when it ends, should this program still
  // be running then.
  if (!endedAt) {
    std::thread([child = *pid] {
      int status = 0;
      Reap(child, &status);
    }).detach();
  }
  return {};
}

}  // namespace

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
  XWindowWatch xWatch;
  WindowWatch& watch = TestWatch() != nullptr ? *TestWatch() : xWatch;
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

#endif
