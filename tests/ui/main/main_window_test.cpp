// The main window as the user drives it: its controls, the lists, the
// buttons, the run and the review started from it, start-up and closing.

#include <QComboBox>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "core/program_state.h"
#include "generation/generation_run.h"
#include "generation/result_review.h"
#include "main_test_support.h"
#include "platform/process_end.h"
#include "platform/qt/message_box.h"
#include "platform/qt/mouse_pointer.h"
#include "settings/settings.h"
#include "spreadsheet/testing/recording_application.h"
#include "ui/main/drive_list.h"
#include "ui/main/file_list.h"
#include "ui/main/folder_list.h"
#include "ui/main/frm_dranvel.h"
#include "ui/main/list_actions.h"
#include "ui/settings/frm_setup.h"

using namespace tavolen;
using tavolen::testing::Find;
using tavolen::testing::Selected;
using tavolen::testing::Texts;
using tavolen::spreadsheet::testing::RecordingApplication;
using tavolen::spreadsheet::testing::RecordingFactory;
using tavolen::ui::DriveList;
using tavolen::ui::FileList;
using tavolen::ui::FolderList;
using tavolen::ui::FrmDranvel;

namespace {

// The preview, a run and a review work on threads of their own: what they
// leave for the window is handled before a test looks.
void Settle(QWidget* widget) {
  // A widget in some other window makes the cast give null and nothing is waited for, so helpers
  // that call this also work on lists and buttons outside the main window.
  if (auto* window = qobject_cast<FrmDranvel*>(widget->window())) window->FinishBackgroundWork();
}

// Item views take their mouse events on the viewport, and visualItemRect gives viewport
// coordinates, so the click goes there and not to the list itself. The row must exist and its
// centre must lie inside the visible part of the list. The settling afterwards lets a test read
// the preview at once.
void Click(QListWidget* list, int row, Qt::KeyboardModifiers modifiers = {}) {
  QTest::mouseClick(list->viewport(), Qt::LeftButton, modifiers, list->visualItemRect(list->item(row)).center());
  Settle(list);
}

// The plain click goes first so that the window handles the entry as clicked before the
// double-click arrives, as with a real mouse. The point is worked out once, before the first
// event, so both land on the same spot even if the click changes the list.
void DoubleClick(QListWidget* list, int row) {
  const QPoint at = list->visualItemRect(list->item(row)).center();
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
  QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
  Settle(list);
}

// QPushButton::click does nothing on a disabled button, so a test that presses one sees no action
// and no error. The wait after it is what lets a test read the messages and labels of a run or
// review directly after the press. The button must still exist when the click returns.
void Press(QPushButton* button) {
  button->click();
  Settle(button);
}

// What a photo folder of the tests holds, in the file list's order.
const QStringList kListedPhotos{"B.Jpg", "has-lens-info.jpg", "IMG_0001.JPG", "rose.jpg", "現場写真.jpg"};

}  // namespace

// Qt Test calls init before and cleanup after each test function, and for a test with a data table
// around each row. A test therefore starts with fresh folders, records and recorders, and the
// slots may run singly or in another order. Tests build their window as a local, so it is gone
// before cleanup runs.
class MainWindowTest : public QObject {
  Q_OBJECT
 private slots:
  void init();
  void cleanup();

  // Qt Test finds the tests through the private slots and ties a table to its test by the name
  // with _data added. Renaming one of such a pair without the other leaves the test without its
  // rows.
  void controlsSitAtTheirPlacesInPixels_data();
  void controlsSitAtTheirPlacesInPixels();
  void captionsAndFonts();
  void focusStartsOnSetupAndTabFollowsTheTabIndex();
  void startUpState();
  void fileListShowsJpegsOfTheFolderByName();
  void badSettingsFileStillOpensTheWindowWithOneMessage_data();
  void badSettingsFileStillOpensTheWindowWithOneMessage();
  void folderChangeFollowsWithOneSeparator();
  void folderListOpensByDoubleClick();
  void rootFolderGivesTwoSeparators();
  void fileClickShowsPreviewAndInformation();
  void keyboardMoveInTheFileListCountsAsAClick();
  void previewKeepsTheProportionsWhenTheSettingSaysSo();
  void filesThatCannotBePreviewed();
  void doubleClickAppendsTheClickedFile();
  void selectionModesOfTheTwoLists();
  void arrowAppendsSelectedFilesInListOrder();
  void imageListDoubleClickRemovesThatEntryOnly();
  void leftArrowRemovesEverySelectedEntry();
  void imageListStopsAtItsLimit();
  void folderButtonCopiesSaveFolder_data();
  void folderButtonCopiesSaveFolder();
  void settingsButtonOpensOneWindow();
  void settingsButtonWithTheSettingsWindowItself();
  void endButtonEndsAtOnceWithoutClosing();
  void closingReleasesTheSessionWithoutQuitting();
  void driveChangeOpensTheDrivesFolder();
  void driveThatCannotBeEnteredReturnsSilently();
  void driveListReadsTheDrivesAgainWhenItDropsDown();
  void mousePointerIsProgramWide();
  void runFromTheButton();
  void runInputChecksCarryTheApplicationTitle_data();
  void runInputChecksCarryTheApplicationTitle();
  void reviewButtonHandsTxtPathToTheReview();

 private:
  // Takes the services by value and moves them into the window, so a test can go on using its own
  // copy. The caller owns the window.
  std::unique_ptr<FrmDranvel> MakeWindow(ui::MainWindowServices services);
  std::unique_ptr<FrmDranvel> MakeWindow() { return MakeWindow(Services()); }
  // Reads the two temporary folders, so it can be called only after init has made them. With no
  // drives given, the default of TestServices applies.
  ui::MainWindowServices Services(QStringList drives = {}) {
    return testing::TestServices(app_->path(), photos_->path(), std::move(drives));
  }
  // A run through the real run, with the recording application and the real copy.
  void UseRecordedRun(ui::MainWindowServices& services);


  // Stands for the program's folder: it holds the settings file and list.dat.
  std::unique_ptr<QTemporaryDir> app_;
  // The start folder of the window, filled by init with photographs and with entries the file list
  // has to leave out.
  std::unique_ptr<QTemporaryDir> photos_;
  std::unique_ptr<testing::MessageRecorder> messages_;
  // Shared, because the recorded run's factory and, in some tests, State().ExcelSession hold it
  // too. The test's own reference keeps the recorded calls readable after the program has let go
  // of the session.
  std::shared_ptr<RecordingApplication> excel_;
};

// Builds the world a window starts in: program-wide records at their defaults, then the folders
// and files, then the recorders. A window reads the settings file and the folder as it starts, so
// whatever it should find has to be in place before MakeWindow.
void MainWindowTest::init() {
  // State() and Settings() live as long as the test program, so without these two resets a value
  // left by one test, such as a count of pictures per page, would reach the next.
  State() = ProgramState{};
  settings::Settings() = settings::SettingsRecord{};
  // Assigning the new folder destroys the one of the test before, and QTemporaryDir removes its
  // files with it.
  app_ = std::make_unique<QTemporaryDir>();
  photos_ = std::make_unique<QTemporaryDir>();
  // This SaveFolder value is the one startUpState expects to find in the record after the window
  // has read the file.
  testing::WriteCompleteSettingsFile(app_->path(), "/data/out/");
  QFile::copy(QStringLiteral(TAVOLEN_SOURCE_DIR "/templates/list.dat"), app_->filePath("list.dat"));
  testing::CopyPhotos(photos_->path(), {"has-lens-info.jpg", "IMG_0001.JPG", "rose.jpg", "現場写真.jpg"});
  // Upper and lower case, and what the pattern leaves out.
  QFile::copy(testing::Photo("rose.jpg"), photos_->filePath("B.Jpg"));
  testing::WriteFile(photos_->filePath("notes.txt"), 3);
  testing::WriteFile(photos_->filePath("a.jpg.pdf"), 3);
  testing::WriteFile(photos_->filePath(".hidden.jpg"), 3);
  // A folder with a photograph's ending: it has to be absent from the file list and present in the
  // folder list, which kListedPhotos and folderListOpensByDoubleClick check.
  QDir(photos_->path()).mkdir("folder.jpg");
  QDir(photos_->path()).mkdir("sub");
  // Set up before a window exists, because a window can report a problem with its settings as soon
  // as it is shown.
  messages_ = std::make_unique<testing::MessageRecorder>();
  excel_ = std::make_shared<RecordingApplication>();
}

