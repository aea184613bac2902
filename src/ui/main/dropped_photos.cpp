#include "ui/main/dropped_photos.h"

#include <QDir>
#include <QFileInfo>
#include <exception>

#include "spreadsheet/picture/picture_probe.h"
#include "ui/main/folder_paths.h"
#include "ui/main/photo_names.h"

namespace tavolen::ui {
namespace {

constexpr int kNamedAtMost = 10;

bool IsPhoto(const QString& path) {
  try {
    spreadsheet::picture::ProbePictureFile(path.toStdString());
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace

DroppedPhotos PhotosFromDrop(const QStringList& localPaths) {
  DroppedPhotos dropped;
  for (const QString& path : localPaths) {
    if (path.isEmpty()) continue;
    const QFileInfo info(path);
    if (info.isDir()) {
      const QString folder = NormalFolder(path);
      // As the file list reads a folder: hidden files stay out.
      QStringList names = QDir(folder).entryList(PhotoPatterns(), QDir::Files, QDir::NoSort);
      SortNames(names);
      for (const QString& name : names) dropped.photos << JoinFolderAndName(folder, name);
    } else if (info.isFile() && IsPhoto(path)) {
      dropped.photos << QDir::toNativeSeparators(info.absoluteFilePath());
    } else {
      dropped.refused << info.fileName();
    }
  }
  return dropped;
}

std::string RefusedDropMessage(const QStringList& refused) {
  QString text = QStringLiteral("写真ではないため追加しませんでした。");
  for (int i = 0; i < refused.size() && i < kNamedAtMost; ++i) text += QChar('\r') + refused[i];
  if (refused.size() > kNamedAtMost) {
    text += QChar('\r') + QStringLiteral("ほか%1件").arg(refused.size() - kNamedAtMost);
  }
  return text.toStdString();
}

}  // namespace tavolen::ui
