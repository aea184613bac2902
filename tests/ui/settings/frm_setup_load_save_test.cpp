// Loading the boxes when the window opens, storing them with "情報の更新",
// boxes that do not convert, refused writes, and closing without saving.

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QtTest>

#include "platform/cp932.h"
#include "settings/settings.h"
#include "setup_test_support.h"
#include "ui/settings/frm_setup.h"

using tavolen::settings::Settings;
using tavolen::settings::SettingsRecord;
using tavolen::ui::FrmSetUp;
using namespace tavolen::ui::testing;

namespace {

// Fields as the tables name them.
enum Field { kImageHeight, kImageWidth, kCommentWidth, kImageGap, kPageGap, kImagesPerPage, kSaveFolder };

double NumberOf(const SettingsRecord& r, int field) {
  switch (field) {
    case kImageHeight: return r.ImageHeightCm;
    case kImageWidth: return r.ImageWidthCm;
    case kCommentWidth: return r.CommentWidthCm;
    case kImageGap: return r.ImageGapRows;
    case kPageGap: return r.PageGapRows;
    case kImagesPerPage: return r.ImagesPerPage;
  }
  return -1;
}

const char* KeyOf(int field) {
  const char* keys[] = {kTate, kYoko, kCom, kGgyo, kPgyo, kKuri, kFolder};
  return keys[field];
}

// The record CompleteIni() gives.
SettingsRecord CompleteRecord(const std::string& folder = "") {
  SettingsRecord r;
  r.ImageHeightCm = 8;
  r.ImageWidthCm = 12.5;
  r.CommentWidthCm = 5;
  r.ImageGapRows = 1;
  r.PageGapRows = 2;
  r.ImagesPerPage = 3;
  r.SaveFolder = folder;
  return r;
}

bool SameRecord(const SettingsRecord& a, const SettingsRecord& b) {
  return a.ImageHeightCm == b.ImageHeightCm && a.ImageWidthCm == b.ImageWidthCm &&
         a.CommentWidthCm == b.CommentWidthCm && a.ImageGapRows == b.ImageGapRows && a.PageGapRows == b.PageGapRows &&
         a.ImagesPerPage == b.ImagesPerPage && a.SaveFolder == b.SaveFolder;
}

QString Describe(const SettingsRecord& r) {
  return QString("%1 %2 %3 %4 %5 %6 '%7'")
      .arg(r.ImageHeightCm)
      .arg(r.ImageWidthCm)
      .arg(r.CommentWidthCm)
      .arg(r.ImageGapRows)
      .arg(r.PageGapRows)
      .arg(r.ImagesPerPage)
      .arg(QString::fromStdString(r.SaveFolder));
}

#define COMPARE_RECORD(actual, expected) \
  QVERIFY2(SameRecord(actual, expected), qPrintable(Describe(actual) + " != " + Describe(expected)))

const QStringList kBoxOrder = {"txtTate", "txtYoko", "txtCom", "txtGgyo", "txtPgyo", "txtKuri", "txtFolder"};

}  // namespace

class FrmSetUpLoadSaveTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    folder_ = std::make_unique<ProgramFolder>();
    messages_ = std::make_unique<MessageRecorder>();
    FillRecordWithMarkers();
  }
  void cleanup() {
    delete window_;
    messages_.reset();
    folder_.reset();
  }

  // ---- Load --------------------------------------------------------------

  void loadFillsTheBoxes_data() {
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<QStringList>("boxes");  // in kBoxOrder
    QTest::newRow("whole and fractional centimetres")
        << CompleteIni() << QStringList{"8", "12.5", "5", "1", "2", "3", ""};
    QTest::newRow("file texts in other forms")
        << IniText({{kTate, "8.0"}, {kYoko, " -3 "}, {kCom, "1e-1"}, {kGgyo, "07"}, {kPgyo, "2.5"}, {kKuri, "3.5"},
                    {kFolder, "/home/\x8c\xbb\x8f\xea/\x8e\xca\x90\x5e/"}})
        << QStringList{"8", "-3", "0.1", "7", "2", "4", QString::fromUtf8("/home/現場/写真/")};
    QTest::newRow("keys in another order, other sections and comments")
        << QByteArray("; written by hand\r\n[Other]\r\nx=1\r\n[Soft]\r\n") + kFolder + "=D:/out/\r\n" + kKuri +
               "=255\r\n" + kPgyo + "=0\r\n" + kGgyo + "=0\r\n" + kCom + "=0\r\n" + kYoko + "=100000\r\n" + kTate +
               "=0.25\r\n"
        << QStringList{"0.25", "100000", "0", "0", "0", "255", "D:/out/"};
  }

  void loadFillsTheBoxes() {
    QFETCH(QByteArray, ini);
    QFETCH(QStringList, boxes);
    folder_->WriteIni(ini);
    Open();
    QCOMPARE(BoxTexts(), boxes);
    QVERIFY(messages_->messages.empty());
    // The record took the file's values at the opening.
    QCOMPARE(QString::fromStdString(Settings().SaveFolder), boxes[6]);
    QCOMPARE(Settings().ImagesPerPage, boxes[5].toInt());
    QCOMPARE(Settings().ImageHeightCm, boxes[0].toDouble());
    QCOMPARE(folder_->ReadIni(), ini);  // opening writes nothing
  }

  void loadFailureShowsOneMessageAndTheRecord_data() {
    QTest::addColumn<QByteArray>("ini");  // empty: no file
    QTest::addColumn<QString>("named");   // a text the message holds
    QTest::addColumn<QStringList>("boxes");
    const QStringList markers = {"91", "92", "93", "94", "95", "96", "marker/"};
    QTest::newRow("no settings file") << QByteArray() << QString("Ostrel.ini") << markers;
    QTest::newRow("a key missing")
        << IniText({{kTate, "8"}, {kYoko, "12.5"}, {kCom, "5"}, {kPgyo, "2"}, {kKuri, "3"}, {kFolder, ""}})
        << QString::fromUtf8("画像行") << QStringList{"8", "12.5", "5", "94", "95", "96", "marker/"};
    QTest::newRow("not a number")
        << IniText({{kTate, "8"}, {kYoko, "abc"}, {kCom, "5"}, {kGgyo, "1"}, {kPgyo, "2"}, {kKuri, "3"}, {kFolder, ""}})
        << QString("abc") << QStringList{"8", "92", "93", "94", "95", "96", "marker/"};
    QTest::newRow("a count out of range")
        << IniText({{kTate, "8"}, {kYoko, "1"}, {kCom, "5"}, {kGgyo, "1"}, {kPgyo, "2"}, {kKuri, "256"}, {kFolder, ""}})
        << QString("256") << QStringList{"8", "1", "5", "1", "2", "96", "marker/"};
  }

  void loadFailureShowsOneMessageAndTheRecord() {
    QFETCH(QByteArray, ini);
    QFETCH(QString, named);
    QFETCH(QStringList, boxes);
    if (!ini.isEmpty()) folder_->WriteIni(ini);
    Open();
    QCOMPARE(messages_->messages.size(), size_t(1));
    QCOMPARE(messages_->messages[0].title, std::string("Tavolen"));
    const QString text = QString::fromStdString(messages_->messages[0].text);
    QVERIFY2(text.contains(named), qPrintable(text));
    QVERIFY2(text.contains(folder_->IniPath()), qPrintable(text));
    QCOMPARE(BoxTexts(), boxes);
    QVERIFY(window_->isVisible());
    QCOMPARE(folder_->ReadIni(), ini);  // still nothing written
  }

  void aFileChangedByHandWhileClosedShowsAtTheNextOpening() {
    folder_->WriteIni(CompleteIni());
    Open();
    CloseWith("cmdCansel");
    folder_->WriteIni(IniText({{kTate, "9.5"}, {kYoko, "11"}, {kCom, "4"}, {kGgyo, "0"}, {kPgyo, "3"}, {kKuri, "2"},
                               {kFolder, "/tmp/x/"}}));
    window_ = new FrmSetUp();
    // The record has the new values as soon as the window has loaded, before it is even shown.
    SettingsRecord expected;
    expected.ImageHeightCm = 9.5;
    expected.ImageWidthCm = 11;
    expected.CommentWidthCm = 4;
    expected.ImageGapRows = 0;
    expected.PageGapRows = 3;
    expected.ImagesPerPage = 2;
    expected.SaveFolder = "/tmp/x/";
    COMPARE_RECORD(Settings(), expected);
    QCOMPARE(BoxTexts(), (QStringList{"9.5", "11", "4", "0", "3", "2", "/tmp/x/"}));
  }

  // ---- Save --------------------------------------------------------------

  void saveConvertsTheBoxes_data() {
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("field");
    QTest::addColumn<double>("stored");
    QTest::addColumn<QByteArray>("written");
    QTest::newRow("count 2.5 to even 2") << "txtKuri" << "2.5" << int(kImagesPerPage) << 2.0 << QByteArray("2");
    QTest::newRow("count 3.5 to even 4") << "txtKuri" << "3.5" << int(kImagesPerPage) << 4.0 << QByteArray("4");
    QTest::newRow("count 255") << "txtKuri" << "255" << int(kImagesPerPage) << 255.0 << QByteArray("255");
    QTest::newRow("count 0") << "txtGgyo" << "0" << int(kImageGap) << 0.0 << QByteArray("0");
    QTest::newRow("count 08") << "txtGgyo" << "08" << int(kImageGap) << 8.0 << QByteArray("8");
    QTest::newRow("count 255.4") << "txtGgyo" << "255.4" << int(kImageGap) << 255.0 << QByteArray("255");
    QTest::newRow("count -0.5 to 0") << "txtGgyo" << "-0.5" << int(kImageGap) << 0.0 << QByteArray("0");
    QTest::newRow("count with blanks") << "txtPgyo" << " 7 " << int(kPageGap) << 7.0 << QByteArray("7");
    QTest::newRow("count in full-width digits") << "txtKuri" << QString::fromUtf8("２") << int(kImagesPerPage) << 2.0
                                                << QByteArray("2");
    QTest::newRow("cm 12.5") << "txtTate" << "12.5" << int(kImageHeight) << 12.5 << QByteArray("12.5");
    QTest::newRow("cm 8.0 written as 8") << "txtTate" << "8.0" << int(kImageHeight) << 8.0 << QByteArray("8");
    QTest::newRow("cm at the widest") << "txtYoko" << "53" << int(kImageWidth) << 53.0 << QByteArray("53");
    QTest::newRow("cm 0.1") << "txtCom" << "0.1" << int(kCommentWidth) << 0.1 << QByteArray("0.1");
    QTest::newRow("cm exponent") << "txtCom" << "1e1" << int(kCommentWidth) << 10.0 << QByteArray("10");
    QTest::newRow("cm full-width with ideographic space")
        << "txtTate" << QString::fromUtf8("　１２．５") << int(kImageHeight) << 12.5 << QByteArray("12.5");
  }

  void saveConvertsTheBoxes() {
    QFETCH(QString, box);
    QFETCH(QString, typed);
    QFETCH(int, field);
    QFETCH(double, stored);
    QFETCH(QByteArray, written);
    folder_->WriteIni(CompleteIni());
    Open();
    Box(box)->setText(typed);
    Save();
    QCOMPARE(messages_->messages.size(), size_t(1));
    QCOMPARE(messages_->messages[0].text, std::string("設定情報を更新しました"));
    QCOMPARE(messages_->messages[0].title, std::string("Tavolen"));
    QCOMPARE(NumberOf(Settings(), field), stored);
    QCOMPARE(folder_->ValueInIni(KeyOf(field)), std::optional<QByteArray>(written));
    // The box keeps exactly what was typed; the window stays open.
    QCOMPARE(Box(box)->text(), typed);
    QVERIFY(window_->isVisible());
    // The other keys keep their values.
    for (int other = kImageHeight; other <= kImagesPerPage; ++other) {
      if (other == field) continue;
      QCOMPARE(NumberOf(Settings(), other), NumberOf(CompleteRecord(), other));
    }
  }

  void saveStoresTheFolderText_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QByteArray>("written");
    QTest::newRow("Japanese folder") << QString::fromUtf8("/home/現場/写真/")
                                     << QByteArray("/home/\x8c\xbb\x8f\xea/\x8e\xca\x90\x5e/");
    QTest::newRow("trail bytes 5C") << QString::fromUtf8("/ソ表/") << QByteArray("/\x83\x5c\x95\x5c/");
    QTest::newRow("empty") << QString() << QByteArray("");
    // Blanks around a value are not part of it in the file format, so such a
    // value is written in quotes.
    QTest::newRow("blanks kept") << QString("  /a b/  ") << QByteArray("\"  /a b/  \"");
  }

  void saveStoresTheFolderText() {
    QFETCH(QString, typed);
    QFETCH(QByteArray, written);
    folder_->WriteIni(CompleteIni("/old/"));
    Open();
    Box("txtFolder")->setText(typed);
    Save();
    QCOMPARE(messages_->messages.size(), size_t(1));
    QCOMPARE(messages_->messages[0].text, std::string("設定情報を更新しました"));
    QCOMPARE(QString::fromStdString(Settings().SaveFolder), typed);
    const auto value = folder_->ValueInIni(kFolder);
    QVERIFY(value.has_value());
    QCOMPARE(value->trimmed(), written);
    // What the next opening shows.
    CloseWith("cmdCansel");
    Open();
    QCOMPARE(Box("txtFolder")->text(), typed);
  }

  void allSevenBoxesAreStoredTogether() {
    folder_->WriteIni(QByteArray("[Other]\r\nkeep=1\r\n") + CompleteIni());
    Open();
    const QStringList typed = {"9", "10.25", "3", "08", "0", "4", "/p/"};
    for (int i = 0; i < kBoxOrder.size(); ++i) Box(kBoxOrder[i])->setText(typed[i]);
    Save();
    SettingsRecord expected;
    expected.ImageHeightCm = 9;
    expected.ImageWidthCm = 10.25;
    expected.CommentWidthCm = 3;
    expected.ImageGapRows = 8;
    expected.PageGapRows = 0;
    expected.ImagesPerPage = 4;
    expected.SaveFolder = "/p/";
    COMPARE_RECORD(Settings(), expected);
    const QByteArray written[] = {"9", "10.25", "3", "8", "0", "4", "/p/"};
    for (int f = kImageHeight; f <= kSaveFolder; ++f) {
      QCOMPARE(folder_->ValueInIni(KeyOf(f)), std::optional<QByteArray>(written[f]));
    }
    QVERIFY(folder_->ReadIni().startsWith("[Other]\r\nkeep=1\r\n"));
    QCOMPARE(BoxTexts(), typed);
    // Reopened, the boxes show the stored forms.
    CloseWith("cmdCansel");
    Open();
    QCOMPARE(BoxTexts(), (QStringList{"9", "10.25", "3", "8", "0", "4", "/p/"}));
  }

  void theCaptionPatternIsShownStoredAndBoundedByThePicturesRows() {
    folder_->WriteIni(CompleteIni());
    const QByteArray before = folder_->ReadIni();
    Open();
    auto* pattern = window_->findChild<QPlainTextEdit*>("txtShoshiki");
    QVERIFY(pattern != nullptr);
    QCOMPARE(pattern->toPlainText(), QString());
    // Saved without a pattern, the file is as it was.
    Save();
    QCOMPARE(folder_->ReadIni(), before);

    pattern->setPlainText(QString::fromUtf8("工種：基礎工\n{撮影日}\n\n"));
    Save();
    QCOMPARE(messages_->messages.back().text, std::string("設定情報を更新しました"));
    QCOMPARE(Settings().CaptionPattern, (std::vector<std::string>{"工種：基礎工", "{撮影日}"}));
    QCOMPARE(folder_->ValueInIni(tavolen::platform::Utf8ToCp932("コメント欄の書式").c_str()),
             std::optional<QByteArray>(tavolen::platform::Utf8ToCp932("工種：基礎工\\n{撮影日}").c_str()));
    CloseWith("cmdCansel");
    Open();
    pattern = window_->findChild<QPlainTextEdit*>("txtShoshiki");
    QCOMPARE(pattern->toPlainText(), QString::fromUtf8("工種：基礎工\n{撮影日}"));

    // Picture height 8 cm gives 14 rows: 15 lines are refused, nothing changes.
    const QByteArray stored = folder_->ReadIni();
    QStringList lines;
    for (int i = 0; i < 15; ++i) lines << QString::number(i);
    pattern->setPlainText(lines.join('\n'));
    Save();
    QVERIFY(messages_->messages.back().text.find("15 行") != std::string::npos);
    QCOMPARE(folder_->ReadIni(), stored);
    QCOMPARE(Settings().CaptionPattern.size(), std::size_t(2));
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(pattern));
  }

  void eachPressWritesTheFileAndSaysSo() {
    folder_->WriteIni(CompleteIni());
    Open();
    Box("txtKuri")->setText("5");
    Save();
    // Someone edits the file in between; the next press writes the boxes again.
    folder_->WriteIni(IniText({{kTate, "1"}, {kYoko, "1"}, {kCom, "1"}, {kGgyo, "1"}, {kPgyo, "1"}, {kKuri, "1"},
                               {kFolder, "/other/"}}));
    Save();
    QCOMPARE(messages_->messages.size(), size_t(2));
    for (const auto& m : messages_->messages) QCOMPARE(m.text, std::string("設定情報を更新しました"));
    QCOMPARE(folder_->ValueInIni(kKuri), std::optional<QByteArray>("5"));
    QCOMPARE(folder_->ValueInIni(kYoko), std::optional<QByteArray>("12.5"));
    QCOMPARE(folder_->ValueInIni(kFolder), std::optional<QByteArray>(""));
  }

  void aBoxThatDoesNotConvertStopsTheSave_data() {
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("label");
    QTest::newRow("empty height") << "txtTate" << "" << QString::fromUtf8("画像(縦)");
    QTest::newRow("blank height") << "txtTate" << "  " << QString::fromUtf8("画像(縦)");
    QTest::newRow("width abc") << "txtYoko" << "abc" << QString::fromUtf8("画像(横)");
    QTest::newRow("width with unit") << "txtYoko" << "12cm" << QString::fromUtf8("画像(横)");
    QTest::newRow("comment with comma") << "txtCom" << "1,5" << QString::fromUtf8("ｺﾒﾝﾄ幅");
    QTest::newRow("comment too large") << "txtCom" << "1e400" << QString::fromUtf8("ｺﾒﾝﾄ幅");
    QTest::newRow("picture gap -1") << "txtGgyo" << "-1" << QString::fromUtf8("画像間隔");
    QTest::newRow("picture gap abc") << "txtGgyo" << "abc" << QString::fromUtf8("画像間隔");
    QTest::newRow("page gap 255.5") << "txtPgyo" << "255.5" << QString::fromUtf8("ﾍﾟｰｼﾞ間隔");
    QTest::newRow("page gap empty") << "txtPgyo" << "" << QString::fromUtf8("ﾍﾟｰｼﾞ間隔");
    QTest::newRow("count 256") << "txtKuri" << "256" << QString::fromUtf8("画像数");
    QTest::newRow("count -0.6") << "txtKuri" << "-0.6" << QString::fromUtf8("画像数");
    QTest::newRow("count 2 pieces") << "txtKuri" << QString::fromUtf8("2枚") << QString::fromUtf8("画像数");
  }

  void aBoxThatDoesNotConvertStopsTheSave() {
    QFETCH(QString, box);
    QFETCH(QString, typed);
    QFETCH(QString, label);
    const QByteArray ini = CompleteIni();
    folder_->WriteIni(ini);
    Open();
    // Good text in every other box, the bad one last or first.
    for (const QString& name : kBoxOrder) Box(name)->setText(name == "txtFolder" ? "/new/" : "7");
    Box(box)->setText(typed);
    Save();
    QCOMPARE(messages_->messages.size(), size_t(1));
    QCOMPARE(messages_->messages[0].title, std::string("Tavolen"));
    const QString text = QString::fromStdString(messages_->messages[0].text);
    QVERIFY2(text.contains(QString::fromUtf8("「") + label + QString::fromUtf8("」")), qPrintable(text));
    QVERIFY2(!text.contains(QString::fromUtf8("更新しました")), qPrintable(text));
    // Neither the file nor the record has changed, not even the boxes before the bad one.
    QCOMPARE(folder_->ReadIni(), ini);
    COMPARE_RECORD(Settings(), CompleteRecord());
    // The user is taken to the box, which keeps its text.
    QCOMPARE(Box(box)->text(), typed);
    QCOMPARE(window_->focusWidget(), static_cast<QWidget*>(Box(box)));
  }

  void theMessageSaysWhatTheBoxAccepts() {
    folder_->WriteIni(CompleteIni());
    Open();
    Box("txtYoko")->setText("x");
    Box("txtKuri")->setText("300");  // also bad, but after txtYoko
    Save();
    QCOMPARE(messages_->messages.size(), size_t(1));
    QCOMPARE(messages_->messages[0].text, std::string("「画像(横)」には cm の値を数値で入力して下さい。"));
    messages_->messages.clear();
    Box("txtYoko")->setText("1");
    Save();
    QCOMPARE(messages_->messages.size(), size_t(1));
    QCOMPARE(messages_->messages[0].text, std::string("「画像数」には 0 から 255 までの数値を入力して下さい。"));
  }

  void aRefusedWriteIsReportedInsteadOfSuccess_data() {
    QTest::addColumn<QString>("folderText");
    QTest::addColumn<bool>("fileBecomesFolder");
    // A folder that the file cannot hold is refused before anything changes,
    // as a box that does not convert is; a refused write of the file comes
    // after the record has taken the new values.
    QTest::newRow("the file cannot be replaced") << QString("/p/") << true;
    QTest::newRow("a character the file cannot hold") << QString::fromUtf8("/写真\xF0\x9F\x93\xB7/") << false;
    QTest::newRow("a line break in the folder") << QString("/a\nb/") << false;
  }

  void aRefusedWriteIsReportedInsteadOfSuccess() {
    QFETCH(QString, folderText);
    QFETCH(bool, fileBecomesFolder);
    const QByteArray ini = CompleteIni();
    folder_->WriteIni(ini);
    Open();
    Box("txtFolder")->setText(folderText);
    if (Box("txtFolder")->text() != folderText) QSKIP("the box does not hold this text");
    Box("txtKuri")->setText("4");
    if (fileBecomesFolder) {
      QVERIFY(QFile::remove(folder_->IniPath()));
      QVERIFY(QDir().mkdir(folder_->IniPath()));
    }
    Save();
    QCOMPARE(messages_->messages.size(), size_t(1));
    QCOMPARE(messages_->messages[0].title, std::string("Tavolen"));
    const QString text = QString::fromStdString(messages_->messages[0].text);
    QVERIFY2(text.startsWith(QString::fromUtf8("設定情報を更新できませんでした。\r")), qPrintable(text));
    QVERIFY2(text.contains("Ostrel.ini"), qPrintable(text));
    if (fileBecomesFolder) {
      // The record has the new values.
      QCOMPARE(Settings().ImagesPerPage, std::uint8_t(4));
      QCOMPARE(Settings().SaveFolder, folderText.toStdString());
    } else {
      // Nothing changed; the user is taken to the folder box.
      QCOMPARE(folder_->ReadIni(), ini);
      COMPARE_RECORD(Settings(), CompleteRecord());
      QCOMPARE(window_->focusWidget(), static_cast<QWidget*>(Box("txtFolder")));
    }
    // The boxes keep what was typed.
    QCOMPARE(Box("txtFolder")->text(), folderText);
    QVERIFY(window_->isVisible());
  }

  // ---- Close -------------------------------------------------------------

  void closingDropsUnsavedText_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("閉じる") << "cmdCansel";
    QTest::newRow("close box") << "close box";
  }

  void closingDropsUnsavedText() {
    QFETCH(QString, how);
    const QByteArray ini = CompleteIni("/kept/");
    folder_->WriteIni(ini);
    Open();
    for (const QString& name : kBoxOrder) Box(name)->setText("1");
    CloseWith(how);
    QVERIFY(messages_->messages.empty());
    QCOMPARE(folder_->ReadIni(), ini);
    COMPARE_RECORD(Settings(), CompleteRecord("/kept/"));
    Open();
    QCOMPARE(BoxTexts(), (QStringList{"8", "12.5", "5", "1", "2", "3", "/kept/"}));
  }

  // 縦横比を保つ: the check box shows the file's key (off when it is missing),
  // and "情報の更新" stores it with the seven.
  void keepAspectRatioIsShownAndSaved() {
    const QByteArray key("\x8f\x63\x89\xa1\x94\xe4\x82\xf0\x95\xdb\x82\xc2");  // 縦横比を保つ
    folder_->WriteIni(CompleteIni());
    Open();
    auto* check = window_->findChild<QCheckBox*>("chkTateYoko");
    QVERIFY(check != nullptr);
    QVERIFY(!check->isChecked());
    Save();
    QVERIFY(!folder_->ReadIni().contains(key));  // a file of the seven stays so
    check->setChecked(true);
    Save();
    QVERIFY(Settings().KeepAspectRatio);
    QVERIFY(folder_->ReadIni().endsWith(key + "=1\r\n"));
    CloseWith("cmdCansel");
    Settings().KeepAspectRatio = false;
    Open();  // read again from the file
    QVERIFY(window_->findChild<QCheckBox*>("chkTateYoko")->isChecked());
    QVERIFY(Settings().KeepAspectRatio);
    window_->findChild<QCheckBox*>("chkTateYoko")->setChecked(false);
    Save();
    QVERIFY(!Settings().KeepAspectRatio);
    QVERIFY(folder_->ReadIni().endsWith(key + "=0\r\n"));
  }

 private:
  void Open() {
    window_ = new FrmSetUp();
    window_->show();
    window_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window_));
  }
  // Closes the window and waits until it is gone.
  void CloseWith(const QString& how) {
    QVERIFY(window_);
    if (how == "cmdCansel") {
      QTest::mouseClick(qobject_cast<QPushButton*>(window_->findChild<QWidget*>("cmdCansel")), Qt::LeftButton);
    } else {
      window_->close();  // what the close box asks for
    }
    QTRY_VERIFY(window_.isNull());
  }
  void Save() {
    auto* button = qobject_cast<QPushButton*>(window_->findChild<QWidget*>("cmdSave"));
    QVERIFY(button != nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
  }
  QLineEdit* Box(const QString& name) {
    auto* box = window_->findChild<QLineEdit*>(name);
    if (box == nullptr) qFatal("no box %s", qPrintable(name));
    return box;
  }
  QStringList BoxTexts() {
    QStringList texts;
    for (const QString& name : kBoxOrder) texts << Box(name)->text();
    return texts;
  }

  std::unique_ptr<ProgramFolder> folder_;
  std::unique_ptr<MessageRecorder> messages_;
  QPointer<FrmSetUp> window_;
};

TAVOLEN_SETUP_TEST_MAIN(FrmSetUpLoadSaveTest)
#include "frm_setup_load_save_test.moc"
