#pragma once
// xl/sharedStrings.xml: the workbook's table of cell texts. New texts are
// appended; a text equal to a plain (unformatted) entry shares that entry.
// Characters XML cannot hold, and carriage returns, are stored as "_xHHHH_".

#include <pugixml.hpp>

#include <cstdint>
#include <string>
#include <unordered_map>

namespace tavolen::spreadsheet::xlsx {

inline constexpr const char* kDefaultSharedStringsPart = "xl/sharedStrings.xml";

class SharedStringsPart {
 public:
  void Load(const std::string& bytes, const std::string& partName, const std::string& fileName);
  void LoadNew();
  std::string Save();
  bool changed() const { return changed_; }

  // The index of `text` (UTF-8), added when missing; counts one more use.
  std::uint32_t Intern(const std::string& text);
  // One use fewer (a cell that held a shared text was overwritten).
  void Release() { if (references_ > 0) --references_; }
  std::uint32_t size() const { return count_; }

 private:
  pugi::xml_document doc_;
  std::unordered_map<std::string, std::uint32_t> index_;
  std::uint32_t count_ = 0;        // entries
  std::int64_t references_ = -1;   // the part's count attribute; -1: none
  bool changed_ = false;
};

}  // namespace tavolen::spreadsheet::xlsx
