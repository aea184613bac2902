#include "ui/main/main_window_services.h"

#include <QDir>
#include <QFileDialog>

#include "generation/background_preparation.h"
#include "generation/generation_run.h"
#include "generation/result_review.h"
#include "platform/app_folders.h"
#include "platform/desktop/desktop_open.h"
#include "platform/process_end.h"
#include "platform/qt/drives.h"
#include "platform/qt/message_box.h"
#include "platform/qt/mouse_pointer.h"
#include "settings/file_locations.h"
#include "settings/settings.h"
#include "spreadsheet/engine/workbook_engine.h"
#include "spreadsheet/picture/prepared_cache.h"
#include "ui/main/window_memory.h"
#include "ui/settings/frm_setup.h"

namespace tavolen::ui {

MainWindowServices StandardServices(const std::string& appFolder) {
  MainWindowServices services;
  services.appFolder = appFolder;
  services.startFolder = QDir::currentPath();
  services.loadSettings = [] { settings::LoadSettings(); };
  services.drives = [] { return platform::ReadyDrives(); };
  services.locale = QLocale::system();
  services.pictures.budget = spreadsheet::picture::ProcessDecodeBudget();
  services.pictures.cache = spreadsheet::picture::OpenPreparedCache(platform::UserCacheFolder());
  // What the run will look up in the cache is prepared while the user works.
  if (auto prepare = generation::PrepareIntoCacheFor(services.pictures)) {
    services.preparation = std::make_shared<generation::BackgroundPreparation>(std::move(prepare));
  }
  services.generationRun = [pictures = services.pictures](generation::RunForm& form) {
    generation::GenerationRun(form, generation::RunServices(pictures));
  };
  services.chooseListFile = [](QWidget* window, bool saving) {
    const QString filter = QString::fromUtf8("写真リスト (*.txt);;すべてのファイル (*)");
    return saving ? QFileDialog::getSaveFileName(window, QString::fromUtf8("リストを保存"), QString(), filter)
                  : QFileDialog::getOpenFileName(window, QString::fromUtf8("リストを開く"), QString(), filter);
  };
  // Beside the settings file, wherever that is found.
  services.stateFile = [] { return settings::SettingsFolder() + kWindowMemoryFileName; };
  services.resultReview = [](const std::string& pathText, generation::ReviewServices review) {
    // Visible = True hands the workbook to the desktop's spreadsheet program.
    review.startApplication = [] {
      spreadsheet::EngineOptions options;
      options.showWorkbook = [](const std::string& fullName) { platform::OpenInDesktopSpreadsheet(fullName); };
      return spreadsheet::StartWorkbookEngine(std::move(options));
    };
    generation::ResultReview(pathText, review);
  };
  services.templateFile = [] { return settings::TemplateFilePath(); };
  services.createSettingsWindow = []() -> QWidget* { return new FrmSetUp(); };
  return services;
}

}  // namespace tavolen::ui