// Runs after a failed test too, which may have stopped halfway through a run. The pointer is
// program-wide and would otherwise stay a wait cursor for the next test, and the reset of State()
// drops its reference to a spreadsheet session.
void MainWindowTest::cleanup() {
  messages_.reset();
  platform::SetMousePointer(platform::kPointerDefault);
  State() = ProgramState{};
}

// Shows the window first and reports a start-up problem second, so a message about the settings
// file comes when the window is already visible. Tests that expect no message rely on this call
// having been made.
std::unique_ptr<FrmDranvel> MainWindowTest::MakeWindow(ui::MainWindowServices services) {
  auto window = std::make_unique<FrmDranvel>(std::move(services));
  window->show();
  window->ReportStartupProblem();
  return window;
}

// Must be called before the services are handed to MakeWindow, which takes them over. The run gets
// default RunServices except for the start of the application, so copying and checking are done by
// the real code.
void MainWindowTest::UseRecordedRun(ui::MainWindowServices& services) {
  // A local copy of the pointer is captured in place of this, so the function stays valid for as
  // long as a window keeps it and does not depend on the member.
  auto excel = excel_;
  services.generationRun = [excel](generation::RunForm& form) {
    generation::RunServices run;
    run.startApplication = RecordingFactory(excel);
    generation::GenerationRun(form, run);
  };
}

// ---- look -------------------------------------------------------------------------

void MainWindowTest::controlsSitAtTheirPlacesInPixels_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<QRect>("pixels");
  // twips / 15 at 96 dpi
  QTest::newRow("drvList") << "drvList" << QRect(8, 8, 157, 20);
  // Worked back with the factor 15, this is 120, 480, 2295, 1770 in twips. A position that is
  // changed in pixels here has to match a whole pixel after the division.
  QTest::newRow("dirList") << "dirList" << QRect(8, 32, 153, 118);
  QTest::newRow("filList") << "filList" << QRect(8, 156, 153, 210);
  // The image list leaves room below it for its count, and the buttons that
  // move entries stand below "←".
  QTest::newRow("lstGazo") << "lstGazo" << QRect(216, 156, 249, 191);
  // The image list ends at 156 + 191 = 347, so the count starts one pixel below it. It ends at 348
  // + 17 = 365, one short of the file list's lower edge at 156 + 210 = 366.
  QTest::newRow("lblCount") << "lblCount" << QRect(216, 348, 249, 17);
  QTest::newRow("cmdUp") << "cmdUp" << QRect(164, 316, 49, 22);
  // The button above ends at 316 + 22 = 338, which leaves one pixel between the two.
  QTest::newRow("cmdDown") << "cmdDown" << QRect(164, 339, 49, 22);
  QTest::newRow("txtFsize") << "txtFsize" << QRect(172, 128, 185, 21);
  QTest::newRow("cmdSetup") << "cmdSetup" << QRect(364, 8, 101, 29);
  QTest::newRow("cmdSel") << "cmdSel" << QRect(164, 204, 49, 45);
  QTest::newRow("Label3") << "Label3" << QRect(12, 448, 73, 17);
  QTest::newRow("txtPath") << "txtPath" << QRect(88, 372, 381, 21);
  QTest::newRow("lblKeika") << "lblKeika" << QRect(364, 44, 101, 17);
  QTest::newRow("cmdFolder") << "cmdFolder" << QRect(8, 372, 81, 25);
  QTest::newRow("cmdExcel") << "cmdExcel" << QRect(364, 96, 101, 21);
  QTest::newRow("imgPict") << "imgPict" << QRect(172, 8, 185, 117);
  // The caption box and the list files' buttons, in a band under the boxes.
  QTest::newRow("Label5") << "Label5" << QRect(12, 496, 73, 17);
  QTest::newRow("txtCaption") << "txtCaption" << QRect(88, 492, 265, 65);
  QTest::newRow("cmdListSave") << "cmdListSave" << QRect(364, 492, 101, 29);
  // Both this button and the caption box end at 557 (528 + 29 and 492 + 65), seven pixels above
  // the window's lower edge at 564.
  QTest::newRow("cmdListOpen") << "cmdListOpen" << QRect(364, 528, 101, 29);
}

void MainWindowTest::controlsSitAtTheirPlacesInPixels() {
  QFETCH(QString, name);
  QFETCH(QRect, pixels);
  auto w = MakeWindow();
  // The table holds pixels for 96 dpi, so on another screen the comparison would fail without
  // anything being wrong. The test then counts as skipped.
  if (w->logicalDpiX() != 96 || w->logicalDpiY() != 96) QSKIP("the screen is not at 96 dpi");
  QCOMPARE(w->size(), QSize(478, 564));
  // Looks the control up directly because Find stops the whole test program when a name is
  // missing. Here a missing control fails just its own row.
  QWidget* control = w->findChild<QWidget*>(name);
  QVERIFY(control != nullptr);
  QCOMPARE(control->geometry(), pixels);
}

void MainWindowTest::captionsAndFonts() {
  auto w = MakeWindow();
  QCOMPARE(w->windowTitle(), QString("Tavolen"));
  QCOMPARE(w->objectName(), QString("frmDranvel"));
  const std::pair<const char*, const char*> captions[] = {
      {"cmdSetup", "設定画面へ"}, {"cmdExcelMake", "ファイル生成"}, {"cmdEnd", "終\u3000了"},
      {"cmdSel", "→"},            {"cmdDel", "←"},                 {"cmdFolder", "フォルダ名："},
      {"cmdExcel", "Excelで確認"}, {"cmdListSave", "リストを保存"}, {"cmdListOpen", "リストを開く"}};
  for (const auto& [name, caption] : captions) {
    auto* button = Find<QPushButton>(*w, name);
    QCOMPARE(button->text(), QString::fromUtf8(caption));
    // In a dialog a push button can become the default by itself, and Enter in a text box would
    // then press it. Both properties have to be off for Enter to start nothing.
    QVERIFY(!button->autoDefault());
    QVERIFY(!button->isDefault());
  }
  const std::pair<const char*, const char*> labels[] = {{"Label1", "ファイル名："},
                                                        {"Label2", "タイトル\u3000："},
                                                        {"Label3", "ｻﾌﾞﾀｲﾄﾙ \u3000："},
                                                        {"Label4", "コメント\u3000："}};
  for (const auto& [name, caption] : labels) {
    auto* label = Find<QLabel>(*w, name);
    QCOMPARE(label->text(), QString::fromUtf8(caption));
    QCOMPARE(label->font().family(), QString("ＭＳ ゴシック"));
    QCOMPARE(label->font().pointSize(), 9);
    QVERIFY(!label->font().bold());
  }
  QCOMPARE(Find<QPushButton>(*w, "cmdFolder")->font().pointSize(), 9);
  for (const char* name : {"cmdSel", "cmdDel"}) {
    const QFont font = Find<QPushButton>(*w, name)->font();
    QCOMPARE(font.family(), QString("ＭＳ Ｐゴシック"));
    QCOMPARE(font.pointSize(), 24);
    QCOMPARE(font.weight(), QFont::Bold);
  }
  // The window's own font, which the other controls take.
  QCOMPARE(w->font().family(), QString("ＭＳ Ｐゴシック"));
  QCOMPARE(w->font().pointSize(), 9);
  QCOMPARE(Find<QPushButton>(*w, "cmdSetup")->font().family(), QString("ＭＳ Ｐゴシック"));
  // Where the named fonts are missing, the IPA fonts stand in for them.
  if (!QFontDatabase::hasFamily("ＭＳ ゴシック") && QFontDatabase::hasFamily("IPAGothic")) {
    QCOMPARE(QFontInfo(Find<QLabel>(*w, "Label1")->font()).family(), QString("IPAGothic"));
    QCOMPARE(QFontInfo(Find<QPushButton>(*w, "cmdSel")->font()).family(), QString("IPAPGothic"));
  }
  // The alignment value also carries vertical flags, which the mask takes away before the
  // comparison.
  QCOMPARE(Find<QLabel>(*w, "lblKeika")->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
  // With scaled contents the label stretches its pixmap over the box, which is why the preview
  // tests can find pixmaps smaller or larger than the box.
  QVERIFY(Find<QLabel>(*w, "imgPict")->hasScaledContents());
  QCOMPARE(Find<QLabel>(*w, "imgPict")->frameShape(), QFrame::Box);
}

void MainWindowTest::focusStartsOnSetupAndTabFollowsTheTabIndex() {
  auto w = MakeWindow();
  w->activateWindow();
  // Key events go to the focus widget, and there is none until the window is active. Without this
  // wait the next line could compare with null.
  QVERIFY(QTest::qWaitForWindowActive(w.get()));
  QCOMPARE(QApplication::focusWidget(), Find<QWidget>(*w, "cmdSetup"));

  // Sends Tab to whichever control has the focus and notes where the focus went, so the result
  // starts with the control after the present one. The focus must be inside the window at the
  // start, as the widget is used without a check for null.
  auto walk = [&w](int steps) {
    QStringList names;
    for (int i = 0; i < steps; ++i) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      names << QApplication::focusWidget()->objectName();
    }
    return names;
  };
  // cmdExcel is disabled at start-up and so skipped, and so is the caption
  // box while no entry is selected; the lists stand where the keyboard needs
  // them, from the drive to the image list.
  QCOMPARE(walk(17), (QStringList{"cmdExcelMake", "cmdEnd", "drvList", "dirList", "filList", "cmdSel", "cmdDel",
                                  "lstGazo", "txtFileName", "txtTitle", "txtSubTitle", "txtCom", "txtPath",
                                  "cmdFolder", "cmdListSave", "cmdListOpen", "cmdSetup"}));
  // With the review button enabled, the walk is repeated from cmdFolder, since cmdExcel belongs
  // between cmdFolder and cmdListSave. The 17 steps above were one full round, from cmdSetup back
  // to cmdSetup.
  w->EnableReview();
  Find<QWidget>(*w, "cmdFolder")->setFocus();
  QCOMPARE(walk(3), (QStringList{"cmdExcel", "cmdListSave", "cmdListOpen"}));

  // The file information takes the focus only when clicked; labels and the
  // preview never.
  QCOMPARE(Find<QWidget>(*w, "txtFsize")->focusPolicy(), Qt::ClickFocus);
  for (const char* name : {"Label1", "Label2", "Label3", "Label4", "lblKeika", "imgPict"}) {
    QCOMPARE(Find<QWidget>(*w, name)->focusPolicy(), Qt::NoFocus);
  }
  auto* lstGazo = Find<QListWidget>(*w, "lstGazo");
  QTest::mouseClick(lstGazo->viewport(), Qt::LeftButton);
  QCOMPARE(QApplication::focusWidget(), lstGazo);
}

