#pragma once
// A relationships part (_rels/*.rels): the parts a part points to, by id.
// Also the part-name arithmetic: where a part's relationships live and how a
// relative target resolves against its source part.

#include <pugixml.hpp>

#include <string>
#include <vector>

namespace tavolen::spreadsheet::xlsx {

namespace rel_type {
inline constexpr const char* kOfficeDocument =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument";
inline constexpr const char* kStrictOfficeDocument =
    "http://purl.oclc.org/ooxml/officeDocument/relationships/officeDocument";
inline constexpr const char* kCoreProperties =
    "http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties";
inline constexpr const char* kWorksheet = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet";
inline constexpr const char* kStyles = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles";
inline constexpr const char* kSharedStrings =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings";
inline constexpr const char* kDrawing = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/drawing";
inline constexpr const char* kVmlDrawing =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/vmlDrawing";
inline constexpr const char* kImage = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/image";
}  // namespace rel_type

struct Relationship {
  std::string id, type, target;
  bool external = false;
};

class Relationships {
 public:
  // `sourcePart`: the part these relationships belong to ("" for the package).
  explicit Relationships(std::string sourcePart = "") : source_(std::move(sourcePart)) {}
  // Parses the part; absent (`bytes` empty and `exists` false) gives an empty set.
  void Load(const std::string& bytes, const std::string& fileName);
  void LoadEmpty();
  std::string Save() const;
  bool changed() const { return changed_; }
  const std::string& sourcePart() const { return source_; }

  std::vector<Relationship> All() const;
  // The first relationship of that type; empty id when none.
  Relationship FirstOfType(const std::string& type) const;
  Relationship ById(const std::string& id) const;
  // Adds a relationship with a new id ("rIdN", unused) and returns the id.
  std::string Add(const std::string& type, const std::string& target);

  // The part a relationship's target names, without a leading slash.
  std::string Resolve(const Relationship& r) const;
  // The target text that names `part` from this source part.
  std::string TargetFor(const std::string& part) const;

 private:
  std::string source_;
  pugi::xml_document doc_;
  bool changed_ = false;
};

// "xl/worksheets/_rels/sheet1.xml.rels" for "xl/worksheets/sheet1.xml";
// "_rels/.rels" for the package ("").
std::string RelationshipsPartFor(const std::string& part);
// The folder of a part name, with its trailing slash ("" at the root).
std::string FolderOf(const std::string& part);
// Joins a relative or absolute target to the folder of `source`, resolving
// "." and ".." segments.
std::string ResolvePartName(const std::string& source, const std::string& target);

}  // namespace tavolen::spreadsheet::xlsx
