// The settings window as it is built: caption, frame, size, every control at
// its place with its caption, the heading font, the tab order and the focus.

#include <QCheckBox>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QtTest>

#include <cmath>

#include "setup_test_support.h"
#include "ui/settings/frm_setup.h"

using tavolen::ui::FrmSetUp;
using namespace tavolen::ui::testing;

namespace {

int Px(int twips, int dpi) { return static_cast<int>(std::lround(twips * static_cast<double>(dpi) / 1440)); }

QWidget* Child(QWidget& w, const QString& name) {
  QWidget* c = w.findChild<QWidget*>(name);
  if (c == nullptr) qWarning("no control %s", qPrintable(name));
  return c;
}

}  // namespace

class FrmSetUpLayoutTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    folder_ = std::make_unique<ProgramFolder>();
    folder_->WriteIni(CompleteIni());
    messages_ = std::make_unique<MessageRecorder>();
  }
  void cleanup() {
    messages_.reset();
    folder_.reset();
  }

  void windowFrameAndSize() {
    FrmSetUp w;
    QCOMPARE(w.windowTitle(), QString("Tavolen"));
    QVERIFY(w.isWindow());
    const Qt::WindowFlags f = w.windowFlags();
    QVERIFY(f & Qt::WindowCloseButtonHint);
    QVERIFY(f & Qt::WindowTitleHint);
    QVERIFY(!(f & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(f & Qt::WindowMaximizeButtonHint));
    QVERIFY(w.testAttribute(Qt::WA_DeleteOnClose));
    // Fixed client area of 4860 x 7245 twips.
    const QSize client(Px(4860, w.logicalDpiX()), Px(7245, w.logicalDpiY()));
    QCOMPARE(w.size(), client);
    QCOMPARE(w.minimumSize(), client);
    QCOMPARE(w.maximumSize(), client);
    QVERIFY(messages_->messages.empty());
  }

  void controls_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("left");
    QTest::addColumn<int>("top");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    struct Row {
      const char* name;
      const char* kind;
      const char* caption;
      int left, top, width, height;
    };
    const Row rows[] = {
        {"Label1", "label", "Tavolen設定情報　保守", 60, 60, 4995, 375},
        {"Label2", "label", "画像サイズをcmで指定下さい。", 240, 600, 3495, 255},
        {"Label3", "label", "画像(縦)", 480, 1020, 735, 255},
        {"txtTate", "box", "", 1260, 960, 555, 315},
        {"Label4", "label", "cm", 1920, 1020, 435, 255},
        {"Label5", "label", "画像(横)", 2520, 1020, 735, 255},
        {"txtYoko", "box", "", 3300, 960, 555, 315},
        {"Label6", "label", "cm", 3960, 1020, 435, 255},
        {"Label7", "label", "１ページ当たりの画像枚数を指定下さい。", 240, 1500, 3495, 255},
        {"Label8", "label", "画像数", 480, 1920, 735, 255},
        {"txtKuri", "box", "", 1260, 1860, 555, 315},
        {"Label9", "label", "枚", 1920, 1920, 435, 255},
        {"Label10", "label", "画像と画像の行間隔を指定下さい。", 240, 2400, 3495, 255},
        {"Label11", "label", "画像間隔", 480, 2820, 735, 255},
        {"txtGgyo", "box", "", 1260, 2760, 555, 315},
        {"Label12", "label", "行", 1920, 2820, 435, 255},
        {"Label13", "label", "ページとページの行間隔を指定下さい。", 240, 3300, 3495, 255},
        {"Label14", "label", "ﾍﾟｰｼﾞ間隔", 360, 3720, 855, 255},
        {"txtPgyo", "box", "", 1260, 3660, 555, 315},
        {"Label15", "label", "行", 1920, 3720, 435, 255},
        {"Label16", "label", "コメントの幅をcmで指定下さい。", 240, 4200, 3495, 255},
        {"Label17", "label", "ｺﾒﾝﾄ幅", 480, 4620, 735, 255},
        {"txtCom", "box", "", 1260, 4560, 555, 315},
        {"Label18", "label", "cm", 1920, 4620, 435, 255},
        {"cmdSave", "button", "情報の更新", 3480, 3780, 1215, 555},
        {"cmdCansel", "button", "閉じる", 3480, 4440, 1215, 555},
        {"txtFolder", "box", "", 1260, 5460, 3435, 315},
        {"Label20", "label", "フォルダ", 480, 5520, 735, 255},
        {"Label21", "label", "いつも同じ場所に保存する場合、指定下さい。", 240, 5100, 3495, 255},
        {"chkTateYoko", "check", "縦横比を保つ", 2520, 1890, 2175, 255},
        {"Label22", "label", "コメント欄の書式", 240, 5880, 3495, 255},
        {"txtShoshiki", "multiline", "", 1260, 6180, 3435, 975},
    };
    for (const Row& r : rows) {
      QTest::newRow(r.name) << QString(r.name) << QString(r.kind) << QString::fromUtf8(r.caption) << r.left << r.top
                            << r.width << r.height;
    }
  }

  void controls() {
    QFETCH(QString, name);
    QFETCH(QString, kind);
    QFETCH(QString, caption);
    QFETCH(int, left);
    QFETCH(int, top);
    QFETCH(int, width);
    QFETCH(int, height);
    FrmSetUp w;
    QWidget* c = Child(w, name);
    QVERIFY(c != nullptr);
    QCOMPARE(c->parentWidget(), &w);
    const int dx = w.logicalDpiX();
    const int dy = w.logicalDpiY();
    QCOMPARE(c->geometry(), QRect(Px(left, dx), Px(top, dy), Px(width, dx), Px(height, dy)));
    if (kind == "label") {
      auto* label = qobject_cast<QLabel*>(c);
      QVERIFY(label != nullptr);
      QCOMPARE(label->text(), caption);
      QCOMPARE(label->focusPolicy(), Qt::NoFocus);
    } else if (kind == "button") {
      auto* button = qobject_cast<QPushButton*>(c);
      QVERIFY(button != nullptr);
      QCOMPARE(button->text(), caption);
      QVERIFY(!button->isDefault());
      QVERIFY(!button->autoDefault());
      QVERIFY(button->focusPolicy() & Qt::TabFocus);
    } else if (kind == "multiline") {
      auto* box = qobject_cast<QPlainTextEdit*>(c);
      QVERIFY(box != nullptr);
      QVERIFY(box->focusPolicy() & Qt::TabFocus);
      QVERIFY(box->tabChangesFocus());
    } else if (kind == "check") {
      auto* check = qobject_cast<QCheckBox*>(c);
      QVERIFY(check != nullptr);
      QCOMPARE(check->text(), caption);
      QVERIFY(check->focusPolicy() & Qt::TabFocus);
    } else {
      auto* box = qobject_cast<QLineEdit*>(c);
      QVERIFY(box != nullptr);
      QVERIFY(box->focusPolicy() & Qt::TabFocus);
    }
  }

  void onlyTheListedControls() {
    FrmSetUp w;
    QCOMPARE(w.findChildren<QLabel*>().size(), 21);
    QCOMPARE(w.findChildren<QPlainTextEdit*>().size(), 1);
    QCOMPARE(w.findChildren<QLineEdit*>().size(), 7);
    QCOMPARE(w.findChildren<QPushButton*>().size(), 2);
    QCOMPARE(w.findChildren<QCheckBox*>().size(), 1);
  }

  void fonts() {
    FrmSetUp w;
    const QFont heading = Child(w, "Label1")->font();
    QCOMPARE(heading.family(), QString::fromUtf8("ＭＳ ゴシック"));
    QCOMPARE(heading.pointSizeF(), 15.75);
    QCOMPARE(heading.weight(), QFont::Bold);
    QCOMPARE(int(QFont::Bold), 700);
    // Every other control has the window's font.
    for (QWidget* c : w.findChildren<QWidget*>()) {
      if (c->objectName() == "Label1" || c->objectName().isEmpty()) continue;
      QCOMPARE(c->font(), w.font());
    }
    QVERIFY(w.font() != heading);
  }

  void tabOrderRunsThroughBoxesAndButtons() {
    FrmSetUp w;
    w.show();
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    QCOMPARE(QApplication::focusWidget(), Child(w, "txtTate"));
    const QStringList expected = {"txtYoko",  "txtKuri",   "chkTateYoko", "txtGgyo",     "txtPgyo", "txtCom",
                                  "cmdSave",  "cmdCansel", "txtFolder",   "txtShoshiki", "txtTate", "txtYoko"};
    QStringList seen;
    for (int i = 0; i < expected.size(); ++i) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      seen << QApplication::focusWidget()->objectName();
    }
    QCOMPARE(seen, expected);
    // And back with Shift+Tab.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(QApplication::focusWidget()->objectName(), QString("txtTate"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(QApplication::focusWidget()->objectName(), QString("txtShoshiki"));
    QVERIFY(messages_->messages.empty());
  }

  void focusStartsInTxtTateAtEveryOpening() {
    for (int opening = 0; opening < 2; ++opening) {
      QPointer<FrmSetUp> w = new FrmSetUp();
      w->show();
      w->activateWindow();
      QVERIFY(QTest::qWaitForWindowActive(w));
      QCOMPARE(QApplication::focusWidget(), Child(*w, "txtTate"));
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);  // move away before closing
      w->close();
      QTRY_VERIFY(w.isNull());
    }
  }

 private:
  std::unique_ptr<ProgramFolder> folder_;
  std::unique_ptr<MessageRecorder> messages_;
};

TAVOLEN_SETUP_TEST_MAIN(FrmSetUpLayoutTest)
#include "frm_setup_layout_test.moc"
