// The stored form of a picture: the 220 ppi policy, the scaled decode and
// re-encode, colour layouts, damaged input.

#include "spreadsheet/picture/picture_compress.h"

#include <gtest/gtest.h>

#include <png.h>
// jpeglib.h needs FILE and size_t declared first.
#include <cstdio>
#include <cstdlib>
// clang-format off
#include <jpeglib.h>
// clang-format on

#include <cmath>
#include <vector>

#include "core/app_error.h"
#include "spreadsheet/picture/picture_probe.h"
#include "test_support.h"

namespace tavolen::spreadsheet::picture {
namespace {

using namespace testing;

struct PolicyCase {
  int widthPx, heightPx;
  double widthPt, heightPt;
  bool keep;
  int num, denom;  // expected factor when downscaled
  int storedW, storedH;
};

TEST(CompressionPolicy, Table) {
  // 183 x 141 pt (the worked example's picture) needs 559.2 x 430.8 px.
  const PolicyCase cases[] = {
      // 12 MP camera photo: 1/4 leaves 1000 x 750 (393 ppi); 1/8 would be too few.
      {4000, 3000, 183, 141, false, 1, 4, 1000, 750},
      // 10 x 7.5 cm placed (283 x 212 pt): 1/4 still gives 1000 x 750 (254 ppi).
      {4000, 3000, 283, 212, false, 1, 4, 1000, 750},
      // 14 x 10.5 cm: 3/8 gives 1500 x 1125.
      {4000, 3000, 396, 297, false, 3, 8, 1500, 1125},
      // Portrait photo in a landscape frame: the height decides.
      {3000, 4000, 183, 141, false, 1, 4, 750, 1000},
      // Exactly 220 ppi at 1/2: kept at 1/2 (no slack needed).
      {2200, 2200, 360, 360, false, 1, 2, 1100, 1100},
      // One pixel short of 220 ppi at 1/2: 5/8 instead.
      {2198, 2198, 360, 360, false, 5, 8, 1374, 1374},
      // Already within 220 ppi: byte for byte.
      {559, 431, 183, 141, true, 1, 1, 559, 431},
      {640, 480, 183, 141, true, 1, 1, 640, 480},  // 7/8 would leave 560 x 420: too few rows
      {751, 563, 183, 141, false, 7, 8, 658, 493},
      // More pixels in one direction only: nothing can be dropped.
      {8000, 400, 183, 141, true, 1, 1, 8000, 400},
      // Tiny photo, large frame: never upscaled.
      {70, 46, 183, 141, true, 1, 1, 70, 46},
      // Huge photo, tiny frame: the smallest factor, even above 440 ppi.
      {5120, 2880, 20, 20, false, 1, 8, 640, 360},
      // Odd sizes round up as the decoder does.
      {4001, 3001, 183, 141, false, 1, 4, 1001, 751},
      // Sizes that are not positive finite numbers keep the original.
      {4000, 3000, 0, 141, true, 1, 1, 4000, 3000},
      {4000, 3000, 183, -1, true, 1, 1, 4000, 3000},
      {4000, 3000, NAN, 141, true, 1, 1, 4000, 3000},
      {4000, 3000, INFINITY, 141, true, 1, 1, 4000, 3000},
  };
  for (const PolicyCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.widthPx) + "x" + std::to_string(c.heightPx) + " at " + std::to_string(c.widthPt) +
                 "x" + std::to_string(c.heightPt));
    const StoredScale s = ChooseStoredScale(c.widthPx, c.heightPx, c.widthPt, c.heightPt);
    EXPECT_EQ(s.keepOriginal, c.keep);
    EXPECT_EQ(s.widthPx, c.storedW);
    EXPECT_EQ(s.heightPx, c.storedH);
    if (!c.keep) {
      EXPECT_EQ(s.num * c.denom, c.num * s.denom) << s.num << "/" << s.denom;
      // Between 220 and 440 ppi unless the smallest factor is still above.
      const double ppiW = s.widthPx / (c.widthPt / 72.0);
      const double ppiH = s.heightPx / (c.heightPt / 72.0);
      EXPECT_GE(ppiW, 220.0 - 1e-9);
      EXPECT_GE(ppiH, 220.0 - 1e-9);
      if (s.denom != 8 || s.num != 1) {
        EXPECT_LE(std::min(ppiW, ppiH), 440.0);
      }
    }
  }
}