void MainWindowTest::startUpState() {
  auto w = MakeWindow();
  // AppFolder is kept with its closing separator, so file names can be joined to it directly.
  QCOMPARE(State().AppFolder, QDir::toNativeSeparators(app_->path()).toStdString() + "/");
  // The settings were read through AppFolder.
  QCOMPARE(settings::Settings().SaveFolder, std::string("/data/out/"));
  QCOMPARE(settings::Settings().ImagesPerPage, std::uint8_t(3));
  QVERIFY(messages_->messages().empty());

  for (const char* name : {"txtPath", "txtFileName", "txtTitle", "txtSubTitle", "txtCom", "txtFsize"}) {
    QVERIFY2(Find<QLineEdit>(*w, name)->text().isEmpty(), name);
  }
  QVERIFY(Find<QLabel>(*w, "lblKeika")->text().isEmpty());
  QVERIFY(Find<QLabel>(*w, "imgPict")->pixmap().isNull());
  QCOMPARE(Find<QListWidget>(*w, "lstGazo")->count(), 0);
  // The review button waits for a finished run, while the run button is usable from the start and
  // leaves missing input to the run's own checks.
  QVERIFY(!Find<QPushButton>(*w, "cmdExcel")->isEnabled());
  QVERIFY(Find<QPushButton>(*w, "cmdExcelMake")->isEnabled());
  QVERIFY(State().CurrentImagePath.empty());
  // Folder list at the start folder, the drive list at its drive, the file list on that folder.
  QCOMPARE(Find<FolderList>(*w, "dirList")->path(), QDir::toNativeSeparators(photos_->path()));
  QCOMPARE(Find<FileList>(*w, "filList")->path(), QDir::toNativeSeparators(photos_->path()));
  QVERIFY(!Find<DriveList>(*w, "drvList")->drive().isEmpty());
  // Checked by prefix because the drives are the machine's real ones here: whichever drive is
  // selected has to be the one that holds the temporary folder.
  QVERIFY(QDir::toNativeSeparators(photos_->path()).startsWith(Find<DriveList>(*w, "drvList")->drive()));
}

void MainWindowTest::fileListShowsJpegsOfTheFolderByName() {
  auto w = MakeWindow();
  auto* filList = Find<FileList>(*w, "filList");
  // Every photograph a run takes (photo_names.h).
  QCOMPARE(filList->pattern(), QString());
  // Compares the whole list, so an extra entry fails as well as a missing one. The order ignores
  // case: by character codes IMG_0001.JPG would come before has-lens-info.jpg.
  QCOMPARE(Texts(filList), kListedPhotos);
  QCOMPARE(filList->selectionMode(), QAbstractItemView::ExtendedSelection);
}

void MainWindowTest::badSettingsFileStillOpensTheWindowWithOneMessage_data() {
  QTest::addColumn<bool>("writeFile");
  QTest::addColumn<QString>("key");       // the key the message must name
  QTest::addColumn<QString>("badValue");  // value given to that key; "-" leaves it out
  // Without a file the message has to name the first key looked for, 画像縦. The count keeps its
  // default in this row too.
  QTest::newRow("no settings file") << false << "画像縦" << "-";
  QTest::newRow("count key missing") << true << "繰返数" << "-";
  QTest::newRow("count not a number") << true << "繰返数" << "drei";
  // The count is held in a std::uint8_t, whose largest value is 255, so 256 is the smallest number
  // that does not fit. Cut down to eight bits it would silently become 0.
  QTest::newRow("count out of range") << true << "繰返数" << "256";
}

// Runs in two halves. The first checks that start-up gives exactly one message with the file, the
// key and the bad value; the second starts a run with the incomplete record and checks that it
// ends in one more message and leaves the window in order.
void MainWindowTest::badSettingsFileStillOpensTheWindowWithOneMessage() {
  QFETCH(bool, writeFile);
  QFETCH(QString, key);
  QFETCH(QString, badValue);
  QFile::remove(app_->filePath("Ostrel.ini"));
  if (writeFile) {
    // The keys before the count are valid, so reading gets as far as 繰返数 and the message cannot be
    // about another key.
    std::vector<std::pair<std::string, std::string>> keys{
        {"画像縦", "7.5"}, {"画像横", "10"}, {"コメント", "5"}, {"画像行", "1"}, {"ページ行", "1"}};
    if (badValue != "-") keys.emplace_back(key.toStdString(), badValue.toStdString());
    keys.emplace_back("フォルダ", "/data/out/");
    testing::WriteSettingsFile(app_->path(), keys);
  }
  auto services = Services();
  UseRecordedRun(services);
  auto w = MakeWindow(services);
  QVERIFY(w->isVisible());
  w->ReportStartupProblem();  // a second call shows nothing more

  QCOMPARE(messages_->messages().size(), std::size_t(1));
  const auto& [text, title] = messages_->messages().front();
  QCOMPARE(title, std::string("Tavolen"));
  QVERIFY2(QString::fromStdString(text).contains("Ostrel.ini"), text.c_str());
  QVERIFY2(QString::fromStdString(text).contains(key), text.c_str());
  if (badValue != "-") QVERIFY2(QString::fromStdString(text).contains(badValue), text.c_str());

  // The window is usable, and a run takes what the record holds: without a
  // count of pictures per page it stops at the division by zero.
  if (writeFile) QCOMPARE(settings::Settings().ImageHeightCm, 7.5);
  // In these rows the count stays at the 0 that init gave it, which leads to the division by zero
  // below.
  QCOMPARE(settings::Settings().ImagesPerPage, std::uint8_t(0));
  // Folder, file name and one picture are filled in so that the run passes its input checks and
  // gets as far as the division.
  Find<QLineEdit>(*w, "txtPath")->setText(QDir::toNativeSeparators(photos_->path()) + "/");
  Find<QLineEdit>(*w, "txtFileName")->setText("out");
  DoubleClick(Find<QListWidget>(*w, "filList"), 2);
  Press(Find<QPushButton>(*w, "cmdExcelMake"));
  QCOMPARE(messages_->messages().size(), std::size_t(2));
  // rfind with start position 0 can match only at the beginning, so this asks whether the message
  // starts with the error number.
  QVERIFY2(messages_->messages().back().first.rfind("ｴﾗｰNo:11\r", 0) == 0, messages_->messages().back().first.c_str());
  QVERIFY(!Find<QPushButton>(*w, "cmdExcel")->isEnabled());
  // The wait pointer has to be taken back when the run ends in an error as well.
  QCOMPARE(platform::MousePointer(), platform::kPointerDefault);
}

