// "ファイル生成" in the real main window (offscreen) after the background
// preparation: N camera photos added to the image list, the preparation left
// to finish, then the button clicked. Prints, in seconds and megabytes:
//
//   add            the photos selected in the file list and added with "→"
//   prepare        from adding them until every one is prepared
//   window run     click on "ファイル生成" to "終了" (median of the rounds)
//   prepared run   the same workbook written from the prepared pictures by a
//                  run without the window (median; the goal's reference)
//   cold run       one run without any cache: what the user waited before
//   preview        a click on a photo in the file list, idle and while the
//                  preparation runs (median and slowest of the rounds)
//   early click    a second window with a fresh cache: "ファイル生成"
//                  clicked once a fifth of the photos is prepared
//   peak memory    the process's peak resident size before adding, while
//                  preparing, through the runs, through the cold run and
//                  through the early click with the rest of the preparation
//                  (each measured from the phase's start); the cache's size
//
// and whether the window's workbook is byte for byte the cold run's.
//
//   bench_window_run PHOTO_FOLDER [N] [ROUNDS]   (N default 500, ROUNDS 3)
// The cache is a fresh folder of this run ($XDG_CACHE_HOME is set to it).
// Exit status 1 when a goal is missed: window run <= 2 x prepared run, peak
// memory < 150 MB.

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "core/program_state.h"
#include "generation/background_preparation.h"
#include "generation/generation_run.h"
#include "platform/cpu_cores.h"
#include "platform/memory_arenas.h"
#include "platform/qt/message_box.h"
#include "platform/cp932.h"
#include "spreadsheet/picture/prepared_cache.h"
#include "ui/main/file_list.h"
#include "ui/main/folder_list.h"
#include "ui/main/frm_dranvel.h"
#include "ui/main/main_window_services.h"

using namespace tavolen;

namespace {

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}
double Slowest(const std::vector<double>& v) { return v.empty() ? 0 : *std::max_element(v.begin(), v.end()); }

// kB of a "Vm...:" line of /proc/self/status.
double StatusMb(const char* key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(key, 0) == 0) return std::stod(line.substr(std::string(key).size())) / 1024.0;
  }
  return 0;
}

// The peak resident size starts again from the present one.
void ResetPeak() {
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
}

std::string LoadAverage() {
  std::ifstream load("/proc/loadavg");
  std::string a, b, c;
  load >> a >> b >> c;
  return a + " " + b + " " + c;
}

// Whether two files hold the same bytes, read a piece at a time: two whole
// workbooks in memory would be more than the process's own peak.
bool SameBytes(const std::string& a, const std::string& b) {
  std::ifstream inA(a, std::ios::binary), inB(b, std::ios::binary);
  if (!inA || !inB) return false;
  std::vector<char> pieceA(1 << 16), pieceB(1 << 16);
  for (;;) {
    inA.read(pieceA.data(), static_cast<std::streamsize>(pieceA.size()));
    inB.read(pieceB.data(), static_cast<std::streamsize>(pieceB.size()));
    if (inA.gcount() != inB.gcount()) return false;
    if (!std::equal(pieceA.begin(), pieceA.begin() + inA.gcount(), pieceB.begin())) return false;
    if (inA.gcount() == 0) return true;
  }
}

// The run as the batch command makes it: plain values, no window.
class PlainForm : public generation::RunForm {
 public:
  std::string path;
  std::vector<std::string> images;
  std::string message;
  std::string PathText() override { return path; }
  std::string FileNameText() override { return "ledger"; }
  std::string TitleText() override { return "現場写真"; }
  std::string SubTitleText() override { return "第1工区"; }
  std::string CommentText() override { return "工事写真帳"; }
  int ImageCount() override { return static_cast<int>(images.size()); }
  std::string ImageAt(int index) override { return images.at(static_cast<std::size_t>(index)); }
  void SetProgress(const std::string&) override {}
  void EnableReview() override {}
  void EnableWindow() override {}
  void ShowMessage(const std::string& text, const std::string&) override { message = text; }
  void SetMousePointer(int) override {}
};

}  // namespace

