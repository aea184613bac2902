// Keys at window level: Enter in a box moves the focus on by one Tab once the
// Enter has been handled; Enter on a button presses it, as Space does; Enter
// itself and every other key reach the boxes as they are.

#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

#include "settings/settings.h"
#include "setup_test_support.h"
#include "ui/settings/frm_setup.h"

using tavolen::ui::FrmSetUp;
using namespace tavolen::ui::testing;

class FrmSetUpKeysTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    folder_ = std::make_unique<ProgramFolder>();
    folder_->WriteIni(CompleteIni());
    messages_ = std::make_unique<MessageRecorder>();
    window_ = std::make_unique<FrmSetUp>();
    window_->setAttribute(Qt::WA_DeleteOnClose, false);  // the test owns it
    window_->show();
    window_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window_.get()));
  }
  void cleanup() {
    window_.reset();
    messages_.reset();
    folder_.reset();
  }

  void enterMovesTheFocusOn_data() {
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    const int ret = Qt::Key_Return;
    const int none = Qt::NoModifier;
    QTest::newRow("txtTate") << "txtTate" << "txtYoko" << ret << none;
    QTest::newRow("txtYoko") << "txtYoko" << "txtKuri" << ret << none;
    QTest::newRow("txtKuri") << "txtKuri" << "chkTateYoko" << ret << none;
    QTest::newRow("txtGgyo") << "txtGgyo" << "txtPgyo" << ret << none;
    QTest::newRow("txtPgyo") << "txtPgyo" << "txtCom" << ret << none;
    QTest::newRow("txtCom to the save button") << "txtCom" << "cmdSave" << ret << none;
    QTest::newRow("txtFolder on to the caption pattern") << "txtFolder" << "txtShoshiki" << ret << none;
    QTest::newRow("keypad Enter") << "txtTate" << "txtYoko" << int(Qt::Key_Enter) << int(Qt::KeypadModifier);
    QTest::newRow("Shift+Enter") << "txtKuri" << "chkTateYoko" << ret << int(Qt::ShiftModifier);
  }

  void enterMovesTheFocusOn() {
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QWidget* start = Child(from);
    start->setFocus(Qt::OtherFocusReason);
    QCOMPARE(QApplication::focusWidget(), start);
    QTest::keyClick(start, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    // The Tab is queued behind the Enter: it has not moved yet ...
    QCOMPARE(QApplication::focusWidget(), start);
    // ... and moves exactly one step once the queue is worked off.
    QTRY_COMPARE(QApplication::focusWidget()->objectName(), to);
    QCoreApplication::processEvents();
    QCOMPARE(QApplication::focusWidget()->objectName(), to);
  }

  void enterOnAButtonPressesIt_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::newRow("Return") << int(Qt::Key_Return) << int(Qt::NoModifier);
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier);
  }

  void enterOnAButtonPressesIt() {
    QFETCH(int, key);
    QFETCH(int, modifiers);
    auto* save = qobject_cast<QPushButton*>(Child("cmdSave"));
    auto* box = qobject_cast<QLineEdit*>(Child("txtKuri"));
    box->setText("7");
    QSignalSpy saves(save, &QPushButton::clicked);
    save->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(save, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(saves.count(), 1);
    QCOMPARE(messages_->messages.size(), std::size_t{1});
    QCOMPARE(messages_->messages[0].text, std::string("設定情報を更新しました"));
    QCOMPARE(folder_->ValueInIni(kKuri), std::optional<QByteArray>("7"));
    // Like Space, the press leaves the focus where it is.
    QCoreApplication::processEvents();
    QCOMPARE(QApplication::focusWidget(), save);

    auto* close = qobject_cast<QPushButton*>(Child("cmdCansel"));
    close->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(close, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QVERIFY(!window_->isVisible());
  }

  void ctrlEnterOnAButtonDoesNotPressIt() {
    auto* save = qobject_cast<QPushButton*>(Child("cmdSave"));
    QSignalSpy saves(save, &QPushButton::clicked);
    save->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(save, Qt::Key_Return, Qt::ControlModifier);
    QCoreApplication::processEvents();
    QCOMPARE(saves.count(), 0);
    QVERIFY(messages_->messages.empty());
  }

  void enterItselfReachesTheBox() {
    auto* box = qobject_cast<QLineEdit*>(Child("txtYoko"));
    QSignalSpy returns(box, &QLineEdit::returnPressed);
    box->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(box, Qt::Key_Return);
    QCOMPARE(returns.count(), 1);
    QTRY_COMPARE(QApplication::focusWidget()->objectName(), QString("txtKuri"));
    QCOMPARE(box->text(), QString("12.5"));  // no text added by the Enter or the Tab
  }

  void otherKeysPassUntouched() {
    auto* box = qobject_cast<QLineEdit*>(Child("txtTate"));
    box->setFocus(Qt::OtherFocusReason);
    box->clear();
    QTest::keyClicks(box, "12.5");
    QTest::keyClick(box, Qt::Key_Backspace);
    QTest::keyClick(box, Qt::Key_Left);
    QTest::keyClick(box, Qt::Key_Delete);
    QTest::keyClicks(box, "9");
    // Ctrl+Enter and Alt+Enter are no Enter keystrokes of their own.
    QTest::keyClick(box, Qt::Key_Return, Qt::ControlModifier);
    QTest::keyClick(box, Qt::Key_Return, Qt::AltModifier);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    QCOMPARE(box->text(), QString("129"));
    QCOMPARE(QApplication::focusWidget(), box);
    // Japanese text typed character by character.
    auto* folder = qobject_cast<QLineEdit*>(Child("txtFolder"));
    folder->setFocus(Qt::OtherFocusReason);
    folder->clear();
    for (QChar ch : QString::fromUtf8("現場/写真")) {
      QTest::sendKeyEvent(QTest::Click, folder, Qt::Key_unknown, QString(ch), Qt::NoModifier);
    }
    QCOMPARE(folder->text(), QString::fromUtf8("現場/写真"));
    QCOMPARE(QApplication::focusWidget(), folder);
  }

  void enterTwiceMovesTwice() {
    QWidget* start = Child("txtTate");
    start->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(start, Qt::Key_Return);
    QTest::keyClick(start, Qt::Key_Return);  // before the first Tab has been handled
    QTRY_COMPARE(QApplication::focusWidget()->objectName(), QString("txtKuri"));
    QCoreApplication::processEvents();
    QCOMPARE(QApplication::focusWidget()->objectName(), QString("txtKuri"));
  }

 private:
  QWidget* Child(const QString& name) {
    QWidget* c = window_->findChild<QWidget*>(name);
    if (c == nullptr) qFatal("no control %s", qPrintable(name));
    return c;
  }

  std::unique_ptr<ProgramFolder> folder_;
  std::unique_ptr<MessageRecorder> messages_;
  std::unique_ptr<FrmSetUp> window_;
};

TAVOLEN_SETUP_TEST_MAIN(FrmSetUpKeysTest)
#include "frm_setup_keys_test.moc"
