#pragma once
// What the main window needs from the rest of the program. The program uses
// StandardServices(); tests replace single members.

#include <QLocale>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <string>

#include "generation/result_review.h"
#include "spreadsheet/picture/picture_store.h"

class QWidget;

namespace tavolen::generation {
class BackgroundPreparation;
class RunForm;
}

namespace tavolen::ui {

struct MainWindowServices {
  // AppFolder: the program's folder followed by one folder separator.
  std::string appFolder;
  // The state file of window_memory.h, asked when it is read or written;
  // none or empty: nothing is remembered.
  std::function<std::string()> stateFile;
  // The folder the folder list opens at start-up: the process's current folder.
  QString startFolder;
  // Fills the settings record from the settings file; throws tavolen::AppError.
  std::function<void()> loadSettings;
  // The drives the drive list offers (root paths, native form).
  std::function<QStringList()> drives;
  // The regional formats of the file information.
  QLocale locale;
  // The prepared-picture cache (empty when the cache folder cannot be used)
  // and the decode budget that everything preparing pictures shares.
  spreadsheet::picture::PictureResources pictures;
  // "ファイル生成": one generation run on the window's fields.
  std::function<void(generation::RunForm& form)> generationRun;
  // "Excelで確認": the review of the last run's workbook, on a thread of its
  // own; gets txtPath's text and the window's message box and program end
  // (both safe to call from that thread); fills in the application.
  std::function<void(const std::string& pathText, generation::ReviewServices review)> resultReview;
  // "リストを保存" (saving true) / "リストを開く": the list file the user
  // chooses; empty when the choice is cancelled.
  std::function<QString(QWidget* window, bool saving)> chooseListFile;
  // Where the template is (settings/file_locations.h), asked once each time
  // the count line is worked out; none: the count line counts groups.
  std::function<std::string()> templateFile;
  // "設定画面へ": a new settings window, without owner, deleting itself on close.
  std::function<QWidget*()> createSettingsWindow;
  // Prepares the image list's pictures while the user works, for the run to
  // find ready: told the list and the placed size after every change of
  // either, paused while a run works, stopped when the window closes. None:
  // the run prepares everything itself.
  std::shared_ptr<generation::BackgroundPreparation> preparation;
};

// The program's own services: the settings file, the mounted drives, the
// system locale, the workbook engine, the settings window. appFolder as given.
MainWindowServices StandardServices(const std::string& appFolder);

}  // namespace tavolen::ui
