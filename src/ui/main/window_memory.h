#pragma once
// What the main window remembers between starts, per user, in a state file
// of its own beside the settings (never in the settings file, whose keys
// other programs share): the last folder, the output folder and the text
// fields, the window's size, whether it was maximised and where the handle
// between the browsing side and the image list stood.

#include <QSize>
#include <QString>

namespace tavolen::ui {

struct WindowMemory {
  QString folder;    // the folder list's current folder
  QString path;      // txtPath
  QString fileName;  // txtFileName
  QString title;     // txtTitle
  QString subTitle;  // txtSubTitle
  QString comment;   // txtCom
  QSize size;        // the window's client size; empty when not known
  bool maximized = false;
  // The browsing side's share of the extra width (growing_layout.h); -1
  // when not known.
  double share = -1;
};

// The state file's name in the settings folder.
inline constexpr const char* kWindowMemoryFileName = "tavolen-window.ini";

// What the file holds; everything empty when it is missing or unreadable.
WindowMemory ReadWindowMemory(const QString& file);

// Writes the file, making its folder; false when that fails. The settings
// file beside it is never touched.
bool WriteWindowMemory(const QString& file, const WindowMemory& memory);

}  // namespace tavolen::ui
