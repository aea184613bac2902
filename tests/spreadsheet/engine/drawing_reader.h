#pragma once
// The drawing layer of a saved workbook as the tests see it, read straight
// from the file's Workbook stream (libgsf), independently of the engine's
// own reader: the picture store of the drawing group (every blip with its
// bytes), the group's shape id clusters, and per substream the drawing's ids
// and its picture shapes (blip index, anchor, aspect ratio lock).

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "../xls/biff_test_support.h"

namespace tavolen::spreadsheet::testing_support {

struct FileBlip {
  std::uint8_t btWin32 = 0;     // 5 JPEG, 6 PNG
  std::uint16_t recType = 0;    // 0xF01D JPEG, 0xF01E PNG
  std::uint16_t instance = 0;
  std::uint32_t refs = 0;
  std::vector<std::uint8_t> uid;    // the FBSE's 16-byte id
  std::vector<std::uint8_t> bytes;  // the picture's own bytes
};

struct FileShape {
  std::uint32_t spid = 0;
  std::uint32_t pib = 0;  // 1-based blip index
  bool lockAspectRatio = false;
  std::uint16_t anchor[9] = {};  // flags, colL, dxL, rwT, dyT, colR, dxR, rwB, dyB
};

struct FileDrawing {
  std::uint32_t dgid = 0;     // FDG instance
  std::uint32_t csp = 0;      // shapes, the group shape included
  std::uint32_t spidCur = 0;  // last shape id
  std::uint32_t groupSpid = 0;
  std::vector<FileShape> pictures;
  int objRecords = 0;  // Obj records among the drawing's records
};

struct FileDrawings {
  std::vector<FileBlip> blips;
  std::uint32_t spidMax = 0, cidcl = 0, cspSaved = 0, cdgSaved = 0;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> clusters;  // (dgid, cspidCur)
  std::vector<FileDrawing> sheets;  // one per substream after the globals, in stream order
  bool groupOk = true;
};

namespace drawing_detail {

using xls::testing::U16;
using xls::testing::U32;

inline void WalkGroup(const std::vector<std::uint8_t>& b, std::size_t from, std::size_t to, FileDrawings& out) {
  std::size_t i = from;
  while (i + 8 <= to) {
    const std::uint16_t vi = U16(b, i);
    const std::uint16_t type = U16(b, i + 2);
    const std::uint32_t len = U32(b, i + 4);
    if (i + 8 + len > to) {
      out.groupOk = false;
      return;
    }
    const std::size_t d = i + 8;
    if ((vi & 0xF) == 0xF) {
      WalkGroup(b, d, d + len, out);
    } else if (type == 0xF006 && len >= 16) {
      out.spidMax = U32(b, d);
      out.cidcl = U32(b, d + 4);
      out.cspSaved = U32(b, d + 8);
      out.cdgSaved = U32(b, d + 12);
      for (std::size_t k = 16; k + 8 <= len; k += 8) out.clusters.emplace_back(U32(b, d + k), U32(b, d + k + 4));
    } else if (type == 0xF007 && len >= 36 + 8 + 17) {
      FileBlip blip;
      blip.btWin32 = b[d];
      blip.uid.assign(b.begin() + static_cast<std::ptrdiff_t>(d + 2), b.begin() + static_cast<std::ptrdiff_t>(d + 18));
      blip.refs = U32(b, d + 24);
      const std::size_t r = d + 36;
      blip.instance = static_cast<std::uint16_t>(U16(b, r) >> 4);
      blip.recType = U16(b, r + 2);
      const std::uint32_t blen = U32(b, r + 4);
      if (r + 8 + blen > d + len || blen < 17) {
        out.groupOk = false;
        return;
      }
      blip.bytes.assign(b.begin() + static_cast<std::ptrdiff_t>(r + 8 + 17),
                        b.begin() + static_cast<std::ptrdiff_t>(r + 8 + blen));
      out.blips.push_back(std::move(blip));
    }
    i = d + len;
  }
}

inline void WalkSheet(const std::vector<std::uint8_t>& b, std::size_t from, std::size_t to, FileDrawing& out,
                      FileShape* shape) {
  std::size_t i = from;
  while (i + 8 <= to) {
    const std::uint16_t vi = U16(b, i);
    const std::uint16_t type = U16(b, i + 2);
    const std::uint32_t len = U32(b, i + 4);
    if (i + 8 + len > to) throw std::runtime_error("sheet drawing record runs past its container");
    const std::size_t d = i + 8;
    if (type == 0xF004) {
      FileShape s;
      WalkSheet(b, d, d + len, out, &s);
      if (s.pib) {
        out.pictures.push_back(s);
      } else {
        out.groupSpid = s.spid;
      }
    } else if ((vi & 0xF) == 0xF) {
      WalkSheet(b, d, d + len, out, shape);
    } else if (type == 0xF008 && len >= 8) {
      out.dgid = vi >> 4;
      out.csp = U32(b, d);
      out.spidCur = U32(b, d + 4);
    } else if (type == 0xF00A && shape && len >= 4) {
      shape->spid = U32(b, d);
    } else if (type == 0xF00B && shape) {
      for (std::size_t k = 0; k + 6 <= len; k += 6) {
        const std::uint16_t id = U16(b, d + k) & 0x3FFF;
        const std::uint32_t v = U32(b, d + k + 2);
        if (id == 0x0104) shape->pib = v;
        if (id == 0x007F) shape->lockAspectRatio = (v & 0x80) != 0;
      }
    } else if (type == 0xF010 && shape && len >= 18) {
      for (int k = 0; k < 9; ++k) shape->anchor[k] = U16(b, d + 2 * static_cast<std::size_t>(k));
    }
    i = d + len;
  }
}

}  // namespace drawing_detail

inline FileDrawings ReadFileDrawings(const std::string& path) {
  using namespace drawing_detail;
  const std::vector<std::uint8_t> stream = xls::testing::ReadWorkbookStream(path);
  const auto records = xls::testing::SplitRecords(stream);
  FileDrawings out;
  std::vector<std::uint8_t> group, sheet;
  int depth = 0, substream = -1;
  std::uint16_t previous = 0;
  FileDrawing current;
  for (const auto& r : records) {
    const bool isBof = r.type == 0x0809;
    if (isBof && depth++ == 0) {
      ++substream;
      sheet.clear();
      current = FileDrawing{};
    }
    const bool continues = r.type == 0x003C && (previous == 0x00EB || previous == 0x00EC);
    if (substream == 0 && (r.type == 0x00EB || (continues && previous == 0x00EB))) {
      group.insert(group.end(), r.data.begin(), r.data.end());
    }
    if (substream > 0 && depth == 1 && (r.type == 0x00EC || (continues && previous == 0x00EC))) {
      sheet.insert(sheet.end(), r.data.begin(), r.data.end());
    }
    if (substream > 0 && depth == 1 && r.type == 0x005D) ++current.objRecords;
    if (r.type != 0x003C) previous = r.type;
    if (r.type == 0x000A && --depth == 0 && substream > 0) {
      WalkSheet(sheet, 0, sheet.size(), current, nullptr);
      out.sheets.push_back(current);
    }
  }
  WalkGroup(group, 0, group.size(), out);
  return out;
}

}  // namespace tavolen::spreadsheet::testing_support
