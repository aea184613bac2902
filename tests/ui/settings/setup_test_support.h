#pragma once
// Shared pieces of the settings window tests: a program folder with a
// settings file written byte by byte, a message recorder, and main().

#include <QApplication>
#include <QByteArray>
#include <QTemporaryDir>
#include <QtTest>

#include "platform/qt/fonts.h"

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tavolen::ui::testing {

// The seven keys in code page 932, as the settings file holds them.
extern const char* const kTate;    // 画像縦
extern const char* const kYoko;    // 画像横
extern const char* const kCom;     // コメント
extern const char* const kGgyo;    // 画像行
extern const char* const kPgyo;    // ページ行
extern const char* const kKuri;    // 繰返数
extern const char* const kFolder;  // フォルダ

using IniEntries = std::vector<std::pair<QByteArray, QByteArray>>;

// "[Soft]" and the given key=value lines, CRLF.
QByteArray IniText(const IniEntries& entries);
// A complete file: 8, 12.5, 5, 1, 2, 3 and the folder bytes.
QByteArray CompleteIni(const QByteArray& folder = QByteArray());

// A temporary program folder that AppFolder points at while it lives.
class ProgramFolder {
 public:
  ProgramFolder();
  ~ProgramFolder();
  QString IniPath() const;
  void WriteIni(const QByteArray& bytes) const;
  QByteArray ReadIni() const;
  // The value of a key in the file as bytes, or nothing when it is missing.
  std::optional<QByteArray> ValueInIni(const char* key) const;

 private:
  QTemporaryDir dir_;
};

// Records every message box instead of showing it.
class MessageRecorder {
 public:
  MessageRecorder();
  ~MessageRecorder();
  struct Message {
    std::string text;
    std::string title;
  };
  std::vector<Message> messages;
  // Called inside the box, before it returns (the box is modal).
  std::function<void(const Message&)> onMessage;
};

// Resets the settings record to a recognisable state.
void FillRecordWithMarkers();

}  // namespace tavolen::ui::testing

// A test main that runs offscreen unless told otherwise.
#define TAVOLEN_SETUP_TEST_MAIN(TestClass)                                      \
  int main(int argc, char** argv) {                                             \
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen"); \
    QApplication app(argc, argv);                                               \
    tavolen::platform::InstallWindowFonts();                                    \
    TestClass test;                                                             \
    return QTest::qExec(&test, argc, argv);                                     \
  }
