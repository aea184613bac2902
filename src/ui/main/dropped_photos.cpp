#include "ui/main/dropped_photos.h"

#include <QDir>
#include <QFileInfo>

#include "ui/main/folder_paths.h"

namespace tavolen::ui {
namespace {
const QString kPhotoSuffix = QStringLiteral(".jpg");
}

QStringList PhotosFromDrop(const QStringList& localPaths) {
  QStringList photos;
  for (const QString& dropped : localPaths) {
    if (dropped.isEmpty()) continue;
    const QFileInfo info(dropped);
    if (info.isDir()) {
      const QString folder = NormalFolder(dropped);
      // As the file list reads a folder: hidden files stay out.
      const QStringList names =
          QDir(folder).entryList(QStringList{QStringLiteral("*.jpg")}, QDir::Files, QDir::Name | QDir::IgnoreCase);
      for (const QString& name : names) photos << JoinFolderAndName(folder, name);
    } else if (info.isFile() && info.fileName().endsWith(kPhotoSuffix, Qt::CaseInsensitive)) {
      photos << QDir::toNativeSeparators(info.absoluteFilePath());
    }
  }
  return photos;
}

}  // namespace tavolen::ui
