#include "ui/settings/frm_setup.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QFont>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <cmath>
#include <exception>
#include <new>
#include <string>

#include "core/app_error.h"
#include "platform/qt/button_keys.h"
#include "platform/qt/fonts.h"
#include "platform/qt/message_box.h"
#include "generation/captions.h"
#include "generation/sheet_layout.h"
#include "settings/settings.h"
#include "ui/settings/setup_boxes.h"
#include "ui/settings/label_room.h"
#include "ui/settings/setup_limits.h"

namespace tavolen::ui {
namespace {

constexpr const char* kTitle = "Tavolen";
const std::string kNotSaved = "設定情報を更新できませんでした。\r";
constexpr int kTwipsPerInch = 1440;
// Client area in twips.
constexpr int kClientWidth = 4860;
constexpr int kClientHeight = 7245;

// Label1's heading font. Where the family is not installed the program maps
// it to an installed Japanese font (platform/qt/fonts.h).
constexpr double kHeadingFontPoints = 15.75;

int TwipsToPixels(int twips, int dotsPerInch) {
  return static_cast<int>(std::lround(static_cast<double>(twips) * dotsPerInch / kTwipsPerInch));
}

QString Text(const std::string& utf8) { return QString::fromStdString(utf8); }
std::string Text(const QString& text) { return text.toStdString(); }

void Show(QWidget* parent, const std::string& text) { platform::ShowMessage(parent, text, kTitle); }

}  // namespace

FrmSetUp::FrmSetUp(QWidget* parent) : QWidget(parent) {
  // Fixed single border, a close box, no minimise or maximise box.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
  setAttribute(Qt::WA_DeleteOnClose);
  setObjectName("frmSetUp");
  setWindowTitle(kTitle);
  setFont(platform::WindowFont());
  setFixedSize(X(kClientWidth), Y(kClientHeight));

  BuildControls();
  Form_Load();
  txtTate_->setFocus(Qt::OtherFocusReason);
}

int FrmSetUp::X(int twips) const { return TwipsToPixels(twips, logicalDpiX()); }
int FrmSetUp::Y(int twips) const { return TwipsToPixels(twips, logicalDpiY()); }

QLabel* FrmSetUp::AddLabel(const char* name, const char* caption, int left, int top, int width, int height) {
  auto* label = new QLabel(QString::fromUtf8(caption), this);
  label->setObjectName(name);
  label->setGeometry(X(left), Y(top), X(width), Y(height));
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  label->setFocusPolicy(Qt::NoFocus);
  return label;
}

QLineEdit* FrmSetUp::AddTextBox(const char* name, int left, int top, int width, int height) {
  auto* box = new QLineEdit(this);
  box->setObjectName(name);
  box->setGeometry(X(left), Y(top), X(width), Y(height));
  box->installEventFilter(this);
  return box;
}

QPushButton* FrmSetUp::AddButton(const char* name, const char* caption, int left, int top, int width, int height) {
  auto* button = new QPushButton(QString::fromUtf8(caption), this);
  button->setObjectName(name);
  button->setGeometry(X(left), Y(top), X(width), Y(height));
  button->setAutoDefault(false);
  button->setDefault(false);
  button->installEventFilter(this);
  return button;
}

void FrmSetUp::BuildControls() {
  // In tab order; positions and sizes in twips within the client area.
  QLabel* heading = AddLabel("Label1", "Tavolen設定情報　保守", 60, 60, 4995, 375);
  QFont headingFont(QString::fromUtf8(platform::kGothicFamily));
  headingFont.setPointSizeF(kHeadingFontPoints);
  headingFont.setWeight(QFont::Bold);
  heading->setFont(headingFont);
  AddLabel("Label2", "画像サイズをcmで指定下さい。", 240, 600, 3495, 255);
  AddLabel("Label3", "画像(縦)", 480, 1020, 735, 255);
  txtTate_ = AddTextBox("txtTate", 1260, 960, 555, 315);
  AddLabel("Label4", "cm", 1920, 1020, 435, 255);
  AddLabel("Label5", "画像(横)", 2520, 1020, 735, 255);
  txtYoko_ = AddTextBox("txtYoko", 3300, 960, 555, 315);
  AddLabel("Label6", "cm", 3960, 1020, 435, 255);
  AddLabel("Label7", "１ページ当たりの画像枚数を指定下さい。", 240, 1500, 3495, 255);
  AddLabel("Label8", "画像数", 480, 1920, 735, 255);
  txtKuri_ = AddTextBox("txtKuri", 1260, 1860, 555, 315);
  AddLabel("Label9", "枚", 1920, 1920, 435, 255);
  chkTateYoko_ = new QCheckBox(QString::fromUtf8("縦横比を保つ"), this);
  chkTateYoko_->setObjectName("chkTateYoko");
  chkTateYoko_->setGeometry(X(2520), Y(1890), X(2175), Y(255));
  chkTateYoko_->installEventFilter(this);
  AddLabel("Label10", "画像と画像の行間隔を指定下さい。", 240, 2400, 3495, 255);
  AddLabel("Label11", "画像間隔", 480, 2820, 735, 255);
  txtGgyo_ = AddTextBox("txtGgyo", 1260, 2760, 555, 315);
  AddLabel("Label12", "行", 1920, 2820, 435, 255);
  AddLabel("Label13", "ページとページの行間隔を指定下さい。", 240, 3300, 3495, 255);
  AddLabel("Label14", "ﾍﾟｰｼﾞ間隔", 360, 3720, 855, 255);
  txtPgyo_ = AddTextBox("txtPgyo", 1260, 3660, 555, 315);
  AddLabel("Label15", "行", 1920, 3720, 435, 255);
  AddLabel("Label16", "コメントの幅をcmで指定下さい。", 240, 4200, 3495, 255);
  AddLabel("Label17", "ｺﾒﾝﾄ幅", 480, 4620, 735, 255);
  txtCom_ = AddTextBox("txtCom", 1260, 4560, 555, 315);
  AddLabel("Label18", "cm", 1920, 4620, 435, 255);
  cmdSave_ = AddButton("cmdSave", "情報の更新", 3480, 3780, 1215, 555);
  cmdCansel_ = AddButton("cmdCansel", "閉じる", 3480, 4440, 1215, 555);
  txtFolder_ = AddTextBox("txtFolder", 1260, 5460, 3435, 315);
  AddLabel("Label20", "フォルダ", 480, 5520, 735, 255);
  AddLabel("Label21", "いつも同じ場所に保存する場合、指定下さい。", 240, 5100, 3495, 255);
  // The caption pattern: what a photograph without a caption of its own gets
  // in the comment column ({撮影日}, {番号}, ... filled at the run).
  AddLabel("Label22", "コメント欄の書式", 240, 5880, 3495, 255);
  txtShoshiki_ = new QPlainTextEdit(this);
  txtShoshiki_->setObjectName("txtShoshiki");
  txtShoshiki_->setGeometry(X(1260), Y(6180), X(3435), Y(975));
  txtShoshiki_->setTabChangesFocus(true);
  txtShoshiki_->setLineWrapMode(QPlainTextEdit::NoWrap);
  txtShoshiki_->setToolTip(QString::fromUtf8(
      "写真ごとのコメントがないときにコメント欄へ書く行です。\n"
      "{撮影日} {撮影時刻} {ファイル名} {フォルダ名} {番号} が写真ごとに置き換わります。"));

  // Only the boxes, the check box and the buttons take the focus; from txtShoshiki it returns to txtTate.
  QWidget* order[] = {txtTate_, txtYoko_,  txtKuri_,   chkTateYoko_, txtGgyo_,   txtPgyo_,
                      txtCom_,  cmdSave_,  cmdCansel_, txtFolder_,   txtShoshiki_};
  for (size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);

  connect(cmdSave_, &QPushButton::clicked, this, &FrmSetUp::cmdSave_Click);
  connect(cmdCansel_, &QPushButton::clicked, this, &FrmSetUp::cmdCansel_Click);
  WidenLabelsToFit(this);
}

void FrmSetUp::Form_Load() {
  // The record is read again from the settings file.
  try {
    settings::LoadSettings();
  } catch (...) {
    Show(nullptr, CurrentErrorReport().description);
    // A file of another encoding is not saved into: its text and ours would mix.
    usable_ = !settings::UnusableSettingsFile();
    cmdSave_->setEnabled(usable_);
  }
  // The boxes show what the record now holds.
  const SetupBoxes boxes = BoxesFromSettings(settings::Settings());
  txtTate_->setText(Text(boxes.txtTate));
  txtYoko_->setText(Text(boxes.txtYoko));
  txtCom_->setText(Text(boxes.txtCom));
  txtGgyo_->setText(Text(boxes.txtGgyo));
  txtPgyo_->setText(Text(boxes.txtPgyo));
  txtKuri_->setText(Text(boxes.txtKuri));
  txtFolder_->setText(Text(boxes.txtFolder));
  chkTateYoko_->setChecked(settings::Settings().KeepAspectRatio);
  txtShoshiki_->setPlainText(Text(generation::CaptionText(settings::Settings().CaptionPattern)));
}

void FrmSetUp::cmdSave_Click() {
  if (!usable_) return;
  // Every box converts before any field changes: a box that does not
  // convert leaves both the record and the file as they were.
  SetupBoxes boxes;
  boxes.txtTate = Text(txtTate_->text());
  boxes.txtYoko = Text(txtYoko_->text());
  boxes.txtCom = Text(txtCom_->text());
  boxes.txtGgyo = Text(txtGgyo_->text());
  boxes.txtPgyo = Text(txtPgyo_->text());
  boxes.txtKuri = Text(txtKuri_->text());
  boxes.txtFolder = Text(txtFolder_->text());
  settings::SettingsRecord record;
  try {
    record = SettingsFromBoxes(boxes);
    CheckRunnable(record);
  } catch (const BoxError& e) {
    Show(this, e.description());
    QLineEdit* const byBox[] = {txtTate_, txtYoko_, txtCom_, txtGgyo_, txtPgyo_, txtKuri_, txtFolder_};
    QLineEdit* bad = byBox[static_cast<int>(e.box())];
    bad->setFocus(Qt::OtherFocusReason);
    bad->selectAll();
    return;
  } catch (const std::exception& e) {
    Show(this, e.what());
    return;
  }
  // The fixed folder is checked like the numbers: one that the settings file
  // cannot hold (a character outside code page 932) changes nothing.
  try {
    settings::CheckSaveFolder(record.SaveFolder);
  } catch (const AppError& e) {
    Show(this, kNotSaved + e.description());
    txtFolder_->setFocus(Qt::OtherFocusReason);
    txtFolder_->selectAll();
    return;
  }
  record.KeepAspectRatio = chkTateYoko_->isChecked();
  // The caption pattern: no more lines than a picture has rows, and only
  // what the settings file can hold.
  record.CaptionPattern = generation::CaptionFromText(Text(txtShoshiki_->toPlainText()));
  try {
    const std::size_t rows = record.CaptionPattern.empty() ? 0 : generation::CaptionLineLimit(record.ImageHeightCm);
    if (record.CaptionPattern.size() > rows) {
      throw AppError(error_code::kInvalidArgument, "コメント欄の書式は " + std::to_string(record.CaptionPattern.size()) +
                                                       " 行あります。写真 1 枚の行数（" + std::to_string(rows) +
                                                       " 行）までにして下さい。");
    }
    settings::CheckCaptionPattern(record.CaptionPattern);
  } catch (const AppError& e) {
    Show(this, kNotSaved + e.description());
    txtShoshiki_->setFocus(Qt::OtherFocusReason);
    return;
  }
  settings::Settings() = record;

  emit settingsChanged();

  // All seven keys to the file; then say so, or why not.
  std::string failure;
  try {
    settings::StoreSettings();
  } catch (...) {
    failure = CurrentErrorReport().description;
  }
  if (!failure.empty()) {
    Show(this, kNotSaved + failure);
    return;
  }
  Show(this, "設定情報を更新しました");
  // The window stays open and the boxes keep exactly what the user typed.
}

void FrmSetUp::cmdCansel_Click() { close(); }

bool FrmSetUp::eventFilter(QObject* watched, QEvent* event) {
  // Enter on a button presses it, as Space does; the focus stays there.
  if (platform::PressButtonOnEnter(watched, event)) return true;
  if (event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    if (enter && (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) == 0) {
      // One Tab keystroke queued behind the Enter: the focus moves on in tab
      // order once the Enter has been handled.
      QCoreApplication::postEvent(watched, new QKeyEvent(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier, "\t"));
      QCoreApplication::postEvent(watched, new QKeyEvent(QEvent::KeyRelease, Qt::Key_Tab, Qt::NoModifier, "\t"));
    }
  }
  // The key itself goes on unchanged.
  return QWidget::eventFilter(watched, event);
}

}  // namespace tavolen::ui
