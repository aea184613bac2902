#pragma once
// The two Japanese fonts that the windows name, stand-ins for them where
// they are not installed, and the windows' default font.

#include <QFont>

class QString;

namespace tavolen::platform {

// Family names as the windows ask for them.
extern const char* const kGothicFamily;              // "ＭＳ ゴシック", fixed pitch
extern const char* const kProportionalGothicFamily;  // "ＭＳ Ｐゴシック", proportional

// The point size of the windows' default font.
inline constexpr double kWindowFontPoints = 9;

// Where a family is not installed, maps it to an installed Japanese font of
// the same kind. The IPA fonts come first: their kana and kanji have the
// widths of the fonts the windows were laid out for (measured at 9 pt, 96
// dpi: "いつも同じ場所に保存する場合、指定下さい。" is 227 px in IPAPGothic, 252 px
// in Noto Sans CJK JP, for a label of 233 px); Noto Sans CJK comes next.
// Call once, after the application object exists and before the first
// window is built.
void InstallJapaneseFontSubstitutes();

// The windows' default font: "ＭＳ Ｐゴシック", 9 point, regular. Message boxes
// use it too, as the application's font.
QFont WindowFont();

// The font narrowed (stretched below 100 %, down to half its width) just
// enough that `text` is at most `width` pixels wide; the font itself when the
// text fits already.
QFont CondensedToFit(QFont font, const QString& text, int width);

// The font made smaller (down to half its size) just enough that a line of
// it is at most `height` pixels high; the font itself when it fits already.
QFont ShrunkToHeight(QFont font, int height);

// The substitutes above, the windows' font as the application's font.
void InstallWindowFonts();

}  // namespace tavolen::platform
