#include "ui/main/frm_dranvel.h"

#include <QCloseEvent>
#include <QDir>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QShowEvent>
#include <QStyle>
#include <QTimer>
#include <exception>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "core/app_error.h"
#include "core/program_state.h"
#include "generation/background_preparation.h"
#include "generation/generation_run.h"
#include "platform/file_facts.h"
#include "settings/settings.h"
#include "platform/qt/button_keys.h"
#include "platform/qt/fonts.h"
#include "platform/qt/jpeg_preview.h"
#include "platform/qt/message_box.h"
#include "platform/qt/mouse_pointer.h"
#include "platform/process_end.h"
#include "ui/main/drive_list.h"
#include "ui/main/file_information.h"
#include "ui/main/file_list.h"
#include "ui/main/folder_list.h"
#include "ui/main/folder_paths.h"
#include "ui/main/list_actions.h"
#include "ui/main/list_widget_entries.h"
#include "ui/main/twips.h"
#include "ui/main/dropped_photos.h"
#include "ui/main/image_count.h"
#include "ui/main/image_list.h"
#include "ui/main/image_order.h"
#include "ui/settings/frm_setup.h"

namespace tavolen::ui {
namespace {

constexpr int kClientWidthTwips = 7170;
constexpr int kClientHeightTwips = 7500;
// A line edit keeps 2 pixels free on either side of its text, and one more
// for the cursor at the end.
constexpr int kLineEditTextMargins = 5;
const char* const kFilePattern = "*.jpg";

QString Text(const char* utf8) { return QString::fromUtf8(utf8); }

}  // namespace

QString LongestProgressCaption() { return Text("保存中 32767/32767"); }
QString LongestCountText() { return Text("32767枚・32767ページ"); }

namespace {

QFont SmallFont() {
  QFont font(Text(platform::kGothicFamily));
  font.setPointSize(9);
  font.setWeight(QFont::Normal);
  return font;
}

QFont LargeFont() {
  QFont font(Text(platform::kProportionalGothicFamily));
  font.setPointSize(24);
  font.setWeight(QFont::Bold);
  return font;
}

QPushButton* Button(QWidget* parent, const char* name, const char* caption) {
  auto* button = new QPushButton(Text(caption), parent);
  button->setObjectName(name);
  button->setAutoDefault(false);
  button->setDefault(false);
  button->setFocusPolicy(Qt::StrongFocus);
  return button;
}

QLineEdit* TextBox(QWidget* parent, const char* name) {
  auto* box = new QLineEdit(parent);
  box->setObjectName(name);
  box->setMaxLength(std::numeric_limits<int>::max());
  return box;
}

QLabel* Label(QWidget* parent, const char* name, const char* caption) {
  auto* label = new QLabel(Text(caption), parent);
  label->setObjectName(name);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  label->setTextFormat(Qt::PlainText);
  label->setFocusPolicy(Qt::NoFocus);
  return label;
}

}  // namespace

FrmDranvel::FrmDranvel(MainWindowServices services, QWidget* parent)
    : QWidget(parent), services_(std::move(services)), regional_(services_.locale) {
  setObjectName("frmDranvel");
  setWindowTitle(QStringLiteral("Tavolen"));
  setFont(platform::WindowFont());
  BuildControls();
  Load();
  Connect();
}

FrmDranvel::~FrmDranvel() {
  // The list empties itself while the controls are destroyed: no count then.
  disconnect(lstGazo_->model(), nullptr, this, nullptr);
  if (services_.preparation) services_.preparation->Stop();
}

void FrmDranvel::BuildControls() {
  drvList_ = new DriveList(services_.drives, this);
  drvList_->setObjectName("drvList");
  dirList_ = new FolderList(this);
  dirList_->setObjectName("dirList");
  filList_ = new FileList(this);
  filList_->setObjectName("filList");
  lstGazo_ = new ImageList(this);
  lstGazo_->setObjectName("lstGazo");
  lblCount_ = Label(this, "lblCount", "");
  cmdUp_ = Button(this, "cmdUp", "▲");
  cmdDown_ = Button(this, "cmdDown", "▼");
  // The list keeps the focus while its entries are moved.
  cmdUp_->setFocusPolicy(Qt::NoFocus);
  cmdDown_->setFocusPolicy(Qt::NoFocus);
  cmdUp_->setToolTip(ImageList::MoveUpCaption().section(QChar('\t'), 0, 0));
  cmdDown_->setToolTip(ImageList::MoveDownCaption().section(QChar('\t'), 0, 0));
  txtFsize_ = TextBox(this, "txtFsize");
  cmdSetup_ = Button(this, "cmdSetup", "設定画面へ");
  cmdExcelMake_ = Button(this, "cmdExcelMake", "ファイル生成");
  cmdEnd_ = Button(this, "cmdEnd", "終　了");
  cmdSel_ = Button(this, "cmdSel", "→");
  cmdDel_ = Button(this, "cmdDel", "←");
  txtFileName_ = TextBox(this, "txtFileName");
  label1_ = Label(this, "Label1", "ファイル名：");
  txtTitle_ = TextBox(this, "txtTitle");
  label2_ = Label(this, "Label2", "タイトル　：");
  txtSubTitle_ = TextBox(this, "txtSubTitle");
  label3_ = Label(this, "Label3", "ｻﾌﾞﾀｲﾄﾙ 　：");
  txtCom_ = TextBox(this, "txtCom");
  label4_ = Label(this, "Label4", "コメント　：");
  txtPath_ = TextBox(this, "txtPath");
  lblKeika_ = Label(this, "lblKeika", "");
  lblKeika_->setAlignment(Qt::AlignRight | Qt::AlignTop);
  cmdFolder_ = Button(this, "cmdFolder", "フォルダ名：");
  cmdExcel_ = Button(this, "cmdExcel", "Excelで確認");
  imgPict_ = new QLabel(this);
  imgPict_->setObjectName("imgPict");
  imgPict_->setFrameStyle(QFrame::Box | QFrame::Plain);
  imgPict_->setLineWidth(1);
  imgPict_->setScaledContents(true);
  imgPict_->setFocusPolicy(Qt::NoFocus);

  // Fonts of their own; every other control keeps the window's font.
  for (QWidget* w : {static_cast<QWidget*>(label1_), static_cast<QWidget*>(label2_),
                     static_cast<QWidget*>(label3_), static_cast<QWidget*>(label4_),
                     static_cast<QWidget*>(cmdFolder_)}) {
    w->setFont(SmallFont());
  }
  cmdSel_->setFont(LargeFont());
  cmdDel_->setFont(LargeFont());

  // Not tab stops, but they take the focus when clicked.
  for (QWidget* w : {static_cast<QWidget*>(drvList_), static_cast<QWidget*>(dirList_),
                     static_cast<QWidget*>(filList_), static_cast<QWidget*>(lstGazo_),
                     static_cast<QWidget*>(txtFsize_)}) {
    w->setFocusPolicy(Qt::ClickFocus);
  }

  // Places in twips: left, top, width, height.
  struct Place {
    QWidget* widget;
    int left, top, width, height;
  };
  const Place places[] = {
      {drvList_, 120, 120, 2355, 300},      {dirList_, 120, 480, 2295, 1770},
      {filList_, 120, 2340, 2295, 3150},    {lstGazo_, 3240, 2340, 3735, 2865},
      {lblCount_, 3240, 5220, 3735, 255},   {cmdUp_, 2460, 4740, 735, 330},
      {cmdDown_, 2460, 5085, 735, 330},
      {txtFsize_, 2580, 1920, 2775, 315},   {cmdSetup_, 5460, 120, 1515, 435},
      {cmdExcelMake_, 5460, 1020, 1515, 435}, {cmdEnd_, 5460, 1860, 1515, 435},
      {cmdSel_, 2460, 3060, 735, 675},      {cmdDel_, 2460, 4020, 735, 675},
      {txtFileName_, 1320, 5940, 5715, 315}, {label1_, 180, 6000, 1095, 255},
      {txtTitle_, 1320, 6300, 5715, 315},   {label2_, 180, 6360, 1095, 255},
      {txtSubTitle_, 1320, 6660, 5715, 315}, {label3_, 180, 6720, 1095, 255},
      {txtCom_, 1320, 7020, 5715, 315},     {label4_, 180, 7080, 1095, 255},
      {txtPath_, 1320, 5580, 5715, 315},    {lblKeika_, 5460, 660, 1515, 255},
      {cmdFolder_, 120, 5580, 1215, 375},   {cmdExcel_, 5460, 1440, 1515, 315},
      {imgPict_, 2580, 120, 2775, 1755},
  };
  const int dpiX = logicalDpiX();
  const int dpiY = logicalDpiY();
  for (const Place& p : places) {
    p.widget->setGeometry(TwipsToPixels(p.left, dpiX), TwipsToPixels(p.top, dpiY), TwipsToPixels(p.width, dpiX),
                          TwipsToPixels(p.height, dpiY));
  }
  resize(TwipsToPixels(kClientWidthTwips, dpiX), TwipsToPixels(kClientHeightTwips, dpiY));

  // The file information holds its longest text: where the window font is
  // too wide for that, the box's font is narrowed just enough.
  const int frame = txtFsize_->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, txtFsize_);
  const int room = txtFsize_->width() - 2 * frame - kLineEditTextMargins;
  txtFsize_->setFont(platform::CondensedToFit(txtFsize_->font(), LongestFileInformationText(regional_), room));
  // So does the progress label, for the longest caption of a run.
  lblKeika_->setFont(platform::CondensedToFit(lblKeika_->font(), LongestProgressCaption(), lblKeika_->width()));

