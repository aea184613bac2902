#pragma once
// What a drop on the image list appends: each dropped file whose name
// matches "*.jpg" (letter case ignored), in the order given; for each
// dropped folder its "*.jpg" files sorted by name as the file list sorts
// them, without its subfolders. Anything else (other files, a folder that
// cannot be read, something that is no longer there) adds nothing.

#include <QString>
#include <QStringList>

namespace tavolen::ui {

// localPaths: the dropped items' local paths, in the order given.
QStringList PhotosFromDrop(const QStringList& localPaths);

}  // namespace tavolen::ui
