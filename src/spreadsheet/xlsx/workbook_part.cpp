#include "spreadsheet/xlsx/workbook_part.h"

#include <pugixml.hpp>

#include <cstring>

#include "spreadsheet/xlsx/xml_util.h"

namespace tavolen::spreadsheet::xlsx {

WorkbookPart WorkbookPart::Parse(const std::string& bytes, const std::string& partName, const std::string& fileName) {
  pugi::xml_document doc;
  LoadPart(doc, bytes, partName, fileName);
  WorkbookPart w;
  const pugi::xml_node root = doc.document_element();
  for (pugi::xml_attribute a = root.first_attribute(); a; a = a.next_attribute()) {
    const std::string_view n = a.name();
    if ((n == "xmlns" || n.rfind("xmlns:", 0) == 0) && std::strncmp(a.value(), ns::kStrictRoot, std::strlen(ns::kStrictRoot)) == 0) {
      w.strict = true;
    }
  }
  if (const pugi::xml_node view = Child(Child(root, "bookViews"), "workbookView")) {
    w.activeTab = view.attribute("activeTab").as_uint(0);
  }
  const pugi::xml_node sheets = Child(root, "sheets");
  for (pugi::xml_node s = Child(sheets, "sheet"); s; s = NextSibling(s, "sheet")) {
    SheetEntry e;
    e.name = s.attribute("name").value();
    for (pugi::xml_attribute a = s.first_attribute(); a; a = a.next_attribute()) {
      if (LocalName(a.name()) == "id" && std::strchr(a.name(), ':')) e.relationshipId = a.value();
    }
    w.sheets.push_back(std::move(e));
  }
  return w;
}

}  // namespace tavolen::spreadsheet::xlsx
