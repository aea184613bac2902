// Every label, button and fixed text of both windows holds the longest text
// it shows, in the windows' fonts; message boxes are wide enough for their
// title; Enter presses the focused button of the main window.

#include <QAbstractButton>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QStyleOptionButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <memory>

#include "core/program_state.h"
#include "main_test_support.h"
#include "platform/qt/fonts.h"
#include "platform/qt/message_box.h"
#include "platform/qt/regional_format.h"
#include "ui/main/file_information.h"
#include "ui/main/frm_dranvel.h"
#include "ui/settings/frm_setup.h"

using namespace tavolen;

namespace {

// Whether the label shows `text` whole: as wide and as high as the text's lines.
QString LabelProblem(QLabel* label, const QString& text) {
  const QFontMetrics m(label->font());
  const QRect room = label->contentsRect();
  if (m.horizontalAdvance(text) > room.width() || m.height() > room.height()) {
    return QString("%1: \"%2\" needs %3x%4, has %5x%6")
        .arg(label->objectName(), text)
        .arg(m.horizontalAdvance(text))
        .arg(m.height())
        .arg(room.width())
        .arg(room.height());
  }
  return {};
}

QString ButtonProblem(QPushButton* button) {
  QStyleOptionButton option;
  option.initFrom(button);
  option.rect = button->rect();
  option.text = button->text();
  const QRect room = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
  const QFontMetrics m(button->font());
  const QSize need(m.horizontalAdvance(button->text()), m.height());
  if (need.width() > room.width() || need.height() > room.height()) {
    return QString("%1: \"%2\" needs %3x%4, has %5x%6")
        .arg(button->objectName(), button->text())
        .arg(need.width())
        .arg(need.height())
        .arg(room.width())
        .arg(room.height());
  }
  return {};
}

// A box shows its text whole when the cursor at its end needs no scrolling.
QRect CursorRect(QLineEdit* box) { return box->inputMethodQuery(Qt::ImCursorRectangle).toRect(); }

bool BoxShowsWhole(QLineEdit* box, const QString& text) {
  box->clear();
  box->setCursorPosition(0);
  const int start = CursorRect(box).center().x();
  box->setText(text);
  box->setCursorPosition(static_cast<int>(text.size()));
  const int end = CursorRect(box).center().x();
  return end - start >= QFontMetrics(box->font()).horizontalAdvance(text) - 1 && CursorRect(box).right() <= box->width();
}

}  // namespace

// Puts the given families in place of the two the windows name while it
// lives, then the program's own choice again.
class Fonts {
 public:
  Fonts(const QString& proportional, const QString& fixed)
      : installed_(QFontDatabase::hasFamily(proportional) && QFontDatabase::hasFamily(fixed)) {
    Use(proportional, fixed);
  }
  ~Fonts() {
    Use({}, {});
    platform::InstallWindowFonts();
  }
  bool installed() const { return installed_; }

 private:
  static void Use(const QString& proportional, const QString& fixed) {
    const QString p = QString::fromUtf8(platform::kProportionalGothicFamily);
    const QString g = QString::fromUtf8(platform::kGothicFamily);
    QFont::removeSubstitutions(p);
    QFont::removeSubstitutions(g);
    if (!proportional.isEmpty()) QFont::insertSubstitution(p, proportional);
    if (!fixed.isEmpty()) QFont::insertSubstitution(g, fixed);
    QApplication::setFont(platform::WindowFont());
  }
  bool installed_;
};

void FontRows() {
  QTest::addColumn<QString>("proportional");
  QTest::addColumn<QString>("fixed");
  QTest::newRow("IPA fonts") << "IPAPGothic" << "IPAGothic";
  QTest::newRow("Noto Sans CJK JP only") << "Noto Sans CJK JP" << "Noto Sans Mono CJK JP";
}

class TextFitsTest : public QObject {
  Q_OBJECT
 private slots:
  void init() {
    State() = ProgramState{};
    app_ = std::make_unique<QTemporaryDir>();
    testing::WriteCompleteSettingsFile(app_->path());
    State().AppFolder = QDir::toNativeSeparators(app_->path()).toStdString() + "/";
  }
  void cleanup() { State() = ProgramState{}; }