  for (QPushButton* button : findChildren<QPushButton*>()) button->installEventFilter(this);

  // Tab order by tab index; the focus chain closes from cmdExcel to cmdSetup.
  QWidget* const order[] = {cmdSetup_, cmdExcelMake_, cmdEnd_,  cmdSel_,    cmdDel_,    txtFileName_,
                            txtTitle_, txtSubTitle_,  txtCom_,  txtPath_,   cmdFolder_, cmdExcel_};
  for (std::size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);
  cmdSetup_->setFocus(Qt::OtherFocusReason);
}

void FrmDranvel::Load() {
  State().AppFolder = services_.appFolder;
  if (services_.loadSettings) {
    try {
      services_.loadSettings();
    } catch (const AppError& error) {
      startupProblem_ = QString::fromStdString(error.description());
    } catch (const std::exception& error) {
      startupProblem_ = QString::fromStdString(error.what());
    }
  }

  // The folder list starts at the process's current folder, the drive list
  // at its drive; txtPath stays empty until the folder changes.
  if (!dirList_->setPath(services_.startFolder)) dirList_->setPath(QDir::rootPath());
  driveFolders_.insert(DriveOf(dirList_->path(), drvList_->drives()), dirList_->path());
  drvList_->setDriveSilently(DriveOf(dirList_->path(), drvList_->drives()));
  filList_->setPath(dirList_->path());
  filList_->setPattern(QString::fromLatin1(kFilePattern));
  cmdExcel_->setEnabled(false);
  UpdateCount();
}

