#pragma once
// A picture placed on a sheet by Pictures.Insert: where its top-left corner
// is, the size it was given, and its entry in the workbook's picture store,
// from which the file format takes its stored form when the workbook is saved.

#include <cstdint>
#include <string>
#include <vector>

#include "spreadsheet/picture/picture_store.h"

namespace tavolen::spreadsheet::document {

struct PlacedPicture {
  picture::PictureId id = 0;
  std::string sourcePath;    // the photograph, as the run named it
  std::uint32_t row = 0;     // zero-based cell of the top-left corner
  std::uint32_t col = 0;
  double widthPoints = 0;
  double heightPoints = 0;
  // How far the top-left corner lies right of and below the cell's (points).
  double leftPoints = 0;
  double topPoints = 0;
  bool lockAspectRatio = true;
};

// The pictures of every sheet, by the sheet's index in its workbook.
using SheetPictures = std::vector<std::vector<PlacedPicture>>;

}  // namespace tavolen::spreadsheet::document
