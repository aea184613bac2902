#include "platform/qt/fonts.h"

#include <QApplication>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QString>
#include <QStringList>

namespace tavolen::platform {

const char* const kGothicFamily = "ＭＳ ゴシック";
const char* const kProportionalGothicFamily = "ＭＳ Ｐゴシック";

namespace {

void Substitute(const QString& family, const QStringList& candidates) {
  if (QFontDatabase::hasFamily(family)) return;
  QStringList installed;
  for (const QString& candidate : candidates) {
    if (QFontDatabase::hasFamily(candidate)) installed << candidate;
  }
  if (!installed.isEmpty()) QFont::insertSubstitutions(family, installed);
}

}  // namespace

void InstallJapaneseFontSubstitutes() {
  Substitute(QString::fromUtf8(kGothicFamily),
             {QStringLiteral("IPAGothic"), QStringLiteral("Noto Sans Mono CJK JP"),
              QStringLiteral("Noto Sans CJK JP"), QStringLiteral("VL Gothic")});
  Substitute(QString::fromUtf8(kProportionalGothicFamily),
             {QStringLiteral("IPAPGothic"), QStringLiteral("Noto Sans CJK JP"), QStringLiteral("VL PGothic"),
              QStringLiteral("Noto Sans Mono CJK JP")});
}

QFont WindowFont() {
  QFont font(QString::fromUtf8(kProportionalGothicFamily));
  font.setPointSizeF(kWindowFontPoints);
  font.setWeight(QFont::Normal);
  return font;
}

QFont CondensedToFit(QFont font, const QString& text, int width) {
  if (QFontMetrics(font).horizontalAdvance(text) <= width) return font;
  for (int stretch = 99; stretch >= 50; --stretch) {
    font.setStretch(stretch);
    if (QFontMetrics(font).horizontalAdvance(text) <= width) break;
  }
  return font;
}

QFont ShrunkToHeight(QFont font, int height) {
  if (QFontMetrics(font).height() <= height) return font;
  const double points = font.pointSizeF();
  for (double size = points - 0.5; size >= points / 2; size -= 0.5) {
    font.setPointSizeF(size);
    if (QFontMetrics(font).height() <= height) break;
  }
  return font;
}

void InstallWindowFonts() {
  InstallJapaneseFontSubstitutes();
  QApplication::setFont(WindowFont());
}

}  // namespace tavolen::platform
