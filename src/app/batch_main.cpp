// tavolen-batch: one generation run ("ファイル生成") from the command line,
// without windows, for scripts, end-to-end tests and benchmarks. It performs
// the same run as the main window's button, with the boxes of the window
// given as options:
//
//   tavolen-batch [--program-folder DIR] [--no-cache] --folder TEXT
//                 --file-name TEXT [--title TEXT] [--subtitle TEXT]
//                 [--comment TEXT] [--list FILE | PHOTO...]
//
//   --program-folder DIR  the program folder; AppFolder becomes DIR followed
//                   by the folder separator. Default: the folder of this
//                   executable. Ostrel.ini and list.dat are found as the
//                   program finds them (settings/file_locations.h): in DIR
//                   when it holds Ostrel.ini, else in the user's folder, the
//                   site's folder (/etc/tavolen for /usr/bin) and the data
//                   folder DIR/../share/tavolen.
//   --folder TEXT   the output folder box, used exactly as typed: the output
//                   file is TEXT followed directly by the file name, so a
//                   folder normally ends with "/".
//   --file-name TEXT  the file name box; ".xls" is added unless TEXT already
//                   ends with it in any letter case.
//   --title, --subtitle, --comment TEXT
//                   the title, subtitle and comment boxes.
//   PHOTO...        the image list, in order ("--" ends the options, so a
//                   photograph may be named like one).
//   --list FILE     instead of PHOTO...: the image list read from FILE, one
//                   photograph per line (UTF-8; generation/photo_list.h): its
//                   full path, then each line of its caption after a TAB; lines
//                   end with LF, CR LF or CR, and empty lines and lines of
//                   blanks are skipped. The main window's "リストを保存" writes
//                   such a file. FILE may be a pipe; a line holding a NUL byte,
//                   a path longer than 4095 bytes, a line longer than 64 KiB, a
//                   list over 64 MB or 65536 photographs and a pipe that gives
//                   nothing for 10 seconds are refused (exit status 2). A
//                   caption of more lines than a picture has rows is refused,
//                   naming the photograph.
//   --no-cache      neither use nor keep prepared pictures. By default the
//                   pictures prepared by earlier runs are taken from the
//                   user's cache folder ($XDG_CACHE_HOME/tavolen/, by default
//                   ~/.cache/tavolen/; spreadsheet/picture/prepared_cache.h)
//                   and the new ones kept there; a cache folder that cannot
//                   be used is passed over without a word.
//   --name=TEXT is accepted as well as --name TEXT. An option left out is an
//   empty box; no photograph at all is an empty image list, which the run
//   answers with its own message.
//
// While the run places photographs, the progress text ("3/7") goes to
// standard error, and while it saves, how many pictures are ready
// ("保存中 37/120", the last one "保存中 120/120"): on one line rewritten in
// place when standard error is a terminal, otherwise one line per change.
// The window's label shows "120/120" again once the save is done; here the
// message that follows says so ("終了"). At the end the text of the run's
// message box goes to standard output, its line breaks printed as line
// breaks. The settings are read first; when they cannot be read, their
// message is printed instead and no run takes place.
//
// --help prints the usage, --version the version; both exit 0.
//
// Exit status: 0 the run ended with "終了"; 1 it ended with any other message
// (an input check, an error, unreadable settings); 2 the command line or the
// list file is unusable (a note goes to standard error).


#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <utility>
#include <string>
#include <vector>

#include "core/app_error.h"
#include "core/program_state.h"
#include "generation/captions.h"
#include "generation/generation_run.h"
#include "generation/photo_list.h"
#include "generation/run_form.h"
#include "platform/app_folders.h"
#include "platform/folder_separator.h"
#include "platform/memory_arenas.h"
#include "platform/terminal.h"
#include "settings/settings.h"
#include "spreadsheet/picture/decode_budget.h"
#include "spreadsheet/picture/prepared_cache.h"