// ---- folders and files ----------------------------------------------------------------

void MainWindowTest::folderChangeFollowsWithOneSeparator() {
  auto w = MakeWindow();
  auto* dirList = Find<FolderList>(*w, "dirList");
  auto* filList = Find<FileList>(*w, "filList");
  auto* txtPath = Find<QLineEdit>(*w, "txtPath");
  auto* txtFsize = Find<QLineEdit>(*w, "txtFsize");
  Click(filList, 3);  // rose.jpg
  // Kept for the comparison after the folder change, which must not alter what the last click
  // recorded.
  const std::string clicked = State().CurrentImagePath;
  const QString information = txtFsize->text();
  QVERIFY(!information.isEmpty());

  const QString sub = QDir::toNativeSeparators(photos_->filePath("sub"));
  // The photograph is copied in before the folder is opened, because the file list reads the
  // folder at that moment.
  testing::CopyPhotos(sub, {"IMG_0001.JPG"});
  QVERIFY(dirList->setPath(sub));
  QCOMPARE(txtPath->text(), sub + "/");
  QCOMPARE(filList->path(), sub);
  QCOMPARE(Texts(filList), QStringList{"IMG_0001.JPG"});
  // Preview, information and CurrentImagePath stay as they were.
  QCOMPARE(State().CurrentImagePath, clicked);
  QCOMPARE(txtFsize->text(), information);
  QVERIFY(!Find<QLabel>(*w, "imgPict")->pixmap().isNull());

  // A double-click in the new folder appends the new folder's file.
  DoubleClick(filList, 0);
  // The entry is built from the folder now open, although the preview and CurrentImagePath still
  // belonged to the old folder before this double-click.
  QCOMPARE(Texts(Find<QListWidget>(*w, "lstGazo")), QStringList{sub + "/IMG_0001.JPG"});

  // Text typed into txtPath is left alone until the folder changes again.
  txtPath->setText("typed");
  QVERIFY(dirList->setPath(photos_->path()));
  QCOMPARE(txtPath->text(), QDir::toNativeSeparators(photos_->path()) + "/");
  // A folder that cannot be entered changes nothing.
  QVERIFY(!dirList->setPath(photos_->filePath("missing")));
  QCOMPARE(dirList->path(), QDir::toNativeSeparators(photos_->path()));
}

// Follows the tree through opening, going back up and a folder that has gone. After a folder has
// been opened the entries are fetched again from currentItem, since the earlier pointers may
// belong to a tree that has been rebuilt.
void MainWindowTest::folderListOpensByDoubleClick() {
  auto w = MakeWindow();
  auto* dirList = Find<FolderList>(*w, "dirList");
  // Below the current folder: its subfolders by name; above: its ancestors.
  QTreeWidgetItem* current = dirList->currentItem();
  QVERIFY(current != nullptr);
  QCOMPARE(FolderList::EntryPath(current), QDir::toNativeSeparators(photos_->path()));
  QStringList children;
  for (int i = 0; i < current->childCount(); ++i) children << current->child(i)->text(0);
  QCOMPARE(children, (QStringList{"folder.jpg", "sub"}));
  QCOMPARE(dirList->topLevelItem(0)->text(0), QString("/"));

  // Index 1 because the children were just checked to be folder.jpg and sub, in that order.
  QTreeWidgetItem* sub = current->child(1);
  // The column is as wide as the longest folder name: click on the name's start.
  const QRect subRect = dirList->visualItemRect(sub);
  // An offset of 20 pixels from the left edge falls on the name. The centre of the rectangle could
  // lie outside the visible part when a long folder name makes the column wide.
  const QPoint at(subRect.left() + 20, subRect.center().y());
  QTest::mouseClick(dirList->viewport(), Qt::LeftButton, {}, at);
  QCOMPARE(dirList->path(), QDir::toNativeSeparators(photos_->path()));  // a click only selects
  QTest::mouseDClick(dirList->viewport(), Qt::LeftButton, {}, at);
  QCOMPARE(dirList->path(), QDir::toNativeSeparators(photos_->filePath("sub")));
  QCOMPARE(Find<QLineEdit>(*w, "txtPath")->text(), QDir::toNativeSeparators(photos_->filePath("sub")) + "/");

  // Enter on an ancestor opens it.
  QTreeWidgetItem* parent = dirList->currentItem()->parent();
  dirList->setCurrentItem(parent);
  QTest::keyClick(dirList, Qt::Key_Return);
  QCOMPARE(dirList->path(), QDir::toNativeSeparators(photos_->path()));

  // A subfolder removed since it was listed opens nothing.
  QTreeWidgetItem* gone = dirList->currentItem()->child(0);
  // Removes the folder on the disk only, so its entry is still in the tree and can be
  // double-clicked.
  QVERIFY(QDir(photos_->path()).rmdir("folder.jpg"));
  QTest::mouseDClick(dirList->viewport(), Qt::LeftButton, {},
                     QPoint(dirList->visualItemRect(gone).left() + 20, dirList->visualItemRect(gone).center().y()));
  QCOMPARE(dirList->path(), QDir::toNativeSeparators(photos_->path()));
}

void MainWindowTest::rootFolderGivesTwoSeparators() {
  auto w = MakeWindow();
  auto* dirList = Find<FolderList>(*w, "dirList");
  QVERIFY(dirList->setPath("/"));
  QCOMPARE(dirList->path(), QString("/"));
  // The separator is added whatever the path ends with: "/" and "/" give "//", where "/a" would
  // give "/a/".
  QCOMPARE(Find<QLineEdit>(*w, "txtPath")->text(), QString("//"));
  QCOMPARE(Find<FileList>(*w, "filList")->path(), QString("/"));
}

void MainWindowTest::fileClickShowsPreviewAndInformation() {
  // The times are set before the window opens and are meant as local time. The second file gets
  // midnight exactly, to bring out the shorter form of the information.
  testing::SetModified(photos_->filePath("IMG_0001.JPG"), 2003, 5, 12, 14, 3, 21);
  testing::SetModified(photos_->filePath("rose.jpg"), 2003, 5, 12, 0, 0, 0);
  auto w = MakeWindow();
  auto* filList = Find<FileList>(*w, "filList");
  auto* txtFsize = Find<QLineEdit>(*w, "txtFsize");
  auto* imgPict = Find<QLabel>(*w, "imgPict");

  Click(filList, 2);
  QCOMPARE(State().CurrentImagePath, (QDir::toNativeSeparators(photos_->path()) + "/IMG_0001.JPG").toStdString());
  // Date, time and size in bytes stand in one text. Numbers of one digit in the month and the
  // minute are padded with a zero.
  QCOMPARE(txtFsize->text(), QString("2003/05/12 14:03:21(121597ﾊﾞｲﾄ)"));
  // Decoded at about the box's size (3/8 of 640 x 480), stretched into it.
  QCOMPARE(imgPict->pixmap().size(), QSize(240, 180));

  Click(filList, 3);
  // At midnight the time is left out altogether, so 0:00:00 leaves just the date in front of the
  // size.
  QCOMPARE(txtFsize->text(), QString("2003/05/12(4069ﾊﾞｲﾄ)"));
  // This photograph is smaller than the box of 185 x 117 in both directions, so its pixmap keeps
  // 70 x 46 and the label does the enlarging.
  QCOMPARE(imgPict->pixmap().size(), QSize(70, 46));
  // Clicking never touches the image list or the selection of other entries.
  QCOMPARE(Find<QListWidget>(*w, "lstGazo")->count(), 0);
  QCOMPARE(Selected(filList), QStringList{"rose.jpg"});
  QVERIFY(messages_->messages().empty());
}

