// The main window as a daily tool: a run and a review that leave the window
// working, a window that grows, the keyboard on every list, a file list that
// follows its folder, what is remembered between starts, and the photographs
// the lists take.

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTreeWidgetItemIterator>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "core/program_state.h"
#include "generation/result_review.h"
#include "generation/run_form.h"
#include "main_test_support.h"
#include "settings/settings.h"
#include "ui/main/file_list.h"
#include "ui/main/folder_list.h"
#include "ui/main/frm_dranvel.h"
#include "ui/main/image_list.h"
#include "ui/main/image_order.h"
#include "ui/main/dropped_photos.h"
#include "ui/main/photo_names.h"
#include "ui/main/window_memory.h"

using namespace tavolen;
using tavolen::testing::Find;
using testing::Texts;
using ui::FrmDranvel;

namespace {

// Lets a test hold work on another thread until it says so.
class Gate {
 public:
  void Wait() {
    while (!open_.load()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  void Open() { open_.store(true); }

 private:
  std::atomic<bool> open_{false};
};

}  // namespace

class DailyWindowTest : public QObject {
  Q_OBJECT
 private slots:
  void init();
  void cleanup();

  void aRunWorksWhileTheWindowGoesOnHandlingEvents();
  void closingDuringARunWaitsForItsEnd();
  void theReviewWaitsOffTheWindowsThread();
  void thePreviewShowsTheNewestClick();
  void theWindowGrowsFromItsSmallestSize();
  void keysOnTheLists();
  void theFileListFollowsItsFolder();
  void folderAndFieldsAreRememberedBesideTheSettings();
  void theListsTakeEveryPhotographARunTakes();
  void namesSortNaturally_data();
  void namesSortNaturally();

 private:
  std::unique_ptr<FrmDranvel> MakeWindow(ui::MainWindowServices services) {
    auto w = std::make_unique<FrmDranvel>(std::move(services));
    w->show();
    return w;
  }
  ui::MainWindowServices Services() { return testing::TestServices(app_->path(), photos_->path()); }
  QString Native(const QString& name) const { return QDir::toNativeSeparators(photos_->filePath(name)); }

