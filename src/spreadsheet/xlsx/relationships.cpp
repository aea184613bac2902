#include "spreadsheet/xlsx/relationships.h"

#include <set>

#include "spreadsheet/xlsx/xml_util.h"

namespace tavolen::spreadsheet::xlsx {

std::string FolderOf(const std::string& part) {
  const auto slash = part.rfind('/');
  return slash == std::string::npos ? std::string() : part.substr(0, slash + 1);
}

std::string RelationshipsPartFor(const std::string& part) {
  if (part.empty()) return "_rels/.rels";
  const auto slash = part.rfind('/');
  const std::string name = slash == std::string::npos ? part : part.substr(slash + 1);
  return FolderOf(part) + "_rels/" + name + ".rels";
}

std::string ResolvePartName(const std::string& source, const std::string& target) {
  std::string joined = !target.empty() && target[0] == '/' ? target.substr(1) : FolderOf(source) + target;
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= joined.size()) {
    auto slash = joined.find('/', start);
    if (slash == std::string::npos) slash = joined.size();
    const std::string seg = joined.substr(start, slash - start);
    if (seg == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!seg.empty() && seg != ".") {
      parts.push_back(seg);
    }
    start = slash + 1;
  }
  std::string out;
  for (const auto& p : parts) out += (out.empty() ? "" : "/") + p;
  return out;
}

void Relationships::Load(const std::string& bytes, const std::string& fileName) {
  LoadPart(doc_, bytes, RelationshipsPartFor(source_), fileName);
}

void Relationships::LoadEmpty() {
  doc_.reset();
  pugi::xml_node d = doc_.append_child(pugi::node_declaration);
  d.append_attribute("version") = "1.0";
  d.append_attribute("encoding") = "UTF-8";
  d.append_attribute("standalone") = "yes";
  pugi::xml_node root = doc_.append_child("Relationships");
  root.append_attribute("xmlns") = ns::kPackageRelationships;
  changed_ = true;
}

std::string Relationships::Save() const { return SavePart(doc_); }

std::vector<Relationship> Relationships::All() const {
  std::vector<Relationship> out;
  const pugi::xml_node root = doc_.document_element();
  for (pugi::xml_node r = Child(root, "Relationship"); r; r = NextSibling(r, "Relationship")) {
    Relationship x;
    x.id = r.attribute("Id").value();
    x.type = r.attribute("Type").value();
    x.target = r.attribute("Target").value();
    x.external = std::string_view(r.attribute("TargetMode").value()) == "External";
    out.push_back(std::move(x));
  }
  return out;
}

Relationship Relationships::FirstOfType(const std::string& type) const {
  for (auto& r : All()) {
    if (r.type == type) return r;
  }
  return {};
}

Relationship Relationships::ById(const std::string& id) const {
  for (auto& r : All()) {
    if (r.id == id) return r;
  }
  return {};
}

std::string Relationships::Add(const std::string& type, const std::string& target) {
  std::set<std::string> ids;
  for (auto& r : All()) ids.insert(r.id);
  std::string id;
  for (std::size_t n = ids.size() + 1;; ++n) {
    id = "rId" + std::to_string(n);
    if (!ids.count(id)) break;
  }
  pugi::xml_node r = AppendChild(doc_.document_element(), "Relationship");
  r.append_attribute("Id") = id.c_str();
  r.append_attribute("Type") = type.c_str();
  r.append_attribute("Target") = target.c_str();
  changed_ = true;
  return id;
}

std::string Relationships::Resolve(const Relationship& r) const { return ResolvePartName(source_, r.target); }

std::string Relationships::TargetFor(const std::string& part) const {
  // Relative to the source's folder when the part lies below it, else absolute.
  const std::string folder = FolderOf(source_);
  if (part.rfind(folder, 0) == 0) return part.substr(folder.size());
  // One level up is common (worksheets → drawings).
  const std::string parentFolder = FolderOf(folder.empty() ? "" : folder.substr(0, folder.size() - 1));
  if (!folder.empty() && part.rfind(parentFolder, 0) == 0) return "../" + part.substr(parentFolder.size());
  return "/" + part;
}

}  // namespace tavolen::spreadsheet::xlsx
