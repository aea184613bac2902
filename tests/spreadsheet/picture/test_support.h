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

// A photo-like JPEG written by libjpeg with the options given (test_support's
// PhotoPixels; RGB, grayscale or CMYK).
struct EncodeOptions {
  int w = 203, h = 157;
  int components = 3;         // 1 gray, 3 YCbCr, 4 CMYK
  int hSamp = 2, vSamp = 2;   // of the first component
  bool progressive = true;    // the library's script, with successive approximation
  bool separateScans = false; // sequential, one scan per component
  bool arithmetic = false;
  int restartRows = 0;
  int quality = 92;
  unsigned seed = 1;
  std::vector<jpeg_scan_info> script{};  // a scan script of one's own (overrides progressive, separateScans)
  bool flat = false;                     // every sample 128 instead of the photo
};

// A libjpeg compressor of a `w` x `h` picture of `components` in `space`
// writing into memory, its defaults set; Finish() ends it and gives the file.
struct MemoryJpegWriter {
  jpeg_compress_struct c{};
  jpeg_error_mgr err{};
  unsigned char* buf = nullptr;
  unsigned long size = 0;
  MemoryJpegWriter(int w, int h, int components, J_COLOR_SPACE space) {
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    jpeg_mem_dest(&c, &buf, &size);
    c.image_width = static_cast<JDIMENSION>(w);
    c.image_height = static_cast<JDIMENSION>(h);
    c.input_components = components;
    c.in_color_space = space;
    jpeg_set_defaults(&c);
  }
  MemoryJpegWriter(const MemoryJpegWriter&) = delete;
  MemoryJpegWriter& operator=(const MemoryJpegWriter&) = delete;
  std::vector<std::uint8_t> Finish() {
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    std::vector<std::uint8_t> out(buf, buf + size);
    std::free(buf);
    return out;
  }
};

inline std::vector<std::uint8_t> Encode(const EncodeOptions& o) {
  const std::vector<std::uint8_t> px =
      o.flat ? std::vector<std::uint8_t>(static_cast<std::size_t>(o.w) * o.h * o.components, 128)
             : PhotoPixels(o.w, o.h, o.components, o.seed);
  MemoryJpegWriter writer(o.w, o.h, o.components,
                          o.components == 1 ? JCS_GRAYSCALE : o.components == 4 ? JCS_CMYK : JCS_RGB);
  jpeg_compress_struct& c = writer.c;
  jpeg_set_quality(&c, o.quality, TRUE);
  c.comp_info[0].h_samp_factor = o.hSamp;
  c.comp_info[0].v_samp_factor = o.vSamp;
  c.arith_code = o.arithmetic ? TRUE : FALSE;
  c.restart_in_rows = o.restartRows;
  std::vector<jpeg_scan_info> scans;
  if (!o.script.empty()) {
    c.scan_info = o.script.data();
    c.num_scans = static_cast<int>(o.script.size());
  } else if (o.progressive) {
    jpeg_simple_progression(&c);
  } else if (o.separateScans) {
    for (int i = 0; i < o.components; ++i) {
      jpeg_scan_info s{};
      s.comps_in_scan = 1;
      s.component_index[0] = i;
      s.Ss = 0;
      s.Se = 63;
      scans.push_back(s);
    }
    c.scan_info = scans.data();
    c.num_scans = static_cast<int>(scans.size());
  }
  jpeg_start_compress(&c, TRUE);
  const std::size_t stride = static_cast<std::size_t>(o.w) * o.components;
  while (c.next_scanline < c.image_height) {
    JSAMPROW row = const_cast<JSAMPLE*>(px.data() + c.next_scanline * stride);
    jpeg_write_scanlines(&c, &row, 1);
  }
  return writer.Finish();
}

// A progressive grayscale JPEG written from its coefficients: every AC
// coefficient of every block is 1 (the DC `dc`). With the decoder's
// successive approximation and optimal tables each of them costs about two
// bits of coded data and one byte in a packed row: far more coefficients
// per byte of file than photographs have, near the most there can be.
inline std::vector<std::uint8_t> DenseProgressiveJpeg(int w, int h, int dc = 0) {
  MemoryJpegWriter writer(w, h, 1, JCS_GRAYSCALE);
  jpeg_compress_struct& c = writer.c;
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
  return writer.Finish();
}

}  // namespace tavolen::spreadsheet::picture::testing
