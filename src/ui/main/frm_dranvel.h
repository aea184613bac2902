#pragma once
// The main window: drives, folders and files to browse, a preview with the
// file's date and size, the image list, the output fields and the buttons.
//
// Each control event is translated into one call on the list actions
// (list_actions.h), the path helpers (folder_paths.h) or a service; the
// window keeps no state beyond its controls and the program state.

#include <QHash>
#include <QImage>
#include <QPointer>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "generation/run_form.h"
#include "platform/qt/regional_format.h"
#include "ui/main/image_count.h"
#include "ui/main/main_window_services.h"
#include "ui/main/window_memory.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QTimer;

namespace tavolen::ui {

class BackgroundTask;
class DriveList;
class FileList;
class FolderList;
class GrowingLayout;
class ImageList;
class PreviewLoader;
class ShareHandle;

// The longest texts of the progress label (a run of the most photographs a
// list holds, while it saves) and of the count under the image list.
QString LongestProgressCaption();
QString LongestCountText();

class FrmDranvel : public QWidget, public generation::RunForm {
  Q_OBJECT
 public:
  explicit FrmDranvel(MainWindowServices services, QWidget* parent = nullptr);
  ~FrmDranvel() override;

  // The settings file could not be read at start-up: the error's description,
  // empty when it was read.
  const QString& startupProblem() const { return startupProblem_; }
  // Shows the start-up problem, once; the window does so itself when it is
  // first shown.
  void ReportStartupProblem();

  // The settings window opened from here, while it exists.
  QWidget* settingsWindow() const { return setup_; }

  // A run or a review works on its own thread; the window's buttons wait.
  bool busy() const;
  // Waits for the run or review and the preview decoding, and handles what
  // they left for the window (tests).
  void FinishBackgroundWork();

  // RunForm
  std::string PathText() override;
  std::string FileNameText() override;
  std::string TitleText() override;
  std::string SubTitleText() override;
  std::string CommentText() override;
  int ImageCount() override;
  std::string ImageAt(int index) override;
  std::vector<std::string> CaptionAt(int index) override;
  void SetProgress(const std::string& caption) override;
  void ShowSaveProgress(const std::string& caption) override;
  void EnableReview() override;
  void EnableWindow() override;
  void ShowMessage(const std::string& text, const std::string& title) override;
  void SetMousePointer(int pointer) override;

 protected:
  void closeEvent(QCloseEvent* event) override;
  // Enter on a focused button presses it.
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void BuildControls();
  void Load();
  void Connect();

  // Event steps.
  void DriveChanged();
  void FolderChanged();
  void FileClicked();
  void FileDoubleClicked();
  void AppendSelected();
  void ImageDoubleClicked();
  void RemoveSelected();
  void AppendDropped(const QStringList& localPaths);
  void MoveSelected(int step);
  void MoveSelectedTo(int row);
  void SortByName();
  void SortByDate();
  // The count line for the list, the settings and the template as they are
  // now (a template replaced since is noticed here, by its time and size).
  // Held while one step adds or removes many entries, and worked out once
  // at its end.
  void UpdateCount();
  class ListChange;
  // The caption box shows the selected entries' caption; what is typed there
  // becomes the caption of every selected entry.
  void ShowSelectedCaption();
  void CaptionEdited();
  // "リストを保存" / "リストを開く".
  void SaveList();
  void OpenList();
  // The image list or the settings changed: the background preparation is
  // told once the events of this change are through.
  void PreparationWanted();
  void TellPreparation();
  void CopySaveFolder();
  void OpenSettingsWindow();
  void EndProgram();
  void StartRun();
  void StartReview();
  // Buttons off while a run or review works; back, as they were, after it.
  void SetBusy(bool busy);
  // The folder, the fields and the size, into the state file and back.
  void Remember();
  void Recall(const WindowMemory& memory);
  QString StateFile() const;

  // The folder the folder list opens for a drive: the one last shown there,
  // else the start folder when it lies on that drive, else the drive's root.
  QStringList FoldersForDrive(const QString& drive) const;
  void ShowPreview(const QString& path);
  // The decoded preview: stretched over the box, or with 縦横比を保つ at its proportions, centred.
  void ShowPreviewImage(const QImage& image);

  MainWindowServices services_;
  platform::RegionalFormat regional_;
  QString startupProblem_;
  bool startupReported_ = false;
  bool returningToDrive_ = false;
  QHash<QString, QString> driveFolders_;
  QPointer<QWidget> setup_;
  QTimer* preparationDue_ = nullptr;
  BackgroundTask* task_ = nullptr;
  PreviewLoader* preview_ = nullptr;
  std::unique_ptr<GrowingLayout> layout_;
  ShareHandle* handle_ = nullptr;
  // A run has reached its end: cmdExcel works once the buttons are back.
  bool reviewReady_ = false;
  QPointer<QWidget> focusBeforeBusy_;

  DriveList* drvList_ = nullptr;
  FolderList* dirList_ = nullptr;
  FileList* filList_ = nullptr;
  ImageList* lstGazo_ = nullptr;
  QLabel* lblCount_ = nullptr;
  PrintFrameCache printFrames_;  // the template's pages for the count line
  int countHeld_ = 0;            // steps of ListChange under way
  bool countDue_ = false;        // the list changed while they were
  QPushButton* cmdUp_ = nullptr;
  QPushButton* cmdDown_ = nullptr;
  QLineEdit* txtFsize_ = nullptr;
  QPushButton* cmdSetup_ = nullptr;
  QPushButton* cmdExcelMake_ = nullptr;
  QPushButton* cmdEnd_ = nullptr;
  QPushButton* cmdSel_ = nullptr;
  QPushButton* cmdDel_ = nullptr;
  QLineEdit* txtFileName_ = nullptr;
  QLabel* label1_ = nullptr;
  QLineEdit* txtTitle_ = nullptr;
  QLabel* label2_ = nullptr;
  QLineEdit* txtSubTitle_ = nullptr;
  QLabel* label3_ = nullptr;
  QLineEdit* txtCom_ = nullptr;
  QLabel* label4_ = nullptr;
  QLineEdit* txtPath_ = nullptr;
  QLabel* lblKeika_ = nullptr;
  QPushButton* cmdFolder_ = nullptr;
  QPushButton* cmdExcel_ = nullptr;
  QLabel* imgPict_ = nullptr;
  QLabel* label5_ = nullptr;
  QPlainTextEdit* txtCaption_ = nullptr;
  QPushButton* cmdListSave_ = nullptr;
  QPushButton* cmdListOpen_ = nullptr;
  // The caption box's text as last taken, to go back to when more lines are typed than a picture has rows.
  QString shownCaption_;
};

}  // namespace tavolen::ui
