#pragma once
// The workbook's shared string table (what the SST record holds): every
// string keeps its formatting runs and phonetic data as read, new strings are
// appended, and an equal plain string is shared.

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace tavolen::spreadsheet::xls::model {

struct SharedString {
  std::u16string text;
  std::vector<std::uint8_t> runs;  // formatting runs, 4 bytes each, as stored
  std::vector<std::uint8_t> ext;   // phonetic data (ExtRst), as stored
  bool plain() const { return runs.empty() && ext.empty(); }
};

class SharedStrings {
 public:
  void AddOriginal(SharedString s);
  std::size_t size() const { return items_.size(); }
  const SharedString& at(std::size_t i) const { return items_.at(i); }
  const std::vector<SharedString>& items() const { return items_; }

  // The index of a plain string with this text, adding one when needed.
  std::uint32_t Intern(const std::u16string& text);

  // The SST's count of string references in the workbook (cstTotal).
  std::uint32_t totalReferences() const { return total_; }
  void setTotalReferences(std::uint32_t n) { total_ = n; }
  void AddReference() { ++total_; }
  void DropReference() {
    if (total_ > 0) --total_;
  }

 private:
  std::vector<SharedString> items_;
  std::unordered_map<std::u16string, std::uint32_t> plain_;
  std::uint32_t total_ = 0;
};

}  // namespace tavolen::spreadsheet::xls::model
