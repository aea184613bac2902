#pragma once
// Shared helpers of the engine tests: running the photo-sheet example
// through the object model, and the shared scratch folders, file reads and
// commands.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "spreadsheet/application.h"
#include "spreadsheet/engine/workbook_engine.h"
#include "support/command.h"
#include "support/files.h"
#include "support/scratch_folder.h"

namespace tavolen::spreadsheet::testing_support {

namespace fs = std::filesystem;

using test_support::DataPath;
using test_support::ReadFile;
using test_support::RunCommand;
using test_support::ScratchFolder;
using test_support::ShellQuote;
using test_support::SourcePath;

// Where the photo-sheet example puts its 7 photographs, and their size.
inline constexpr const char* kExampleAnchors[] = {"B3", "B12", "B21", "G3", "G12", "G21", "B32"};
inline constexpr double kExampleWidthPt = 183;
inline constexpr double kExampleHeightPt = 141;

// Column and row sizes of the photo-sheet example on Sheet1, nothing else.
inline void LayOutColumns(Application& x) {
  x.Worksheets("Sheet1").Select();
  x.Range("A:A,C:C,E:E,F:F,H:H,J:J").Select();
  x.Selection().ColumnWidth = 2;
  x.Columns("B:B").ColumnWidth = 32;
  x.Columns("D:D").ColumnWidth = 20;
  x.Columns("G:G").ColumnWidth = 32;
  x.Columns("I:I").ColumnWidth = 20;
  x.Rows("1:135").Select();
  x.Selection().RowHeight = 18;
}

// The layout of the photo-sheet example: 7 photographs, 3 per page, as the
// generation run lays them out. With `photos` (up to 7 files) the pictures
// are inserted and sized as the run does it; without, they are left out.
inline void RunPhotoSheetExample(Application& x, const std::string& path, const std::string& title,
                                 const std::string& subject, const std::string& comments,
                                 const std::vector<std::string>& photos = {}) {
  x.Workbooks().Open(path);
  x.ActiveWorkbook().BuiltinDocumentProperties(kPropertyTitle).Value = title;
  x.ActiveWorkbook().BuiltinDocumentProperties(kPropertySubject).Value = subject;
  x.ActiveWorkbook().BuiltinDocumentProperties(kPropertyComments).Value = comments;
  LayOutColumns(x);
  struct Photo {
    const char* label;
    const char* text;
    const char* ruledD;
    const char* ruledI;
  };
  const Photo examplePhotos[] = {
      {"D2", "Ｎｏ．1", "D3:D10", "I3:I10"},   {nullptr, nullptr, "D12:D19", "I12:I19"},
      {nullptr, nullptr, "D21:D28", "I21:I28"}, {"I2", "Ｎｏ．2", "D3:D10", "I3:I10"},
      {nullptr, nullptr, "D12:D19", "I12:I19"}, {nullptr, nullptr, "D21:D28", "I21:I28"},
      {"D31", "Ｎｏ．3", "D32:D39", "I32:I39"},
  };
  for (std::size_t i = 0; i < std::size(examplePhotos); ++i) {
    const Photo& p = examplePhotos[i];
    if (p.label) {
      x.Range(p.label).Select();
      auto s = x.Selection();
      s.FormulaR1C1 = std::string(p.text);
      s.HorizontalAlignment = xlRight;
      s.VerticalAlignment = xlBottom;
      s.WrapText = false;
      s.Orientation = 0;
      s.AddIndent = false;
      s.ShrinkToFit = false;
      s.MergeCells = false;
    }
    if (i < photos.size()) {
      x.Range(kExampleAnchors[i]).Select();
      x.ActiveSheet().Pictures().Insert(photos[i]).Select();
      x.Selection().ShapeRange().LockAspectRatio = 0;
      x.Selection().ShapeRange().Height = kExampleHeightPt;
      x.Selection().ShapeRange().Width = kExampleWidthPt;
    }
    for (const char* ruled : {p.ruledD, p.ruledI}) {
      x.Range(ruled).Select();
      for (int edge : {xlEdgeBottom, xlInsideHorizontal}) {
        x.Selection().Borders(edge).LineStyle = xlContinuous;
        x.Selection().Borders(edge).Weight = xlHairline;
        x.Selection().Borders(edge).ColorIndex = xlColorIndexAutomatic;
      }
    }
  }
  x.ActiveSheet().PageSetup().Order = xlOverThenDown;
  x.Range("A1").Select();
  x.ActiveWorkbook().Save();
  x.Quit();
}

}  // namespace tavolen::spreadsheet::testing_support
