#include "spreadsheet/xls/model/shared_strings.h"

namespace tavolen::spreadsheet::xls::model {

void SharedStrings::AddOriginal(SharedString s) {
  if (s.plain()) plain_.emplace(s.text, static_cast<std::uint32_t>(items_.size()));
  items_.push_back(std::move(s));
}

std::uint32_t SharedStrings::Intern(const std::u16string& text) {
  auto it = plain_.find(text);
  if (it != plain_.end()) return it->second;
  const auto i = static_cast<std::uint32_t>(items_.size());
  items_.push_back(SharedString{text, {}, {}});
  plain_.emplace(text, i);
  return i;
}

}  // namespace tavolen::spreadsheet::xls::model
