#pragma once
// Small helpers over pugixml for the package's XML parts. The parts name
// their elements with whatever namespace prefix their writer chose ("x:row"
// as well as "row"), so elements are found by their local name, and new
// elements take the prefix their parent uses.

#include <pugixml.hpp>

#include <string>
#include <string_view>

namespace tavolen::spreadsheet::xlsx {

namespace ns {
inline constexpr const char* kMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
inline constexpr const char* kRelationships = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
inline constexpr const char* kPackageRelationships = "http://schemas.openxmlformats.org/package/2006/relationships";
inline constexpr const char* kContentTypes = "http://schemas.openxmlformats.org/package/2006/content-types";
inline constexpr const char* kDrawing = "http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing";
inline constexpr const char* kDrawingMain = "http://schemas.openxmlformats.org/drawingml/2006/main";
inline constexpr const char* kCoreProperties =
    "http://schemas.openxmlformats.org/package/2006/metadata/core-properties";
inline constexpr const char* kDublinCore = "http://purl.org/dc/elements/1.1/";
inline constexpr const char* kDublinCoreTerms = "http://purl.org/dc/terms/";
// Strict conformance names everything under this root instead.
inline constexpr const char* kStrictRoot = "http://purl.oclc.org/ooxml/";
}  // namespace ns

// The part of a qualified name after its prefix.
std::string_view LocalName(const char* qualified);
// "x:" for "x:row", "" for "row".
std::string PrefixOf(const pugi::xml_node& node);

// The first child element (or the next sibling element) of that local name.
pugi::xml_node Child(const pugi::xml_node& parent, std::string_view local);
pugi::xml_node NextSibling(const pugi::xml_node& node, std::string_view local);
// A new last child with the parent's prefix.
pugi::xml_node AppendChild(pugi::xml_node parent, std::string_view local);

// The prefix (with its colon, or "") the root element binds to `uri`;
// `fallback` is bound on the root when no prefix is.
std::string PrefixFor(pugi::xml_node root, const char* uri, const char* fallback);

// Parses a part, keeping its whitespace (so a rewritten part differs only where
// the program changed it). Throws AppError 1004 naming the part when it is not
// well-formed XML.
void LoadPart(pugi::xml_document& doc, const std::string& bytes, const std::string& partName,
              const std::string& fileName);
// Serializes a document as the package stores it: UTF-8, no added indentation,
// an XML declaration first.
std::string SavePart(const pugi::xml_document& doc);

}  // namespace tavolen::spreadsheet::xlsx
