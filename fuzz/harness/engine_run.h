#pragma once
// A run through the workbook engine, as the template and photograph targets
// drive it.

#include <memory>
#include <string>

#include "shared.h"
#include "spreadsheet/application.h"
#include "spreadsheet/cfb/compound_file.h"
#include "spreadsheet/xls/model/workbook.h"

namespace tavolen::fuzz {

// What the error path of a run does with the application: quit without a
// question, whatever state it is in; then it is dropped.
void QuitQuietly(std::shared_ptr<spreadsheet::ApplicationBackend>& excel);

// A template as a run uses it: opened through the engine, edited the way a
// run edits Sheet1 with one photograph (widths, rows, labels, borders, page
// order, a small photograph made here), saved in place. The saved file opens
// again with Sheet1 and the three properties; a refusal leaves the file as it
// was, and its message holds no library's English text (outside the names
// and values it quotes from the file, and unless the input itself holds that
// text: `source`, where the template is made from other bytes); no file is
// left beside it. `fileName` is the copy's name, and its extension the
// format the engine is told.
void RunOnTemplate(Input in, const std::string& fileName);
void RunOnTemplate(Input in, const std::string& fileName, Input source);

// The .xls workbook a run saved, read again; not opening is a finding.
struct SavedWorkbook {
  std::unique_ptr<spreadsheet::cfb::CompoundFileReader> file;
  std::unique_ptr<spreadsheet::xls::model::Workbook> wb;
};
SavedWorkbook ReadSavedWorkbook(const std::string& path);

}  // namespace tavolen::fuzz
