#include "spreadsheet/xls/records/window1.h"

namespace tavolen::spreadsheet::xls {

std::optional<std::uint16_t> ReadWindow1ActiveTab(const Record& r) {
  if (r.size < 12) return std::nullopt;
  return ReadU16(r.data + 10);
}

}  // namespace tavolen::spreadsheet::xls
