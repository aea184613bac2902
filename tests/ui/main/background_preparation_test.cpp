// The main window keeps the background preparation told of its image list
// and of the placed size: adding, removing and dropping photographs, saving
// new settings, a run, and closing the window.

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>
#include <algorithm>
#include <chrono>
#include <thread>
#include <memory>

#include "core/program_state.h"
#include "generation/background_preparation.h"
#include "generation/generation_run.h"
#include "main_test_support.h"
#include "settings/settings.h"
#include "spreadsheet/picture/prepared_cache.h"
#include "support/recording_preparation.h"
#include "support/test_jpeg.h"
#include "ui/main/file_list.h"
#include "ui/main/frm_dranvel.h"
#include "ui/main/image_list.h"
#include "ui/settings/frm_setup.h"

using namespace tavolen;
using tavolen::testing::Find;
using generation::BackgroundPreparation;
using generation::PictureSize;
using test_support::FakePrepare;
using test_support::Same;

namespace {

constexpr int kWait = 20000;  // ms: a deadline for waiting, never a measurement

}  // namespace

class BackgroundPreparationWindowTest : public QObject {
  Q_OBJECT
 private slots:
  void init();
  void cleanup();

  void addedAndDroppedPhotosArePreparedAtTheSettingsBox();
  void removingAnEntryCancelsItsWork();
  void savedSettingsPrepareEverythingAgainAtTheNewBox();
  void aRunPausesThePreparationAndItGoesOnAfterwards();
  void closingTheWindowDuringPreparationCancelsAndEndsIt();
  void theProgramsServicesPrepareIntoTheUsersCacheFolder();

 private:
  std::unique_ptr<ui::FrmDranvel> MakeWindow(ui::MainWindowServices services);
  ui::MainWindowServices Services();
  QStringList AddAll(ui::FrmDranvel& window);
  static std::vector<std::string> Std(const QStringList& paths);

  std::unique_ptr<QTemporaryDir> app_;
  std::unique_ptr<QTemporaryDir> photos_;
  std::unique_ptr<testing::MessageRecorder> messages_;
  std::unique_ptr<FakePrepare> fake_;
  std::shared_ptr<BackgroundPreparation> preparation_;
};

void BackgroundPreparationWindowTest::init() {
  State() = ProgramState{};
  settings::Settings() = settings::SettingsRecord{};
  app_ = std::make_unique<QTemporaryDir>();
  photos_ = std::make_unique<QTemporaryDir>();
  testing::WriteCompleteSettingsFile(app_->path());  // 7.5 x 10 cm
  testing::CopyPhotos(photos_->path(), {"IMG_0001.JPG", "has-lens-info.jpg", "rose.jpg"});
  messages_ = std::make_unique<testing::MessageRecorder>();
  fake_ = std::make_unique<FakePrepare>();
  preparation_ = std::make_shared<BackgroundPreparation>(fake_->function(), 2);
}

void BackgroundPreparationWindowTest::cleanup() {
  preparation_.reset();  // stopped by now: by the window, else here
  fake_.reset();
  messages_.reset();
  State() = ProgramState{};
}

ui::MainWindowServices BackgroundPreparationWindowTest::Services() {
  ui::MainWindowServices services = testing::TestServices(app_->path(), photos_->path(), {"/"});
  services.preparation = preparation_;
  return services;
}

std::unique_ptr<ui::FrmDranvel> BackgroundPreparationWindowTest::MakeWindow(ui::MainWindowServices services) {
  auto window = std::make_unique<ui::FrmDranvel>(std::move(services));
  window->show();
  return window;
}

// Every photo of the folder selected and added with "→"; the list's texts.
QStringList BackgroundPreparationWindowTest::AddAll(ui::FrmDranvel& window) {
  auto* filList = Find<ui::FileList>(window, "filList");
  filList->selectAll();
  Find<QPushButton>(window, "cmdSel")->click();
  return testing::Texts(Find<QListWidget>(window, "lstGazo"));
}

std::vector<std::string> BackgroundPreparationWindowTest::Std(const QStringList& paths) {
  std::vector<std::string> out;
  for (const QString& p : paths) out.push_back(p.toStdString());
  return out;
}