namespace {

using tavolen::generation::RunForm;

constexpr int kExitDone = 0;
constexpr int kExitMessage = 1;
constexpr int kExitUsage = 2;

const char* const kUsage =
    "usage: tavolen-batch [--program-folder DIR] [--no-cache] --folder TEXT --file-name TEXT\n"
    "                     [--title TEXT] [--subtitle TEXT] [--comment TEXT] [--list FILE | PHOTO...]\n"
    "       tavolen-batch --help | --version\n";

const char* const kHelp =
    "\n"
    "Makes one photograph ledger (an Excel 97-2003 workbook) without windows, as the\n"
    "button \"ファイル生成\" of tavolen does, the window's boxes given as options.\n"
    "\n"
    "  --folder TEXT          the output folder, used as typed: the output file is TEXT\n"
    "                         followed directly by the file name, so end it with \"/\"\n"
    "  --file-name TEXT       the file name; \".xls\" is added unless it ends with it\n"
    "  --title TEXT, --subtitle TEXT, --comment TEXT\n"
    "                         the workbook's title, subject and comments\n"
    "  PHOTO...               the photographs (JPEG), in order; \"--\" ends the options\n"
    "  --list FILE            the photographs read from FILE, one a line: the path, then\n"
    "                         the lines of its caption, each after a TAB\n"
    "  --program-folder DIR   behave as if the command were installed in DIR\n"
    "  --no-cache             neither use nor keep the pictures prepared by earlier runs\n"
    "                         (kept in $XDG_CACHE_HOME/tavolen/, by default ~/.cache/tavolen/)\n"
    "  --help, --version      print this text or the version and exit\n"
    "\n"
    "Settings (Ostrel.ini) and template (list.dat): a program folder that holds\n"
    "Ostrel.ini keeps both beside the program. Otherwise the settings are in\n"
    "$XDG_CONFIG_HOME/tavolen/ (~/.config/tavolen/), copied there on first use from\n"
    "the site's /etc/tavolen/, else from the data folder /usr/share/tavolen/ (for a\n"
    "program in /usr/bin), and the template is list.dat in that user's folder if\n"
    "there is one, else the site's, else the shipped one. The shipped list.xlsx,\n"
    "copied as list.dat, gives .xlsx ledgers.\n"
    "\n"
    "Progress (\"3/7\", then \"保存中 5/7\" while saving) goes to standard error, the\n"
    "final message (\"終了\") to standard output.\n"
    "Exit status: 0 finished (\"終了\"), 1 any other message, 2 unusable command line.\n";

struct Options {
  std::optional<std::string> programFolder;
  std::string folder;
  std::string fileName;
  std::string title;
  std::string subTitle;
  std::string comment;
  std::optional<std::string> listFile;
  std::vector<std::string> photos;
  std::vector<std::vector<std::string>> captions;  // from --list, one per photograph
  bool noCache = false;
};

void Write(std::FILE* stream, const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stream);
  std::fflush(stream);
}

// A message box's text, its CR line breaks as line breaks.
void PrintMessage(const std::string& text) {
  std::string shown;
  shown.reserve(text.size() + 1);
  for (char c : text) shown += c == '\r' ? '\n' : c;
  shown += '\n';
  Write(stdout, shown);
}

// The progress label on standard error.
class ProgressLine {
 public:
  ProgressLine() : inPlace_(tavolen::platform::StandardErrorIsTerminal()) {}
  void Show(const std::string& caption) {
    if (caption == last_) {
      // Repeated while the save waits: only a terminal line is redrawn.
      if (!inPlace_) return;
    }
    last_ = caption;
    // On a terminal the line is rewritten and what is left of a longer one erased.
    Write(stderr, inPlace_ ? "\r" + caption + "\x1b[K" : caption + "\n");
    open_ = inPlace_;
  }
  // Ends a line rewritten in place, before anything else is printed.
  void Finish() {
    if (open_) Write(stderr, "\n");
    open_ = false;
  }

 private:
  bool inPlace_;
  bool open_ = false;
  std::string last_;
};

class BatchForm : public RunForm {
 public:
  explicit BatchForm(const Options& options) : options_(options) {}

  std::string PathText() override { return options_.folder; }
  std::string FileNameText() override { return options_.fileName; }
  std::string TitleText() override { return options_.title; }
  std::string SubTitleText() override { return options_.subTitle; }
  std::string CommentText() override { return options_.comment; }
  int ImageCount() override { return static_cast<int>(options_.photos.size()); }
  std::string ImageAt(int index) override { return options_.photos.at(static_cast<std::size_t>(index)); }
  std::vector<std::string> CaptionAt(int index) override {
    const auto at = static_cast<std::size_t>(index);
    return at < options_.captions.size() ? options_.captions[at] : std::vector<std::string>();
  }
  // After the save, the run sets the label back to "n/n"; the progress here
  // ends with the save's last count instead, and the message follows.
  void SetProgress(const std::string& caption) override {
    if (!saving_) progress_.Show(caption);
  }
  void ShowSaveProgress(const std::string& caption) override {
    saving_ = true;
    progress_.Show(caption);
  }
  void EnableReview() override {}
  void EnableWindow() override {}
  void ShowMessage(const std::string& text, const std::string& title) override {
    progress_.Finish();
    PrintMessage(text);
    done_ = title == tavolen::generation::kMessageTitle && text == tavolen::generation::kDoneMessage;
  }
  void SetMousePointer(int) override {}

