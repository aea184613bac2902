#pragma once
// docProps/core.xml: the package's core properties. The program sets the
// title (dc:title), the subject (dc:subject) and the comments
// (dc:description); every other property stays as it was.

#include <pugixml.hpp>

#include <string>

namespace tavolen::spreadsheet::xlsx {

inline constexpr const char* kDefaultCorePropertiesPart = "docProps/core.xml";

class CoreProperties {
 public:
  void Load(const std::string& bytes, const std::string& partName, const std::string& fileName);
  // A new, empty set (the package had none).
  void LoadNew();
  std::string Save() const;

  // `element` is the Dublin Core element's local name: "title", "subject",
  // "description". The value is UTF-8; characters XML cannot hold (control
  // characters but tab and line breaks, U+FFFE, U+FFFF) are left out.
  void Set(const std::string& element, const std::string& value);
  // The current text ("" when absent); for tests.
  std::string Get(const std::string& element) const;

 private:
  pugi::xml_document doc_;
};

}  // namespace tavolen::spreadsheet::xlsx
