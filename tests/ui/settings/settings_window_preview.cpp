// Shows the settings window on its own, for looking at it (scripts/screenshot-settings).
//   settings_window_preview PROGRAM_FOLDER [--grab FILE.png]
// PROGRAM_FOLDER holds the Ostrel.ini the window loads. With --grab the
// window is rendered into FILE.png and the program ends; otherwise it runs
// until the window is closed.

#include <QApplication>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <cstdio>

#include "core/program_state.h"
#include "platform/qt/fonts.h"
#include "ui/settings/frm_setup.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const QStringList args = app.arguments();
  if (args.size() < 2) {
    std::fprintf(stderr, "usage: settings_window_preview PROGRAM_FOLDER [--grab FILE.png]\n");
    return 2;
  }
  tavolen::platform::InstallWindowFonts();
  QString folder = args[1];
  if (!folder.endsWith('/')) folder += '/';
  tavolen::State().AppFolder = folder.toStdString();

  QPointer<tavolen::ui::FrmSetUp> window = new tavolen::ui::FrmSetUp();
  window->show();
  const int grab = args.indexOf("--grab");
  if (grab > 0 && grab + 1 < args.size()) {
    const QString file = args[grab + 1];
    QTimer::singleShot(300, [window, file] {
      if (window) window->grab().save(file);
      QCoreApplication::exit(0);
    });
  }
  return app.exec();
}