// 縦横比を保つ: the preview shows the photograph as the ledger places it, at its
// own upright proportions and centred; off, stretched over the box.
void MainWindowTest::previewKeepsTheProportionsWhenTheSettingSaysSo() {
  auto w = MakeWindow();
  auto* filList = Find<FileList>(*w, "filList");
  auto* imgPict = Find<QLabel>(*w, "imgPict");
  // Changed in the record after the window has opened, so the preview must look at the setting
  // when it shows a file and not keep the value from start-up.
  settings::Settings().KeepAspectRatio = true;
  Click(filList, 0);
  QTest::keyClick(filList, Qt::Key_Down);  // has-lens-info.jpg: 102 x 205 upright
  Settle(filList);
  // contentsRect leaves out the frame drawn around the label, so this is the area the picture can
  // really fill.
  const QSize box = imgPict->contentsRect().size();
  const QImage shown = imgPict->pixmap().toImage();
  // The pixmap is as large as the area itself, with clear margins inside it, because the label
  // stretches its contents and would distort anything with other proportions. At a height of about
  // 117, a photograph of 102 x 205 is about 58 wide, which leaves wide margins in a box of 185.
  QCOMPARE(shown.size(), box);
  // A portrait photograph in the landscape box: clear at both sides, drawn in the middle.
  QCOMPARE(qAlpha(shown.pixel(1, box.height() / 2)), 0);
  QCOMPARE(qAlpha(shown.pixel(box.width() - 2, box.height() / 2)), 0);
  QCOMPARE(qAlpha(shown.pixel(box.width() / 2, box.height() / 2)), 255);
  // Opaque close to the upper edge as well: the photograph takes the full height, and the clear
  // parts lie only at its sides.
  QCOMPARE(qAlpha(shown.pixel(box.width() / 2, 1)), 255);
  settings::Settings().KeepAspectRatio = false;
  // The key up and down again makes the same file current a second time, because the preview is
  // drawn when the current entry changes. Changing the setting does not by itself lead to a new
  // preview in this test.
  QTest::keyClick(filList, Qt::Key_Up);
  Settle(filList);
  QTest::keyClick(filList, Qt::Key_Down);
  Settle(filList);
  QCOMPARE(imgPict->pixmap().size(), QSize(102, 205));  // stretched by the box
}

void MainWindowTest::keyboardMoveInTheFileListCountsAsAClick() {
  auto w = MakeWindow();
  auto* filList = Find<FileList>(*w, "filList");
  Click(filList, 0);
  QTest::keyClick(filList, Qt::Key_Down);
  Settle(filList);
  QCOMPARE(State().CurrentImagePath,
           (QDir::toNativeSeparators(photos_->path()) + "/has-lens-info.jpg").toStdString());
  QCOMPARE(Find<QLabel>(*w, "imgPict")->pixmap().size(), QSize(102, 205));  // upright by its orientation
  // There is no settling after this key, so CurrentImagePath has to be set while the key is
  // handled. Only the picture may come later from the preview's thread.
  QTest::keyClick(filList, Qt::Key_End);
  QCOMPARE(State().CurrentImagePath, (QDir::toNativeSeparators(photos_->path()) + "/現場写真.jpg").toStdString());
  // A key that does not move the current entry is no click.
  State().CurrentImagePath = "unchanged";
  // The current entry is already the last one. The marker text put in before shows that the
  // handler did not run, which an unchanged real path could not show.
  QTest::keyClick(filList, Qt::Key_End);
  QCOMPARE(State().CurrentImagePath, std::string("unchanged"));
}

void MainWindowTest::filesThatCannotBePreviewed() {
  // Copied before the window opens, so the file list contains them from the start.
  testing::CopyPhotos(photos_->path(), {"checkershadow_illusion4med_proof.jpg"});
  testing::SetModified(photos_->filePath("checkershadow_illusion4med_proof.jpg"), 2010, 1, 2, 3, 4, 5);
  testing::CopyPhotos(photos_->path(), {"video-001.cmyk.jpg"});
  auto w = MakeWindow();
  auto* filList = Find<FileList>(*w, "filList");
  auto* txtFsize = Find<QLineEdit>(*w, "txtFsize");
  auto* imgPict = Find<QLabel>(*w, "imgPict");
  // The rows are looked up by name because the added files move the others:
  // checkershadow_illusion4med_proof.jpg sorts after B.Jpg, so rose.jpg goes from row 3 to row 4.
  const int png = Texts(filList).indexOf("checkershadow_illusion4med_proof.jpg");
  const int cmyk = Texts(filList).indexOf("video-001.cmyk.jpg");
  const int rose = Texts(filList).indexOf("rose.jpg");

  // A PNG named .jpg: no picture, but its date and size.
  Click(filList, rose);
  // A picture has to be on show first, or the next check could not tell that the PNG's click
  // cleared it.
  QVERIFY(!imgPict->pixmap().isNull());
  Click(filList, png);
  QVERIFY(imgPict->pixmap().isNull());
  // The hour stands without a leading zero, 3:04:05, while month, day, minute and second have two
  // digits.
  QCOMPARE(txtFsize->text(), QString("2010/01/02 3:04:05(1194ﾊﾞｲﾄ)"));
  // A CMYK photo previews.
  Click(filList, cmyk);
  QCOMPARE(imgPict->pixmap().size(), QSize(150, 103));
  // A file removed since the list was read: nothing to show, no message.
  QVERIFY(QFile::remove(photos_->filePath("rose.jpg")));
  // The entry is still in the list although its file has gone. The click clears both preview and
  // information, yet CurrentImagePath takes the path all the same.
  Click(filList, rose);
  QVERIFY(imgPict->pixmap().isNull());
  QVERIFY(txtFsize->text().isEmpty());
  QCOMPARE(State().CurrentImagePath, (QDir::toNativeSeparators(photos_->path()) + "/rose.jpg").toStdString());
  // It can still be appended: nothing checks the image list's paths.
  DoubleClick(filList, rose);
  QCOMPARE(Find<QListWidget>(*w, "lstGazo")->count(), 1);
  QVERIFY(messages_->messages().empty());
}

// ---- the image list -----------------------------------------------------------------------

void MainWindowTest::doubleClickAppendsTheClickedFile() {
  auto w = MakeWindow();
  auto* filList = Find<FileList>(*w, "filList");
  auto* lstGazo = Find<QListWidget>(*w, "lstGazo");
  const QString folder = QDir::toNativeSeparators(photos_->path()) + "/";
  // Three double-clicks out of row order show that the image list keeps the order of the clicks
  // and not the order of the files.
  DoubleClick(filList, 3);
  DoubleClick(filList, 1);
  DoubleClick(filList, 3);  // already listed: appended again
  QCOMPARE(Texts(lstGazo),
           (QStringList{folder + "rose.jpg", folder + "has-lens-info.jpg", folder + "rose.jpg"}));
}

void MainWindowTest::selectionModesOfTheTwoLists() {
  auto w = MakeWindow();
  auto* filList = Find<FileList>(*w, "filList");
  auto* lstGazo = Find<QListWidget>(*w, "lstGazo");
  // Extended: a click selects one, Shift extends, Ctrl toggles one.
  Click(filList, 0);
  // Extends from row 0, where the last plain click set the anchor, through row 2.
  Click(filList, 2, Qt::ShiftModifier);
  QCOMPARE(Selected(filList), (QStringList{"B.Jpg", "has-lens-info.jpg", "IMG_0001.JPG"}));
  Click(filList, 1, Qt::ControlModifier);
  QCOMPARE(Selected(filList), (QStringList{"B.Jpg", "IMG_0001.JPG"}));
  // A plain click drops the earlier selection and leaves the clicked row as the single one
  // selected.
  Click(filList, 4);
  QCOMPARE(Selected(filList), QStringList{"現場写真.jpg"});
  // Simple: every click toggles the clicked entry.
  lstGazo->addItems({"a", "b", "c"});
  Click(lstGazo, 0);
  Click(lstGazo, 2);
  QCOMPARE(Selected(lstGazo), (QStringList{"a", "c"}));
  Click(lstGazo, 0);
  QCOMPARE(Selected(lstGazo), QStringList{"c"});
  // A single click on the image list does nothing else.
  QCOMPARE(Texts(lstGazo), (QStringList{"a", "b", "c"}));
}

