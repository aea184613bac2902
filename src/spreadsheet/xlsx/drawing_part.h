#pragma once
// A drawing part (xl/drawings/drawingN.xml): the shapes of one sheet. The
// program adds pictures as one-cell anchors with an explicit extent, so a
// picture's size is the same in every reader, whatever column model the
// reader applies; the template's own shapes stay as they were.

#include <pugixml.hpp>

#include <cstdint>
#include <string>
#include <unordered_set>

namespace tavolen::spreadsheet::xlsx {

inline constexpr std::int64_t kEmuPerPoint = 12700;
inline constexpr std::int64_t kEmuPerPixel = 9525;  // at 96 dpi
// The largest shape id (cNvPr ids are unsigned 32-bit numbers).
inline constexpr std::uint64_t kMaxShapeId = 0xFFFFFFFFu;

struct AnchoredPicture {
  std::uint32_t row = 0, col = 0;   // the top-left cell, zero-based
  std::int64_t colOff = 0, rowOff = 0;  // the corner within that cell, EMU
  std::int64_t x = 0, y = 0;        // the same corner from the sheet's top-left, EMU
  std::int64_t cx = 0, cy = 0;      // size, EMU
  bool lockAspectRatio = true;
  std::string relationshipId;       // of the image, in the drawing's relationships
  std::string description;          // the file name (left out when it is no UTF-8)
};

class DrawingPart {
 public:
  void Load(const std::string& bytes, const std::string& partName, const std::string& fileName);
  void LoadNew();
  std::string Save() const;
  void Add(const AnchoredPicture& p);
  // The template's shapes that do not size with their cells (a two-cell
  // anchor marked editAs "oneCell" or "absolute") become anchors that hold
  // their size whatever the columns and rows become: a one-cell anchor on
  // the same cell, or an absolute one at the same place, with the extent the
  // template drew them at (the shape's own a:xfrm). True when one changed.
  bool HoldKeptShapes();
  std::size_t added() const { return added_; }

 private:
  pugi::xml_document doc_;
  std::string xdr_, a_, r_;  // prefixes with their colons
  // Shape ids: those in use, and where the search for a new one starts.
  std::uint32_t TakeShapeId();
  std::unordered_set<std::uint32_t> usedIds_;
  std::uint64_t nextId_ = 2;
  std::size_t added_ = 0;
};

}  // namespace tavolen::spreadsheet::xlsx
