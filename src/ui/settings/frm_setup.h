#pragma once
// The settings window frmSetUp: shows the seven layout settings in seven
// boxes and the caption pattern in a small multi-line box, and stores what the user typed in the record and the settings file.
//
// Each opening is a new window: the constructor reloads the record from the
// settings file and fills the boxes; closing the window ("閉じる" or the close
// box) deletes it, dropping unsaved text. The window is modeless and has no
// owner; the main window keeps at most one through a QPointer.
//
// Controls carry their names as object names ("txtTate", "cmdSave",
// "Label1", ...).

#include <QWidget>

class QCheckBox;

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace tavolen::ui {

class FrmSetUp : public QWidget {
  Q_OBJECT
 public:
  explicit FrmSetUp(QWidget* parent = nullptr);

  // False when the settings file could not be read because it is in another
  // encoding than code page 932: the window is not to be shown
  // then (its load has said why), and "情報の更新" writes nothing.
  bool usable() const { return usable_; }

 signals:
  // The settings record took the boxes' values ("情報の更新").
  void settingsChanged();

 protected:
  // Window-level key preview: sees every key press before the focused control.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private slots:
  void cmdSave_Click();
  void cmdCansel_Click();

 private:
  void BuildControls();
  void Form_Load();

  QLabel* AddLabel(const char* name, const char* caption, int left, int top, int width, int height);
  QLineEdit* AddTextBox(const char* name, int left, int top, int width, int height);
  QPushButton* AddButton(const char* name, const char* caption, int left, int top, int width, int height);
  int X(int twips) const;
  int Y(int twips) const;

  QLineEdit* txtTate_ = nullptr;
  QLineEdit* txtYoko_ = nullptr;
  QLineEdit* txtKuri_ = nullptr;
  QLineEdit* txtGgyo_ = nullptr;
  QLineEdit* txtPgyo_ = nullptr;
  QLineEdit* txtCom_ = nullptr;
  QLineEdit* txtFolder_ = nullptr;
  // "コメント欄の書式": the caption pattern, one line a caption line.
  QPlainTextEdit* txtShoshiki_ = nullptr;
  QPushButton* cmdSave_ = nullptr;
  QPushButton* cmdCansel_ = nullptr;
  // 縦横比を保つ (KeepAspectRatio), beside the pictures per page.
  QCheckBox* chkTateYoko_ = nullptr;
  bool usable_ = true;
};

}  // namespace tavolen::ui