void MainWindowTest::arrowAppendsSelectedFilesInListOrder() {
  auto w = MakeWindow();
  auto* filList = Find<FileList>(*w, "filList");
  auto* lstGazo = Find<QListWidget>(*w, "lstGazo");
  auto* cmdSel = Find<QPushButton>(*w, "cmdSel");
  const QString folder = QDir::toNativeSeparators(photos_->path()) + "/";

  // With nothing selected the button must leave the list empty and not fall back on the current
  // entry.
  cmdSel->click();  // nothing selected
  QCOMPARE(lstGazo->count(), 0);

  Click(filList, 1);
  const std::string clicked = State().CurrentImagePath;
  // Selected bottom-up; appended top to bottom.
  Click(filList, 4, Qt::ControlModifier);
  Click(filList, 0, Qt::ControlModifier);
  // The two Ctrl-clicks counted as clicks too and moved CurrentImagePath on. It is set back here
  // so that the check below sees a change made by the button alone.
  State().CurrentImagePath = clicked;
  cmdSel->click();
  // The second press shows that the first left the selection in place and that entries already
  // listed are added again: three files pressed twice make six entries.
  cmdSel->click();
  const QStringList once{folder + "B.Jpg", folder + "has-lens-info.jpg", folder + "現場写真.jpg"};
  QCOMPARE(Texts(lstGazo), once + once);
  // Selection, preview and CurrentImagePath are left as they were.
  QCOMPARE(Selected(filList), (QStringList{"B.Jpg", "has-lens-info.jpg", "現場写真.jpg"}));
  QCOMPARE(State().CurrentImagePath, clicked);
  // The cursor walks the whole file list and not just the selection. With five files in rows 0 to
  // 4 it stops one past the last, at 5.
  QCOMPARE(State().ListCursor, std::int32_t(5));
}

void MainWindowTest::imageListDoubleClickRemovesThatEntryOnly() {
  auto w = MakeWindow();
  auto* lstGazo = Find<QListWidget>(*w, "lstGazo");
  // An empty list: nothing happens.
  QTest::mouseClick(lstGazo->viewport(), Qt::LeftButton, {}, QPoint(20, 20));
  QTest::mouseDClick(lstGazo->viewport(), Qt::LeftButton, {}, QPoint(20, 20));
  QCOMPARE(lstGazo->count(), 0);

  lstGazo->addItems({"/p/a.jpg", "/p/b.jpg", "/p/c.jpg", "/p/d.jpg"});
  // Rows 0 and 3 are selected beforehand, to show that removing row 1 takes neither them nor their
  // selection, although the last entry moves up from row 3 to row 2.
  lstGazo->item(0)->setSelected(true);
  lstGazo->item(3)->setSelected(true);
  DoubleClick(lstGazo, 1);
  QCOMPARE(Texts(lstGazo), (QStringList{"/p/a.jpg", "/p/c.jpg", "/p/d.jpg"}));
  QCOMPARE(Selected(lstGazo), (QStringList{"/p/a.jpg", "/p/d.jpg"}));
}

void MainWindowTest::leftArrowRemovesEverySelectedEntry() {
  auto w = MakeWindow();
  auto* lstGazo = Find<QListWidget>(*w, "lstGazo");
  auto* cmdDel = Find<QPushButton>(*w, "cmdDel");
  // The text "b" occurs twice on purpose. Rows 1, 2 and 4 are selected, so the "b" in row 3 has to
  // stay, which it does only when entries are removed by row and not by text.
  lstGazo->addItems({"a", "b", "c", "b", "e"});
  Click(lstGazo, 1);
  Click(lstGazo, 2);
  Click(lstGazo, 4);
  cmdDel->click();
  QCOMPARE(Texts(lstGazo), (QStringList{"a", "b"}));
  // Two entries are left after the removal, so the last index is 1 and the cursor stands one past
  // it at 2. The values of the old list of five, 4 and 5, must not remain.
  QCOMPARE(State().LastIndex, std::int32_t(1));
  QCOMPARE(State().ListCursor, std::int32_t(2));
  cmdDel->click();  // none selected
  QCOMPARE(Texts(lstGazo), (QStringList{"a", "b"}));
  Click(lstGazo, 0);
  Click(lstGazo, 1);
  // Removing all that is left checks the end of the walk, where the list becomes empty during the
  // removal.
  cmdDel->click();
  QCOMPARE(lstGazo->count(), 0);
}

// Fills the list to one below the limit, so the first double-click still fits (32766 + 1 = 32767)
// and later attempts do not. Both ways of adding are tried, the double-click and the arrow button.
void MainWindowTest::imageListStopsAtItsLimit() {
  auto w = MakeWindow();
  auto* lstGazo = Find<QListWidget>(*w, "lstGazo");
  auto* filList = Find<FileList>(*w, "filList");
  QStringList many;
  for (int i = 0; i < ui::kMaxListEntries - 1; ++i) many << "/p/x.jpg";
  lstGazo->addItems(many);
  DoubleClick(filList, 0);
  QCOMPARE(lstGazo->count(), 32767);
  DoubleClick(filList, 1);
  filList->selectAll();
  Find<QPushButton>(*w, "cmdSel")->click();
  QCOMPARE(lstGazo->count(), 32767);
  // The last place belongs to B.Jpg, the file of row 0 that still fitted. A later file here would
  // mean that an entry was replaced at the limit.
  QVERIFY(lstGazo->item(32766)->text().endsWith("B.Jpg"));
  QVERIFY(messages_->messages().empty());
}

// ---- buttons --------------------------------------------------------------------------------

void MainWindowTest::folderButtonCopiesSaveFolder_data() {
  QTest::addColumn<QString>("saveFolder");
  QTest::newRow("with separator") << "/data/out/";
  QTest::newRow("without separator: unchanged") << "/data/out";
  QTest::newRow("empty empties the box") << "";
  QTest::newRow("japanese") << "/現場/写真/";
}

void MainWindowTest::folderButtonCopiesSaveFolder() {
  QFETCH(QString, saveFolder);
  auto w = MakeWindow();
  auto* txtPath = Find<QLineEdit>(*w, "txtPath");
  // A text is put in first, so the row with an empty SaveFolder can show that the box was really
  // emptied.
  txtPath->setText("/before/");
  // The record as it is now, not as the file had it at start-up.
  settings::Settings().SaveFolder = saveFolder.toStdString();
  Find<QPushButton>(*w, "cmdFolder")->click();
  // The text is taken over as it is: no separator is added or removed, unlike after a change of
  // folder.
  QCOMPARE(txtPath->text(), saveFolder);
}

void MainWindowTest::settingsButtonOpensOneWindow() {
  auto services = Services();
  int created = 0;
  // The function captures the counter by reference, so the counter has to outlive the window. It
  // does, being declared first and thus destroyed last.
  services.createSettingsWindow = [&created]() -> QWidget* {
    ++created;
    auto* window = new QWidget();
    // Makes Qt destroy the window when it is closed, which is what lets the main window notice
    // that it has to make a new one.
    window->setAttribute(Qt::WA_DeleteOnClose);
    return window;
  };
  auto w = MakeWindow(services);
  auto* cmdSetup = Find<QPushButton>(*w, "cmdSetup");
  cmdSetup->click();
  cmdSetup->click();
  QCOMPARE(created, 1);
  // A QPointer turns null when its widget is destroyed, so it can be asked after the close, where
  // a plain pointer would dangle.
  QPointer<QWidget> setup = w->settingsWindow();
  QVERIFY(setup && setup->isVisible());
  QVERIFY(setup->parent() == nullptr);  // no owner: both windows usable
  QVERIFY(w->isEnabled());
  // Closed, it is gone; the next press makes a new one.
  setup->close();
  // The deletion after a close comes through the event loop, so the check is repeated for a while
  // and not made just once.
  QTRY_VERIFY(setup.isNull());
  cmdSetup->click();
  QCOMPARE(created, 2);
  // The settings window has no parent that would delete it, so the test does. Left open, it would
  // remain among the program's windows for the tests that follow.
  delete w->settingsWindow();
}

