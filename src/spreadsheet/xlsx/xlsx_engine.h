#pragma once
// The object model's operations on an Office Open XML workbook: the same
// selection rules, checks and messages as on a BIFF8 workbook, carried out on
// the package's parts (xlsx_workbook.h).

#include <functional>
#include <memory>
#include <string>

#include "spreadsheet/application.h"
#include "spreadsheet/picture/picture_store.h"

namespace tavolen::spreadsheet::xlsx {

// A new, hidden instance. `showWorkbook` is what Visible = True does with the
// active workbook's full name; `pictures` what its picture stores share.
std::shared_ptr<ApplicationBackend> StartXlsxEngine(std::function<void(const std::string&)> showWorkbook,
                                                    picture::PictureResources pictures = {});

}  // namespace tavolen::spreadsheet::xlsx