int main(int argc, char** argv) {
  // As the program does first thing (src/app/main.cpp).
  platform::SetUpAllocationArenas();
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  if (argc < 2) {
    std::fprintf(stderr, "usage: bench_window_run PHOTO_FOLDER [N] [ROUNDS]\n");
    return 2;
  }
  const QString photoFolder = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
  const int n = argc > 2 ? std::atoi(argv[2]) : 500;
  const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 3;
  QTemporaryDir work;
  const QString cacheHome = QDir(work.path()).filePath("cache-home");
  QDir().mkpath(cacheHome);
  qputenv("XDG_CACHE_HOME", QFile::encodeName(cacheHome));
  QApplication app(argc, argv);
  std::printf("load average before: %s, usable cores: %u, preparation threads: %u\n", LoadAverage().c_str(),
              platform::UsableCores(),
              generation::BackgroundPreparation::DefaultThreads());

  // A portable program folder: the worked example's settings, the shipped template.
  const QString appFolder = QDir(work.path()).filePath("app");
  QDir().mkpath(appFolder);
  QFile::copy(QStringLiteral(TAVOLEN_SOURCE_DIR "/templates/list.dat"), QDir(appFolder).filePath("list.dat"));
  {
    const std::string ini = platform::Utf8ToCp932(
        "[Soft]\r\n画像縦=5\r\n画像横=6.5\r\nコメント=4\r\n画像行=1\r\nページ行=2\r\n繰返数=3\r\nフォルダ=\r\n");
    QFile file(QDir(appFolder).filePath("Ostrel.ini"));
    if (!file.open(QIODevice::WriteOnly)) return 2;
    file.write(ini.data(), static_cast<qint64>(ini.size()));
  }

  // Only the photos of the set: the first N of the folder, by name.
  const QStringList names = QDir(photoFolder).entryList({"photo-*.jpg"}, QDir::Files, QDir::Name).mid(0, n);
  if (names.size() < n) {
    std::fprintf(stderr, "%s holds %d photos, %d asked for\n", qPrintable(photoFolder), int(names.size()), n);
    return 2;
  }
  const QString photos = QDir(work.path()).filePath("photos");
  QDir().mkpath(photos);
  for (const QString& name : names) {
    // Links, so that the file list shows exactly these N.
    if (!QFile::link(QDir(photoFolder).filePath(name), QDir(photos).filePath(name))) return 2;
  }

  std::string lastMessage;
  QElapsedTimer sinceClick;
  double clickToMessage = 0;
  platform::SetMessageSinkForTesting([&](const std::string& text, const std::string&) {
    clickToMessage = static_cast<double>(sinceClick.nsecsElapsed()) / 1e9;
    lastMessage = text;
  });

  ui::MainWindowServices services = ui::StandardServices(appFolder.toStdString() + "/");
  services.startFolder = photos;
  services.createSettingsWindow = nullptr;
  services.resultReview = nullptr;
  if (!services.preparation || !services.pictures.cache) {
    std::fprintf(stderr, "no background preparation (the cache folder cannot be used)\n");
    return 2;
  }
  const auto preparation = services.preparation;
  const auto pictures = services.pictures;
  ui::FrmDranvel window(services);
  window.show();
  QApplication::processEvents();
  auto* dirList = window.findChild<ui::FolderList*>("dirList");
  auto* filList = window.findChild<ui::FileList*>("filList");
  auto* lstGazo = window.findChild<QListWidget*>("lstGazo");
  dirList->setPath(photos);
  QApplication::processEvents();
  if (filList->count() != n) {
    std::fprintf(stderr, "file list shows %d photos, expected %d\n", int(filList->count()), n);
    return 1;
  }

  // The preview: a click on a photo in the file list, decode and information included.
  auto previewClick = [&](int row) {
    QElapsedTimer t;
    t.start();
    filList->setCurrentRow(row);
    emit filList->entryClicked();
    QApplication::processEvents();
    return static_cast<double>(t.nsecsElapsed()) / 1e6;
  };
  std::vector<double> idle;
  for (int i = 0; i < 9; ++i) idle.push_back(previewClick(i % 5));

  // Every photo added with "→"; the preparation starts with the next turn of the event loop.
  const double peakBefore = StatusMb("VmHWM:");
  ResetPeak();
  QElapsedTimer sinceAdd;
  sinceAdd.start();
  filList->selectAll();
  window.findChild<QPushButton*>("cmdSel")->click();
  const double addSeconds = static_cast<double>(sinceAdd.nsecsElapsed()) / 1e9;
  if (lstGazo->count() != n) return 1;
  std::vector<double> busy;
  int row = 0;
  while (preparation->status().prepared + preparation->status().failed < static_cast<std::size_t>(n)) {
    QApplication::processEvents();
    if (preparation->status().running > 0) busy.push_back(previewClick(row++ % 5));
    QThread::msleep(20);
    if (sinceAdd.elapsed() > 600000) break;
  }
  preparation->WaitSettled(std::chrono::steady_clock::now() + std::chrono::minutes(10));
  const double prepareSeconds = static_cast<double>(sinceAdd.nsecsElapsed()) / 1e9;
  const auto status = preparation->status();
  const double peakPreparing = StatusMb("VmHWM:");
  ResetPeak();

  // The window's run, and the run from the prepared pictures without the window, interleaved.
  auto* txtPath = window.findChild<QLineEdit*>("txtPath");
  auto* txtFileName = window.findChild<QLineEdit*>("txtFileName");
  auto* cmdExcelMake = window.findChild<QPushButton*>("cmdExcelMake");
  window.findChild<QLineEdit*>("txtTitle")->setText(QStringLiteral("現場写真"));
  window.findChild<QLineEdit*>("txtSubTitle")->setText(QStringLiteral("第1工区"));
  window.findChild<QLineEdit*>("txtCom")->setText(QStringLiteral("工事写真帳"));
  txtFileName->setText(QStringLiteral("ledger"));
  std::vector<std::string> paths;
  for (int i = 0; i < lstGazo->count(); ++i) paths.push_back(lstGazo->item(i)->text().toStdString());
  std::vector<double> windowRuns, preparedRuns;
  bool allDone = true;
  for (int r = 0; r < rounds; ++r) {
    const QString out = QDir(work.path()).filePath(QStringLiteral("window-%1").arg(r));
    QDir().mkpath(out);
    txtPath->setText(out + "/");
    lastMessage.clear();
    sinceClick.start();
    cmdExcelMake->click();
    allDone &= lastMessage == generation::kDoneMessage;
    windowRuns.push_back(clickToMessage);
    QApplication::processEvents();

    PlainForm form;
    form.path = QDir(work.path()).filePath(QStringLiteral("prepared-%1").arg(r)).toStdString() + "/";
    QDir().mkpath(QString::fromStdString(form.path));
    form.images = paths;
    QElapsedTimer t;
    t.start();
    generation::GenerationRun(form, generation::RunServices(pictures));
    preparedRuns.push_back(static_cast<double>(t.nsecsElapsed()) / 1e9);
    allDone &= form.message == generation::kDoneMessage;
  }

  const double peakRunning = StatusMb("VmHWM:");
  ResetPeak();

  // The run without any cache, as before: the reference bytes too.
  PlainForm cold;
  cold.path = QDir(work.path()).filePath("cold").toStdString() + "/";
  QDir().mkpath(QString::fromStdString(cold.path));
  cold.images = paths;
  QElapsedTimer coldTimer;
  coldTimer.start();
  generation::GenerationRun(cold, generation::RunServices());
  const double coldSeconds = static_cast<double>(coldTimer.nsecsElapsed()) / 1e9;
  allDone &= cold.message == generation::kDoneMessage;
  const double peakCold = StatusMb("VmHWM:");
  const bool identical =
      SameBytes(QDir(work.path()).filePath("window-0/ledger.xls").toStdString(), cold.path + "ledger.xls");
  const double cacheMb = static_cast<double>(pictures.cache->SizeOnDisk()) / (1024.0 * 1024.0);
  window.close();

  // "ファイル生成" clicked while the preparation still runs: a second window
  // with a cache of its own, the run clicked once a fifth of the photos is
  // prepared. The run pauses the preparation and prepares the rest itself.
  ResetPeak();
  const QString earlyCache = QDir(work.path()).filePath("cache-early");
  QDir().mkpath(earlyCache);
  qputenv("XDG_CACHE_HOME", QFile::encodeName(earlyCache));
  ui::MainWindowServices earlyServices = ui::StandardServices(appFolder.toStdString() + "/");
  earlyServices.startFolder = photos;
  earlyServices.createSettingsWindow = nullptr;
  earlyServices.resultReview = nullptr;
  const auto earlyPreparation = earlyServices.preparation;
  if (!earlyPreparation) return 2;
  double earlySeconds = 0, peakEarly = 0;
  std::size_t preparedAtClick = 0;
  bool earlyIdentical = false;
  {
    ui::FrmDranvel early(earlyServices);
    early.show();
    QApplication::processEvents();
    early.findChild<ui::FolderList*>("dirList")->setPath(photos);
    QApplication::processEvents();
    early.findChild<ui::FileList*>("filList")->selectAll();
    early.findChild<QPushButton*>("cmdSel")->click();
    QElapsedTimer waiting;
    waiting.start();
    while (earlyPreparation->status().prepared < static_cast<std::size_t>(n / 5) && waiting.elapsed() < 600000) {
      QApplication::processEvents();
      QThread::msleep(10);
    }
    preparedAtClick = earlyPreparation->status().prepared;
    early.findChild<QLineEdit*>("txtTitle")->setText(QStringLiteral("現場写真"));
    early.findChild<QLineEdit*>("txtSubTitle")->setText(QStringLiteral("第1工区"));
    early.findChild<QLineEdit*>("txtCom")->setText(QStringLiteral("工事写真帳"));
    early.findChild<QLineEdit*>("txtFileName")->setText(QStringLiteral("ledger"));
    const QString out = QDir(work.path()).filePath("early");
    QDir().mkpath(out);
    early.findChild<QLineEdit*>("txtPath")->setText(out + "/");
    lastMessage.clear();
    sinceClick.start();
    early.findChild<QPushButton*>("cmdExcelMake")->click();
    allDone &= lastMessage == generation::kDoneMessage;
    earlySeconds = clickToMessage;
    QApplication::processEvents();
    earlyPreparation->WaitSettled(std::chrono::steady_clock::now() + std::chrono::minutes(10));
    peakEarly = StatusMb("VmHWM:");
    earlyIdentical = SameBytes(out.toStdString() + "/ledger.xls", cold.path + "ledger.xls");
    early.close();
  }
  const double peak = std::max({peakBefore, peakPreparing, peakRunning, peakCold, peakEarly});

  const double windowRun = Median(windowRuns);
  const double preparedRun = Median(preparedRuns);
  std::printf("photos: %d, rounds: %d, every run ended with 終了: %s\n", n, rounds, allDone ? "yes" : "NO");
  std::printf("add (select all, →)                 %8.3f s\n", addSeconds);
  std::printf("prepare in the background           %8.3f s  (%zu prepared, %zu failed)\n", prepareSeconds,
              status.prepared, status.failed);
  std::printf("window run: click to 終了 (median)   %8.3f s  rounds:", windowRun);
  for (double s : windowRuns) std::printf(" %.3f", s);
  std::printf("\nprepared run without window (median)%8.3f s  rounds:", preparedRun);
  for (double s : preparedRuns) std::printf(" %.3f", s);
  const bool fastEnough = windowRun <= 2 * preparedRun;
  std::printf("\nwindow run / prepared run           %8.2f    goal <= 2  %s\n", windowRun / preparedRun,
              fastEnough ? "ok" : "MISSED");
  std::printf("cold run, no cache                  %8.3f s  (%.1f x the window run)\n", coldSeconds,
              coldSeconds / windowRun);
  std::printf("preview click idle                  median %7.2f ms  slowest %7.2f ms  (%zu clicks)\n", Median(idle),
              Slowest(idle), idle.size());
  std::printf("preview click while preparing       median %7.2f ms  slowest %7.2f ms  (%zu clicks)  %.2f x idle\n",
              Median(busy), Slowest(busy), busy.size(), Median(idle) > 0 ? Median(busy) / Median(idle) : 0.0);
  std::printf("run clicked while preparing          %8.3f s  (%zu of %d prepared at the click)\n", earlySeconds,
              preparedAtClick, n);
  const bool small = peak < 150;
  std::printf("peak memory, whole process          %8.1f MB  goal < 150  %s\n", peak, small ? "ok" : "MISSED");
  std::printf("  before adding %.1f MB, while preparing %.1f MB, window and prepared runs %.1f MB\n", peakBefore,
              peakPreparing, peakRunning);
  std::printf("  cold run (no cache) %.1f MB, run clicked while preparing and the rest prepared %.1f MB\n", peakCold,
              peakEarly);
  std::printf("cache size                          %8.1f MB (bound %.0f MB)\n", cacheMb,
              static_cast<double>(pictures.cache->maxBytes()) / (1024.0 * 1024.0));
  std::printf("window workbook == cold run's       %s\n", identical ? "identical bytes" : "DIFFERENT");
  std::printf("early-click workbook == cold run's  %s\n", earlyIdentical ? "identical bytes" : "DIFFERENT");
  std::printf("address space, largest               %8.1f MB  (VmPeak; C library arenas show here)\n",
              StatusMb("VmPeak:"));
  std::printf("load average after: %s\n", LoadAverage().c_str());
  platform::SetMessageSinkForTesting({});
  return fastEnough && small && identical && earlyIdentical && allDone ? 0 : 1;
}
