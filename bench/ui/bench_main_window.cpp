// How fast the main window lists a folder of 5,000 photos, previews an
// 18-megapixel photo, and takes 5,000 photos into the image list (from the
// file list, and as a list file opened) with the shipped settings and
// template, the count line under it worked out as the user sees it. Prints one line per measurement: the median and the
// slowest of several rounds, in milliseconds, and the goal.
//
//   bench_main_window [WORK_FOLDER]   (default: a temporary folder)
// Runs offscreen unless QT_QPA_PLATFORM says otherwise. Exit status 1 when a
// goal is missed.

#include <turbojpeg.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>

#include "platform/qt/jpeg_preview.h"
#include "ui/main/file_list.h"
#include "ui/main/folder_list.h"
#include "ui/main/frm_dranvel.h"
#include "ui/main/main_window_services.h"
#include "settings/settings.h"

using namespace tavolen;

namespace {

struct Figures {
  double median = 0;
  double worst = 0;
};

template <class F>
Figures Measure(int rounds, F&& step) {
  std::vector<double> times;
  for (int i = 0; i < rounds; ++i) {
    QElapsedTimer timer;
    timer.start();
    step();
    times.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
  }
  std::sort(times.begin(), times.end());
  return {times[times.size() / 2], times.back()};
}

// goalMs 0: measured for information only.
bool Report(const char* what, Figures f, double goalMs) {
  if (goalMs <= 0) {
    std::printf("%-52s median %8.2f ms  slowest %8.2f ms\n", what, f.median, f.worst);
    return true;
  }
  const bool met = f.worst < goalMs;
  std::printf("%-52s median %8.2f ms  slowest %8.2f ms  goal < %6.0f ms  %s\n", what, f.median, f.worst, goalMs,
              met ? "ok" : "MISSED");
  return met;
}

// A camera-like photo: smooth gradients with fine noise, quality 92; 4:2:0
// baseline, or 4:4:4 progressive as large rendered wallpapers are.
QByteArray SyntheticPhoto(int width, int height, bool progressive = false) {
  std::vector<unsigned char> pixels(static_cast<std::size_t>(width) * height * 3);
  std::mt19937 random(7);
  std::uniform_int_distribution<int> noise(-12, 12);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      unsigned char* p = &pixels[(static_cast<std::size_t>(y) * width + x) * 3];
      p[0] = static_cast<unsigned char>(std::clamp(x * 255 / width + noise(random), 0, 255));
      p[1] = static_cast<unsigned char>(std::clamp(y * 255 / height + noise(random), 0, 255));
      p[2] = static_cast<unsigned char>(std::clamp(((x / 64 + y / 64) % 2) * 120 + 60 + noise(random), 0, 255));
    }
  }
  tjhandle handle = tjInitCompress();
  unsigned char* out = nullptr;
  unsigned long size = 0;
  tjCompress2(handle, pixels.data(), width, 0, height, TJPF_RGB, &out, &size, progressive ? TJSAMP_444 : TJSAMP_420,
              92, progressive ? TJFLAG_PROGRESSIVE : 0);
  QByteArray bytes(reinterpret_cast<const char*>(out), static_cast<qsizetype>(size));
  tjFree(out);
  tjDestroy(handle);
  return bytes;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QTemporaryDir temporary;
  const QString work = argc > 1 ? QString::fromLocal8Bit(argv[1]) : temporary.path();
  QDir().mkpath(work);
  bool met = true;

  // A folder of 5,000 photos (and a few other files the pattern leaves out).
  const QString many = QDir(work).filePath("many");
  QDir().mkpath(many);
  QFile rose(QStringLiteral(TAVOLEN_TEST_DATA_DIR "/ui/main/photos/rose.jpg"));
  if (!rose.open(QIODevice::ReadOnly)) return 2;
  const QByteArray roseBytes = rose.readAll();
  for (int i = 0; i < 5000; ++i) {
    QFile file(QDir(many).filePath(QStringLiteral("DSC%1.%2").arg(i, 5, 10, QChar('0')).arg(i % 3 ? "jpg" : "JPG")));
    if (!file.open(QIODevice::WriteOnly)) return 2;
    file.write(roseBytes);
  }
  for (int i = 0; i < 50; ++i) {
    QFile file(QDir(many).filePath(QStringLiteral("note%1.txt").arg(i)));
    if (file.open(QIODevice::WriteOnly)) file.write("x");
  }

  // An 18-megapixel photo and a 14.7-megapixel progressive one.
  const QString large = QDir(work).filePath("large-18mp.jpg");
  {
    QFile file(large);
    if (!file.open(QIODevice::WriteOnly)) return 2;
    const QByteArray photo = SyntheticPhoto(4896, 3672);
    file.write(photo);
    std::printf("18 MP photo: 4896 x 3672, %lld bytes\n", static_cast<long long>(photo.size()));
  }
  const QString progressive = QDir(work).filePath("progressive-14.7mp.jpg");
  {
    QFile file(progressive);
    if (!file.open(QIODevice::WriteOnly)) return 2;
    const QByteArray photo = SyntheticPhoto(5120, 2880, true);
    file.write(photo);
    std::printf("14.7 MP progressive photo: 5120 x 2880, %lld bytes\n", static_cast<long long>(photo.size()));
  }

  // The program folder holds the shipped template; a list file names the 5,000 photos.
  const QString appFolder = QDir(work).filePath("app");
  QDir().mkpath(appFolder);
  QFile::remove(QDir(appFolder).filePath("list.dat"));
  if (!QFile::copy(QStringLiteral(TAVOLEN_TEST_DATA_DIR "/../../templates/list.dat"), QDir(appFolder).filePath("list.dat"))) {
    return 2;
  }
  const QString listFile = QDir(work).filePath("5000.txt");
  {
    QFile file(listFile);
    if (!file.open(QIODevice::WriteOnly)) return 2;
    for (int i = 0; i < 5000; ++i) file.write(QDir(many).filePath(QStringLiteral("DSC%1.jpg").arg(i, 5, 10, QChar('0'))).toUtf8() + "\n");
  }
  ui::MainWindowServices services = ui::StandardServices(appFolder.toStdString() + "/");
  services.startFolder = work;
  services.loadSettings = nullptr;
  services.createSettingsWindow = nullptr;
  services.chooseListFile = [listFile](QWidget*, bool) { return listFile; };
  // The shipped settings: 5 cm by 6.5 cm, comments 4 cm, gaps 1 and 2, 3 a page.
  settings::Settings() = settings::SettingsRecord{5, 6.5, 4, 1, 2, 3, "", {}};
  ui::FrmDranvel window(services);
  window.show();
  QApplication::processEvents();
  auto* dirList = window.findChild<ui::FolderList*>("dirList");
  auto* filList = window.findChild<ui::FileList*>("filList");
  auto* imgPict = window.findChild<QLabel*>("imgPict");

  // Listing: the folder change as the user makes it (folder list, file list,
  // txtPath), and the file list's reading alone.
  const Figures change = Measure(7, [&] {
    dirList->setPath(work);
    dirList->setPath(many);
  });
  if (filList->count() != 5000) {
    std::printf("file list shows %d entries, expected 5000\n", static_cast<int>(filList->count()));
    return 1;
  }
  met &= Report("folder of 5,000 JPEGs: open it (and its parent before)", change, 1000);
  met &= Report("folder of 5,000 JPEGs: file list reads it", Measure(7, [&] { filList->setPath(many); }), 1000);

  // Preview: decoding alone, and the whole click (decode, box, information).
  const QSize box = imgPict->contentsRect().size();
  met &= Report("18 MP baseline photo: preview decode",
                Measure(9, [&] { platform::DecodeJpegPreview(large, box); }), 100);
  dirList->setPath(work);
  const QList<QListWidgetItem*> found = filList->findItems("large-18mp.jpg", Qt::MatchExactly);
  if (found.isEmpty()) return 2;
  const int row = filList->row(found.front());
  met &= Report("18 MP baseline photo: click in the file list", Measure(9, [&] {
                  filList->setCurrentRow(row);
                  emit filList->entryClicked();
                  QApplication::processEvents();
                }),
                100);
  Report("14.7 MP progressive photo: preview decode",
         Measure(5, [&] { platform::DecodeJpegPreview(progressive, box); }), 0);

  // The image list: 5,000 photos selected in the file list and added with
  // "→", and a list file of 5,000 opened, each into an empty image list.
  auto* lstGazo = window.findChild<QListWidget*>("lstGazo");
  auto* lblCount = window.findChild<QLabel*>("lblCount");
  auto* cmdSel = window.findChild<QPushButton*>("cmdSel");
  auto* cmdListOpen = window.findChild<QPushButton*>("cmdListOpen");
  dirList->setPath(many);
  Report("5,000 photos added from the file list", Measure(5, [&] {
           lstGazo->clear();
           filList->selectAll();
           cmdSel->click();
         }),
         0);
  if (lstGazo->count() != 5000) {
    std::printf("image list holds %d entries after the adding, expected 5000\n", static_cast<int>(lstGazo->count()));
    return 1;
  }
  Report("a list file of 5,000 photos opened", Measure(5, [&] {
           lstGazo->clear();
           cmdListOpen->click();
         }),
         0);
  if (lstGazo->count() != 5000) {
    std::printf("image list holds %d entries, expected 5000\n", static_cast<int>(lstGazo->count()));
    return 1;
  }
  std::printf("count line: %s\n", lblCount->text().toUtf8().constData());
  return met ? 0 : 1;
}
