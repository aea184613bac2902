// Draws the main window after a user's first steps, for a look by eye:
//   main_window_shot PHOTO_FOLDER OUT.png
// Opens PHOTO_FOLDER in the folder list, clicks the second file, moves three
// files to the image list, selects one of them, and saves the window's picture.

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "main_test_support.h"
#include "platform/qt/fonts.h"
#include "ui/main/file_list.h"
#include "ui/main/folder_list.h"
#include "ui/main/frm_dranvel.h"

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  QApplication app(argc, argv);
  tavolen::platform::InstallWindowFonts();
  const QString photos = QString::fromLocal8Bit(argv[1]);
  QTemporaryDir appFolder;
  tavolen::testing::WriteCompleteSettingsFile(appFolder.path(), "/home/site/");

  auto services = tavolen::testing::TestServices(appFolder.path(), QDir::rootPath());
  services.locale = QLocale::system();
  tavolen::ui::FrmDranvel window(services);
  window.show();
  QTest::qWait(200);

  auto* dirList = window.findChild<tavolen::ui::FolderList*>("dirList");
  auto* filList = window.findChild<tavolen::ui::FileList*>("filList");
  auto* lstGazo = window.findChild<QListWidget*>("lstGazo");
  dirList->setPath(photos);
  if (filList->count() > 2) {
    QTest::mouseClick(filList->viewport(), Qt::LeftButton, {}, filList->visualItemRect(filList->item(2)).center());
    filList->item(3)->setSelected(true);
    filList->item(4)->setSelected(true);
    window.findChild<QPushButton*>("cmdSel")->click();
    lstGazo->item(1)->setSelected(true);
  }
  window.findChild<QLabel*>("lblKeika")->setText("3/3");
  // The preview decodes on a thread of its own.
  window.FinishBackgroundWork();
  QTest::qWait(200);
  return window.grab().save(QString::fromLocal8Bit(argv[2])) ? 0 : 1;
}