// A PNG is reduced by the largest whole box that leaves 220 ppi, and kept
// when that box would be a single pixel.
TEST(CompressionPolicy, PngIsReducedByWholeBoxes) {
  struct Case {
    int w, h;
    bool keep;
    int factor, storedW, storedH;
  } const cases[] = {
      {4000, 3000, false, 6, 667, 500},  // room 7.15 x 6.96: boxes of 6 (262 ppi)
      {1200, 900, false, 2, 600, 450},
      {1000, 800, true, 1, 1000, 800},  // room below 2
      {30000, 200, true, 1, 30000, 200},
  };
  for (const Case& c : cases) {
    PictureInfo png;
    png.format = PictureFormat::kPng;
    png.widthPx = c.w;
    png.heightPx = c.h;
    const StoredScale s = ChooseStoredScale(png, 183, 141);
    EXPECT_EQ(s.keepOriginal, c.keep) << c.w;
    EXPECT_EQ(s.denom, c.factor) << c.w;
    EXPECT_EQ(s.widthPx, c.storedW) << c.w;
    EXPECT_EQ(s.heightPx, c.storedH) << c.w;
  }
}

// The reduced PNG is a PNG of the chosen size whose pixels are the means of
// their boxes, transparency kept.
// A picture is refused as too large when its decode alone could hold more
// than the budget all decodes share, or than one decode may hold however
// large that budget is.
TEST(CompressionPolicy, TooLargeToDecodeAloneOrBesideNothing) {
  struct Case {
    const char* name;
    std::uint64_t decoderBytes;
    std::size_t limit;
    bool refused;
  };
  const Case cases[] = {
      {"within a small budget", 999, 1000, false},
      {"the whole of a small budget", 1000, 1000, false},
      {"past a small budget", 1001, 1000, true},
      {"the most one decode may hold, in the batch's budget", kMostDecodeBytes, kBatchDecodeBudget, false},
      {"past what one decode may hold, though the batch's budget is larger", kMostDecodeBytes + 1,
       kBatchDecodeBudget, true},
      {"past the default budget", kDefaultDecodeBudget + 1, kDefaultDecodeBudget, true},
  };
  static_assert(kBatchDecodeBudget > kMostDecodeBytes);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PictureInfo info;
    info.decoderBytes = c.decoderBytes;
    EXPECT_EQ(TooLargeToDecode(info, c.limit), c.refused);
  }
}

