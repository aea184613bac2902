#pragma once
// xl/styles.xml: fonts, borders and the cell formats (cellXfs) that cells
// point to with their s attribute. The program changes cell formats by
// deriving new ones: Convert() takes a format, applies a change and gives
// the index of an equal format, the template's own or one added (with a new
// border entry when the border is new; equal borders are shared too).
// Formats added in between and no longer used are dropped on saving.

#include <pugixml.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace tavolen::spreadsheet::xlsx {

// A cell format being changed: the same codes as the BIFF8 XF uses
// (document::halign, document::valign, document::line, colour indices with
// 64 automatic), mapped to the package's names.
class XfEditor {
 public:
  XfEditor(pugi::xml_node xf, pugi::xml_node border) : xf_(xf), border_(border) {}
  void setHorizontal(int alc);
  void setVertical(int alcV);
  void setWrap(bool on);
  void setRotation(int trot);
  void setShrinkToFit(bool on);
  int bottomLine() const;
  void setBottomLine(int dg);
  void setBottomColor(int icv);

  bool borderChanged() const { return borderChanged_; }

 private:
  void SetAlignment(const char* name, const std::string& value);
  pugi::xml_node Bottom();
  pugi::xml_node xf_, border_;
  bool borderChanged_ = false;
};

class StylesPart {
 public:
  void Load(const std::string& bytes, const std::string& partName, const std::string& fileName);
  // A minimal part (the package had none).
  void LoadNew();
  std::string Save();
  bool changed() const { return changed_; }

  // The font of the Normal style: its name and size in points.
  const std::string& defaultFontName() const { return fontName_; }
  double defaultFontPoints() const { return fontPoints_; }

  std::uint32_t formatCount() const { return static_cast<std::uint32_t>(xfs_.size()); }
  // The format derived from `xf` (an index that does not exist counts as 0).
  // Throws AppError 1004 when the workbook holds too many formats.
  std::uint32_t Convert(std::uint32_t xf, const std::function<void(XfEditor&)>& change);

  // Before saving: keeps only the added formats that `used` marks (one flag
  // per format) and returns the old-to-new index map.
  std::vector<std::uint32_t> DropUnusedAdded(const std::vector<bool>& used);

  // The most cell formats a workbook may hold.
  static constexpr std::size_t kMaxFormats = 64000;

 private:
  std::string Key(const pugi::xml_node& n) const;
  pugi::xml_node cellXfs();
  pugi::xml_node borders();

  pugi::xml_document doc_;
  pugi::xml_document scratch_;  // added formats and borders until saved
  pugi::xml_node scratchXfs_, scratchBorders_;
  std::vector<pugi::xml_node> xfs_;      // every format: the part's, then added ones
  std::size_t originalXfs_ = 0;
  std::vector<pugi::xml_node> borders_;  // every border: the part's, then added ones
  std::size_t originalBorders_ = 0;
  std::map<std::string, std::uint32_t> xfIndex_, borderIndex_;
  std::string fontName_ = "Calibri";
  double fontPoints_ = 11;
  bool changed_ = false;
};

}  // namespace tavolen::spreadsheet::xlsx
