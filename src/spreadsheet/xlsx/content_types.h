#pragma once
// [Content_Types].xml: the content type of every part, by its extension
// (Default) or its own name (Override).

#include <pugixml.hpp>

#include <string>

namespace tavolen::spreadsheet::xlsx {

inline constexpr const char* kContentTypesPart = "[Content_Types].xml";

namespace content_type {
inline constexpr const char* kWorkbook = "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml";
inline constexpr const char* kTemplate =
    "application/vnd.openxmlformats-officedocument.spreadsheetml.template.main+xml";
inline constexpr const char* kMacroWorkbook = "application/vnd.ms-excel.sheet.macroEnabled.main+xml";
inline constexpr const char* kMacroTemplate = "application/vnd.ms-excel.template.macroEnabled.main+xml";
inline constexpr const char* kBinaryWorkbook = "application/vnd.ms-excel.sheet.binary.macroEnabled.main";
inline constexpr const char* kAddIn = "application/vnd.ms-excel.addin.macroEnabled.main+xml";
inline constexpr const char* kWorksheet = "application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml";
inline constexpr const char* kStyles = "application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml";
inline constexpr const char* kSharedStrings =
    "application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml";
inline constexpr const char* kDrawing = "application/vnd.openxmlformats-officedocument.drawing+xml";
inline constexpr const char* kCoreProperties = "application/vnd.openxmlformats-package.core-properties+xml";
inline constexpr const char* kRelationships = "application/vnd.openxmlformats-package.relationships+xml";
}  // namespace content_type

class ContentTypes {
 public:
  void Load(const std::string& bytes, const std::string& fileName);
  std::string Save() const;
  bool changed() const { return changed_; }

  // The content type of the part "/xl/workbook.xml" (given without or with
  // its leading slash); "" when none applies.
  std::string Of(const std::string& partName) const;
  void SetOverride(const std::string& partName, const std::string& type);
  // A Default for the extension (compared ignoring case) unless one exists.
  void EnsureDefault(const std::string& extension, const std::string& type);

 private:
  pugi::xml_document doc_;
  bool changed_ = false;
};

}  // namespace tavolen::spreadsheet::xlsx