  std::unique_ptr<QTemporaryDir> app_;
  std::unique_ptr<QTemporaryDir> photos_;
  std::unique_ptr<testing::MessageRecorder> messages_;
};

void DailyWindowTest::init() {
  State() = ProgramState{};
  settings::Settings() = settings::SettingsRecord{};
  app_ = std::make_unique<QTemporaryDir>();
  photos_ = std::make_unique<QTemporaryDir>();
  testing::WriteCompleteSettingsFile(app_->path());
  testing::CopyPhotos(photos_->path(), {"rose.jpg", "IMG_0001.JPG"});
  messages_ = std::make_unique<testing::MessageRecorder>();
}

void DailyWindowTest::cleanup() {
  messages_.reset();
  State() = ProgramState{};
}

void DailyWindowTest::aRunWorksWhileTheWindowGoesOnHandlingEvents() {
  auto services = Services();
  Gate gate;
  std::atomic<bool> onWindowThread{true};
  std::string seenPath;
  services.generationRun = [&](generation::RunForm& form) {
    onWindowThread = QThread::currentThread() == QApplication::instance()->thread();
    seenPath = form.PathText();
    form.SetProgress("1/2");
    gate.Wait();
    form.EnableReview();
    form.ShowMessage("終了", "Tavolen");
  };
  auto w = MakeWindow(services);
  auto* path = Find<QLineEdit>(*w, "txtPath");
  auto* make = Find<QPushButton>(*w, "cmdExcelMake");
  auto* review = Find<QPushButton>(*w, "cmdExcel");
  path->setText("/out/");
  make->click();
  QVERIFY(w->busy());
  // The window's thread handles events: the progress arrives and a timer fires.
  bool timerFired = false;
  QTimer::singleShot(10, [&timerFired] { timerFired = true; });
  QTRY_VERIFY(timerFired);
  QTRY_COMPARE(Find<QLabel>(*w, "lblKeika")->text(), QString("1/2"));
  // Every button waits; the fields the run took stay as they were for it.
  for (QPushButton* button : w->findChildren<QPushButton*>()) QVERIFY2(!button->isEnabled(), qPrintable(button->objectName()));
  path->setText("/changed/");
  // A second press does nothing while the run works.
  make->click();
  gate.Open();
  QTRY_VERIFY(!w->busy());
  QVERIFY(!onWindowThread);
  QCOMPARE(seenPath, std::string("/out/"));
  QVERIFY(make->isEnabled());
  QVERIFY(review->isEnabled());
  QCOMPARE(messages_->messages().size(), std::size_t(1));
  QCOMPARE(messages_->messages().front().first, std::string("終了"));
}

void DailyWindowTest::closingDuringARunWaitsForItsEnd() {
  auto services = Services();
  std::atomic<bool> ended{false};
  services.generationRun = [&](generation::RunForm& form) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    form.SetProgress("1/1");
    ended = true;
  };
  auto w = MakeWindow(services);
  Find<QPushButton>(*w, "cmdExcelMake")->click();
  w->close();
  w.reset();
  QVERIFY(ended);
}

void DailyWindowTest::theReviewWaitsOffTheWindowsThread() {
  testing::ProgramEndRecorder ends;
  auto services = Services();
  Gate gate;
  services.resultReview = [&](const std::string& pathText, generation::ReviewServices review) {
    gate.Wait();
    if (pathText == "fail") {
      review.showMessage("ファイルを表示できませんでした。", "Tavolen");
    } else {
      review.endProgram();
    }
  };
  auto w = MakeWindow(services);
  w->EnableReview();
  auto* review = Find<QPushButton>(*w, "cmdExcel");
  Find<QLineEdit>(*w, "txtPath")->setText("fail");
  review->click();
  QVERIFY(w->busy());
  QVERIFY(!review->isEnabled());
  QTest::qWait(20);
  QVERIFY(messages_->messages().empty());
  gate.Open();
  QTRY_VERIFY(!w->busy());
  QCOMPARE(messages_->messages().size(), std::size_t(1));
  QCOMPARE(ends.count(), 0);
  QVERIFY(review->isEnabled());
  // A review that shows the workbook ends the program, from the window's thread.
  Find<QLineEdit>(*w, "txtPath")->setText("/out/");
  review->click();
  QTRY_VERIFY(!w->busy());
  QCOMPARE(ends.count(), 1);
}

void DailyWindowTest::thePreviewShowsTheNewestClick() {
  auto w = MakeWindow(Services());
  auto* files = Find<ui::FileList>(*w, "filList");
  auto* picture = Find<QLabel>(*w, "imgPict");
  // IMG_0001.JPG (640 x 480) then rose.jpg (70 x 46), at once.
  files->setCurrentRow(0);
  emit files->entryClicked();
  files->setCurrentRow(1);
  emit files->entryClicked();
  w->FinishBackgroundWork();
  QCOMPARE(Texts(files), (QStringList{"IMG_0001.JPG", "rose.jpg"}));
  QCOMPARE(picture->pixmap().size(), QSize(70, 46));
}

void DailyWindowTest::theWindowGrowsFromItsSmallestSize() {
  auto w = MakeWindow(Services());
  const QSize base = w->size();
  QCOMPARE(w->minimumSize(), base);
  auto* files = Find<QWidget>(*w, "filList");
  auto* images = Find<QWidget>(*w, "lstGazo");
  auto* setup = Find<QWidget>(*w, "cmdSetup");
  auto* name = Find<QWidget>(*w, "txtFileName");
  const QRect filesBefore = files->geometry(), imagesBefore = images->geometry(), nameBefore = name->geometry();
  const int setupMargin = base.width() - setup->geometry().right();

  w->resize(base.width() + 400, base.height() + 300);
  QTRY_COMPARE(w->size(), QSize(base.width() + 400, base.height() + 300));
  // Both lists widen by half the extra width and take two thirds of the extra height.
  QCOMPARE(files->width(), filesBefore.width() + 200);
  QCOMPARE(images->width(), imagesBefore.width() + 200);
  QCOMPARE(images->height(), imagesBefore.height() + 200);
  QVERIFY(images->geometry().left() > files->geometry().right());
  // The buttons keep to the right edge, the fields to the bottom.
  QCOMPARE(w->width() - setup->geometry().right(), setupMargin);
  QCOMPARE(name->geometry(), nameBefore.adjusted(0, 300, 400, 300));
  // The handle between the two sides moves the split of the extra width:
  // dragged 100 px to the left, the browsing side gives the image list 100 px.
  auto* handle = Find<QWidget>(*w, "splitter");
  QCOMPARE(handle->geometry().left(), files->geometry().right() + 1);
  const QPoint grip = handle->rect().center();
  QTest::mousePress(handle, Qt::LeftButton, {}, grip);
  QMouseEvent move(QEvent::MouseMove, QPointF(grip - QPoint(100, 0)), handle->mapToGlobal(QPointF(grip - QPoint(100, 0))),
                   Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(handle, &move);
  QTest::mouseRelease(handle, Qt::LeftButton, {}, grip - QPoint(100, 0));
  QCOMPARE(files->width(), filesBefore.width() + 100);
  QCOMPARE(images->width(), imagesBefore.width() + 300);
  QCOMPARE(handle->geometry().left(), files->geometry().right() + 1);
  // Never smaller than at first.
  w->resize(base.width() / 2, base.height() / 2);
  QCOMPARE(w->size(), base);
  QCOMPARE(files->geometry(), filesBefore);
}

void DailyWindowTest::keysOnTheLists() {
  QDir(photos_->path()).mkdir("sub");
  auto w = MakeWindow(Services());
  auto* files = Find<ui::FileList>(*w, "filList");
  auto* images = Find<ui::ImageList>(*w, "lstGazo");
  auto* folders = Find<ui::FolderList>(*w, "dirList");
  // Ctrl+A, then Enter adds every file; → adds the selection again.
  files->setFocus();
  QTest::keyClick(files, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(files, Qt::Key_Return);
  QCOMPARE(Texts(images), (QStringList{Native("IMG_0001.JPG"), Native("rose.jpg")}));
  files->clearSelection();
  files->item(1)->setSelected(true);
  QTest::keyClick(files, Qt::Key_Right);
  QCOMPARE(images->count(), 3);
  // Delete removes the selected entries of the image list.
  QTest::keyClick(images, Qt::Key_A, Qt::ControlModifier);
  images->item(2)->setSelected(false);
  QTest::keyClick(images, Qt::Key_Delete);
  QCOMPARE(Texts(images), QStringList{Native("rose.jpg")});
  // The folder tree: ← opens the folder above, → the entry chosen by ↑ ↓.
  const QString start = folders->path();
  QTest::keyClick(folders, Qt::Key_Left);
  QCOMPARE(folders->path(), QDir::toNativeSeparators(QFileInfo(photos_->path()).absolutePath()));
  QVERIFY(folders->setPath(start));
  QTreeWidgetItem* sub = nullptr;
  for (QTreeWidgetItemIterator it(folders); *it; ++it) {
    if (ui::FolderList::EntryPath(*it) == Native("sub")) sub = *it;
  }
  QVERIFY(sub != nullptr);
  folders->setCurrentItem(sub);
  QTest::keyClick(folders, Qt::Key_Right);
  QCOMPARE(folders->path(), Native("sub"));
}

void DailyWindowTest::theFileListFollowsItsFolder() {
  auto w = MakeWindow(Services());
  auto* files = Find<ui::FileList>(*w, "filList");
  files->setCurrentRow(1);
  files->item(1)->setSelected(true);
  testing::CopyPhotos(photos_->path(), {"has-lens-info.jpg"});
  // The watcher reads the folder again; the selection stays on its name.
  QTRY_COMPARE(Texts(files), (QStringList{"has-lens-info.jpg", "IMG_0001.JPG", "rose.jpg"}));
  QCOMPARE(testing::Selected(files), QStringList{"rose.jpg"});
  QCOMPARE(files->currentName(), QString("rose.jpg"));
  // F5 reads it at once.
  QVERIFY(QFile::remove(photos_->filePath("IMG_0001.JPG")));
  QTest::keyClick(files, Qt::Key_F5);
  QCOMPARE(Texts(files), (QStringList{"has-lens-info.jpg", "rose.jpg"}));
}

void DailyWindowTest::folderAndFieldsAreRememberedBesideTheSettings() {
  const QString stateFile = app_->filePath(ui::kWindowMemoryFileName);
  QDir(photos_->path()).mkdir("day");
  QFile settingsFile(app_->filePath("Ostrel.ini"));
  QVERIFY(settingsFile.open(QIODevice::ReadOnly));
  const QByteArray settingsBefore = settingsFile.readAll();
  settingsFile.close();
  auto services = Services();
  services.stateFile = [stateFile] { return stateFile.toStdString(); };
  {
    auto w = MakeWindow(services);
    QVERIFY(Find<ui::FolderList>(*w, "dirList")->setPath(Native("day")));
    Find<QLineEdit>(*w, "txtPath")->setText("/out/");
    Find<QLineEdit>(*w, "txtFileName")->setText("週報");
    Find<QLineEdit>(*w, "txtTitle")->setText("タイトル");
    Find<QLineEdit>(*w, "txtSubTitle")->setText("サブ");
    Find<QLineEdit>(*w, "txtCom")->setText("コメント");
    w->resize(w->width() + 50, w->height() + 40);
    w->close();
  }
  const ui::WindowMemory memory = ui::ReadWindowMemory(stateFile);
  QCOMPARE(memory.folder, Native("day"));
  QCOMPARE(memory.share, 0.5);
  auto w = MakeWindow(services);
  QCOMPARE(Find<ui::FolderList>(*w, "dirList")->path(), Native("day"));
  QCOMPARE(Find<ui::FileList>(*w, "filList")->path(), Native("day"));
  QCOMPARE(Find<QLineEdit>(*w, "txtPath")->text(), QString("/out/"));
  QCOMPARE(Find<QLineEdit>(*w, "txtFileName")->text(), QString("週報"));
  QCOMPARE(Find<QLineEdit>(*w, "txtTitle")->text(), QString("タイトル"));
  QCOMPARE(Find<QLineEdit>(*w, "txtSubTitle")->text(), QString("サブ"));
  QCOMPARE(Find<QLineEdit>(*w, "txtCom")->text(), QString("コメント"));
  QCOMPARE(w->size(), memory.size);
  w->close();
  // The settings file is never written for it.
  QVERIFY(settingsFile.open(QIODevice::ReadOnly));
  QCOMPARE(settingsFile.readAll(), settingsBefore);
  // A remembered folder that has gone: the start folder, as without memory.
  QVERIFY(QDir(photos_->filePath("day")).removeRecursively());
  auto again = MakeWindow(services);
  QCOMPARE(Find<ui::FolderList>(*again, "dirList")->path(), QDir::toNativeSeparators(photos_->path()));
}

void DailyWindowTest::theListsTakeEveryPhotographARunTakes() {
  // JPEG under every ending in any letter case, PNG; other files stay out.
  QFile::copy(testing::Photo("rose.jpg"), photos_->filePath("a.JPEG"));
  QFile::copy(testing::Photo("rose.jpg"), photos_->filePath("b.jpe"));
  QFile::copy(testing::Photo("checkershadow_illusion4med_proof.jpg"), photos_->filePath("c.PNG"));
  testing::WriteFile(photos_->filePath("d.gif"), 3);
  auto w = MakeWindow(Services());
  auto* files = Find<ui::FileList>(*w, "filList");
  auto* images = Find<ui::ImageList>(*w, "lstGazo");
  QCOMPARE(Texts(files), (QStringList{"a.JPEG", "b.jpe", "c.PNG", "IMG_0001.JPG", "rose.jpg"}));
  // A drag from the file list onto the image list adds its selection in list order.
  files->item(2)->setSelected(true);
  files->item(0)->setSelected(true);
  std::unique_ptr<QMimeData> data(files->model()->mimeData(files->selectionModel()->selectedIndexes()));
  QVERIFY(data->hasUrls());
  const QPoint at = images->viewport()->rect().center();
  QDragEnterEvent enter(at, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(images->viewport(), &enter);
  QVERIFY(enter.isAccepted());
  QDropEvent drop(QPointF(at), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(images->viewport(), &drop);
  QCOMPARE(Texts(images), (QStringList{Native("a.JPEG"), Native("c.PNG")}));
  // A photograph under a name no list shows is still taken by its content.
  QFile::copy(testing::Photo("rose.jpg"), photos_->filePath("photo.bin"));
  QCOMPARE(ui::PhotosFromDrop({photos_->filePath("photo.bin"), photos_->filePath("d.gif")}).photos,
           QStringList{Native("photo.bin")});
}

void DailyWindowTest::namesSortNaturally_data() {
  QTest::addColumn<QStringList>("names");
  QTest::addColumn<QStringList>("sorted");
  QTest::newRow("numbers by value") << QStringList{"写真10.jpg", "写真9.jpg", "写真1.jpg"}
                                    << QStringList{"写真1.jpg", "写真9.jpg", "写真10.jpg"};
  QTest::newRow("letter case ignored, then kept apart") << QStringList{"b.jpg", "A.jpg", "a.jpg", "B.jpg"}
                                                        << QStringList{"A.jpg", "a.jpg", "B.jpg", "b.jpg"};
  QTest::newRow("kana and kanji as collated") << QStringList{"基礎.jpg", "あ.jpg", "z.jpg"}
                                              << QStringList{"z.jpg", "あ.jpg", "基礎.jpg"};
  QTest::newRow("IMG numbers") << QStringList{"IMG_100.jpg", "IMG_20.jpg", "IMG_3.jpg"}
                               << QStringList{"IMG_3.jpg", "IMG_20.jpg", "IMG_100.jpg"};
}

void DailyWindowTest::namesSortNaturally() {
  QFETCH(QStringList, names);
  QFETCH(QStringList, sorted);
  QStringList listed = names;
  ui::SortNames(listed);
  QCOMPARE(listed, sorted);
  // The image list's sort by name agrees with the file list.
  QStringList paths;
  for (const QString& name : names) paths << "/p/" + name;
  const ui::Order order = ui::OrderByFileName(paths);
  QStringList byName;
  for (int i : order) byName << names[i];
  QCOMPARE(byName, sorted);
}

TAVOLEN_MAIN_WINDOW_TEST_MAIN(DailyWindowTest)
#include "daily_window_test.moc"
