#include "main_test_support.h"

#include <utime.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdlib>
#include <ctime>
#include <stdexcept>

#include "platform/folder_separator.h"
#include "platform/process_end.h"
#include "platform/qt/fonts.h"
#include "platform/qt/message_box.h"
#include "platform/cp932.h"
#include "settings/settings.h"

namespace tavolen::testing {

void PrepareEnvironment() {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  qputenv("TZ", "JST-9");
  tzset();
}

void AfterApplication() { platform::InstallWindowFonts(); }

QString Photo(const QString& name) { return QStringLiteral(TAVOLEN_TEST_DATA_DIR "/ui/main/photos/") + name; }

QStringList CopyPhotos(const QString& folder, const QStringList& names) {
  QStringList paths;
  for (const QString& name : names) {
    const QString target = QDir(folder).filePath(name);
    QFile::remove(target);
    if (!QFile::copy(Photo(name), target)) throw std::runtime_error("cannot copy " + name.toStdString());
    QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                                      QFileDevice::ReadOther);
    paths << target;
  }
  return paths;
}

void WriteFile(const QString& path, qint64 size) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) throw std::runtime_error("cannot write file");
  file.write(QByteArray(size, 'x'));
}

void SetModified(const QString& path, int year, int month, int day, int hour, int minute, int second) {
  std::tm local{};
  local.tm_year = year - 1900;
  local.tm_mon = month - 1;
  local.tm_mday = day;
  local.tm_hour = hour;
  local.tm_min = minute;
  local.tm_sec = second;
  local.tm_isdst = -1;
  const std::time_t t = std::mktime(&local);
  utimbuf times{t, t};
  if (utime(QFile::encodeName(path).constData(), &times) != 0) throw std::runtime_error("utime failed");
}

void WriteSettingsFile(const QString& folder, const std::vector<std::pair<std::string, std::string>>& keys) {
  std::string text = "[Soft]\r\n";
  for (const auto& [key, value] : keys) text += key + "=" + value + "\r\n";
  const std::string bytes = platform::Utf8ToCp932(text);
  QFile file(QDir(folder).filePath(QStringLiteral("Ostrel.ini")));
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) throw std::runtime_error("cannot write settings");
  file.write(bytes.data(), static_cast<qint64>(bytes.size()));
}

void WriteCompleteSettingsFile(const QString& folder, const std::string& saveFolder) {
  WriteSettingsFile(folder, {{"画像縦", "7.5"},
                             {"画像横", "10"},
                             {"コメント", "5"},
                             {"画像行", "1"},
                             {"ページ行", "1"},
                             {"繰返数", "3"},
                             {"フォルダ", saveFolder}});
}

MessageRecorder::MessageRecorder() {
  platform::SetMessageSinkForTesting(
      [this](const std::string& text, const std::string& title) { messages_.emplace_back(text, title); });
}
MessageRecorder::~MessageRecorder() { platform::SetMessageSinkForTesting({}); }

ProgramEndRecorder::ProgramEndRecorder() {
  platform::SetProgramEndForTesting([this] { ++count_; });
}
ProgramEndRecorder::~ProgramEndRecorder() { platform::SetProgramEndForTesting({}); }

ui::MainWindowServices TestServices(const QString& appFolder, const QString& startFolder, QStringList drives) {
  ui::MainWindowServices services =
      ui::StandardServices(QDir::toNativeSeparators(appFolder).toStdString() + platform::kFolderSeparator);
  services.startFolder = startFolder;
  if (!drives.isEmpty()) services.drives = [drives] { return drives; };
  services.locale = QLocale(QLocale::Japanese, QLocale::Japan);
  services.generationRun = nullptr;
  services.resultReview = nullptr;
  services.createSettingsWindow = nullptr;
  // Nothing is prepared into the user's cache; tests of the preparation set their own.
  services.preparation = nullptr;
  return services;
}

QStringList Texts(const QListWidget* list) {
  QStringList texts;
  for (int i = 0; i < list->count(); ++i) texts << list->item(i)->text();
  return texts;
}

QStringList Selected(const QListWidget* list) {
  QStringList texts;
  for (int i = 0; i < list->count(); ++i) {
    if (list->item(i)->isSelected()) texts << list->item(i)->text();
  }
  return texts;
}

}  // namespace tavolen::testing