  int ExitStatus() const { return done_ ? kExitDone : kExitMessage; }

 private:
  const Options& options_;
  ProgressLine progress_;
  bool saving_ = false;
  bool done_ = false;
};

[[noreturn]] void UsageError(const std::string& problem) {
  Write(stderr, "tavolen-batch: " + problem + "\n" + kUsage);
  std::exit(kExitUsage);
}

Options ParseCommandLine(int argc, char* argv[]) {
  Options options;
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (optionsEnded || arg.size() < 2 || arg.compare(0, 2, "--") != 0) {
      options.photos.push_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    if (arg == "--help") {
      Write(stdout, std::string(kUsage) + kHelp);
      std::exit(kExitDone);
    }
    if (arg == "--no-cache") {
      options.noCache = true;
      continue;
    }
    if (arg == "--version") {
      Write(stdout, std::string("tavolen-batch ") + TAVOLEN_VERSION + "\n");
      std::exit(kExitDone);
    }
    std::string name = arg;
    std::optional<std::string> value;
    if (auto equals = arg.find('='); equals != std::string::npos) {
      name = arg.substr(0, equals);
      value = arg.substr(equals + 1);
    } else if (i + 1 < argc) {
      value = argv[++i];
    }
    std::string* text = nullptr;
    std::optional<std::string>* path = nullptr;
    if (name == "--folder") text = &options.folder;
    else if (name == "--file-name") text = &options.fileName;
    else if (name == "--title") text = &options.title;
    else if (name == "--subtitle") text = &options.subTitle;
    else if (name == "--comment") text = &options.comment;
    else if (name == "--program-folder") path = &options.programFolder;
    else if (name == "--list") path = &options.listFile;
    else UsageError("unknown option " + name);
    if (!value) UsageError(name + " needs a value");
    if (text) *text = *value;
    else *path = *value;
  }
  if (options.listFile && !options.photos.empty()) UsageError("give either --list or photographs, not both");
  return options;
}

// What a list may hold: a path is at most PATH_MAX with its terminating NUL,
// a line a path and its caption, and the whole list far more than any
// workbook can take.
constexpr std::size_t kListPathLimit = 4095;
constexpr std::size_t kListLineLimit = 65535;
constexpr std::size_t kListByteLimit = 64u << 20;
constexpr std::size_t kListEntryLimit = 65536;
// How long a pipe in the list's place may keep the run waiting for bytes.
constexpr int kListWaitSeconds = 10;

[[noreturn]] void ListError(const std::string& file, const std::string& problem) {
  UsageError("the list " + file + ": " + problem);
}

// One line of the list, without its line end, as line `number` (from 1): the
// photograph and its caption. A line of nothing but blanks is no entry.
void AddListLine(const std::string& file, std::string& line, std::size_t number, Options& options) {
  if (number == 1 && line.compare(0, 3, "\xEF\xBB\xBF") == 0) line.erase(0, 3);  // byte order mark
  if (line.find_first_not_of(" \t") == std::string::npos) {
    line.clear();
    return;
  }
  if (options.photos.size() == kListEntryLimit) {
    ListError(file, "more than " + std::to_string(kListEntryLimit) + " photographs at line " + std::to_string(number));
  }
  tavolen::generation::PhotoEntry entry = tavolen::generation::ParsePhotoListLine(line);
  if (entry.path.size() > kListPathLimit) {
    ListError(file, "line " + std::to_string(number) + " names a path longer than " + std::to_string(kListPathLimit) +
                        " bytes");
  }
  options.photos.push_back(std::move(entry.path));
  options.captions.push_back(std::move(entry.caption));
  line.clear();
}

