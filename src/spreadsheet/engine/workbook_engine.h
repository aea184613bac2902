#pragma once
// The in-process spreadsheet application: opens Excel 97-2003 (.xls, BIFF8)
// and Excel 2007+ (.xlsx, Office Open XML) workbooks, carries out the object
// model's operations and saves each in its own format. Which of the two a file
// is, its content tells, whatever its name.

#include <functional>
#include <memory>
#include <string>

#include "spreadsheet/application.h"
#include "spreadsheet/picture/picture_store.h"
#include "spreadsheet/xls/drawing_layer.h"

namespace tavolen::spreadsheet {

struct EngineOptions {
  // Called by Visible = True with the full name of the active workbook: hands
  // it to the desktop's spreadsheet program. Empty: the platform's default.
  std::function<void(const std::string& fullName)> showWorkbook;
  // Makes the drawing layer that writes the pictures when the workbook is
  // saved. Empty: the workbook is saved without a drawing layer.
  xls::DrawingLayerFactory drawingLayer;
  // The prepared-picture cache and the decode budget that the picture store
  // of every workbook opened shares with the rest of the program. Empty: no
  // cache, a budget of the store's own.
  picture::PictureResources pictures;
};

// Excel.Application: a new, hidden instance.
std::shared_ptr<ApplicationBackend> StartWorkbookEngine(EngineOptions options = {});
// The BIFF8 side alone (StartWorkbookEngine hands .xls workbooks to it).
std::shared_ptr<ApplicationBackend> StartBiff8Engine(EngineOptions options = {});

// What a workbook file holds, by its content.
enum class WorkbookFormat { kBiff8, kOfficeOpenXml };
// Office Open XML when the file is a ZIP archive, BIFF8 otherwise (also when
// it cannot be read: opening it then says why).
WorkbookFormat WorkbookFormatOf(const std::string& path);

}  // namespace tavolen::spreadsheet
