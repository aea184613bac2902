#pragma once
// What a drop on the image list adds: each photograph dropped, and the
// photographs of each folder dropped (not of its subfolders) as the file
// list shows them. A file dropped counts as a photograph by its content, as
// the run takes it (a JPEG or PNG under any name); every other file dropped
// is refused and named.

#include <QString>
#include <QStringList>
#include <string>

namespace tavolen::ui {

struct DroppedPhotos {
  QStringList photos;   // full paths, in the order dropped
  QStringList refused;  // file names of what is not a photograph (or has gone)
};

DroppedPhotos PhotosFromDrop(const QStringList& localPaths);

// The one message naming the refused files: a line per file, the first few
// only when there are many. A line break is CR alone.
std::string RefusedDropMessage(const QStringList& refused);

}  // namespace tavolen::ui
