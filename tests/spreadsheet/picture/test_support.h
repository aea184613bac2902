#pragma once
// The picture tests' data folder and the shared helpers they use.

// jpeglib.h needs FILE and size_t declared first.
#include <cstdio>
#include <cstdlib>
// clang-format off
#include <jpeglib.h>
// clang-format on

#include <cstdint>
#include <string>
#include <vector>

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

// A progressive grayscale JPEG written from its coefficients: every AC
// coefficient of every block is 1 (the DC `dc`). With the decoder's
// successive approximation and optimal tables each of them costs about two
// bits of coded data and one byte in a packed row: far more coefficients
// per byte of file than photographs have, near the most there can be.
inline std::vector<std::uint8_t> DenseProgressiveJpeg(int w, int h, int dc = 0) {
  jpeg_compress_struct c{};
  jpeg_error_mgr err{};
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* buf = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &buf, &size);
  c.image_width = static_cast<JDIMENSION>(w);
  c.image_height = static_cast<JDIMENSION>(h);
  c.input_components = 1;
  c.in_color_space = JCS_GRAYSCALE;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 90, TRUE);
  jpeg_compress_struct& cc = c;
  jvirt_barray_ptr arrays[1];
  const JDIMENSION bw = static_cast<JDIMENSION>((w + 7) / 8), bh = static_cast<JDIMENSION>((h + 7) / 8);
  arrays[0] = (*cc.mem->request_virt_barray)(reinterpret_cast<j_common_ptr>(&cc), JPOOL_IMAGE, TRUE, bw, bh, 1);
  (*cc.mem->realize_virt_arrays)(reinterpret_cast<j_common_ptr>(&cc));
  for (JDIMENSION r = 0; r < bh; ++r) {
    JBLOCKARRAY row = (*cc.mem->access_virt_barray)(reinterpret_cast<j_common_ptr>(&cc), arrays[0], r, 1, TRUE);
    for (JDIMENSION b = 0; b < bw; ++b) {
      row[0][b][0] = static_cast<JCOEF>(dc);
      for (int k = 1; k < DCTSIZE2; ++k) row[0][b][k] = 1;
    }
  }
  jpeg_simple_progression(&c);
  jpeg_write_coefficients(&c, arrays);
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  std::vector<std::uint8_t> out(buf, buf + size);
  std::free(buf);
  return out;
}

}  // namespace tavolen::spreadsheet::picture::testing