  // Each window in each Japanese font the program may find in place of the
  // ones it names: the IPA fonts, and Noto Sans CJK JP alone (wider).
  void mainWindowTextsFit_data() { FontRows(); }
  void mainWindowTextsFit() {
    QFETCH(QString, proportional);
    QFETCH(QString, fixed);
    const Fonts fonts(proportional, fixed);
    if (!fonts.installed()) QSKIP("font not installed");
    testing::MessageRecorder messages;
    ui::FrmDranvel w(testing::TestServices(app_->path(), app_->path()));
    w.show();
    QStringList problems;
    for (QPushButton* button : w.findChildren<QPushButton*>()) {
      const QString p = ButtonProblem(button);
      if (!p.isEmpty()) problems << p;
    }
    for (QLabel* label : w.findChildren<QLabel*>()) {
      if (label->objectName() == "imgPict") continue;
      QString longest = label->text();
      if (label->objectName() == "lblKeika") longest = ui::LongestProgressCaption();
      if (label->objectName() == "lblCount") longest = ui::LongestCountText();
      const QString p = LabelProblem(label, longest);
      if (!p.isEmpty()) problems << p;
    }
    // The file information with a 10 GB file modified on a two-digit month and day.
    const platform::RegionalFormat japanese(QLocale(QLocale::Japanese, QLocale::Japan));
    const QString longest = ui::LongestFileInformationText(japanese);
    QCOMPARE(longest, QString("2026/12/28 23:58:58(10737418240ﾊﾞｲﾄ)"));
    if (!BoxShowsWhole(w.findChild<QLineEdit*>("txtFsize"), longest)) problems << "txtFsize: " + longest;
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join("\n")));
  }

  void settingsWindowTextsFit_data() { FontRows(); }
  void settingsWindowTextsFit() {
    QFETCH(QString, proportional);
    QFETCH(QString, fixed);
    const Fonts fonts(proportional, fixed);
    if (!fonts.installed()) QSKIP("font not installed");
    testing::MessageRecorder messages;
    ui::FrmSetUp w;
    w.setAttribute(Qt::WA_DeleteOnClose, false);
    w.show();
    QStringList problems;
    for (QPushButton* button : w.findChildren<QPushButton*>()) {
      const QString p = ButtonProblem(button);
      if (!p.isEmpty()) problems << p;
    }
    const QList<QLabel*> labels = w.findChildren<QLabel*>();
    QCOMPARE(labels.size(), 20);
    for (QLabel* label : labels) {
      const QString p = LabelProblem(label, label->text());
      if (!p.isEmpty()) problems << p;
    }
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join("\n")));
  }

  void messageBoxesAreWideEnoughForTheirTitle() {
    int width = 0;
    QString title;
    QTimer::singleShot(0, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (box == nullptr) return;
      width = box->width();
      title = box->windowTitle();
      box->accept();
    });
    platform::ShowMessage(nullptr, "終了", "Tavolen");
    QCOMPARE(title, QString("Tavolen"));
    QVERIFY(width >= platform::MessageBoxMinimumWidth("Tavolen", 96));
    QFont bold = QApplication::font();
    bold.setBold(true);
    QVERIFY(width >= QFontMetrics(bold).horizontalAdvance("Tavolen") + 100);
  }

  void enterPressesTheFocusedButton() {
    testing::MessageRecorder messages;
    testing::ProgramEndRecorder ends;
    auto services = testing::TestServices(app_->path(), app_->path());
    int runs = 0;
    services.generationRun = [&runs](generation::RunForm&) { ++runs; };
    ui::FrmDranvel w(services);
    w.show();
    w.activateWindow();
    auto* make = w.findChild<QPushButton*>("cmdExcelMake");
    make->setFocus(Qt::TabFocusReason);
    QTest::keyClick(make, Qt::Key_Return);
    w.FinishBackgroundWork();
    QCOMPARE(runs, 1);
    QTest::keyClick(make, Qt::Key_Enter, Qt::KeypadModifier);
    w.FinishBackgroundWork();
    QCOMPARE(runs, 2);
    QTest::keyClick(make, Qt::Key_Space);
    w.FinishBackgroundWork();
    QCOMPARE(runs, 3);
    QTest::keyClick(make, Qt::Key_Return, Qt::ControlModifier);
    QCOMPARE(runs, 3);
    QCOMPARE(w.focusWidget(), make);  // the press leaves the focus where it is
    // "フォルダ名：" by Enter copies the fixed folder as a click does.
    auto* folder = w.findChild<QPushButton*>("cmdFolder");
    w.findChild<QLineEdit*>("txtPath")->setText("x");
    folder->setFocus(Qt::TabFocusReason);
    QTest::keyClick(folder, Qt::Key_Return);
    QCOMPARE(w.findChild<QLineEdit*>("txtPath")->text(), QString(""));
    // A disabled button is not pressed.
    auto* review = w.findChild<QPushButton*>("cmdExcel");
    QSignalSpy clicks(review, &QPushButton::clicked);
    QTest::keyClick(review, Qt::Key_Return);
    QCOMPARE(clicks.count(), 0);
    QCOMPARE(ends.count(), 0);
  }

 private:
  std::unique_ptr<QTemporaryDir> app_;
};

TAVOLEN_MAIN_WINDOW_TEST_MAIN(TextFitsTest)
#include "text_fits_test.moc"