void FrmDranvel::Connect() {
  connect(drvList_, &DriveList::driveChanged, this, &FrmDranvel::DriveChanged);
  connect(dirList_, &FolderList::pathChanged, this, &FrmDranvel::FolderChanged);
  connect(filList_, &FileList::entryClicked, this, &FrmDranvel::FileClicked);
  connect(filList_, &QListWidget::itemDoubleClicked, this, &FrmDranvel::FileDoubleClicked);
  connect(cmdSel_, &QPushButton::clicked, this, &FrmDranvel::AppendSelected);
  connect(lstGazo_, &QListWidget::itemDoubleClicked, this, &FrmDranvel::ImageDoubleClicked);
  connect(cmdDel_, &QPushButton::clicked, this, &FrmDranvel::RemoveSelected);
  connect(cmdUp_, &QPushButton::clicked, this, [this] { MoveSelected(-1); });
  connect(cmdDown_, &QPushButton::clicked, this, [this] { MoveSelected(1); });
  connect(lstGazo_, &ImageList::moveRequested, this, &FrmDranvel::MoveSelected);
  connect(lstGazo_, &ImageList::selectionDropped, this, &FrmDranvel::MoveSelectedTo);
  connect(lstGazo_, &ImageList::pathsDropped, this, &FrmDranvel::AppendDropped);
  connect(lstGazo_, &ImageList::sortByNameRequested, this, &FrmDranvel::SortByName);
  connect(lstGazo_, &ImageList::sortByDateRequested, this, &FrmDranvel::SortByDate);
  QAbstractItemModel* images = lstGazo_->model();
  connect(images, &QAbstractItemModel::rowsInserted, this, &FrmDranvel::UpdateCount);
  connect(images, &QAbstractItemModel::rowsRemoved, this, &FrmDranvel::UpdateCount);
  connect(images, &QAbstractItemModel::modelReset, this, &FrmDranvel::UpdateCount);
  preparationDue_ = new QTimer(this);
  preparationDue_->setSingleShot(true);
  preparationDue_->setInterval(0);
  connect(preparationDue_, &QTimer::timeout, this, &FrmDranvel::TellPreparation);
  connect(images, &QAbstractItemModel::rowsInserted, this, &FrmDranvel::PreparationWanted);
  connect(images, &QAbstractItemModel::rowsRemoved, this, &FrmDranvel::PreparationWanted);
  connect(images, &QAbstractItemModel::modelReset, this, &FrmDranvel::PreparationWanted);
  connect(cmdFolder_, &QPushButton::clicked, this, &FrmDranvel::CopySaveFolder);
  connect(cmdSetup_, &QPushButton::clicked, this, &FrmDranvel::OpenSettingsWindow);
  connect(cmdEnd_, &QPushButton::clicked, this, &FrmDranvel::EndProgram);
  connect(cmdExcelMake_, &QPushButton::clicked, this, &FrmDranvel::StartRun);
  connect(cmdExcel_, &QPushButton::clicked, this, &FrmDranvel::StartReview);
}

