#pragma once
// Shared pieces of the main window tests: the test program's start, photo
// folders with chosen modification times, settings files, and recorders for
// message boxes and the program's end.

#include <QApplication>
#include <QListWidget>
#include <QString>
#include <QStringList>
#include <QTest>
#include <string>
#include <utility>
#include <vector>

#include "ui/main/main_window_services.h"

namespace tavolen::testing {

// Offscreen platform unless another is asked for, a fixed time zone without
// daylight saving (JST, UTC+9), the Japanese font stand-ins.
void PrepareEnvironment();
void AfterApplication();

// tests/data/ui/main/photos/<name>
QString Photo(const QString& name);

// Copies photos into folder; returns their full paths.
QStringList CopyPhotos(const QString& folder, const QStringList& names);

// Writes a file of `size` bytes.
void WriteFile(const QString& path, qint64 size);

// Sets the file's modification time to the local time given.
void SetModified(const QString& path, int year, int month, int day, int hour, int minute, int second);

// A settings file "Ostrel.ini" in folder with these keys (UTF-8), in code page 932.
void WriteSettingsFile(const QString& folder, const std::vector<std::pair<std::string, std::string>>& keys);
// All seven keys with ordinary values; SaveFolder as given.
void WriteCompleteSettingsFile(const QString& folder, const std::string& saveFolder = "");

// The window's control of that name; a test without it stops there.
template <class T>
T* Find(QWidget& window, const char* name) {
  T* found = window.findChild<T*>(QString::fromLatin1(name));
  if (found == nullptr) qFatal("no control %s", name);
  return found;
}

// Records message boxes while it lives.
class MessageRecorder {
 public:
  MessageRecorder();
  ~MessageRecorder();
  const std::vector<std::pair<std::string, std::string>>& messages() const { return messages_; }

 private:
  std::vector<std::pair<std::string, std::string>> messages_;
};

// Records "end the program at once" while it lives.
class ProgramEndRecorder {
 public:
  ProgramEndRecorder();
  ~ProgramEndRecorder();
  int count() const { return count_; }

 private:
  int count_ = 0;
};

// The texts of a list's entries, and of its selected entries, in order.
QStringList Texts(const QListWidget* list);
QStringList Selected(const QListWidget* list);

// Services for a window under test: AppFolder and the start folder as given,
// the real settings file reading, the drives as given (default: the real
// ones), Japanese regional formats, no run, no review, no settings window,
// no background preparation.
ui::MainWindowServices TestServices(const QString& appFolder, const QString& startFolder,
                                    QStringList drives = {});

}  // namespace tavolen::testing

#define TAVOLEN_MAIN_WINDOW_TEST_MAIN(TestClass)      \
  int main(int argc, char** argv) {                   \
    tavolen::testing::PrepareEnvironment();           \
    QApplication app(argc, argv);                     \
    tavolen::testing::AfterApplication();             \
    TestClass test;                                   \
    return QTest::qExec(&test, argc, argv);           \
  }