void BackgroundPreparationWindowTest::addedAndDroppedPhotosArePreparedAtTheSettingsBox() {
  auto w = MakeWindow(Services());
  const QStringList listed = AddAll(*w);
  QCOMPARE(listed.size(), qsizetype(3));
  QTRY_COMPARE_WITH_TIMEOUT(preparation_->status().prepared, std::size_t(3), kWait);
  // The box the run places every picture in: 7.5 x 10 cm.
  const PictureSize box = generation::PlacedPictureSize(settings::Settings());
  QCOMPARE(box.height, 211.0);
  QCOMPARE(box.width, 282.0);
  auto paths = fake_->paths();
  std::sort(paths.begin(), paths.end());
  auto expected = Std(listed);
  std::sort(expected.begin(), expected.end());
  QCOMPARE(paths, expected);
  for (const auto& call : fake_->calls()) QVERIFY(Same(call.box, box));

  // A photo dropped from the file manager joins the wanted set; one listed
  // twice is prepared once.
  const QString dropped = testing::CopyPhotos(app_->path(), {"tower_grayscale.jpg"}).front();
  auto* list = Find<ui::ImageList>(*w, "lstGazo");
  emit list->pathsDropped({dropped, listed.front()});
  QTRY_COMPARE_WITH_TIMEOUT(preparation_->status().prepared, std::size_t(4), kWait);
  QCOMPARE(preparation_->status().wanted, std::size_t(4));
  QCOMPARE(fake_->calls().size(), std::size_t(4));
  QCOMPARE(fake_->calls().back().path, dropped.toStdString());
}

void BackgroundPreparationWindowTest::removingAnEntryCancelsItsWork() {
  auto w = MakeWindow(Services());
  fake_->Hold();
  auto* list = Find<QListWidget>(*w, "lstGazo");
  const QStringList listed = AddAll(*w);
  QTRY_VERIFY_WITH_TIMEOUT(fake_->calls().size() >= 2, kWait);  // two workers, both held
  const std::string held = fake_->calls()[0].path;
  const int row = static_cast<int>(listed.indexOf(QString::fromStdString(held)));
  QVERIFY(row >= 0);
  list->clearSelection();
  list->item(row)->setSelected(true);
  Find<QPushButton>(*w, "cmdDel")->click();
  QCOMPARE(list->count(), 2);
  QTRY_VERIFY_WITH_TIMEOUT(fake_->calls()[0].finished, kWait);
  QVERIFY(fake_->calls()[0].sawCancel);
  fake_->LetGo();
  QTRY_COMPARE_WITH_TIMEOUT(preparation_->status().prepared, std::size_t(2), kWait);
  QCOMPARE(preparation_->status().wanted, std::size_t(2));
  QVERIFY(!preparation_->PreparedBox(held));
}

void BackgroundPreparationWindowTest::savedSettingsPrepareEverythingAgainAtTheNewBox() {
  ui::MainWindowServices services = Services();
  services.createSettingsWindow = []() -> QWidget* { return new ui::FrmSetUp(); };
  auto w = MakeWindow(services);
  const QStringList listed = AddAll(*w);
  QTRY_COMPARE_WITH_TIMEOUT(preparation_->status().prepared, std::size_t(3), kWait);

  Find<QPushButton>(*w, "cmdSetup")->click();
  auto* setup = qobject_cast<ui::FrmSetUp*>(w->settingsWindow());
  QVERIFY(setup);
  Find<QLineEdit>(*setup, "txtTate")->setText("5");
  Find<QLineEdit>(*setup, "txtYoko")->setText("6.5");
  Find<QPushButton>(*setup, "cmdSave")->click();
  const PictureSize box = generation::PlacedPictureSize(settings::Settings());
  QCOMPARE(box.height, 141.0);
  QCOMPARE(box.width, 183.0);
  QTRY_VERIFY_WITH_TIMEOUT(preparation_->WaitSettled(std::chrono::steady_clock::now()) &&
                               preparation_->status().prepared == 3 && fake_->calls().size() == 6,
                           kWait);
  const auto calls = fake_->calls();
  std::vector<std::string> again;
  for (std::size_t i = 3; i < calls.size(); ++i) {
    QVERIFY(Same(calls[i].box, box));
    again.push_back(calls[i].path);
  }
  std::sort(again.begin(), again.end());
  auto expected = Std(listed);
  std::sort(expected.begin(), expected.end());
  QCOMPARE(again, expected);
  for (const QString& path : listed) QVERIFY(Same(*preparation_->PreparedBox(path.toStdString()), box));
  delete setup;
}

