// The settings window of an unpacked package, offscreen: started as the
// installed program starts (its folder being the package's usr/bin, given as
// the first argument), it saves a changed "画像数" and says so. Prints the
// settings file it used and the messages it showed; exits 0 when the save
// was confirmed with "設定情報を更新しました".

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>

#include <cstdio>
#include <string>
#include <vector>

#include "core/program_state.h"
#include "platform/folder_separator.h"
#include "platform/qt/message_box.h"
#include "settings/file_locations.h"
#include "ui/settings/frm_setup.h"

int main(int argc, char* argv[]) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  if (argc != 3) {
    std::fprintf(stderr, "usage: settings_window_save PROGRAM-FOLDER IMAGES-PER-PAGE\n");
    return 2;
  }
  const std::string programFolder = argv[1];
  tavolen::State().AppFolder = programFolder + tavolen::platform::kFolderSeparator;
  tavolen::settings::UseInstalledFolders(programFolder);

  std::vector<std::string> messages;
  tavolen::platform::SetMessageSinkForTesting(
      [&](const std::string& text, const std::string&) { messages.push_back(text); });
  auto* window = new tavolen::ui::FrmSetUp();
  window->show();
  window->findChild<QLineEdit*>("txtKuri")->setText(QString::fromUtf8(argv[2]));
  window->findChild<QPushButton*>("cmdSave")->click();
  std::printf("%s\n", tavolen::settings::SettingsFilePath().c_str());
  for (const std::string& text : messages) std::printf("message: %s\n", text.c_str());
  const bool saved = messages == std::vector<std::string>{"設定情報を更新しました"};
  window->close();
  tavolen::platform::SetMessageSinkForTesting({});
  return saved ? 0 : 1;
}
