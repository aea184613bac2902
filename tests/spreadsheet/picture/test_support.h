#pragma once
// The picture tests' data folder and the shared helpers they use.

#include <string>

#include "support/files.h"
#include "support/scratch_folder.h"
#include "support/test_jpeg.h"

namespace tavolen::spreadsheet::picture::testing {

inline std::string DataDir() { return std::string(TAVOLEN_TEST_DATA_DIR) + "/picture"; }
inline std::string DataFile(const std::string& name) { return DataDir() + "/" + name; }

using test_support::Decoded;
using test_support::DecodeJpeg;
using test_support::EncodeJpeg;
using test_support::MakeJpeg;
using test_support::PhotoPixels;
using test_support::ReadBytes;
using test_support::ScratchFolder;
using test_support::WriteFile;

}  // namespace tavolen::spreadsheet::picture::testing
