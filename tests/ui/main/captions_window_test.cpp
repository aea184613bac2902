// Captions in the main window: typed for the selected entries, kept to the
// picture's rows, moved with their photographs, saved as a list file and
// opened again in a fresh window, and the run from the window making the
// same workbook as the batch command from the saved list.

#include <QFile>
#include <QFileInfo>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "core/program_state.h"
#include "generation/generation_run.h"
#include "generation/sheet_layout.h"
#include "main_test_support.h"
#include "platform/qt/mouse_pointer.h"
#include "settings/settings.h"
#include "ui/main/frm_dranvel.h"
#include "ui/main/image_list.h"
#include "ui/main/list_actions.h"

using namespace tavolen;
using tavolen::testing::Find;
using tavolen::ui::FrmDranvel;
using tavolen::ui::ImageList;

namespace {

QByteArray ReadAll(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll();
}

void Click(QListWidget* list, int row) {
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(row)).center());
}

// Text as an input method commits it (Japanese is typed that way).
void Type(QWidget* box, const QString& text) {
  QInputMethodEvent commit;
  commit.setCommitString(text);
  QApplication::sendEvent(box, &commit);
}

// Clicks that leave exactly `rows` selected (the list selects entry by entry).
void SelectOnly(QListWidget* list, std::initializer_list<int> rows) {
  list->clearSelection();
  for (int row : rows) Click(list, row);
}

}  // namespace

class CaptionsWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    State() = ProgramState{};
    settings::Settings() = settings::SettingsRecord{};
    app_ = std::make_unique<QTemporaryDir>();
    photos_ = std::make_unique<QTemporaryDir>();
    out_ = std::make_unique<QTemporaryDir>();
    testing::WriteCompleteSettingsFile(app_->path());
    QFile::copy(QStringLiteral(TAVOLEN_SOURCE_DIR "/templates/list.dat"), app_->filePath("list.dat"));
    photos = testing::CopyPhotos(photos_->path(), {"IMG_0001.JPG", "rose.jpg", "has-lens-info.jpg", "現場写真.jpg"});
    listFile = out_->filePath("現場.txt");
    messages_ = std::make_unique<testing::MessageRecorder>();
  }
  void cleanup() {
    messages_.reset();
    platform::SetMousePointer(platform::kPointerDefault);
    State() = ProgramState{};
  }

  void typedCaptionsFollowTheirPhotosIntoTheSavedList() {
    auto w = MakeWindow();
    auto* list = Find<ImageList>(*w, "lstGazo");
    auto* box = Find<QPlainTextEdit>(*w, "txtCaption");
    for (const QString& photo : photos) list->addItem(photo);
    QVERIFY(!box->isEnabled());  // nothing selected

    SelectOnly(list, {0});
    QVERIFY(box->isEnabled());
    box->setFocus();
    Type(box, QString::fromUtf8("工種：基礎工"));
    QTest::keyClick(box, Qt::Key_Return);
    Type(box, QString::fromUtf8("撮影日 {撮影日}"));
    QCOMPARE(list->CaptionAt(0), (QStringList{QString::fromUtf8("工種：基礎工"), QString::fromUtf8("撮影日 {撮影日}")}));
    QVERIFY(!list->item(0)->icon().isNull());  // the entry shows it has a caption
    QVERIFY(list->item(1)->icon().isNull());

    // Two entries at once get one caption; the box shows a shared one.
    SelectOnly(list, {2, 3});
    QCOMPARE(box->toPlainText(), QString());
    box->setPlainText("=A1\n123");
    QCOMPARE(list->CaptionAt(2), (QStringList{"=A1", "123"}));
    QCOMPARE(list->CaptionAt(3), (QStringList{"=A1", "123"}));
    SelectOnly(list, {0});
    QCOMPARE(box->toPlainText(), QString::fromUtf8("工種：基礎工\n撮影日 {撮影日}"));
    SelectOnly(list, {0, 2});
    QCOMPARE(box->toPlainText(), QString());  // captions that differ

    // No more lines than a picture has rows: the box goes back.
    SelectOnly(list, {1});
    const int rows = generation::RowsPerImage(settings::Settings().ImageHeightCm);
    QStringList many;
    for (int i = 0; i < rows; ++i) many << QString::number(i);
    box->setPlainText(many.join('\n'));
    QCOMPARE(list->CaptionAt(1).size(), rows);
    box->setPlainText(many.join('\n') + "\nx");
    QCOMPARE(box->toPlainText(), many.join('\n'));
    QCOMPARE(list->CaptionAt(1).size(), rows);
    box->setPlainText("");  // and no caption again
    QVERIFY(list->CaptionAt(1).isEmpty());
    QVERIFY(list->item(1)->icon().isNull());

    // Moved down and sorted by name, the captions go with their photographs.
    SelectOnly(list, {0});
    QTest::mouseClick(Find<QPushButton>(*w, "cmdDown"), Qt::LeftButton);
    QCOMPARE(list->item(1)->text(), photos[0]);
    QCOMPARE(list->CaptionAt(1).value(0), QString::fromUtf8("工種：基礎工"));
    QCOMPARE(list->CaptionAt(0), QStringList());
    QCOMPARE(Find<QLabel>(*w, "lblCount")->text().left(2), QString::fromUtf8("4枚"));

    QTest::mouseClick(Find<QPushButton>(*w, "cmdListSave"), Qt::LeftButton);
    QVERIFY(messages_->messages().empty());
    const QByteArray expected = (photos[1] + "\n" + photos[0] + QString::fromUtf8("\t工種：基礎工\t撮影日 {撮影日}\n") +
                                 photos[2] + "\t=A1\t123\n" + photos[3] + "\t=A1\t123\n")
                                    .toUtf8();
    QCOMPARE(ReadAll(listFile), expected);
  }

  void theSavedListOpensInAFreshStartAndRunsAsTheBatchCommandRunsIt() {
    {
      auto w = MakeWindow();
      auto* list = Find<ImageList>(*w, "lstGazo");
      for (const QString& photo : photos) list->addItem(photo);
      auto* box = Find<QPlainTextEdit>(*w, "txtCaption");
      SelectOnly(list, {0});
      box->setFocus();
      Type(box, QString::fromUtf8("基礎工"));
      QTest::keyClick(box, Qt::Key_Return);
      Type(box, QString::fromUtf8("{撮影日} {撮影時刻}"));
      QTest::keyClick(box, Qt::Key_Return);
      Type(box, QString::fromUtf8("{番号}"));
      SelectOnly(list, {3});
      box->setFocus();
      Type(box, QString::fromUtf8("右の列"));
      QTest::keyClick(box, Qt::Key_Return);
      Type(box, QString::fromUtf8("{ファイル名}"));
      // The last photograph moves to the top, its caption with it.
      QTest::mouseClick(Find<QPushButton>(*w, "cmdUp"), Qt::LeftButton);
      QTest::mouseClick(Find<QPushButton>(*w, "cmdUp"), Qt::LeftButton);
      QTest::mouseClick(Find<QPushButton>(*w, "cmdUp"), Qt::LeftButton);
      list->clearSelection();
      QTest::mouseClick(Find<QPushButton>(*w, "cmdListSave"), Qt::LeftButton);
    }
    const QStringList order{photos[3], photos[0], photos[1], photos[2]};
    State() = ProgramState{};
    auto w = MakeWindow();
    auto* list = Find<ImageList>(*w, "lstGazo");
    QCOMPARE(list->count(), 0);
    QTest::mouseClick(Find<QPushButton>(*w, "cmdListOpen"), Qt::LeftButton);
    QCOMPARE(testing::Texts(list), order);
    QCOMPARE(list->CaptionAt(1).size(), 3);
    QCOMPARE(list->CaptionAt(0), (QStringList{QString::fromUtf8("右の列"), QString::fromUtf8("{ファイル名}")}));
    QVERIFY(!list->IsMissing(0));

    Find<QLineEdit>(*w, "txtPath")->setText(out_->path() + "/");
    Find<QLineEdit>(*w, "txtFileName")->setText("window");
    QTest::mouseClick(Find<QPushButton>(*w, "cmdExcelMake"), Qt::LeftButton);
    w->FinishBackgroundWork();  // the run works on a thread of its own
    QVERIFY(!messages_->messages().empty());
    QCOMPARE(messages_->messages().back().first, std::string(generation::kDoneMessage));

    QProcess batch;
    batch.start(QStringLiteral(TAVOLEN_BINARY_DIR "/tavolen-batch"),
                {"--program-folder", app_->path(), "--no-cache", "--folder", out_->path() + "/", "--file-name",
                 "batch", "--list", listFile});
    QVERIFY(batch.waitForFinished(60000));
    QCOMPARE(batch.exitCode(), 0);
    const QByteArray fromWindow = ReadAll(out_->filePath("window.xls"));
    QVERIFY(!fromWindow.isEmpty());
    // The captions are in it (its strings are UTF-16), the photograph's name filled in.
    for (const QString& text : {QString::fromUtf8("右の列"), QFileInfo(photos[3]).fileName()}) {
      QVERIFY2(fromWindow.contains(QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2)),
               qPrintable(text));
    }
    QVERIFY(fromWindow == ReadAll(out_->filePath("batch.xls")));
  }

  void aListNamingMissingPhotosOpensWithThoseMarked() {
    QFile file(listFile);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write((QString::fromUtf8("\xEF\xBB\xBF") + photos[0] + "\r\n\r\n" + photos_->filePath("gone.jpg") +
                QString::fromUtf8("\tなくなった写真\r") + photos[1] + "\n")
                   .toUtf8());
    file.close();
    auto w = MakeWindow();
    auto* list = Find<ImageList>(*w, "lstGazo");
    QTest::mouseClick(Find<QPushButton>(*w, "cmdListOpen"), Qt::LeftButton);
    QVERIFY(messages_->messages().empty());
    QCOMPARE(testing::Texts(list), (QStringList{photos[0], photos_->filePath("gone.jpg"), photos[1]}));
    QCOMPARE(list->CaptionAt(1), QStringList{QString::fromUtf8("なくなった写真")});
    QVERIFY(!list->IsMissing(0));
    QVERIFY(list->IsMissing(1));
    QVERIFY(!list->IsMissing(2));
    QCOMPARE(list->item(1)->foreground().color(), QColor(Qt::red));
    QCOMPARE(Find<QLabel>(*w, "lblCount")->text().left(2), QString::fromUtf8("3枚"));
    // The mark goes with the entry.
    SelectOnly(list, {1});
    QTest::mouseClick(Find<QPushButton>(*w, "cmdUp"), Qt::LeftButton);
    QVERIFY(list->IsMissing(0));
    QVERIFY(!list->IsMissing(1));

    // A list that is not there is said so, and the image list stays.
    QFile::remove(listFile);
    QTest::mouseClick(Find<QPushButton>(*w, "cmdListOpen"), Qt::LeftButton);
    QCOMPARE(messages_->messages().size(), std::size_t(1));
    QCOMPARE(list->count(), 3);
  }

  // A list the reader refuses (the batch command's reader, its bounds and
  // its words) is said so with the line, and the image list stays as it was.
  void aRefusedListIsSaidSoAndTheImageListStays_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("said");
    const QByteArray first = photos[0].toUtf8() + "\n";
    QTest::newRow("a NUL byte") << first + photos[1].toUtf8() + QByteArray("\0x\n", 3)
                                << QString::fromUtf8("の 2 行目に NUL 文字（値 0 のバイト）があります。");
    QTest::newRow("a line longer than 64 KiB") << first + "\r\n" + QByteArray(70000, 'a')
                                               << QString::fromUtf8("の 3 行目が 65535 バイトを超えています。");
    QByteArray many;
    for (int i = 0; i <= ui::kMaxListEntries; ++i) many += first;
    QTest::newRow("more photographs than the list takes")
        << many << QString::fromUtf8("の 32768 行目で、写真が 32767 枚を超えます。リストに入るのは 32767 枚までです。");
  }
  void aRefusedListIsSaidSoAndTheImageListStays() {
    QFETCH(QByteArray, content);
    QFETCH(QString, said);
    QFile file(listFile);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
    file.close();
    auto w = MakeWindow();
    auto* list = Find<ImageList>(*w, "lstGazo");
    list->addItem(photos[3]);
    list->SetCaption(0, {QString::fromUtf8("残る")});
    QTest::mouseClick(Find<QPushButton>(*w, "cmdListOpen"), Qt::LeftButton);
    QCOMPARE(messages_->messages().size(), std::size_t(1));
    QCOMPARE(QString::fromStdString(messages_->messages().front().first),
             QString::fromUtf8("リスト「") + listFile + QString::fromUtf8("」") + said);
    QCOMPARE(testing::Texts(list), QStringList{photos[3]});
    QCOMPARE(list->CaptionAt(0), QStringList{QString::fromUtf8("残る")});
    QCOMPARE(Find<QLabel>(*w, "lblCount")->text().left(2), QString::fromUtf8("1枚"));
  }

  // The count line looks the template up once a change of the list, however
  // many entries the change brings, and notices a template replaced while
  // the window is open.
  void theCountLineLooksTheTemplateUpOncePerChange() {
    ui::MainWindowServices services = testing::TestServices(app_->path(), photos_->path());
    services.chooseListFile = [this](QWidget*, bool) { return listFile; };
    int lookups = 0;
    services.templateFile = [&lookups, where = services.templateFile] {
      ++lookups;
      return where();
    };
    FrmDranvel w(std::move(services));
    w.show();
    // On the template's pages a group alone prints on two pages.
    settings::Settings() = settings::SettingsRecord{7.5, 10, 5, 1, 1, 3, "", {}};
    auto* count = Find<QLabel>(w, "lblCount");
    const auto open = [&](int entries) {
      QFile file(listFile);
      QVERIFY(file.open(QIODevice::WriteOnly));
      for (int i = 0; i < entries; ++i) file.write(photos[i % photos.size()].toUtf8() + "\n");
      file.close();
      QTest::mouseClick(Find<QPushButton>(w, "cmdListOpen"), Qt::LeftButton);
    };

    lookups = 0;
    open(500);
    QVERIFY(count->text().startsWith(QString::fromUtf8("500枚・")));
    QCOMPARE(lookups, 1);
    // The photographs of the file list added at once: one change too.
    auto* files = Find<QListWidget>(w, "filList");
    files->selectAll();
    lookups = 0;
    QTest::mouseClick(Find<QPushButton>(w, "cmdSel"), Qt::LeftButton);
    QVERIFY(count->text().startsWith(QString::fromUtf8("504枚")));
    QCOMPARE(lookups, 1);

    open(3);
    QCOMPARE(count->text(), QString::fromUtf8("3枚・2ページ"));
    // A template that cannot be read: the groups, then the template's pages again.
    const QString kept = app_->filePath("list.dat.kept");
    QVERIFY(QFile::rename(app_->filePath("list.dat"), kept));
    QFile broken(app_->filePath("list.dat"));
    QVERIFY(broken.open(QIODevice::WriteOnly));
    broken.write("no workbook");
    broken.close();
    open(3);
    QCOMPARE(count->text(), QString::fromUtf8("3枚・1ページ"));
    QVERIFY(QFile::remove(app_->filePath("list.dat")));
    QVERIFY(QFile::rename(kept, app_->filePath("list.dat")));
    open(3);
    QCOMPARE(count->text(), QString::fromUtf8("3枚・2ページ"));
  }

 private:
  std::unique_ptr<FrmDranvel> MakeWindow() {
    ui::MainWindowServices services = testing::TestServices(app_->path(), photos_->path());
    services.generationRun = [](generation::RunForm& form) { generation::GenerationRun(form, generation::RunServices()); };
    services.chooseListFile = [this](QWidget*, bool) { return listFile; };
    auto window = std::make_unique<FrmDranvel>(std::move(services));
    window->show();
    return window;
  }

  std::unique_ptr<QTemporaryDir> app_;
  std::unique_ptr<QTemporaryDir> photos_;
  std::unique_ptr<QTemporaryDir> out_;
  std::unique_ptr<testing::MessageRecorder> messages_;
  QStringList photos;
  QString listFile;
};

TAVOLEN_MAIN_WINDOW_TEST_MAIN(CaptionsWindowTest)
#include "captions_window_test.moc"
