// The settings window refuses, at "情報の更新", values with which no run can
// succeed: the message names the box and its range, the focus goes there,
// and neither the record nor the settings file changes.

#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include "core/program_state.h"
#include "settings/settings.h"
#include "setup_test_support.h"
#include "ui/settings/frm_setup.h"
#include "ui/settings/setup_limits.h"

using namespace tavolen;
using namespace tavolen::ui::testing;

class SetupLimitsTest : public QObject {
  Q_OBJECT
 private slots:
  void refusedValuesNameTheirBox_data() {
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("named");   // the label the message names
    QTest::addColumn<QString>("range");   // what it says is allowed
    QTest::addColumn<QString>("focused");
    QTest::newRow("width negative") << "txtYoko" << "-3" << "画像(横)" << "53 以下" << "txtYoko";
    QTest::newRow("height zero") << "txtTate" << "0" << "画像(縦)" << "0 より大きく" << "txtTate";
    QTest::newRow("height beyond the pages") << "txtTate" << "100.5" << "画像(縦)" << "100 以下" << "txtTate";
    QTest::newRow("comment width 1e308") << "txtCom" << "1e308" << "ｺﾒﾝﾄ幅" << "53 以下" << "txtCom";
    QTest::newRow("no image per page") << "txtKuri" << "0" << "画像数" << "1 から 255" << "txtKuri";
    QTest::newRow("gaps leave no label row") << "txtPgyo" << "0" << "ﾍﾟｰｼﾞ間隔" << "2 以上" << "txtPgyo";
  }

  void refusedValuesNameTheirBox() {
    QFETCH(QString, box);
    QFETCH(QString, typed);
    QFETCH(QString, named);
    QFETCH(QString, range);
    QFETCH(QString, focused);
    ProgramFolder folder;
    folder.WriteIni(CompleteIni());
    const QByteArray before = folder.ReadIni();
    MessageRecorder messages;
    auto* window = new ui::FrmSetUp();
    window->show();
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window));
    const settings::SettingsRecord record = settings::Settings();
    window->findChild<QLineEdit*>(box)->setText(typed);
    QTest::mouseClick(window->findChild<QPushButton*>("cmdSave"), Qt::LeftButton);
    QCOMPARE(messages.messages.size(), std::size_t(1));
    const QString text = QString::fromStdString(messages.messages[0].text);
    QVERIFY2(text.contains("「" + named + "」"), qPrintable(text));
    QVERIFY2(text.contains(range), qPrintable(text));
    QCOMPARE(QApplication::focusWidget()->objectName(), focused);
    QCOMPARE(window->findChild<QLineEdit*>(box)->text(), typed);
    QCOMPARE(folder.ReadIni(), before);
    QCOMPARE(settings::Settings().ImageHeightCm, record.ImageHeightCm);
    QCOMPARE(settings::Settings().ImagesPerPage, record.ImagesPerPage);
    QCOMPARE(settings::Settings().PageGapRows, record.PageGapRows);
    delete window;
  }

  void theEdgesOfTheRangesAreTaken_data() {
    QTest::addColumn<double>("height");
    QTest::addColumn<double>("width");
    QTest::addColumn<double>("comment");
    QTest::addColumn<int>("imageGap");
    QTest::addColumn<int>("pageGap");
    QTest::addColumn<int>("perPage");
    QTest::newRow("largest") << 100.0 << 53.0 << 53.0 << 255 << 255 << 255;
    QTest::newRow("smallest") << 0.01 << 0.01 << 0.01 << 0 << 2 << 1;
    QTest::newRow("gaps split") << 8.0 << 12.5 << 5.0 << 1 << 1 << 3;
  }

  void theEdgesOfTheRangesAreTaken() {
    QFETCH(double, height);
    QFETCH(double, width);
    QFETCH(double, comment);
    QFETCH(int, imageGap);
    QFETCH(int, pageGap);
    QFETCH(int, perPage);
    settings::SettingsRecord record;
    record.ImageHeightCm = height;
    record.ImageWidthCm = width;
    record.CommentWidthCm = comment;
    record.ImageGapRows = static_cast<std::uint8_t>(imageGap);
    record.PageGapRows = static_cast<std::uint8_t>(pageGap);
    record.ImagesPerPage = static_cast<std::uint8_t>(perPage);
    ui::CheckRunnable(record);
  }
};

TAVOLEN_SETUP_TEST_MAIN(SetupLimitsTest)
#include "setup_limits_test.moc"