TEST(Recompress, PngIsStoredReducedWithItsTransparency) {
  const int w = 1200, h = 900;
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(w) * h * 4);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      std::uint8_t* p = &rgba[(static_cast<std::size_t>(y) * w + x) * 4];
      const bool left = x < w / 2;
      p[0] = left ? 200 : 0;
      p[1] = static_cast<std::uint8_t>(x % 2 ? 100 : 50);  // boxes of 2 average to 75
      p[2] = left ? 0 : 220;
      p[3] = left ? 255 : 128;
    }
  }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = w;
  image.height = h;
  image.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  ASSERT_TRUE(png_image_write_to_memory(&image, nullptr, &size, 0, rgba.data(), 0, nullptr));
  std::vector<std::uint8_t> png(size);
  ASSERT_TRUE(png_image_write_to_memory(&image, png.data(), &size, 0, rgba.data(), 0, nullptr));
  png.resize(size);

  const PreparedInMemory p = PreparePictureBytes(png, 183, 141, "rgba.png");
  ASSERT_FALSE(p.scale.keepOriginal);
  ASSERT_FALSE(p.stored.empty());
  const PictureInfo stored = ProbePictureBytes(p.stored, "stored");
  EXPECT_EQ(stored.format, PictureFormat::kPng);
  EXPECT_EQ(stored.widthPx, 600);
  EXPECT_EQ(stored.heightPx, 450);

  png_image back{};
  back.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_memory(&back, p.stored.data(), p.stored.size()));
  back.format = PNG_FORMAT_RGBA;
  std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(back));
  ASSERT_TRUE(png_image_finish_read(&back, nullptr, pixels.data(), 0, nullptr));
  const auto at = [&](int x, int y) { return &pixels[(static_cast<std::size_t>(y) * 600 + x) * 4]; };
  EXPECT_EQ(std::vector<int>(at(10, 10), at(10, 10) + 4), (std::vector<int>{200, 75, 0, 255}));
  EXPECT_EQ(std::vector<int>(at(590, 440), at(590, 440) + 4), (std::vector<int>{0, 75, 220, 128}));
}

struct ColourCase {
  const char* what;
  int pixelFormat, subsamp;
  int expectSubsamp;     // of the stored JPEG
  int expectColorspace;  // of the stored JPEG
};

// Output decodes at the chosen size with the colour layout kept.
TEST(Recompress, StoredJpegHasTheChosenSizeAndColourLayout) {
  const ColourCase cases[] = {
      {"colour 4:4:4", TJPF_RGB, TJSAMP_444, TJSAMP_420, TJCS_YCbCr},
      {"colour 4:2:2", TJPF_RGB, TJSAMP_422, TJSAMP_420, TJCS_YCbCr},
      {"grayscale", TJPF_GRAY, TJSAMP_GRAY, TJSAMP_GRAY, TJCS_GRAY},
      {"CMYK", TJPF_CMYK, TJSAMP_444, TJSAMP_420, TJCS_YCCK},
  };
  for (const ColourCase& c : cases) {
    SCOPED_TRACE(c.what);
    const auto jpeg = MakeJpeg(1600, 1200, c.pixelFormat, c.subsamp, 92);
    const PreparedInMemory p = PreparePictureBytes(jpeg, 183, 141, c.what);
    ASSERT_FALSE(p.scale.keepOriginal);
    EXPECT_EQ(p.scale.widthPx, 600);  // 3/8: 600 x 450
    EXPECT_EQ(p.scale.heightPx, 450);
    ASSERT_FALSE(p.stored.empty());
    EXPECT_LT(p.stored.size(), jpeg.size());
    const PictureInfo stored = ProbePictureBytes(p.stored, "stored");
    EXPECT_EQ(stored.widthPx, 600);
    EXPECT_EQ(stored.heightPx, 450);
    EXPECT_EQ(stored.components, p.info.components);
    const Decoded d = DecodeJpeg(p.stored, c.pixelFormat == TJPF_CMYK ? TJPF_CMYK : TJPF_RGB);
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.subsamp, c.expectSubsamp);
    EXPECT_EQ(d.colorspace, c.expectColorspace);
  }
}

// The quantisation table each component of a JPEG is coded with.
using ComponentTables = std::vector<std::vector<unsigned>>;

