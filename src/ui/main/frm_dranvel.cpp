#include "ui/main/frm_dranvel.h"

#include <QCloseEvent>
#include <QApplication>
#include <QResizeEvent>
#include <QDir>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QApplication>
#include <QFileInfo>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QToolTip>
#include <QPixmap>
#include <QPushButton>
#include <QShowEvent>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTimer>
#include <exception>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/app_error.h"
#include "core/program_state.h"
#include "generation/background_preparation.h"
#include "generation/captions.h"
#include "generation/generation_run.h"
#include "generation/photo_list.h"
#include "generation/sheet_layout.h"
#include "platform/file_replace.h"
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
#include "ui/main/background_task.h"
#include "ui/main/growing_layout.h"
#include "ui/main/preview_loader.h"
#include "ui/main/relayed_run_form.h"
#include "ui/main/window_memory.h"
#include "ui/settings/frm_setup.h"

namespace tavolen::ui {
namespace {

constexpr int kClientWidthTwips = 7170;
constexpr int kClientHeightTwips = 8460;
// A line edit keeps 2 pixels free on either side of its text, and one more
// for the cursor at the end.
constexpr int kLineEditTextMargins = 5;
// Every photograph a run takes (photo_names.h).
const char* const kFilePattern = "";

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
  task_ = new BackgroundTask(this);
  preview_ = new PreviewLoader(this);
  BuildControls();
  Load();
  Connect();
}

FrmDranvel::~FrmDranvel() {
  // A run or review still working ends before the controls go.
  task_->WaitForWork();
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
  label5_ = Label(this, "Label5", "写真ｺﾒﾝﾄ：");
  txtCaption_ = new QPlainTextEdit(this);
  txtCaption_->setObjectName("txtCaption");
  txtCaption_->setTabChangesFocus(true);
  txtCaption_->setLineWrapMode(QPlainTextEdit::NoWrap);
  txtCaption_->setToolTip(Text("選んだ写真のコメント欄に書く行です（写真の横の行へ 1 行ずつ）。\n"
                               "{撮影日} {撮影時刻} {ファイル名} {フォルダ名} {番号} は写真ごとに置き換わります。"));
  cmdListSave_ = Button(this, "cmdListSave", "リストを保存");
  cmdListOpen_ = Button(this, "cmdListOpen", "リストを開く");

  // Fonts of their own; every other control keeps the window's font.
  for (QWidget* w : {static_cast<QWidget*>(label1_), static_cast<QWidget*>(label2_),
                     static_cast<QWidget*>(label3_), static_cast<QWidget*>(label4_),
                     static_cast<QWidget*>(cmdFolder_), static_cast<QWidget*>(label5_)}) {
    w->setFont(SmallFont());
  }
  cmdSel_->setFont(LargeFont());
  cmdDel_->setFont(LargeFont());

  // The lists are tab stops; the file information only takes the focus
  // when clicked.
  for (QWidget* w : {static_cast<QWidget*>(drvList_), static_cast<QWidget*>(dirList_),
                     static_cast<QWidget*>(filList_), static_cast<QWidget*>(lstGazo_)}) {
    w->setFocusPolicy(Qt::StrongFocus);
  }
  txtFsize_->setFocusPolicy(Qt::ClickFocus);

  // The handle between the browsing side and the image list moves the
  // share of the extra width.
  layout_ = std::make_unique<GrowingLayout>(QSize(TwipsToPixels(kClientWidthTwips, logicalDpiX()),
                                                  TwipsToPixels(kClientHeightTwips, logicalDpiY())));
  handle_ = new ShareHandle(*layout_, this);
  handle_->setObjectName("splitter");
  connect(handle_, &ShareHandle::shareChanged, this, [this] { layout_->Apply(size()); });

  // Places in twips: left, top, width, height.
  // and how each moves and grows with the window (growing_layout.h).
  struct Place {
    QWidget* widget;
    int left, top, width, height;
    Growth growth;
  };
  constexpr double t = kTopShare;
  const WidthPart none{0, 0};
  const WidthPart browsing{0, 1};   // the browsing side's part of the extra width
  const WidthPart images{1, -1};    // the image list's part
  const WidthPart all{1, 0};
  const Growth right{all, none, 0, 0};
  const Growth field{none, all, 1, 0};
  const Growth bottom{none, none, 1, 0};
  const Growth imageSide{browsing, images, t, 1 - t};
  const Place places[] = {
      {drvList_, 120, 120, 2355, 300, {none, browsing, 0, 0}},
      {dirList_, 120, 480, 2295, 1770, {none, browsing, 0, t}},
      {filList_, 120, 2340, 2295, 3150, {none, browsing, t, 1 - t}},
      {handle_, 2415, 480, 45, 5010, {browsing, none, 0, 1}},
      {lstGazo_, 3240, 2340, 3735, 2865, imageSide},
      {lblCount_, 3240, 5220, 3735, 255, {browsing, images, 1, 0}},
      {cmdUp_, 2460, 4740, 735, 330, {browsing, none, 1, 0}},
      {cmdDown_, 2460, 5085, 735, 330, {browsing, none, 1, 0}},
      {txtFsize_, 2580, 1920, 2775, 315, {browsing, images, t, 0}},
      {cmdSetup_, 5460, 120, 1515, 435, right},
      {cmdExcelMake_, 5460, 1020, 1515, 435, right},
      {cmdEnd_, 5460, 1860, 1515, 435, right},
      {cmdSel_, 2460, 3060, 735, 675, {browsing, none, (1 + t) / 2, 0}},
      {cmdDel_, 2460, 4020, 735, 675, {browsing, none, (1 + t) / 2, 0}},
      {txtFileName_, 1320, 5940, 5715, 315, field},
      {label1_, 180, 6000, 1095, 255, bottom},
      {txtTitle_, 1320, 6300, 5715, 315, field},
      {label2_, 180, 6360, 1095, 255, bottom},
      {txtSubTitle_, 1320, 6660, 5715, 315, field},
      {label3_, 180, 6720, 1095, 255, bottom},
      {txtCom_, 1320, 7020, 5715, 315, field},
      {label4_, 180, 7080, 1095, 255, bottom},
      {txtPath_, 1320, 5580, 5715, 315, field},
      {lblKeika_, 5460, 660, 1515, 255, right},
      {cmdFolder_, 120, 5580, 1215, 375, bottom},
      {cmdExcel_, 5460, 1440, 1515, 315, right},
      {imgPict_, 2580, 120, 2775, 1755, {browsing, images, 0, t}},
      {label5_, 180, 7440, 1095, 255, bottom},
      {txtCaption_, 1320, 7380, 3975, 975, field},
      {cmdListSave_, 5460, 7380, 1515, 435, {all, none, 1, 0}},
      {cmdListOpen_, 5460, 7920, 1515, 435, {all, none, 1, 0}},
  };
  const int dpiX = logicalDpiX();
  const int dpiY = logicalDpiY();
  const QSize base(TwipsToPixels(kClientWidthTwips, dpiX), TwipsToPixels(kClientHeightTwips, dpiY));
  for (const Place& p : places) {
    const QRect place(TwipsToPixels(p.left, dpiX), TwipsToPixels(p.top, dpiY), TwipsToPixels(p.width, dpiX),
                      TwipsToPixels(p.height, dpiY));
    p.widget->setGeometry(place);
    layout_->Add(p.widget, place, p.growth);
  }
  // The first size is the smallest.
  setMinimumSize(base);
  resize(base);

  // The file information holds its longest text: where the window font is
  // too wide for that, the box's font is narrowed just enough.
  const int frame = txtFsize_->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, txtFsize_);
  const int room = txtFsize_->width() - 2 * frame - kLineEditTextMargins;
  txtFsize_->setFont(platform::CondensedToFit(txtFsize_->font(), LongestFileInformationText(regional_), room));
  // "→" and "←" keep their large font where a line of it fits the button
  // (Noto Sans CJK JP is taller than the IPA fonts); else it gets smaller.
  for (QPushButton* arrow : {cmdSel_, cmdDel_}) {
    QStyleOptionButton option;
    option.initFrom(arrow);
    option.rect = arrow->rect();
    option.text = arrow->text();
    const int room = arrow->style()->subElementRect(QStyle::SE_PushButtonContents, &option, arrow).height();
    arrow->setFont(platform::ShrunkToHeight(arrow->font(), room));
  }
  // So does the progress label, for the longest caption of a run.
  lblKeika_->setFont(platform::CondensedToFit(lblKeika_->font(), LongestProgressCaption(), lblKeika_->width()));