void BackgroundPreparationWindowTest::aRunPausesThePreparationAndItGoesOnAfterwards() {
  ui::MainWindowServices services = Services();
  bool cancelledBeforeTheRun = false;
  std::size_t callsDuringTheRun = 0;
  services.generationRun = [&](generation::RunForm&) {
    // The run starts once the held work was told to end; nothing new starts
    // while it works.
    cancelledBeforeTheRun = fake_->WaitFinished(0) && fake_->calls()[0].sawCancel;
    fake_->LetGo();
    callsDuringTheRun = fake_->calls().size();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    callsDuringTheRun = fake_->calls().size() - callsDuringTheRun;
  };
  auto w = MakeWindow(services);
  fake_->Hold();
  AddAll(*w);
  QTRY_VERIFY_WITH_TIMEOUT(fake_->calls().size() >= 1, kWait);
  Find<QPushButton>(*w, "cmdExcelMake")->click();
  w->FinishBackgroundWork();
  QVERIFY(cancelledBeforeTheRun);
  QCOMPARE(callsDuringTheRun, std::size_t(0));
  QTRY_COMPARE_WITH_TIMEOUT(preparation_->status().prepared, std::size_t(3), kWait);
}

void BackgroundPreparationWindowTest::closingTheWindowDuringPreparationCancelsAndEndsIt() {
  auto w = MakeWindow(Services());
  fake_->Hold();  // a call would wait out its deadline unless cancelled
  AddAll(*w);
  QTRY_VERIFY_WITH_TIMEOUT(fake_->calls().size() >= 2, kWait);
  w->close();
  // Closing returned with the workers joined: every call ended through its
  // cancel flag, and nothing starts afterwards.
  for (const auto& call : fake_->calls()) {
    QVERIFY(call.finished);
    QVERIFY(call.sawCancel);
  }
  QCOMPARE(fake_->calls().size(), std::size_t(2));
  QCOMPARE(preparation_->status().running, std::size_t(0));
}

void BackgroundPreparationWindowTest::theProgramsServicesPrepareIntoTheUsersCacheFolder() {
  // The cache folder of this test alone.
  QTemporaryDir cacheHome;
  const QByteArray earlier = qgetenv("XDG_CACHE_HOME");
  qputenv("XDG_CACHE_HOME", QFile::encodeName(cacheHome.path()));
  // A photo the run stores downscaled at 7.5 x 10 cm.
  const std::vector<std::uint8_t> jpeg = test_support::MakeJpeg(2400, 1800);
  QFile large(QDir(photos_->path()).filePath("large.jpg"));
  QVERIFY(large.open(QIODevice::WriteOnly));
  large.write(reinterpret_cast<const char*>(jpeg.data()), static_cast<qint64>(jpeg.size()));
  large.close();
  ui::MainWindowServices services = testing::TestServices(app_->path(), photos_->path(), {"/"});
  services.preparation.reset();
  {
    ui::MainWindowServices standard = ui::StandardServices(State().AppFolder);
    services.pictures = standard.pictures;
    services.preparation = standard.preparation;
  }
  if (earlier.isNull()) {
    qunsetenv("XDG_CACHE_HOME");
  } else {
    qputenv("XDG_CACHE_HOME", earlier);
  }
  QVERIFY(services.preparation);
  QVERIFY(services.pictures.cache);
  QVERIFY(services.pictures.cache->folder().rfind(QFile::encodeName(cacheHome.path()).toStdString(), 0) == 0);
  auto w = MakeWindow(services);
  AddAll(*w);
  QTRY_COMPARE_WITH_TIMEOUT(services.preparation->status().prepared, std::size_t(4), kWait);
  QVERIFY(services.pictures.cache->SizeOnDisk() > 0);
  w->close();
}

TAVOLEN_MAIN_WINDOW_TEST_MAIN(BackgroundPreparationWindowTest)
#include "background_preparation_test.moc"