// The list, read as a stream: lines end with LF, CR LF or CR alone. The list
// may be a pipe (--list /dev/stdin) but not one that keeps the run waiting for
// ever, nor a device that never ends: a line longer than a path, a list larger
// than kListByteLimit and a wait of more than kListWaitSeconds for the next
// bytes are refused with the line they stopped at.
void ReadList(const std::string& file, Options& options) {
  // Opened without waiting for a pipe's writer; the reads below wait, bounded.
  const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) ListError(file, std::strerror(errno));
  std::string line;
  std::size_t number = 1;
  std::size_t total = 0;
  bool afterCr = false;
  // A named pipe that no program has opened for writing yet reads as ended:
  // its writer is waited for once, as for the next bytes.
  struct stat info {};
  bool awaitWriter = ::fstat(fd, &info) == 0 && S_ISFIFO(info.st_mode);
  char buffer[65536];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    const bool noWriterYet = got == 0 && awaitWriter;
    if (got > 0) awaitWriter = false;
    if ((got < 0 && errno == EAGAIN) || noWriterYet) {
      awaitWriter = false;
      pollfd wait{fd, POLLIN, 0};
      const int ready = ::poll(&wait, 1, kListWaitSeconds * 1000);
      if (ready == 0) {
        ::close(fd);
        ListError(file, "nothing arrived for " + std::to_string(kListWaitSeconds) + " seconds at line " +
                            std::to_string(number));
      }
      continue;
    }
    if (got < 0) {
      const int err = errno;
      ::close(fd);
      ListError(file, std::strerror(err));
    }
    if (got == 0) break;
    total += static_cast<std::size_t>(got);
    if (total > kListByteLimit) {
      ::close(fd);
      ListError(file, "longer than " + std::to_string(kListByteLimit >> 20) + " MB");
    }
    for (ssize_t i = 0; i < got; ++i) {
      const char c = buffer[i];
      if (c == '\n' && afterCr) {  // the LF of a CR LF
        afterCr = false;
        continue;
      }
      afterCr = c == '\r';
      if (c == '\n' || c == '\r') {
        AddListLine(file, line, number++, options);
        continue;
      }
      if (c == '\0') {
        ::close(fd);
        ListError(file, "line " + std::to_string(number) + " holds a NUL byte");
      }
      if (line.size() == kListLineLimit) {
        ::close(fd);
        ListError(file, "line " + std::to_string(number) + " is longer than " + std::to_string(kListLineLimit) +
                            " bytes");
      }
      line += c;
    }
  }
  ::close(fd);
  if (!line.empty()) AddListLine(file, line, number, options);
}

// A caption longer than a picture's rows, before anything is written: the
// message names the photograph.
std::optional<std::string> CaptionTooLong(const Options& options) {
  const auto& settings = tavolen::settings::Settings();
  std::int32_t rows = 0;
  try {
    rows = tavolen::generation::RowsPerImage(settings.ImageHeightCm);
  } catch (const tavolen::AppError&) {
    return std::nullopt;  // the run reports settings it cannot lay out
  }
  for (std::size_t i = 0; i < options.photos.size(); ++i) {
    const std::size_t lines = i < options.captions.size() && !options.captions[i].empty()
                                  ? options.captions[i].size()
                                  : settings.CaptionPattern.size();
    try {
      tavolen::generation::CheckCaptionLineCount(lines, rows, options.photos[i]);
    } catch (const tavolen::AppError& error) {
      return error.description();
    }
  }
  return std::nullopt;

}

int Run(int argc, char* argv[]) {
  Options options = ParseCommandLine(argc, argv);
  if (options.listFile) ReadList(*options.listFile, options);

  const std::string programFolder =
      options.programFolder ? *options.programFolder : tavolen::platform::ExecutableFolder();
  tavolen::State().AppFolder = programFolder + tavolen::platform::kFolderSeparator;
  tavolen::settings::UseInstalledFolders(programFolder);

  try {
    tavolen::settings::LoadSettings();
  } catch (const tavolen::AppError& error) {
    PrintMessage(error.description());
    return kExitMessage;
  }

  if (const auto tooLong = CaptionTooLong(options)) {
    PrintMessage(*tooLong);
    return kExitMessage;
  }

  namespace picture = tavolen::spreadsheet::picture;
  picture::PictureResources pictures;
  pictures.budget = std::make_shared<picture::DecodeBudget>(picture::kBatchDecodeBudget);
  if (!options.noCache) pictures.cache = picture::OpenPreparedCache(tavolen::platform::UserCacheFolder());

  BatchForm form(options);
  tavolen::generation::GenerationRun(form, tavolen::generation::RunServices(pictures));
  return form.ExitStatus();
}

}  // namespace

int main(int argc, char* argv[]) {
  tavolen::platform::SetUpAllocationArenas();
  try {
    return Run(argc, argv);
  } catch (const std::exception& error) {
    PrintMessage(std::string("内部エラーです。") + error.what());
  } catch (...) {
    PrintMessage("内部エラーです。");
  }
  return kExitMessage;
}