void FrmDranvel::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!startupProblem_.isEmpty() && !startupReported_) {
    QTimer::singleShot(0, this, &FrmDranvel::ReportStartupProblem);
  }
}

void FrmDranvel::ReportStartupProblem() {
  if (startupProblem_.isEmpty() || startupReported_) return;
  startupReported_ = true;
  platform::ShowMessage(this, startupProblem_.toStdString(), generation::kMessageTitle);
}

bool FrmDranvel::eventFilter(QObject* watched, QEvent* event) {
  if (platform::PressButtonOnEnter(watched, event)) return true;
  return QWidget::eventFilter(watched, event);
}

void FrmDranvel::closeEvent(QCloseEvent* event) {
  // Gives up the reference without asking the application to quit.
  State().ExcelSession.reset();
  // The preparation's work is cancelled and its workers end.
  if (services_.preparation) services_.preparation->Stop();
  event->accept();
}

// ---- drives and folders ------------------------------------------------------

QStringList FrmDranvel::FoldersForDrive(const QString& drive) const {
  QStringList candidates;
  const auto remembered = driveFolders_.constFind(drive);
  if (remembered != driveFolders_.constEnd()) candidates << remembered.value();
  const QString start = NormalFolder(services_.startFolder);
  if (!services_.startFolder.isEmpty() && DriveOf(start, drvList_->drives()) == drive) candidates << start;
  candidates << drive;
  candidates.removeDuplicates();
  return candidates;
}

