#pragma once
// The codes a cell format stores for its alignment and bottom border, the
// same in both file formats (the BIFF8 XF uses them as they are; the OOXML
// styles part maps them to its names), and the automatic colour.

namespace tavolen::spreadsheet::document {

// Border line styles.
namespace line {
inline constexpr int kNone = 0;
inline constexpr int kThin = 1;
inline constexpr int kMedium = 2;
inline constexpr int kDashed = 3;
inline constexpr int kDotted = 4;
inline constexpr int kThick = 5;
inline constexpr int kDouble = 6;
inline constexpr int kHair = 7;
inline constexpr int kMediumDashed = 8;
inline constexpr int kDashDot = 9;
inline constexpr int kMediumDashDot = 10;
inline constexpr int kDashDotDot = 11;
inline constexpr int kMediumDashDotDot = 12;
inline constexpr int kSlantDashDot = 13;
}  // namespace line

// The automatic colour of borders and text.
inline constexpr int kAutomaticColor = 64;

// Horizontal and vertical alignment codes.
namespace halign {
inline constexpr int kGeneral = 0, kLeft = 1, kCenter = 2, kRight = 3, kFill = 4, kJustify = 5,
                     kCenterAcross = 6, kDistributed = 7;
}
namespace valign {
inline constexpr int kTop = 0, kCenter = 1, kBottom = 2, kJustify = 3, kDistributed = 4;
}

}  // namespace tavolen::spreadsheet::document
