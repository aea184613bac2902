#pragma once
// Cell formats: the 20 bytes of an XF record, read and changed field by field
// (in the codes of document/cell_codes.h), and the workbook's table of them,
// which shares equal formats.

#include <array>
#include <cstdint>
#include <map>
#include <vector>

#include "spreadsheet/document/cell_codes.h"

namespace tavolen::spreadsheet::xls::model {

class CellFormat {
 public:
  using Raw = std::array<std::uint8_t, 20>;
  CellFormat() : raw_{} {}
  explicit CellFormat(const Raw& raw) : raw_(raw) {}

  const Raw& raw() const { return raw_; }
  bool operator==(const CellFormat& o) const { return raw_ == o.raw_; }
  bool operator<(const CellFormat& o) const { return raw_ < o.raw_; }

  int font() const { return raw_[0] | (raw_[1] << 8); }
  bool isStyle() const { return (raw_[4] & 0x04) != 0; }

  int horizontal() const { return raw_[6] & 0x07; }
  void setHorizontal(int alc) { raw_[6] = static_cast<std::uint8_t>((raw_[6] & ~0x07) | (alc & 0x07)); UseAlignment(); }
  bool wrap() const { return (raw_[6] & 0x08) != 0; }
  void setWrap(bool on) { raw_[6] = static_cast<std::uint8_t>(on ? raw_[6] | 0x08 : raw_[6] & ~0x08); UseAlignment(); }
  int vertical() const { return (raw_[6] >> 4) & 0x07; }
  void setVertical(int alcV) {
    raw_[6] = static_cast<std::uint8_t>((raw_[6] & ~0x70) | ((alcV & 0x07) << 4));
    UseAlignment();
  }
  // 0-90 counter-clockwise, 91-180 clockwise (90 + degrees), 255 stacked.
  int rotation() const { return raw_[7]; }
  void setRotation(int trot) { raw_[7] = static_cast<std::uint8_t>(trot); UseAlignment(); }
  int indent() const { return raw_[8] & 0x0F; }
  void setIndent(int n) { raw_[8] = static_cast<std::uint8_t>((raw_[8] & ~0x0F) | (n & 0x0F)); UseAlignment(); }
  bool shrinkToFit() const { return (raw_[8] & 0x10) != 0; }
  void setShrinkToFit(bool on) {
    raw_[8] = static_cast<std::uint8_t>(on ? raw_[8] | 0x10 : raw_[8] & ~0x10);
    UseAlignment();
  }

  int bottomLine() const { return (Border() >> 12) & 0x0F; }
  int bottomColor() const { return static_cast<int>((Border2() >> 7) & 0x7F); }
  void setBottomLine(int dg) {
    SetBorder((Border() & ~0xF000u) | (static_cast<std::uint32_t>(dg & 0x0F) << 12));
    UseBorder();
  }
  void setBottomColor(int icv) {
    SetBorder2((Border2() & ~(0x7Fu << 7)) | (static_cast<std::uint32_t>(icv & 0x7F) << 7));
    UseBorder();
  }

 private:
  std::uint32_t Border() const { return Get32(10); }
  std::uint32_t Border2() const { return Get32(14); }
  void SetBorder(std::uint32_t v) { Put32(10, v); }
  void SetBorder2(std::uint32_t v) { Put32(14, v); }
  std::uint32_t Get32(int at) const {
    return raw_[at] | (raw_[at + 1] << 8) | (raw_[at + 2] << 16) | (static_cast<std::uint32_t>(raw_[at + 3]) << 24);
  }
  void Put32(int at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) raw_[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
  }
  // A cell format marks the attribute groups it sets itself.
  void UseAlignment() {
    if (!isStyle()) raw_[9] |= 0x10;
  }
  void UseBorder() {
    if (!isStyle()) raw_[9] |= 0x20;
  }

  Raw raw_;
};

// The workbook's XF records: those the file had, in their order, then those
// the program added. Intern() finds an equal cell format or adds one.
class FormatTable {
 public:
  // The most XF records a BIFF8 workbook can hold.
  static constexpr std::size_t kMaxFormats = 4050;

  void AddOriginal(const CellFormat& f) {
    formats_.push_back(f);
    original_ = formats_.size();
  }
  std::size_t size() const { return formats_.size(); }
  std::size_t originalCount() const { return original_; }
  const CellFormat& at(std::size_t i) const { return formats_.at(i); }
  bool valid(std::size_t i) const { return i < formats_.size(); }

  // The index of a cell format equal to `f`, adding it when there is none.
  // Throws AppError 1004 when the table is full.
  std::uint16_t Intern(const CellFormat& f);

  // Drops the added formats that `used` (one flag per format) does not mark
  // and returns the old-to-new index map; original formats keep their index.
  std::vector<std::uint16_t> DropUnusedAdded(const std::vector<bool>& used);

  // The first cell format (not a style) at or after 15, the usual default
  // cell format, else the first cell format, else 0.
  std::uint16_t DefaultCellFormat() const;

 private:
  std::vector<CellFormat> formats_;
  std::size_t original_ = 0;
  std::map<CellFormat, std::uint16_t> index_;
  std::size_t indexed_ = 0;
};

}  // namespace tavolen::spreadsheet::xls::model
