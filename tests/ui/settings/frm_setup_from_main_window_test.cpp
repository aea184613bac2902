// The settings window as the main window opens it: modeless, one window at a
// time, Load again only after a close, and the record shared with the main
// window's folder button.

#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QtTest>

#include "core/program_state.h"
#include "settings/settings.h"
#include "setup_test_support.h"
#include "ui/main/frm_dranvel.h"
#include "ui/main/main_window_services.h"
#include "ui/settings/frm_setup.h"

using tavolen::ui::FrmDranvel;
using tavolen::ui::FrmSetUp;
using namespace tavolen::ui::testing;

class FrmSetUpFromMainWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    folder_ = std::make_unique<ProgramFolder>();
    folder_->WriteIni(CompleteIni("/fixed/"));
    messages_ = std::make_unique<MessageRecorder>();
    auto services = tavolen::ui::StandardServices(tavolen::State().AppFolder);
    services.drives = [] { return QStringList{"/"}; };
    main_ = new FrmDranvel(services);
    main_->show();
    QVERIFY(QTest::qWaitForWindowExposed(main_));
    QVERIFY(messages_->messages.empty());
  }
  void cleanup() {
    for (FrmSetUp* w : SettingsWindows()) delete w;
    delete main_;
    messages_.reset();
    folder_.reset();
  }

  void twoPressesShowOneWindowWithoutLoadingAgain() {
    Press(main_, "cmdSetup");
    QCOMPARE(SettingsWindows().size(), qsizetype(1));
    QPointer<FrmSetUp> first = SettingsWindows().front();
    QVERIFY(first->isVisible());
    QCOMPARE(Box(first, "txtKuri")->text(), QString("3"));
    Box(first, "txtKuri")->setText("9");
    // The file changes meanwhile: a second press shows the same window as it was.
    folder_->WriteIni(IniText({{kTate, "1"}, {kYoko, "1"}, {kCom, "1"}, {kGgyo, "1"}, {kPgyo, "1"}, {kKuri, "1"},
                               {kFolder, ""}}));
    Press(main_, "cmdSetup");
    QCOMPARE(SettingsWindows().size(), qsizetype(1));
    QCOMPARE(SettingsWindows().front(), first.data());
    QCOMPARE(Box(first, "txtKuri")->text(), QString("9"));
    QCOMPARE(Box(first, "txtTate")->text(), QString("8"));
    QCOMPARE(tavolen::settings::Settings().ImagesPerPage, std::uint8_t(3));
  }

  // Over a settings file in another encoding, or one that is no text, the window says why and does
  // not open, so nothing can be saved into that file (before, it opened with
  // every box at 0 and "情報の更新" appended keys in code page 932 to it).
  void overAFileInAnotherEncodingTheWindowDoesNotOpen_data() {
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<QString>("why");
    const QByteArray utf8 = QString::fromUtf8("[Soft]\r\n画像縦=8\r\n画像横=12.5\r\nコメント=5\r\n画像行=1\r\n"
                                              "ページ行=2\r\n繰返数=3\r\nフォルダ=/写真/\r\n")
                                .toUtf8();
    QTest::newRow("UTF-8") << utf8 << QString("UTF-8");
    QTest::newRow("UTF-8 with its byte order mark") << QByteArray("\xEF\xBB\xBF") + utf8 << QString("UTF-8");
    QTest::newRow("UTF-16") << QByteArray("\xFF\xFE[\0S\0o\0f\0t\0]\0", 14) << QString("UTF-16");
    // No text at all, even with the settings' lines among its bytes.
    QTest::newRow("a picture") << QByteArray("\xFF\xD8\xFF\xE0\0\x10JFIF\0", 11) + CompleteIni("/x/")
                               << QString::fromUtf8("テキストのファイルではない");
  }
  void overAFileInAnotherEncodingTheWindowDoesNotOpen() {
    QFETCH(QByteArray, ini);
    QFETCH(QString, why);
    folder_->WriteIni(ini);
    Press(main_, "cmdSetup");
    QCOMPARE(messages_->messages.size(), size_t(1));
    QVERIFY2(QString::fromStdString(messages_->messages[0].text).contains(why), messages_->messages[0].text.c_str());
    QCOMPARE(SettingsWindows().size(), qsizetype(0));
    QCOMPARE(folder_->ReadIni(), ini);
    // Once the file is mended, the window opens.
    folder_->WriteIni(CompleteIni("/fixed/"));
    Press(main_, "cmdSetup");
    QCOMPARE(SettingsWindows().size(), qsizetype(1));
    QVERIFY(SettingsWindows().front()->isVisible());
  }

  void theMainWindowStaysUsable() {
    Press(main_, "cmdSetup");
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
    QVERIFY(main_->isEnabled());
    // The folder button works while the settings window is open.
    Press(main_, "cmdFolder");
    QCOMPARE(Box(main_, "txtPath")->text(), QString("/fixed/"));
  }

  void savingLeavesTheOutputFolderUntilTheFolderButton() {
    Box(main_, "txtPath")->setText("/typed/");
    Press(main_, "cmdSetup");
    FrmSetUp* setup = SettingsWindows().front();
    Box(setup, "txtFolder")->setText("/elsewhere/");
    Box(setup, "txtKuri")->setText("6");
    Press(setup, "cmdSave");
    QCOMPARE(messages_->messages.size(), size_t(1));
    QCOMPARE(messages_->messages[0].text, std::string("設定情報を更新しました"));
    QCOMPARE(Box(main_, "txtPath")->text(), QString("/typed/"));
    // The record the next run reads holds the saved values at once.
    QCOMPARE(tavolen::settings::Settings().ImagesPerPage, std::uint8_t(6));
    Press(main_, "cmdFolder");
    QCOMPARE(Box(main_, "txtPath")->text(), QString("/elsewhere/"));
  }

  void aPressAfterClosingOpensAFreshWindow() {
    Press(main_, "cmdSetup");
    QPointer<FrmSetUp> first = SettingsWindows().front();
    Box(first, "txtKuri")->setText("9");  // not saved
    Press(first, "cmdCansel");
    QTRY_VERIFY(first.isNull());
    QCOMPARE(main_->settingsWindow(), nullptr);
    folder_->WriteIni(CompleteIni("/changed/"));
    Press(main_, "cmdSetup");
    QCOMPARE(SettingsWindows().size(), qsizetype(1));
    FrmSetUp* second = SettingsWindows().front();
    QCOMPARE(Box(second, "txtKuri")->text(), QString("3"));
    QCOMPARE(Box(second, "txtFolder")->text(), QString("/changed/"));
    QCOMPARE(tavolen::settings::Settings().SaveFolder, std::string("/changed/"));
  }

  void anOpenSettingsWindowOutlivesTheMainWindow() {
    Press(main_, "cmdSetup");
    QPointer<FrmSetUp> setup = SettingsWindows().front();
    main_->close();
    QCoreApplication::processEvents();
    QVERIFY(setup);
    QVERIFY(setup->isVisible());
    // Without an owner, it stays even when the main window object is gone.
    delete main_;
    QVERIFY(setup);
    QVERIFY(setup->isVisible());
    setup->close();
    QTRY_VERIFY(setup.isNull());
  }

 private:
  static QList<FrmSetUp*> SettingsWindows() {
    QList<FrmSetUp*> windows;
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (auto* s = qobject_cast<FrmSetUp*>(w)) windows << s;
    }
    return windows;
  }
  static void Press(QWidget* window, const char* name) {
    auto* button = window->findChild<QPushButton*>(name);
    if (button == nullptr) qFatal("no button %s", name);
    QTest::mouseClick(button, Qt::LeftButton);
  }
  static QLineEdit* Box(QWidget* window, const char* name) {
    auto* box = window->findChild<QLineEdit*>(name);
    if (box == nullptr) qFatal("no box %s", name);
    return box;
  }

  std::unique_ptr<ProgramFolder> folder_;
  std::unique_ptr<MessageRecorder> messages_;
  QPointer<FrmDranvel> main_;
};

TAVOLEN_SETUP_TEST_MAIN(FrmSetUpFromMainWindowTest)
#include "frm_setup_from_main_window_test.moc"
