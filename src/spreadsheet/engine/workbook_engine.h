#pragma once
// The in-process spreadsheet application: the object model (object_model.h)
// over a workbook opened in its own format, Excel 97-2003 (.xls, BIFF8) or
// Excel 2007+ (.xlsx, Office Open XML), which its content tells, whatever
// its name; each is saved in the format it was read in.

#include <functional>
#include <memory>
#include <string>

#include "spreadsheet/application.h"
#include "spreadsheet/picture/picture_store.h"

namespace tavolen::spreadsheet {

struct EngineOptions {
  // What Visible = True does with the full name of the active workbook: hand
  // it to the desktop's spreadsheet program (the program passes
  // platform::OpenInDesktopSpreadsheet). Empty: nothing is shown.
  std::function<void(const std::string& fullName)> showWorkbook;
  // The prepared-picture cache and the decode budget that the picture store
  // of every workbook opened shares with the rest of the program. Empty: no
  // cache, a budget of the store's own.
  picture::PictureResources pictures;
};

// Excel.Application: a new, hidden instance.
std::shared_ptr<ApplicationBackend> StartWorkbookEngine(EngineOptions options = {});

// What a workbook file holds, by its content.
enum class WorkbookFormat { kBiff8, kOfficeOpenXml };
// Office Open XML when the file is a ZIP archive, BIFF8 otherwise (also when
// it cannot be read: opening it then says why).
WorkbookFormat WorkbookFormatOf(const std::string& path);

}  // namespace tavolen::spreadsheet
