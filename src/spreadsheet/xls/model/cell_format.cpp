#include "spreadsheet/xls/model/cell_format.h"

#include "spreadsheet/document/workbook_file.h"

namespace tavolen::spreadsheet::xls::model {

std::uint16_t FormatTable::Intern(const CellFormat& f) {
  for (; indexed_ < formats_.size(); ++indexed_) {
    if (!formats_[indexed_].isStyle()) index_.emplace(formats_[indexed_], static_cast<std::uint16_t>(indexed_));
  }
  if (!f.isStyle()) {
    auto it = index_.find(f);
    if (it != index_.end()) return it->second;
  }
  if (formats_.size() >= kMaxFormats) {
    document::RefuseTooManyCellFormats();
  }
  formats_.push_back(f);
  const auto i = static_cast<std::uint16_t>(formats_.size() - 1);
  if (!f.isStyle()) index_.emplace(f, i);
  indexed_ = formats_.size();
  return i;
}

std::vector<std::uint16_t> FormatTable::DropUnusedAdded(const std::vector<bool>& used) {
  std::vector<std::uint16_t> map(formats_.size());
  std::vector<CellFormat> kept(formats_.begin(), formats_.begin() + static_cast<std::ptrdiff_t>(original_));
  for (std::size_t i = 0; i < formats_.size(); ++i) {
    if (i < original_) {
      map[i] = static_cast<std::uint16_t>(i);
    } else if (i < used.size() && used[i]) {
      map[i] = static_cast<std::uint16_t>(kept.size());
      kept.push_back(formats_[i]);
    } else {
      map[i] = DefaultCellFormat();
    }
  }
  formats_ = std::move(kept);
  index_.clear();
  indexed_ = 0;
  return map;
}

std::uint16_t FormatTable::DefaultCellFormat() const {
  for (std::size_t i = 15; i < original_; ++i) {
    if (!formats_[i].isStyle()) return static_cast<std::uint16_t>(i);
  }
  for (std::size_t i = 0; i < formats_.size(); ++i) {
    if (!formats_[i].isStyle()) return static_cast<std::uint16_t>(i);
  }
  return 0;
}

}  // namespace tavolen::spreadsheet::xls::model