void FrmDranvel::DriveChanged() {
  const QString drive = drvList_->drive();
  if (!drive.isEmpty()) {
    for (const QString& folder : FoldersForDrive(drive)) {
      if (dirList_->setPath(folder)) return;
    }
  }
  // The drive cannot be entered: back, silently, to the folder list's drive,
  // which is a drive change in its turn.
  if (returningToDrive_) return;
  returningToDrive_ = true;
  drvList_->setDrive(DriveOf(dirList_->path(), drvList_->drives()));
  returningToDrive_ = false;
}

void FrmDranvel::FolderChanged() {
  const QString folder = dirList_->path();
  filList_->setPath(folder);
  filList_->setPattern(QString::fromLatin1(kFilePattern));
  txtPath_->setText(FolderString(folder));
  const QString drive = DriveOf(folder, drvList_->drives());
  driveFolders_.insert(drive, folder);
  // Opening a folder on another mounted file system moves the drive list
  // along, without a drive change of its own.
  drvList_->setDriveSilently(drive);
}

// ---- files and the image list -------------------------------------------------

void FrmDranvel::FileClicked() {
  const QString path = JoinFolderAndName(filList_->path(), filList_->currentName());
  State().CurrentImagePath = path.toStdString();
  ShowPreview(path);
  txtFsize_->setText(FileInformationText(platform::ReadFileFacts(path.toStdString()), regional_));
  txtFsize_->setCursorPosition(0);
}

void FrmDranvel::ShowPreview(const QString& path) {
  const QImage image = platform::DecodeJpegPreview(path, imgPict_->contentsRect().size());
  if (image.isNull()) {
    imgPict_->clear();
  } else {
    imgPict_->setPixmap(QPixmap::fromImage(image));
  }
}

void FrmDranvel::FileDoubleClicked() {
  ListWidgetEntries images(*lstGazo_);
  AppendImage(images, QString::fromStdString(State().CurrentImagePath));
}

void FrmDranvel::AppendSelected() {
  ListWidgetEntries files(*filList_);
  ListWidgetEntries images(*lstGazo_);
  AppendSelectedFiles(filList_->path(), files, images, State());
}

void FrmDranvel::ImageDoubleClicked() {
  ListWidgetEntries images(*lstGazo_);
  RemoveCurrentImage(images);
}

void FrmDranvel::RemoveSelected() {
  ListWidgetEntries images(*lstGazo_);
  RemoveSelectedImages(images, State());
}

void FrmDranvel::AppendDropped(const QStringList& localPaths) {
  ListWidgetEntries images(*lstGazo_);
  for (const QString& photo : PhotosFromDrop(localPaths)) {
    if (!AppendImage(images, photo)) break;
  }
}

void FrmDranvel::MoveSelected(int step) { lstGazo_->Reorder(OrderAfterMove(lstGazo_->Selection(), step)); }

void FrmDranvel::MoveSelectedTo(int row) { lstGazo_->Reorder(OrderAfterDrop(lstGazo_->Selection(), row)); }

void FrmDranvel::SortByName() { lstGazo_->Reorder(OrderByFileName(lstGazo_->Paths())); }

void FrmDranvel::SortByDate() {
  platform::SetMousePointer(platform::kPointerHourglass);
  std::vector<std::optional<DateTaken>> dates;
  for (const QString& path : lstGazo_->Paths()) dates.push_back(DateTakenOf(path));
  lstGazo_->Reorder(OrderByDateTaken(dates));
  platform::SetMousePointer(platform::kPointerDefault);
}

void FrmDranvel::UpdateCount() { lblCount_->setText(ImageCountText(lstGazo_->count(), settings::Settings())); }

void FrmDranvel::PreparationWanted() {
  // A drop of many photographs is one change, not one per photograph.
  if (services_.preparation && preparationDue_) preparationDue_->start();
}

void FrmDranvel::TellPreparation() {
  if (!services_.preparation) return;
  std::vector<std::string> paths;
  paths.reserve(static_cast<std::size_t>(lstGazo_->count()));
  for (int i = 0; i < lstGazo_->count(); ++i) paths.push_back(ImageAt(i));
  try {
    services_.preparation->Want(paths, generation::PlacedPictureSize(settings::Settings()));
  } catch (const std::exception&) {
    // Settings that give no placed size: the run will say so.
    services_.preparation->WantNothing();
  }
}

