// Tavolen: the desktop program. Starts with the main window; ends when no
// window is left open, or at once from "終　了" and after "Excelで確認".
// --help and --version answer on standard output and exit before any window
// system is asked for, so they work without a display.

#include <QApplication>

#include <cstdio>
#include <cstring>

#include "platform/app_folders.h"
#include "platform/folder_separator.h"
#include "platform/memory_arenas.h"
#include "platform/qt/fonts.h"
#include "settings/file_locations.h"
#include "ui/main/frm_dranvel.h"
#include "ui/main/main_window_services.h"

namespace {

const char* const kHelp =
    "usage: tavolen [Qt options]\n"
    "       tavolen --help | --version\n"
    "\n"
    "Opens the main window of Tavolen, which lays JPEG photographs out in a printable\n"
    "spreadsheet workbook (a photograph ledger); the interface is in Japanese.\n"
    "tavolen-batch makes the same ledger without windows.\n"
    "\n"
    "Settings (Ostrel.ini) and template (list.dat): a program folder that holds\n"
    "Ostrel.ini keeps both beside the program. Otherwise the settings are in\n"
    "$XDG_CONFIG_HOME/tavolen/ (~/.config/tavolen/), copied there on first start\n"
    "from the site's /etc/tavolen/, else from /usr/share/tavolen/; the template is\n"
    "list.dat in the user's folder, else in /etc/tavolen/, else the shipped one.\n"
    "The shipped /usr/share/tavolen/list.xlsx, copied as list.dat, gives .xlsx ledgers.\n"
    "\n"
    "  --help, --version      print this text or the version and exit\n";

// 0 after printing the help or the version, -1 when the window is wanted.
int AnswerOptions(int argc, char* argv[]) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0) {
      std::fputs(kHelp, stdout);
      return 0;
    }
    if (std::strcmp(argv[i], "--version") == 0) {
      std::fputs("tavolen " TAVOLEN_VERSION "\n", stdout);
      return 0;
    }
  }
  return -1;
}

}  // namespace

int main(int argc, char* argv[]) {
  if (const int answered = AnswerOptions(argc, argv); answered >= 0) return std::fflush(stdout) == 0 ? answered : 1;
  tavolen::platform::SetUpAllocationArenas();
  QApplication app(argc, argv);
  QApplication::setQuitOnLastWindowClosed(true);
  tavolen::platform::InstallWindowFonts();

  // AppFolder: the program's folder and one separator. The settings file and
  // the template are found through it, or, when it holds no settings file,
  // in the user's folder and the data folder of the installed program.
  const std::string programFolder = tavolen::platform::ExecutableFolder();
  const std::string appFolder = programFolder + tavolen::platform::kFolderSeparator;
  tavolen::settings::UseInstalledFolders(programFolder);

  tavolen::ui::FrmDranvel window(tavolen::ui::StandardServices(appFolder));
  window.show();
  return app.exec();
}
