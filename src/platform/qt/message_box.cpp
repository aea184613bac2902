#include "platform/qt/message_box.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QProxyStyle>
#include <QSpacerItem>
#include <QString>

namespace tavolen::platform {
namespace {

// What a title bar holds besides the title: the window's icon and its close,
// maximise and minimise boxes, with the space between them (pixels at 96 dpi).
constexpr int kTitleBarRoomAt96Dpi = 150;

MessageSink& Sink() {
  static MessageSink sink;
  return sink;
}

// The platform's plain OK button carries no icon.
class NoButtonIconStyle : public QProxyStyle {
 public:
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* returnData) const override {
    if (hint == SH_DialogButtonBox_ButtonsHaveIcons) return 0;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
  }
};

}  // namespace

void SetMessageSinkForTesting(MessageSink sink) { Sink() = std::move(sink); }

int MessageBoxMinimumWidth(const QString& title, int logicalDpi) {
  // Title bars draw their text in bold, often somewhat larger than the
  // window font: a bold font one fifth larger stands in for it.
  QFont font = QApplication::font("QMdiSubWindowTitleBar");
  font.setBold(true);
  font.setPointSizeF(font.pointSizeF() > 0 ? font.pointSizeF() * 1.2 : 12);
  const int titleWidth = QFontMetrics(font).horizontalAdvance(title);
  return titleWidth + kTitleBarRoomAt96Dpi * logicalDpi / 96;
}

void ShowMessage(QWidget* parent, const std::string& text, const std::string& title) {
  if (Sink()) {
    Sink()(text, title);
    return;
  }
  QString shown = QString::fromStdString(text);
  shown.replace(QChar('\r'), QChar('\n'));
  const QString caption = QString::fromStdString(title);
  QMessageBox box(QMessageBox::NoIcon, caption, shown, QMessageBox::NoButton, parent);
  static NoButtonIconStyle* style = new NoButtonIconStyle;
  box.setStyle(style);
  // Made after the style: a button takes its icon when it is made.
  box.setStandardButtons(QMessageBox::Ok);
  // A short text such as "終了" would give a box too narrow for its title.
  if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
    grid->addItem(new QSpacerItem(MessageBoxMinimumWidth(caption, box.logicalDpiX()), 0, QSizePolicy::Minimum,
                                  QSizePolicy::Fixed),
                  grid->rowCount(), 0, 1, grid->columnCount());
  }
  box.exec();
}

}  // namespace tavolen::platform
