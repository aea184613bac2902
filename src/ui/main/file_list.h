#pragma once
// The file list: the photographs of one folder (photo_names.h), in name
// order, with extended multiple selection. It follows the folder: a file
// copied in or removed shows within a moment (a file-system watcher), and
// F5 reads the folder again. Enter or → asks for the selection to be added
// to the image list; the selection can also be dragged there.

#include <QFileSystemWatcher>
#include <QListWidget>
#include <QString>
#include <QTimer>

namespace tavolen::ui {

class FileList : public QListWidget {
  Q_OBJECT
 public:
  explicit FileList(QWidget* parent = nullptr);

  // The folder whose files are listed; setting it reads the folder again.
  QString path() const { return path_; }
  void setPath(const QString& folder);

  // A name pattern such as "*.jpg" (letter case ignored); setting another
  // one reads the folder again. Empty: the photographs' patterns.
  QString pattern() const { return pattern_; }
  void setPattern(const QString& pattern);

  // The name of the current entry, empty when there is none.
  QString currentName() const;

  // Reads the folder again; the selection and the current entry stay on
  // the names that are still there.
  void Refresh();

 signals:
  // A click on an entry, or a key that moved the current entry.
  void entryClicked();
  // Enter or → on the list.
  void appendRequested();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  QMimeData* mimeData(const QList<QListWidgetItem*>& items) const override;

 private:
  void Reload();
  void Watch();

  QString path_;
  QString pattern_;
  QFileSystemWatcher watcher_;
  // A copy of many files is one change, not one per file.
  QTimer changed_;
};

}  // namespace tavolen::ui