  for (QPushButton* button : findChildren<QPushButton*>()) button->installEventFilter(this);

  // Tab order by tab index, the lists where they stand between the buttons
  // and the fields: from the drive to the files, "→" and "←", the image
  // list; the caption box and the list buttons last. The focus chain closes
  // from cmdListOpen to cmdSetup.
  QWidget* const order[] = {cmdSetup_, cmdExcelMake_, cmdEnd_,     drvList_,    dirList_,  filList_,
                            cmdSel_,   cmdDel_,       lstGazo_,    txtFileName_, txtTitle_, txtSubTitle_,
                            txtCom_,   txtPath_,      cmdFolder_,  cmdExcel_,   txtCaption_, cmdListSave_,
                            cmdListOpen_};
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
  // The folder of the last start comes first, when it can still be entered.
  const WindowMemory memory = ReadWindowMemory(StateFile());
  if ((memory.folder.isEmpty() || !dirList_->setPath(memory.folder)) && !dirList_->setPath(services_.startFolder)) {
    dirList_->setPath(QDir::rootPath());
  }
  driveFolders_.insert(DriveOf(dirList_->path(), drvList_->drives()), dirList_->path());
  drvList_->setDriveSilently(DriveOf(dirList_->path(), drvList_->drives()));
  filList_->setPath(dirList_->path());
  filList_->setPattern(QString::fromLatin1(kFilePattern));
  cmdExcel_->setEnabled(false);
  UpdateCount();
  ShowSelectedCaption();
  Recall(memory);
}

