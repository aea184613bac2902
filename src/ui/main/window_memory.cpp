#include "ui/main/window_memory.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace tavolen::ui {
namespace {
const QString kGroup = QStringLiteral("Window");
}

WindowMemory ReadWindowMemory(const QString& file) {
  WindowMemory memory;
  if (file.isEmpty() || !QFileInfo(file).isFile()) return memory;
  QSettings store(file, QSettings::IniFormat);
  store.beginGroup(kGroup);
  memory.folder = store.value("folder").toString();
  memory.path = store.value("path").toString();
  memory.fileName = store.value("fileName").toString();
  memory.title = store.value("title").toString();
  memory.subTitle = store.value("subTitle").toString();
  memory.comment = store.value("comment").toString();
  const QSize size = store.value("size").toSize();
  if (size.isValid() && size.width() > 0 && size.height() > 0) memory.size = size;
  memory.maximized = store.value("maximized", false).toBool();
  bool known = false;
  const double share = store.value("share").toDouble(&known);
  if (known && share >= 0 && share <= 1) memory.share = share;
  return memory;
}

bool WriteWindowMemory(const QString& file, const WindowMemory& memory) {
  if (file.isEmpty()) return false;
  if (!QDir().mkpath(QFileInfo(file).absolutePath())) return false;
  QSettings store(file, QSettings::IniFormat);
  store.beginGroup(kGroup);
  store.setValue("folder", memory.folder);
  store.setValue("path", memory.path);
  store.setValue("fileName", memory.fileName);
  store.setValue("title", memory.title);
  store.setValue("subTitle", memory.subTitle);
  store.setValue("comment", memory.comment);
  store.setValue("size", memory.size);
  store.setValue("maximized", memory.maximized);
  if (memory.share >= 0) store.setValue("share", memory.share);
  store.endGroup();
  store.sync();
  return store.status() == QSettings::NoError;
}

}  // namespace tavolen::ui