void MainWindowTest::settingsButtonWithTheSettingsWindowItself() {
  auto services = Services();
  // Takes over just the function that makes the settings window. The other services stay those for
  // tests, so no real run or review can start from here.
  services.createSettingsWindow = ui::StandardServices("").createSettingsWindow;
  auto w = MakeWindow(services);
  // Counts over the whole program and not through the main window, so a second settings window
  // that the main window had lost track of would be found too.
  auto count = [] {
    int n = 0;
    for (QWidget* top : QApplication::topLevelWidgets()) {
      if (qobject_cast<ui::FrmSetUp*>(top) != nullptr && top->isVisible()) ++n;
    }
    return n;
  };
  Find<QPushButton>(*w, "cmdSetup")->click();
  Find<QPushButton>(*w, "cmdSetup")->click();
  QCOMPARE(count(), 1);
  QVERIFY(qobject_cast<ui::FrmSetUp*>(w->settingsWindow()) != nullptr);
  delete w->settingsWindow();
}

void MainWindowTest::endButtonEndsAtOnceWithoutClosing() {
  // Put in place before the button is pressed. Without it the press would really end the program,
  // and the test run with it.
  testing::ProgramEndRecorder ends;
  auto w = MakeWindow();
  State().ExcelSession = excel_;
  Find<QPushButton>(*w, "cmdEnd")->click();
  QCOMPARE(ends.count(), 1);
  // No close step ran.
  QVERIFY(w->isVisible());
  // The session is still held, whereas an ordinary close releases it, as the next test shows.
  QVERIFY(State().ExcelSession != nullptr);
}

void MainWindowTest::closingReleasesTheSessionWithoutQuitting() {
  auto w = MakeWindow();
  State().ExcelSession = excel_;
  QVERIFY(w->close());
  // Only the program's reference is dropped. The object lives on through excel_, so the next
  // checks can still ask what was called on it.
  QVERIFY(State().ExcelSession == nullptr);
  QVERIFY(!excel_->QuitCalled());
  // Stronger than the check before it: no call at all reached the application during the close.
  QVERIFY(excel_->Calls().empty());
  QVERIFY(QApplication::quitOnLastWindowClosed());
}

// ---- drives ------------------------------------------------------------------------------------

void MainWindowTest::driveChangeOpensTheDrivesFolder() {
  // Temporary folders serve as drives, since the drive list takes whatever paths it is given as
  // roots.
  QTemporaryDir other;
  QDir(other.path()).mkdir("dcim");
  testing::CopyPhotos(other.path(), {"rose.jpg"});
  const QString otherDrive = QDir::toNativeSeparators(other.path());
  auto w = MakeWindow(Services({"/", otherDrive}));
  auto* drvList = Find<DriveList>(*w, "drvList");
  auto* dirList = Find<FolderList>(*w, "dirList");
  auto* txtPath = Find<QLineEdit>(*w, "txtPath");
  QCOMPARE(drvList->drive(), QString("/"));

  // A drive not visited yet opens at its root.
  drvList->setCurrentIndex(drvList->findText(otherDrive));
  QCOMPARE(dirList->path(), otherDrive);
  QCOMPARE(txtPath->text(), otherDrive + "/");
  QCOMPARE(Texts(Find<FileList>(*w, "filList")), QStringList{"rose.jpg"});
  // Leaves the second drive in a folder below its root, so the return to it further down can be
  // told from a fresh visit.
  QVERIFY(dirList->setPath(other.filePath("dcim")));

  // Each drive keeps the folder last open on it.
  drvList->setCurrentIndex(drvList->findText("/"));
  QCOMPARE(dirList->path(), QDir::toNativeSeparators(photos_->path()));
  drvList->setCurrentIndex(drvList->findText(otherDrive));
  QCOMPARE(dirList->path(), QDir::toNativeSeparators(other.filePath("dcim")));

  // Opening a folder of another drive in the folder list moves the drive list along.
  QVERIFY(dirList->setPath(photos_->path()));
  QCOMPARE(drvList->drive(), QString("/"));
  QVERIFY(messages_->messages().empty());
}

void MainWindowTest::driveThatCannotBeEnteredReturnsSilently() {
  QTemporaryDir other;
  const QString otherDrive = QDir::toNativeSeparators(other.path());
  // This folder is not created, so entering it fails like a drive without a medium.
  const QString missing = QDir::toNativeSeparators(other.filePath("not-mounted"));
  auto w = MakeWindow(Services({"/", otherDrive, missing}));
  auto* drvList = Find<DriveList>(*w, "drvList");
  auto* dirList = Find<FolderList>(*w, "dirList");
  auto* txtPath = Find<QLineEdit>(*w, "txtPath");
  drvList->setCurrentIndex(drvList->findText(otherDrive));
  QCOMPARE(dirList->path(), otherDrive);
  txtPath->setText("kept");

  // The recorder is attached after the first, successful change of drive, so that change is not
  // counted.
  QSignalSpy changes(dirList, &FolderList::pathChanged);
  drvList->setCurrentIndex(drvList->findText(missing));
  // Back on the folder list's drive; the folder list did not move.
  QCOMPARE(drvList->drive(), otherDrive);
  QCOMPARE(dirList->path(), otherDrive);
  QCOMPARE(changes.count(), 0);
  QCOMPARE(txtPath->text(), QString("kept"));
  QVERIFY(messages_->messages().empty());

  // The same when the remembered folder of a drive has gone and its root
  // cannot be entered either.
  QVERIFY(QDir(other.path()).removeRecursively());
  // Leaves the removed drive first. Choosing it again has to fail for the remembered folder and
  // for the root, and the list then goes back to "/".
  drvList->setCurrentIndex(drvList->findText("/"));
  QCOMPARE(dirList->path(), QDir::toNativeSeparators(photos_->path()));
  drvList->setCurrentIndex(drvList->findText(otherDrive));
  QCOMPARE(drvList->drive(), QString("/"));
  QCOMPARE(dirList->path(), QDir::toNativeSeparators(photos_->path()));
  QVERIFY(messages_->messages().empty());
}

void MainWindowTest::driveListReadsTheDrivesAgainWhenItDropsDown() {
  QStringList mounted{"/", "/media/a"};
  // The list asks this function for its drives, and the function reads the variable by reference,
  // so assigning to mounted acts like plugging a drive in or out.
  DriveList drives([&mounted] { return mounted; });
  // Sets the starting drive without a signal. The recorder is attached just after it, so its count
  // covers only what follows.
  drives.setDriveSilently("/media/a");
  QSignalSpy changes(&drives, &DriveList::driveChanged);
  mounted = {"/", "/media/b", "/media/a"};
  drives.showPopup();
  drives.hidePopup();
  // Opening the list takes over the new drives in their new order, while the choice follows the
  // drive's name and not its old position: /media/a was in row 1 and is now in row 2.
  QCOMPARE(drives.drives(), (QStringList{"/", "/media/b", "/media/a"}));
  QCOMPARE(drives.drive(), QString("/media/a"));
  // The selected drive stays offered after it has gone; choosing another is a change.
  mounted = {"/"};
  drives.Refresh();
  QCOMPARE(drives.drives(), (QStringList{"/", "/media/a"}));
  QCOMPARE(changes.count(), 0);
  drives.setDrive("/");
  QCOMPARE(changes.count(), 1);
}