ComponentTables TablesOfFile(const std::vector<std::uint8_t>& jpeg) {
  jpeg_decompress_struct d{};
  jpeg_error_mgr err{};
  d.err = jpeg_std_error(&err);
  jpeg_create_decompress(&d);
  jpeg_mem_src(&d, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
  jpeg_read_header(&d, TRUE);
  ComponentTables tables;
  for (int c = 0; c < d.num_components; ++c) {
    const JQUANT_TBL* t = d.quant_tbl_ptrs[d.comp_info[c].quant_tbl_no];
    tables.emplace_back(t->quantval, t->quantval + DCTSIZE2);
  }
  jpeg_destroy_decompress(&d);
  return tables;
}

// The tables libjpeg codes an image of this colour layout with at `quality`.
ComponentTables TablesAtQuality(int quality, J_COLOR_SPACE in, int components, J_COLOR_SPACE coded) {
  jpeg_compress_struct c{};
  jpeg_error_mgr err{};
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  c.in_color_space = in;
  c.input_components = components;
  jpeg_set_defaults(&c);
  jpeg_set_colorspace(&c, coded);
  jpeg_set_quality(&c, quality, TRUE);
  ComponentTables tables;
  for (int i = 0; i < c.num_components; ++i) {
    const JQUANT_TBL* t = c.quant_tbl_ptrs[c.comp_info[i].quant_tbl_no];
    tables.emplace_back(t->quantval, t->quantval + DCTSIZE2);
  }
  jpeg_destroy_compress(&c);
  return tables;
}

// A downscaled photograph is stored at quality 90, whatever the quality of
// the source: every component's table is libjpeg's at 90.
TEST(Recompress, StoredJpegIsCodedAtQuality90) {
  struct QualityCase {
    const char* what;
    int pixelFormat, subsamp, sourceQuality;
    J_COLOR_SPACE in;
    int components;
    J_COLOR_SPACE coded;
  };
  const QualityCase cases[] = {
      {"colour from quality 75", TJPF_RGB, TJSAMP_420, 75, JCS_YCbCr, 3, JCS_YCbCr},
      {"colour from quality 98", TJPF_RGB, TJSAMP_444, 98, JCS_YCbCr, 3, JCS_YCbCr},
      {"grayscale", TJPF_GRAY, TJSAMP_GRAY, 75, JCS_GRAYSCALE, 1, JCS_GRAYSCALE},
      {"CMYK", TJPF_CMYK, TJSAMP_444, 75, JCS_CMYK, 4, JCS_YCCK},
  };
  for (const QualityCase& c : cases) {
    SCOPED_TRACE(c.what);
    const auto jpeg = MakeJpeg(1600, 1200, c.pixelFormat, c.subsamp, c.sourceQuality);
    const PreparedInMemory p = PreparePictureBytes(jpeg, 183, 141, c.what);
    ASSERT_FALSE(p.stored.empty());
    EXPECT_EQ(TablesOfFile(p.stored), TablesAtQuality(90, c.in, c.components, c.coded));
  }
}

// Mean of each channel over a block of pixels.
std::vector<double> BlockMean(const std::vector<std::uint8_t>& px, int w, int channels, int x0, int y0, int bw,
                              int bh) {
  std::vector<double> m(channels, 0.0);
  for (int y = y0; y < y0 + bh; ++y)
    for (int x = x0; x < x0 + bw; ++x)
      for (int c = 0; c < channels; ++c) m[c] += px[(static_cast<std::size_t>(y) * w + x) * channels + c];
  for (double& v : m) v /= bw * bh;
  return m;
}

// The stored CMYK channels read as the source's: the same values for a
// source with an Adobe segment (whose channels readers take as inverted, as
// ours), inverted for a plain CMYK file without one.
TEST(Recompress, CmykKeepsItsColours) {
  const auto adobe = ReadBytes(DataFile("video-001.cmyk.jpg"));  // plain CMYK, Adobe transform 0
  // The same file without its APP14 segment.
  std::vector<std::uint8_t> plain(adobe.begin(), adobe.begin() + 2);
  std::size_t i = 2;
  while (i + 4 <= adobe.size() && adobe[i] == 0xFF && adobe[i + 1] != 0xDA) {
    const std::size_t len = (adobe[i + 2] << 8) | adobe[i + 3];
    if (adobe[i + 1] != 0xEE) plain.insert(plain.end(), adobe.begin() + i, adobe.begin() + i + 2 + len);
    i += 2 + len;
  }
  plain.insert(plain.end(), adobe.begin() + i, adobe.end());
  ASSERT_LT(plain.size(), adobe.size());
  const PictureInfo plainInfo = ProbePictureBytes(plain, "plain");
  ASSERT_FALSE(plainInfo.adobeMarker);
  ASSERT_EQ(plainInfo.colour, JpegColour::kCmyk);

  const Decoded src = DecodeJpeg(adobe, TJPF_CMYK);  // 150 x 103, raw channels
  ASSERT_TRUE(src.ok);
  for (bool withAdobe : {true, false}) {
    SCOPED_TRACE(withAdobe ? "with Adobe segment" : "without");
    // 20 x 14 pt needs 61 x 43 px: 1/2 gives 75 x 52.
    const PreparedInMemory p = PreparePictureBytes(withAdobe ? adobe : plain, 20, 14, "cmyk");
    ASSERT_FALSE(p.scale.keepOriginal);
    ASSERT_FALSE(p.stored.empty());
    const PictureInfo stored = ProbePictureBytes(p.stored, "stored");
    EXPECT_TRUE(stored.adobeMarker);
    EXPECT_EQ(stored.components, 4);
    const Decoded d = DecodeJpeg(p.stored, TJPF_CMYK);
    ASSERT_TRUE(d.ok);
    ASSERT_EQ(d.width, 75);
    for (auto [bx, by] : {std::pair{0.1, 0.1}, std::pair{0.6, 0.2}, std::pair{0.3, 0.6}}) {
      const auto want = BlockMean(src.pixels, src.width, 4, static_cast<int>(bx * src.width),
                                  static_cast<int>(by * src.height), 30, 30);
      const auto got = BlockMean(d.pixels, d.width, 4, static_cast<int>(bx * d.width),
                                 static_cast<int>(by * d.height), 15, 15);
      for (int c = 0; c < 4; ++c) {
        EXPECT_NEAR(got[c], withAdobe ? want[c] : 255.0 - want[c], 8.0) << "channel " << c;
      }
    }
  }
}

TEST(Recompress, ColourStaysWhereItWas) {
  const int w = 1600, h = 1200;
  const auto pixels = PhotoPixels(w, h, 3, 5);
  const auto jpeg = EncodeJpeg(pixels, w, h, TJPF_RGB, TJSAMP_444, 95);
  const PreparedInMemory p = PreparePictureBytes(jpeg, 183, 141, "rgb");
  const Decoded d = DecodeJpeg(p.stored, TJPF_RGB);
  ASSERT_TRUE(d.ok);
  ASSERT_EQ(d.width, 600);
  // Not rotated or mirrored: the gradients run the same way.
  for (auto [bx, by] : {std::pair{0.05, 0.05}, std::pair{0.85, 0.1}, std::pair{0.1, 0.85}, std::pair{0.8, 0.8}}) {
    const auto src = BlockMean(pixels, w, 3, static_cast<int>(bx * w), static_cast<int>(by * h), 100, 100);
    const auto got = BlockMean(d.pixels, d.width, 3, static_cast<int>(bx * d.width), static_cast<int>(by * d.height),
                               37, 37);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(got[c], src[c], 6.0) << bx << "," << by << " channel " << c;
  }
}

// A 12-megapixel camera-like photo at the size of a 7.5 x 10 cm frame
// takes about a tenth of its bytes.
TEST(Recompress, TwelveMegapixelPhotoShrinksToAboutATenth) {
  const auto jpeg = MakeJpeg(4000, 3000, TJPF_RGB, TJSAMP_422, 90, 0, 11);
  const PreparedInMemory p = PreparePictureBytes(jpeg, 7.5 * 28.25, 10 * 28.25 * 0.75, "12mp");
  ASSERT_FALSE(p.scale.keepOriginal);
  EXPECT_EQ(p.scale.num * 4, p.scale.denom);  // 1/4: 1000 x 750
  EXPECT_LT(p.stored.size() * 6, jpeg.size()) << p.stored.size() << " of " << jpeg.size();
}

TEST(Recompress, ProgressiveInputIsDownscaledToo) {
  const auto jpeg = MakeJpeg(2000, 1500, TJPF_RGB, TJSAMP_420, 92, TJFLAG_PROGRESSIVE);
  const PreparedInMemory p = PreparePictureBytes(jpeg, 183, 141, "progressive");
  ASSERT_FALSE(p.scale.keepOriginal);
  const Decoded d = DecodeJpeg(p.stored, TJPF_RGB);
  ASSERT_TRUE(d.ok);
  EXPECT_EQ(d.width, p.scale.widthPx);
  EXPECT_EQ(d.height, p.scale.heightPx);
}

// A photo within 220 ppi is not touched: the stored bytes are the file's.
TEST(Recompress, SmallPhotosAreKeptByteForByte) {
  // (has-lens-info.jpg, as small, is turned: EXIF orientation 6.)
  for (const char* name : {"rose.jpg", "tower_grayscale.jpg", "video-001.cmyk.jpg",
                           "checkershadow_illusion4med_proof.jpg"}) {
    const auto bytes = ReadBytes(DataFile(name));
    const PreparedInMemory p = PreparePictureBytes(bytes, 183, 141, name);
    EXPECT_TRUE(p.scale.keepOriginal) << name;
    EXPECT_TRUE(p.stored.empty()) << name;
  }
}

// A file whose data ends early still gives a whole picture; the missing
// rows are flat (grey), not garbage.
TEST(Recompress, TruncatedDataDecodesWithTheRestGrey) {
  const auto jpeg = MakeJpeg(1600, 1200, TJPF_RGB, TJSAMP_420, 90, 0, 9);
  const std::vector<std::uint8_t> cut(jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(jpeg.size() / 2));
  const PreparedInMemory p = PreparePictureBytes(cut, 183, 141, "cut.jpg");
  ASSERT_FALSE(p.scale.keepOriginal);
  const Decoded d = DecodeJpeg(p.stored, TJPF_RGB);
  ASSERT_TRUE(d.ok);
  ASSERT_EQ(d.width, 600);
  ASSERT_EQ(d.height, 450);
  // The bottom rows: one flat colour, close to mid grey.
  const auto bottom = BlockMean(d.pixels, d.width, 3, 0, 410, 600, 40);
  double spread = 0;
  for (int y = 410; y < 450; y += 7)
    for (int x = 0; x < 600; x += 13)
      for (int c = 0; c < 3; ++c)
        spread = std::max(spread, std::fabs(d.pixels[(static_cast<std::size_t>(y) * 600 + x) * 3 + c] - bottom[c]));
  EXPECT_LT(spread, 8.0);
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(bottom[c], 128.0, 12.0);
  // The top is the photo.
  const auto top = BlockMean(d.pixels, d.width, 3, 0, 0, 600, 40);
  EXPECT_GT(std::fabs(top[0] - top[1]) + std::fabs(top[0] - 128.0), 10.0);
}

// Damaged bytes never crash the preparation: each either prepares or
// fails with 1004. Deterministic mutations of real files.
// A flat grey progressive JPEG whose script refines every coefficient of
// its one component alone, bit by bit from bit `topBit`: 1 + 63 * (topBit + 1)
// scans, each over every block, most of them a few bytes of empty runs.
std::vector<std::uint8_t> ManyScanJpeg(int w, int h, int topBit) {
  testing::EncodeOptions o{.w = w, .h = h, .components = 1, .hSamp = 1, .vSamp = 1, .flat = true};
  const auto scan = [&](int ss, int se, int ah, int al) {
    jpeg_scan_info s{};
    s.comps_in_scan = 1;
    s.component_index[0] = 0;
    s.Ss = ss;
    s.Se = se;
    s.Ah = ah;
    s.Al = al;
    o.script.push_back(s);
  };
  scan(0, 0, 0, 0);
  for (int k = 1; k < 64; ++k) {
    scan(k, k, 0, topBit);
    for (int bit = topBit; bit > 0; --bit) scan(k, k, bit, bit - 1);
  }
  return testing::Encode(o);
}

// The work of a decode is bounded by what the file's coded size can hold: a
// few kilobytes of empty scans over a large picture are refused at once as
// an unsupported photograph naming the file (before, 500 such scans over
// 14000 x 14000 took 25 s), while a file whose scans carry its data, however
// many, is decoded.
TEST(Recompress, ScansThatCostMoreThanTheirBytesCanHoldAreRefused) {
  const auto empty = ManyScanJpeg(2000, 2000, 5);  // 379 scans
  ASSERT_LT(empty.size(), 64u * 1024);
  try {
    PreparePictureBytes(empty, 40, 30, "many-scans.jpg");
    ADD_FAILURE() << "prepared";
  } catch (const AppError& e) {
    EXPECT_EQ(e.number(), 1004);
    EXPECT_EQ(e.description(), picture_message::Unsupported("many-scans.jpg"));
  }
  // The same script over a picture small enough for its bytes: decoded.
  const PreparedInMemory p = PreparePictureBytes(ManyScanJpeg(64, 64, 5), 10, 10, "small.jpg");
  EXPECT_TRUE(p.scale.keepOriginal || !p.stored.empty());
  // The encoders' own progressive scripts, in colour and grey.
  for (const auto& jpeg : {MakeJpeg(2000, 1500, TJPF_RGB, TJSAMP_420, 92, TJFLAG_PROGRESSIVE),
                           MakeJpeg(2000, 1500, TJPF_RGB, TJSAMP_444, 92, TJFLAG_PROGRESSIVE),
                           MakeJpeg(2000, 1500, TJPF_GRAY, TJSAMP_GRAY, 92, TJFLAG_PROGRESSIVE)}) {
    EXPECT_FALSE(PreparePictureBytes(jpeg, 183, 141, "progressive.jpg").stored.empty());
  }
}

TEST(Recompress, MutatedInputEitherPreparesOrFailsCleanly) {
  std::vector<std::vector<std::uint8_t>> seeds = {MakeJpeg(640, 480, TJPF_RGB, TJSAMP_420, 80),
                                                  MakeJpeg(640, 480, TJPF_GRAY, TJSAMP_GRAY, 80, TJFLAG_PROGRESSIVE),
                                                  ReadBytes(DataFile("video-001.cmyk.jpg")),
                                                  ReadBytes(DataFile("checkershadow_illusion4med_proof.jpg"))};
  std::mt19937 rng(1234);
  int prepared = 0, refused = 0;
  for (const auto& seed : seeds) {
    for (int round = 0; round < 60; ++round) {
      std::vector<std::uint8_t> b = seed;
      const int kind = round % 3;
      if (kind == 0) {  // flip bytes, mostly in the header
        for (int k = 0; k < 4; ++k) {
          const std::size_t at = rng() % std::min<std::size_t>(b.size(), 700);
          b[at] = static_cast<std::uint8_t>(rng());
        }
      } else if (kind == 1) {  // cut
        b.resize(rng() % b.size());
      } else {  // flip bytes anywhere
        for (int k = 0; k < 16; ++k) b[rng() % b.size()] ^= static_cast<std::uint8_t>(1u << (rng() % 8));
      }
      try {
        const PreparedInMemory p = PreparePictureBytes(b, 40, 30, "fuzz");
        if (!p.scale.keepOriginal) {
          ASSERT_FALSE(p.stored.empty());
        }
        ++prepared;
      } catch (const AppError& e) {
        EXPECT_EQ(e.number(), 1004);
        ++refused;
      }
    }
  }
  EXPECT_GT(prepared, 0);
  EXPECT_GT(refused, 0);
}

}  // namespace
}  // namespace tavolen::spreadsheet::picture