QString FrmDranvel::StateFile() const {
  return services_.stateFile ? QString::fromStdString(services_.stateFile()) : QString();
}

void FrmDranvel::Recall(const WindowMemory& memory) {
  txtPath_->setText(memory.path);
  txtFileName_->setText(memory.fileName);
  txtTitle_->setText(memory.title);
  txtSubTitle_->setText(memory.subTitle);
  txtCom_->setText(memory.comment);
  if (memory.share >= 0) layout_->setShare(memory.share);
  if (memory.size.isValid()) resize(memory.size.expandedTo(minimumSize()));
  if (memory.maximized) setWindowState(windowState() | Qt::WindowMaximized);
}

void FrmDranvel::Remember() {
  const QString file = StateFile();
  if (file.isEmpty()) return;
  WindowMemory memory;
  memory.folder = dirList_->path();
  memory.path = txtPath_->text();
  memory.fileName = txtFileName_->text();
  memory.title = txtTitle_->text();
  memory.subTitle = txtSubTitle_->text();
  memory.comment = txtCom_->text();
  memory.maximized = isMaximized();
  memory.share = layout_->share();
  memory.size = isMaximized() || isFullScreen() ? normalGeometry().size() : size();
  WriteWindowMemory(file, memory);
}

void FrmDranvel::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (layout_) layout_->Apply(size());
}

