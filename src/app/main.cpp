// Tavolen: the desktop program. Starts with the main window; ends when no
// window is left open, or at once from "終　了" and after "Excelで確認".

#include <QApplication>

#include "platform/app_folders.h"
#include "platform/folder_separator.h"
#include "platform/memory_arenas.h"
#include "platform/qt/fonts.h"
#include "settings/file_locations.h"
#include "ui/main/frm_dranvel.h"
#include "ui/main/main_window_services.h"

int main(int argc, char* argv[]) {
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