// QApplication keeps override cursors on a stack, so each one set needs one restore. Setting the
// same pointer twice and resetting it once must leave none behind, and a further reset on the
// empty stack has to pass without effect.
void MainWindowTest::mousePointerIsProgramWide() {
  auto w = MakeWindow();
  w->SetMousePointer(11);
  w->SetMousePointer(11);
  QVERIFY(QApplication::overrideCursor() != nullptr);
  QCOMPARE(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
  w->SetMousePointer(0);
  QVERIFY(QApplication::overrideCursor() == nullptr);
  w->SetMousePointer(0);
  QVERIFY(QApplication::overrideCursor() == nullptr);
}

// ---- run and review -------------------------------------------------------------------------------

void MainWindowTest::runFromTheButton() {
  auto services = Services();
  UseRecordedRun(services);
  auto w = MakeWindow(services);
  const QString folder = QDir::toNativeSeparators(photos_->path()) + "/";
  Find<QLineEdit>(*w, "txtPath")->setText(folder);
  Find<QLineEdit>(*w, "txtFileName")->setText("現場");
  Find<QLineEdit>(*w, "txtTitle")->setText("タイトル");
  Find<QLineEdit>(*w, "txtSubTitle")->setText("副題");
  Find<QLineEdit>(*w, "txtCom")->setText("コメント");
  // Row 3 goes before row 2, so the order of the pictures in the run can be told from the order of
  // the file list.
  DoubleClick(Find<QListWidget>(*w, "filList"), 3);
  DoubleClick(Find<QListWidget>(*w, "filList"), 2);

  Press(Find<QPushButton>(*w, "cmdExcelMake"));

  QCOMPARE(messages_->messages().size(), std::size_t(1));
  QCOMPARE(messages_->messages().front(), std::make_pair(std::string("終了"), std::string("Tavolen")));
  QVERIFY(Find<QPushButton>(*w, "cmdExcel")->isEnabled());
  QCOMPARE(Find<QLabel>(*w, "lblKeika")->text(), QString("2/2"));
  // The name was typed without an ending, and the run added .xls to it.
  QCOMPARE(State().OutputFileName, std::string("現場.xls"));
  QCOMPARE(platform::MousePointer(), platform::kPointerDefault);
  // The copy is made by the real file code although the spreadsheet application is only recorded,
  // so the output must exist on the disk.
  QVERIFY(QFile::exists(folder + "現場.xls"));
  // The run read the window's fields and its list in order.
  const auto& calls = excel_->Calls();
  auto has = [&calls](const std::string& line) { return std::find(calls.begin(), calls.end(), line) != calls.end(); };
  // The run works on a hidden copy beside the output, which takes the output's place at the save.
  const std::string openCopy = "Workbooks.Open(\"" + folder.toStdString() + ".~tv";
  // Only the beginning of the hidden copy's path is compared, up to the prefix of its name. What
  // follows the prefix is left open.
  QVERIFY(std::any_of(calls.begin(), calls.end(), [&](const std::string& l) { return l.rfind(openCopy, 0) == 0; }));
  QVERIFY(has("ActiveWorkbook.BuiltinDocumentProperties(1).Value = \"タイトル\""));
  QVERIFY(has("ActiveWorkbook.BuiltinDocumentProperties(2).Value = \"副題\""));
  QVERIFY(has("ActiveWorkbook.BuiltinDocumentProperties(5).Value = \"コメント\""));
  std::vector<std::string> inserted;
  for (const std::string& line : calls) {
    if (line.rfind("ActiveSheet.Pictures.Insert", 0) == 0) inserted.push_back(line);
  }
  // The comparison covers number, order and full paths of the pictures: rose.jpg first and
  // IMG_0001.JPG second, as they were double-clicked.
  QCOMPARE(inserted, (std::vector<std::string>{
                         "ActiveSheet.Pictures.Insert(\"" + (folder + "rose.jpg").toStdString() + "\").Select",
                         "ActiveSheet.Pictures.Insert(\"" + (folder + "IMG_0001.JPG").toStdString() + "\").Select"}));

  // A later run that fails (the application it gets has quit) leaves the
  // review button enabled and names its own file.
  Find<QLineEdit>(*w, "txtFileName")->setText("second");
  // The recording application is the one the first run has already used, which is what makes this
  // run fail.
  Press(Find<QPushButton>(*w, "cmdExcelMake"));
  QCOMPARE(messages_->messages().size(), std::size_t(2));
  QVERIFY2(messages_->messages().back().first.rfind("ｴﾗｰNo:", 0) == 0, messages_->messages().back().first.c_str());
  QCOMPARE(messages_->messages().back().second, std::string("Tavolen"));
  QVERIFY(Find<QPushButton>(*w, "cmdExcel")->isEnabled());
  QVERIFY(w->isEnabled());
  // The new name is stored although the run failed, so after a failure State() no longer names the
  // file of the last good run.
  QCOMPARE(State().OutputFileName, std::string("second.xls"));
  QCOMPARE(platform::MousePointer(), platform::kPointerDefault);
}

void MainWindowTest::runInputChecksCarryTheApplicationTitle_data() {
  QTest::addColumn<QString>("path");
  QTest::addColumn<QString>("fileName");
  QTest::addColumn<bool>("withImage");
  QTest::addColumn<QString>("message");
  // A row leaves out just one input, so the message can come from that check alone.
  QTest::newRow("no folder") << "" << "a" << true << "フォルダを指定下さい。";
  QTest::newRow("no file name") << "/tmp/" << "" << true << "ファイル名を指定下さい。";
  QTest::newRow("no images") << "/tmp/" << "a" << false << "ファイルを選択下さい。";
}

void MainWindowTest::runInputChecksCarryTheApplicationTitle() {
  QFETCH(QString, path);
  QFETCH(QString, fileName);
  QFETCH(bool, withImage);
  QFETCH(QString, message);
  auto services = Services();
  UseRecordedRun(services);
  auto w = MakeWindow(services);
  Find<QLineEdit>(*w, "txtPath")->setText(path);
  Find<QLineEdit>(*w, "txtFileName")->setText(fileName);
  // The path does not exist, which does not matter: the checks look at whether the list has
  // entries, and in this test the run gets no further.
  if (withImage) Find<QListWidget>(*w, "lstGazo")->addItem("/p/a.jpg");
  Press(Find<QPushButton>(*w, "cmdExcelMake"));
  QCOMPARE(messages_->messages().size(), std::size_t(1));
  // The title differs from the "Tavolen" that the end message and the error messages carry.
  QCOMPARE(messages_->messages().front(), std::make_pair(message.toStdString(), std::string("prjDranvel")));
  QVERIFY(!Find<QPushButton>(*w, "cmdExcel")->isEnabled());
  // The checks come before the application is started, so a refused run leaves no trace in the
  // recorder.
  QVERIFY(excel_->Calls().empty());
}

void MainWindowTest::reviewButtonHandsTxtPathToTheReview() {
  // A finished review ends the program, so the recorder has to be in place before the review
  // button is pressed.
  testing::ProgramEndRecorder ends;
  auto services = Services();
  UseRecordedRun(services);
  // The review starts an application of its own.
  auto reviewExcel = std::make_shared<RecordingApplication>();
  // The window's own ReviewServices arrive as a parameter, and only the start of the application
  // is replaced in them. A separate recorder keeps the calls of the review apart from those of the
  // run.
  services.resultReview = [reviewExcel](const std::string& pathText, generation::ReviewServices review) {
    review.startApplication = RecordingFactory(reviewExcel);
    generation::ResultReview(pathText, review);
  };
  auto w = MakeWindow(services);
  auto* txtPath = Find<QLineEdit>(*w, "txtPath");
  // The folder without its separator: the run and the review join it alike
  // (".../sub" and "out.XLS" make ".../subout.XLS", inside the scratch folder).
  const QString folder = QDir::toNativeSeparators(photos_->filePath("sub"));
  txtPath->setText(folder);
  // Has its ending already, in capitals, and the expected path below shows that no second .xls is
  // added.
  Find<QLineEdit>(*w, "txtFileName")->setText("out.XLS");
  DoubleClick(Find<QListWidget>(*w, "filList"), 3);
  Press(Find<QPushButton>(*w, "cmdExcelMake"));
  QVERIFY(Find<QPushButton>(*w, "cmdExcel")->isEnabled());

  Press(Find<QPushButton>(*w, "cmdExcel"));
  const std::string expectedOpen = "Workbooks.Open(\"" + (folder + "out.XLS").toStdString() + "\")";
  // Compares the whole record, so the review may do no more than start the application, open the
  // file and make it visible.
  QCOMPARE(reviewExcel->Calls(),
           (std::vector<std::string>{"Excel.Application", expectedOpen, "Application.Visible = True"}));
  QCOMPARE(ends.count(), 1);
  QCOMPARE(messages_->messages().size(), std::size_t(1));  // the run's "終了" only
}

// Makes the test program's main, which prepares the environment before it creates QApplication.
// The moc include after it is needed because the class with Q_OBJECT is defined in a .cpp file, so
// its generated code has to be compiled together with it.
TAVOLEN_MAIN_WINDOW_TEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