void FrmDranvel::Connect() {
  connect(drvList_, &DriveList::driveChanged, this, &FrmDranvel::DriveChanged);
  connect(dirList_, &FolderList::pathChanged, this, &FrmDranvel::FolderChanged);
  connect(filList_, &FileList::entryClicked, this, &FrmDranvel::FileClicked);
  connect(filList_, &QListWidget::itemDoubleClicked, this, &FrmDranvel::FileDoubleClicked);
  connect(filList_, &FileList::appendRequested, this, &FrmDranvel::AppendSelected);
  connect(lstGazo_, &ImageList::removeRequested, this, &FrmDranvel::RemoveSelected);
  connect(preview_, &PreviewLoader::ready, this, &FrmDranvel::ShowPreviewImage);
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
  connect(lstGazo_, &QListWidget::itemSelectionChanged, this, &FrmDranvel::ShowSelectedCaption);
  connect(txtCaption_, &QPlainTextEdit::textChanged, this, &FrmDranvel::CaptionEdited);
  connect(cmdListSave_, &QPushButton::clicked, this, &FrmDranvel::SaveList);
  connect(cmdListOpen_, &QPushButton::clicked, this, &FrmDranvel::OpenList);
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
  Remember();
  // Gives up the reference without asking the application to quit; a run
  // still working holds its own and gives it up at its end.
  if (!busy()) State().ExcelSession.reset();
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

// One step of the user that adds or removes many entries (a drop, a list
// opened): the count line is worked out once, when it ends.
class FrmDranvel::ListChange {
 public:
  explicit ListChange(FrmDranvel& window) : window_(window) { ++window_.countHeld_; }
  ~ListChange() {
    if (--window_.countHeld_ == 0 && std::exchange(window_.countDue_, false)) window_.UpdateCount();
  }
  ListChange(const ListChange&) = delete;
  ListChange& operator=(const ListChange&) = delete;

 private:
  FrmDranvel& window_;
};

void FrmDranvel::FileClicked() {
  const QString path = JoinFolderAndName(filList_->path(), filList_->currentName());
  State().CurrentImagePath = path.toStdString();
  ShowPreview(path);
  txtFsize_->setText(FileInformationText(platform::ReadFileFacts(path.toStdString()), regional_));
  txtFsize_->setCursorPosition(0);
}

void FrmDranvel::ShowPreviewImage(const QImage& image) {
  const QSize box = imgPict_->contentsRect().size();
  if (image.isNull()) {
    imgPict_->clear();
  } else if (!settings::Settings().KeepAspectRatio || box.isEmpty()) {
    imgPict_->setPixmap(QPixmap::fromImage(image));  // stretched over the box, as the ledger's picture
  } else {
    // 縦横比を保つ: at its own proportions, centred, as the ledger places it.
    generation::PictureSize area;
    area.width = box.width();
    area.height = box.height();
    area.keepAspectRatio = true;
    const generation::PictureFit fit = generation::FitPicture(area, static_cast<double>(image.width()) / image.height());
    QPixmap shown(box);
    shown.fill(Qt::transparent);
    QPainter painter(&shown);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(fit.left, fit.top, fit.width, fit.height), image);
    painter.end();
    imgPict_->setPixmap(shown);
  }
}

void FrmDranvel::ShowPreview(const QString& path) {
  // Decoded on a thread of its own; the newest click is shown.
  preview_->Request(path, imgPict_->contentsRect().size());
}

void FrmDranvel::FileDoubleClicked() {
  if (busy()) return;
  ListWidgetEntries images(*lstGazo_);
  AppendImage(images, QString::fromStdString(State().CurrentImagePath));
}

void FrmDranvel::AppendSelected() {
  // While a run works the list stays as the run took it.
  if (busy()) return;
  const ListChange change(*this);
  ListWidgetEntries files(*filList_);
  ListWidgetEntries images(*lstGazo_);
  AppendSelectedFiles(filList_->path(), files, images, State());
}

void FrmDranvel::ImageDoubleClicked() {
  if (busy()) return;
  ListWidgetEntries images(*lstGazo_);
  RemoveCurrentImage(images);
}

void FrmDranvel::RemoveSelected() {
  if (busy()) return;
  const ListChange change(*this);
  ListWidgetEntries images(*lstGazo_);
  RemoveSelectedImages(images, State());
}

