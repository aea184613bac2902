#pragma once
// xl/workbook.xml: the workbook's sheets by name and relationship id. The
// part itself is never rewritten.

#include <string>
#include <vector>

namespace tavolen::spreadsheet::xlsx {

struct SheetEntry {
  std::string name;            // UTF-8
  std::string relationshipId;  // in the workbook's relationships
};

struct WorkbookPart {
  std::vector<SheetEntry> sheets;  // in the workbook's order
  std::size_t activeTab = 0;       // the first workbook view's active sheet, as written
  bool strict = false;             // names its elements in the strict-conformance namespace

  // Throws AppError 1004 naming the file when the part is not well-formed.
  static WorkbookPart Parse(const std::string& bytes, const std::string& partName, const std::string& fileName);
};

}  // namespace tavolen::spreadsheet::xlsx
