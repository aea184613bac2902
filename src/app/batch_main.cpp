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
//   --file-name TEXT  the file name box; ".xls" (".xlsx" with an .xlsx
//                   template) is added unless TEXT already ends with it in
//                   any letter case.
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
//                   nothing for 10 seconds are refused (exit status 2), with
//                   the message "リストを開く" shows for them, naming the line. A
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


#include <cstdio>
#include <cstdlib>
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
    "Makes one photograph ledger (a workbook of the template's format, .xls or .xlsx)\n"
    "without windows, as the button \"ファイル生成\" of tavolen does, the window's boxes\n"
    "given as options.\n"
    "\n"
    "  --folder TEXT          the output folder, used as typed: the output file is TEXT\n"
    "                         followed directly by the file name, so end it with \"/\"\n"
    "  --file-name TEXT       the file name; \".xls\" (\".xlsx\" with an .xlsx template) is\n"
    "                         added unless it ends with it\n"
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
    else UsageError("オプション「" + name + "」はありません。");
    if (!value) UsageError("オプション「" + name + "」には値が要ります。");
    if (text) *text = *value;
    else *path = *value;
  }
  if (options.listFile && !options.photos.empty()) UsageError("--list と写真のどちらか一方を指定してください。");
  return options;
}

// The list (generation/photo_list.h, the reader "リストを開く" uses too): a
// list it refuses ends the command with its message.
void ReadList(const std::string& file, Options& options) {
  std::vector<tavolen::generation::PhotoEntry> entries;
  try {
    entries = tavolen::generation::ReadPhotoListFile(file);
  } catch (const tavolen::AppError& error) {
    UsageError(error.description());
  }
  for (tavolen::generation::PhotoEntry& entry : entries) {
    options.photos.push_back(std::move(entry.path));
    options.captions.push_back(std::move(entry.caption));
  }
}

// A caption longer than a picture's rows, before anything is written: the
// message names the photograph.
std::optional<std::string> CaptionTooLong(const Options& options) {
  const auto& settings = tavolen::settings::Settings();
  std::size_t limit = 0;
  try {
    limit = tavolen::generation::CaptionLineLimit(settings.ImageHeightCm);
  } catch (const tavolen::AppError&) {
    return std::nullopt;  // the run reports settings it cannot lay out
  }
  for (std::size_t i = 0; i < options.photos.size(); ++i) {
    const std::size_t lines = i < options.captions.size() && !options.captions[i].empty()
                                  ? options.captions[i].size()
                                  : settings.CaptionPattern.size();
    try {
      tavolen::generation::CheckCaptionLineCount(lines, limit, options.photos[i]);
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