void FrmDranvel::AppendDropped(const QStringList& localPaths) {
  if (busy()) return;
  ListWidgetEntries images(*lstGazo_);
  const DroppedPhotos dropped = PhotosFromDrop(localPaths);
  {
    const ListChange change(*this);
    for (const QString& photo : dropped.photos) {
      if (!AppendImage(images, photo)) break;
    }
  }
  if (!dropped.refused.isEmpty()) {
    platform::ShowMessage(this, RefusedDropMessage(dropped.refused), generation::kMessageTitle);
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

// ---- captions and list files ------------------------------------------------------

namespace {

QStringList ToQt(const std::vector<std::string>& lines) {
  QStringList list;
  for (const std::string& line : lines) list << QString::fromStdString(line);
  return list;
}

std::vector<std::string> FromQt(const QStringList& lines) {
  std::vector<std::string> list;
  for (const QString& line : lines) list.push_back(line.toStdString());
  return list;
}

}  // namespace

void FrmDranvel::ShowSelectedCaption() {
  std::vector<int> rows;
  for (int i = 0; i < lstGazo_->count(); ++i) {
    if (lstGazo_->item(i)->isSelected()) rows.push_back(i);
  }
  // One caption for all of them when they share it; otherwise the box starts empty.
  QString text;
  bool shared = true;
  for (int row : rows) {
    const QString caption = lstGazo_->CaptionAt(row).join(QChar('\n'));
    if (row == rows.front()) {
      text = caption;
    } else if (caption != text) {
      shared = false;
    }
  }
  const QSignalBlocker quiet(txtCaption_);
  txtCaption_->setEnabled(!rows.empty());
  txtCaption_->setPlainText(shared ? text : QString());
  txtCaption_->setPlaceholderText(rows.empty()     ? Text("写真を選ぶとコメントを書けます")
                                  : shared         ? QString()
                                                   : Text("選んだ写真のコメントはそれぞれ異なります"));
  shownCaption_ = txtCaption_->toPlainText();
}

void FrmDranvel::CaptionEdited() {
  const QString typed = txtCaption_->toPlainText();
  const generation::CaptionLines lines = generation::CaptionFromText(typed.toStdString());
  // No more lines than a picture has rows: the box goes back to what it held.
  std::optional<std::size_t> limit;
  try {
    limit = generation::CaptionLineLimit(settings::Settings().ImageHeightCm);
  } catch (const std::exception&) {
    // settings that give no rows: the run says so
  }
  if (limit && lines.size() > *limit) {
    {
      const QSignalBlocker quiet(txtCaption_);
      txtCaption_->setPlainText(shownCaption_);
      txtCaption_->moveCursor(QTextCursor::End);
    }
    QApplication::beep();
    QToolTip::showText(txtCaption_->mapToGlobal(QPoint(0, txtCaption_->height())),
                       QString::fromStdString(generation::CaptionLineLimitText(*limit)), txtCaption_);
    return;
  }
  shownCaption_ = typed;
  const QStringList caption = ToQt(lines);
  for (int i = 0; i < lstGazo_->count(); ++i) {
    if (lstGazo_->item(i)->isSelected()) lstGazo_->SetCaption(i, caption);
  }
}

void FrmDranvel::SaveList() {
  if (!services_.chooseListFile) return;
  const QString file = services_.chooseListFile(this, true);
  if (file.isEmpty()) return;
  try {
    std::vector<generation::PhotoEntry> entries;
    for (int i = 0; i < lstGazo_->count(); ++i) entries.push_back({ImageAt(i), CaptionAt(i)});
    const std::string text = generation::PhotoListText(entries);
    platform::ReplaceFile(file.toStdString(),
                          [&text](platform::ReplacementFile& out) { out.Write(text.data(), text.size()); });
  } catch (...) {
    platform::ShowMessage(this, CurrentErrorReport().description, generation::kMessageTitle);
  }
}

void FrmDranvel::OpenList() {
  if (!services_.chooseListFile) return;
  const QString file = services_.chooseListFile(this, false);
  if (file.isEmpty()) return;
  std::vector<generation::PhotoEntry> entries;
  try {
    // The batch command's reader, with its bounds: no more photographs than the image list takes.
    entries = generation::ReadPhotoListFile(file.toStdString(), static_cast<std::size_t>(kMaxListEntries));
  } catch (...) {
    platform::ShowMessage(this, CurrentErrorReport().description, generation::kMessageTitle);
    return;
  }
  // The list opened replaces the image list; photographs that are not there
  // are kept, marked, so that the list can be mended.
  const ListChange change(*this);
  lstGazo_->clear();
  for (const generation::PhotoEntry& entry : entries) {
    const QString path = QString::fromStdString(entry.path);
    lstGazo_->addItem(path);
    const int row = lstGazo_->count() - 1;
    lstGazo_->SetCaption(row, ToQt(entry.caption));
    if (!QFileInfo(path).isFile()) lstGazo_->SetMissing(row, true);
  }
  ShowSelectedCaption();
}

void FrmDranvel::UpdateCount() {
  if (countHeld_ > 0) {
    countDue_ = true;
    return;
  }
  const settings::SettingsRecord& s = settings::Settings();
  const std::string templatePath = services_.templateFile ? services_.templateFile() : std::string();
  const generation::SheetPrintFrame* frame = templatePath.empty() ? nullptr : printFrames_.Get(templatePath, s);
  lblCount_->setText(ImageCountText(lstGazo_->count(), s, frame));
}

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

void FrmDranvel::EndProgram() {
  Remember();
  platform::EndProgramNow();
}

bool FrmDranvel::busy() const { return task_->busy(); }

void FrmDranvel::FinishBackgroundWork() {
  task_->WaitForWork();
  preview_->WaitForDecoding();
  QApplication::processEvents();
  QApplication::processEvents();
}

void FrmDranvel::SetBusy(bool busy) {
  // The focus goes back where it was when the buttons come back.
  if (busy) focusBeforeBusy_ = focusWidget();
  for (QPushButton* button : findChildren<QPushButton*>()) {
    if (button->window() != this) continue;
    button->setEnabled(!busy && (button != cmdExcel_ || reviewReady_));
  }
  // The settings stay as the run read them until it ends.
  if (setup_) setup_->setEnabled(!busy);
  if (!busy && focusBeforeBusy_ && focusBeforeBusy_->isEnabled() && focusBeforeBusy_->window() == this) {
    focusBeforeBusy_->setFocus(Qt::OtherFocusReason);
  }
}

void FrmDranvel::StartRun() {
  if (!services_.generationRun || busy()) return;
  // The run prepares what is not ready on every core itself; the
  // preparation waits until the run has ended.
  std::shared_ptr<generation::BackgroundPreparation::Paused> paused;
  if (services_.preparation) paused = std::make_shared<generation::BackgroundPreparation::Paused>(*services_.preparation);
  // The run works on its own thread with the fields and the list as they
  // are now; what it shows comes back to this thread.
  auto form = std::make_shared<RelayedRunForm>(*this, *task_);
  SetBusy(true);
  task_->Start([run = services_.generationRun, form] { run(*form); },
               [this, paused, form]() mutable {
                 paused.reset();
                 SetBusy(false);
               });
}

void FrmDranvel::StartReview() {
  if (!services_.resultReview || busy()) return;
  // The review waits on its own thread until the spreadsheet program has
  // shown its window; its message and the program's end come back here.
  generation::ReviewServices review;
  BackgroundTask* task = task_;
  review.showMessage = [this, task](const std::string& text, const std::string& title) {
    task->Post([this, text, title] {
      platform::SetMousePointer(platform::kPointerDefault);
      platform::ShowMessage(this, text, title);
    });
  };
  review.endProgram = [this, task] { task->Post([this] { EndProgram(); }); };
  platform::SetMousePointer(platform::kPointerHourglass);
  SetBusy(true);
  task_->Start([reviewRun = services_.resultReview, pathText = txtPath_->text().toStdString(), review] {
    reviewRun(pathText, review);
  }, [this] {
    platform::SetMousePointer(platform::kPointerDefault);
    SetBusy(false);
  });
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

std::vector<std::string> FrmDranvel::CaptionAt(int index) { return FromQt(lstGazo_->CaptionAt(index)); }

// The run works on its own thread (RelayedRunForm): these come back to the
// window's thread, which paints as ever.
void FrmDranvel::SetProgress(const std::string& caption) { lblKeika_->setText(QString::fromStdString(caption)); }

void FrmDranvel::ShowSaveProgress(const std::string& caption) { SetProgress(caption); }

void FrmDranvel::EnableReview() {
  reviewReady_ = true;
  cmdExcel_->setEnabled(!busy());
}
void FrmDranvel::EnableWindow() { setEnabled(true); }

void FrmDranvel::ShowMessage(const std::string& text, const std::string& title) {
  platform::ShowMessage(this, text, title.empty() ? std::string(generation::kApplicationTitle) : title);
}

void FrmDranvel::SetMousePointer(int pointer) { platform::SetMousePointer(pointer); }

}  // namespace tavolen::ui
