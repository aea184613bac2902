#pragma once
// The object model's format constants (xlRight, xlHairline, ...), the codes a
// workbook's cell formats store for them (cell_codes.h) and FormatChange: one
// change of a cell format, as a value that each file format applies to its own
// format records.

#include <optional>

#include "spreadsheet/application.h"
#include "spreadsheet/document/cell_codes.h"

namespace tavolen::spreadsheet::document {

inline constexpr int xlGeneral = 1, xlLeft = -4131, xlCenter = -4108, xlFill = 5, xlJustify = -4130,
                     xlCenterAcrossSelection = 7, xlDistributed = -4117, xlTop = -4160;
inline constexpr int xlLineStyleNone = -4142, xlDash = -4115, xlDot = -4118, xlDashDot = 4, xlDashDotDot = 5,
                     xlSlantDashDot = 13, xlDouble = -4119;
inline constexpr int xlThin = 2, xlMedium = -4138, xlThick = 4;
inline constexpr int xlDownThenOver = 1;
inline constexpr int xlVertical = -4166, xlUpward = -4171, xlDownward = -4170, xlHorizontal = -4128;
inline constexpr int msoFalse = 0, msoTrue = -1, msoCTrue = 1;

// HorizontalAlignment / VerticalAlignment to the stored code; none for a value
// the application refuses.
inline std::optional<int> HorizontalCode(int value) {
  switch (value) {
    case xlGeneral: return halign::kGeneral;
    case xlLeft: return halign::kLeft;
    case xlCenter: return halign::kCenter;
    case xlRight: return halign::kRight;
    case xlFill: return halign::kFill;
    case xlJustify: return halign::kJustify;
    case xlCenterAcrossSelection: return halign::kCenterAcross;
    case xlDistributed: return halign::kDistributed;
    default: return std::nullopt;
  }
}
inline std::optional<int> VerticalCode(int value) {
  switch (value) {
    case xlTop: return valign::kTop;
    case xlCenter: return valign::kCenter;
    case xlBottom: return valign::kBottom;
    case xlJustify: return valign::kJustify;
    case xlDistributed: return valign::kDistributed;
    default: return std::nullopt;
  }
}
// Orientation to the stored rotation: 0-90 counter-clockwise, 91-180
// clockwise, 255 stacked.
inline std::optional<int> RotationCode(int value) {
  if (value == xlVertical) return 255;
  if (value == xlHorizontal) return 0;
  if (value == xlUpward) return 90;
  if (value == xlDownward) return 180;
  if (value >= 0 && value <= 90) return value;
  if (value < 0 && value >= -90) return 90 - value;
  return std::nullopt;
}

// A border's line style and weight, from and to its stored line code.
struct BorderLook {
  int style = xlLineStyleNone;
  int weight = xlThin;
};
inline BorderLook DecodeLine(int dg) {
  switch (dg) {
    case 1: return {xlContinuous, xlThin};
    case 2: return {xlContinuous, xlMedium};
    case 3: return {xlDash, xlThin};
    case 4: return {xlDot, xlThin};
    case 5: return {xlContinuous, xlThick};
    case 6: return {xlDouble, xlThick};
    case 7: return {xlContinuous, xlHairline};
    case 8: return {xlDash, xlMedium};
    case 9: return {xlDashDot, xlThin};
    case 10: return {xlDashDot, xlMedium};
    case 11: return {xlDashDotDot, xlThin};
    case 12: return {xlDashDotDot, xlMedium};
    case 13: return {xlSlantDashDot, xlMedium};
    default: return {xlLineStyleNone, xlThin};
  }
}
inline int EncodeLine(const BorderLook& b) {
  const bool heavy = b.weight == xlMedium || b.weight == xlThick;
  switch (b.style) {
    case xlContinuous:
      return b.weight == xlHairline ? 7 : b.weight == xlMedium ? 2 : b.weight == xlThick ? 5 : 1;
    case xlDash: return heavy ? 8 : 3;
    case xlDot: return 4;
    case xlDashDot: return heavy ? 10 : 9;
    case xlDashDotDot: return heavy ? 12 : 11;
    case xlSlantDashDot: return 13;
    case xlDouble: return 6;
    default: return 0;
  }
}
inline bool IsLineStyle(int value) {
  switch (value) {
    case xlContinuous: case xlDash: case xlDot: case xlDashDot: case xlDashDotDot: case xlSlantDashDot:
    case xlDouble: case xlLineStyleNone:
      return true;
    default:
      return false;
  }
}
inline bool IsLineWeight(int value) {
  return value == xlHairline || value == xlThin || value == xlMedium || value == xlThick;
}
// Border ColorIndex to the stored colour index (64 automatic).
inline std::optional<int> ColorCode(int value) {
  if (value == xlColorIndexAutomatic || value == xlLineStyleNone) return kAutomaticColor;
  if (value >= 1 && value <= 56) return value + 7;
  return std::nullopt;
}

// The three border properties as one change of a cell format, for any format
// type with bottomLine / setBottomLine / setBottomColor.
template <class Format>
void ApplyLineStyle(Format& f, int value) {
  BorderLook b = DecodeLine(f.bottomLine());
  if (value == xlLineStyleNone) {
    f.setBottomLine(0);
    return;
  }
  if (b.style == xlLineStyleNone) b.weight = xlThin;
  b.style = value;
  const bool wasNone = f.bottomLine() == 0;
  f.setBottomLine(EncodeLine(b));
  if (wasNone) f.setBottomColor(kAutomaticColor);
}
template <class Format>
void ApplyLineWeight(Format& f, int value) {
  BorderLook b = DecodeLine(f.bottomLine());
  const bool wasNone = b.style == xlLineStyleNone;
  if (wasNone) b.style = xlContinuous;
  b.weight = value;
  f.setBottomLine(EncodeLine(b));
  if (wasNone) f.setBottomColor(kAutomaticColor);
}

// One change of a cell format: what a Selection property sets, with the
// stored code (alignment, rotation, colour) or the object model's value (line
// style and weight, which combine with the line a format has).
struct FormatChange {
  enum class What { kHorizontal, kVertical, kWrap, kRotation, kShrinkToFit, kLineStyle, kLineWeight, kLineColor };
  What what;
  int value;

  // Applies the change to a format record of any type with the setters
  // below and bottomLine().
  template <class Format>
  void ApplyTo(Format& f) const {
    switch (what) {
      case What::kHorizontal: f.setHorizontal(value); break;
      case What::kVertical: f.setVertical(value); break;
      case What::kWrap: f.setWrap(value != 0); break;
      case What::kRotation: f.setRotation(value); break;
      case What::kShrinkToFit: f.setShrinkToFit(value != 0); break;
      case What::kLineStyle: ApplyLineStyle(f, value); break;
      case What::kLineWeight: ApplyLineWeight(f, value); break;
      case What::kLineColor: f.setBottomColor(value); break;
    }
  }
};

}  // namespace tavolen::spreadsheet::document