// ---- buttons --------------------------------------------------------------------

void FrmDranvel::CopySaveFolder() {
  txtPath_->setText(QString::fromStdString(settings::Settings().SaveFolder));
}

void FrmDranvel::OpenSettingsWindow() {
  if (!setup_ && services_.createSettingsWindow) {
    setup_ = services_.createSettingsWindow();
    // Opening it read the settings file again; saving there changes the
    // pages and the pictures' size.
    UpdateCount();
    PreparationWanted();
    if (auto* setup = qobject_cast<FrmSetUp*>(setup_.data())) {
      // Over a settings file it could not read, the window does not open.
      if (!setup->usable()) {
        delete setup_.data();
        return;
      }
      connect(setup, &FrmSetUp::settingsChanged, this, &FrmDranvel::UpdateCount);
      connect(setup, &FrmSetUp::settingsChanged, this, &FrmDranvel::PreparationWanted);
    }
  }
  if (!setup_) return;
  setup_->show();
  setup_->raise();
  setup_->activateWindow();
}

void FrmDranvel::EndProgram() { platform::EndProgramNow(); }

void FrmDranvel::StartRun() {
  if (!services_.generationRun) return;
  // The run prepares what is not ready on every core itself.
  std::optional<generation::BackgroundPreparation::Paused> paused;
  if (services_.preparation) paused.emplace(*services_.preparation);
  try {
    services_.generationRun(*this);
  } catch (const std::exception& error) {
    // The run reports its own failures; this only keeps a stray one from
    // ending the program.
    platform::SetMousePointer(platform::kPointerDefault);
    platform::ShowMessage(this, error.what(), generation::kMessageTitle);
  }
}

void FrmDranvel::StartReview() {
  if (!services_.resultReview) return;
  try {
    // The review waits until the spreadsheet program has shown its window.
    platform::SetMousePointer(platform::kPointerHourglass);
    services_.resultReview(txtPath_->text().toStdString(), this);
    platform::SetMousePointer(platform::kPointerDefault);
  } catch (const std::exception& error) {
    platform::SetMousePointer(platform::kPointerDefault);
    platform::ShowMessage(this, error.what(), generation::kMessageTitle);
  }
}

// ---- RunForm --------------------------------------------------------------------

std::string FrmDranvel::PathText() { return txtPath_->text().toStdString(); }
std::string FrmDranvel::FileNameText() { return txtFileName_->text().toStdString(); }
std::string FrmDranvel::TitleText() { return txtTitle_->text().toStdString(); }
std::string FrmDranvel::SubTitleText() { return txtSubTitle_->text().toStdString(); }
std::string FrmDranvel::CommentText() { return txtCom_->text().toStdString(); }
int FrmDranvel::ImageCount() { return lstGazo_->count(); }

std::string FrmDranvel::ImageAt(int index) {
  const QListWidgetItem* item = lstGazo_->item(index);
  return item != nullptr ? item->text().toStdString() : std::string();
}

void FrmDranvel::SetProgress(const std::string& caption) {
  lblKeika_->setText(QString::fromStdString(caption));
  lblKeika_->repaint();
}

void FrmDranvel::ShowSaveProgress(const std::string& caption) {
  // The run still holds the thread: the whole window is painted again
  // (a window uncovered meanwhile shows its controls, not a blank).
  lblKeika_->setText(QString::fromStdString(caption));
  repaint();
}

void FrmDranvel::EnableReview() { cmdExcel_->setEnabled(true); }
void FrmDranvel::EnableWindow() { setEnabled(true); }

void FrmDranvel::ShowMessage(const std::string& text, const std::string& title) {
  platform::ShowMessage(this, text, title.empty() ? std::string(generation::kApplicationTitle) : title);
}

void FrmDranvel::SetMousePointer(int pointer) { platform::SetMousePointer(pointer); }

}  // namespace tavolen::ui
