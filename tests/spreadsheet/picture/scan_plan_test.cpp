#include "spreadsheet/picture/scan_plan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "spreadsheet/picture/byte_source.h"
#include "spreadsheet/picture/jpeg_codec.h"
#include "spreadsheet/picture/picture_compress.h"
#include "spreadsheet/picture/picture_probe.h"
#include "test_support.h"

namespace tavolen::spreadsheet::picture {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A scan as a script line: component indexes (within the frame), band, bits.
struct Scan {
  std::vector<int> components;
  int ss, se, ah, al;
};
using Script = std::vector<Scan>;

// libjpeg's own progressive script (jpegtran -progressive, cjpeg -progressive,
// ImageMagick's -interlace JPEG) is `simple`; the others are written out.
// Spectral selection only, in narrow luma bands.
const Script kSpectral = {{{0, 1, 2}, 0, 0, 0, 0}, {{0}, 1, 5, 0, 0},   {{1}, 1, 63, 0, 0},
                          {{2}, 1, 63, 0, 0},      {{0}, 6, 6, 0, 0},   {{0}, 7, 8, 0, 0},
                          {{0}, 9, 11, 0, 0},      {{0}, 12, 12, 0, 0}, {{0}, 13, 63, 0, 0}};
// Successive approximation in three bits of luma and two of DC and chroma.
const Script kApproximation = {{{0, 1, 2}, 0, 0, 0, 2}, {{0}, 1, 5, 0, 3},  {{1}, 1, 63, 0, 2}, {{2}, 1, 63, 0, 2},
                               {{0}, 6, 63, 0, 3},      {{0}, 1, 63, 3, 2}, {{0, 1, 2}, 0, 0, 2, 1},
                               {{0, 1, 2}, 0, 0, 1, 0}, {{1}, 1, 63, 2, 1}, {{2}, 1, 63, 2, 1},
                               {{0}, 1, 63, 2, 1},      {{1}, 1, 63, 1, 0}, {{2}, 1, 63, 1, 0},
                               {{0}, 1, 63, 1, 0}};
// A luma refinement over a band the 3/8 decode never reads (6) and ones it reads.
const Script kStraddling = {{{0, 1, 2}, 0, 0, 0, 0}, {{0}, 1, 5, 0, 1}, {{0}, 6, 6, 0, 1}, {{0}, 7, 63, 0, 1},
                            {{1}, 1, 63, 0, 0},      {{2}, 1, 63, 0, 0}, {{0}, 1, 63, 1, 0}};

enum class Colour { k420, k444, kGray };

// A photo-like progressive JPEG of `w` x `h` written with `script` (empty:
// libjpeg's own), with a restart marker every `restartRows` rows of blocks.
Bytes ProgressiveJpeg(int w, int h, Colour colour, const Script& script, int quality = 90, int restartRows = 0) {
  testing::EncodeOptions o;
  o.w = w;
  o.h = h;
  o.components = colour == Colour::kGray ? 1 : 3;
  o.hSamp = o.vSamp = colour == Colour::k420 ? 2 : 1;
  o.quality = quality;
  o.restartRows = restartRows;
  o.seed = 3;
  for (const Scan& s : script) {
    jpeg_scan_info info{};
    info.comps_in_scan = static_cast<int>(s.components.size());
    for (std::size_t i = 0; i < s.components.size(); ++i) info.component_index[i] = s.components[i];
    info.Ss = s.ss;
    info.Se = s.se;
    info.Ah = s.ah;
    info.Al = s.al;
    o.script.push_back(info);
  }
  return testing::Encode(o);
}

// Where each scan of `jpeg` lies, header and entropy-coded data up to the
// next marker other than a restart: [begin, end) offsets.
std::vector<std::pair<std::size_t, std::size_t>> ScanRanges(const Bytes& jpeg) {
  std::vector<std::pair<std::size_t, std::size_t>> ranges;
  std::size_t i = 2;
  while (i + 4 <= jpeg.size() && jpeg[i] == 0xFF && jpeg[i + 1] != 0xD9) {
    const std::size_t length = std::size_t{jpeg[i + 2]} << 8 | jpeg[i + 3];
    if (jpeg[i + 1] != 0xDA) {
      i += 2 + length;
      continue;
    }
    std::size_t j = i + 2 + length;
    while (j + 1 < jpeg.size() && !(jpeg[j] == 0xFF && jpeg[j + 1] != 0 && (jpeg[j + 1] < 0xD0 || jpeg[j + 1] > 0xD7))) ++j;
    ranges.emplace_back(i, j);
    i = j;
  }
  return ranges;
}

std::uint64_t Mask(std::initializer_list<int> scans) {
  std::uint64_t m = 0;
  for (int s : scans) m |= std::uint64_t{1} << s;
  return m;
}

// Which scans a decode at num/8 leaves out, per scan script and scale: bands
// with no position the scaled inverse DCT reads (at 1/8 the luma reads only
// its DC, a 4:2:0 file's chroma a 2 x 2 transform; at 3/8 the luma's first
// three rows and columns; at 1/4 its rows and columns 0, 1, 3, 5, 7) and
// every refinement of a band left out; nothing at full size, nothing that
// is read.
TEST(ScanPlan, LeavesOutTheScansNoStoredPixelReads) {
  struct Case {
    const char* script;
    Colour colour;
    const Script* scans;
    int num;
    std::uint64_t leftOut;
  };
  const Script simple;
  const Case cases[] = {
      // libjpeg's script: DC; Y 1-5; Cr; Cb; Y 6-63; Y refined; DC refined; Cr, Cb, Y refined.
      {"simple 4:2:0", Colour::k420, &simple, 1, Mask({1, 4, 5, 9})},
      {"simple 4:2:0", Colour::k420, &simple, 2, 0},
      {"simple 4:2:0", Colour::k420, &simple, 3, 0},
      {"simple 4:2:0", Colour::k420, &simple, 4, 0},
      {"simple 4:2:0", Colour::k420, &simple, 8, 0},
      {"simple 4:4:4", Colour::k444, &simple, 1, Mask({1, 2, 3, 4, 5, 7, 8, 9})},
      {"simple 4:4:4", Colour::k444, &simple, 2, 0},
      // Grayscale: DC; 1-5; 6-63; refined; DC refined; refined.
      {"simple gray", Colour::kGray, &simple, 1, Mask({1, 2, 3, 5})},
      {"simple gray", Colour::kGray, &simple, 2, 0},
      {"spectral", Colour::k420, &kSpectral, 1, Mask({1, 4, 5, 6, 7, 8})},
      {"spectral", Colour::k420, &kSpectral, 2, Mask({5, 7})},     // Y 7-8 and 12: row or column 2
      {"spectral", Colour::k420, &kSpectral, 3, Mask({4, 6, 8})},  // Y 6, 9-11, 13-63: beyond the third
      {"spectral", Colour::k420, &kSpectral, 4, 0},
      {"approximation", Colour::k420, &kApproximation, 1, Mask({1, 4, 5, 10, 13})},
      {"approximation", Colour::k420, &kApproximation, 2, 0},
      // Y 6 is not read at 3/8; the refinement over 1-63 builds on it and goes too.
      {"straddling", Colour::k420, &kStraddling, 3, Mask({2, 6})},
      {"straddling", Colour::k420, &kStraddling, 1, Mask({1, 2, 3, 6})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.script) + " at " + std::to_string(c.num) + "/8");
    const Bytes jpeg = ProgressiveJpeg(96, 64, c.colour, *c.scans);
    EXPECT_EQ(LeftOutScans(jpeg, c.num, 8), c.leftOut);
  }
  // A baseline file has nothing to leave out.
  EXPECT_EQ(LeftOutScans(testing::MakeJpeg(96, 64), 1, 8), 0u);
}

// Reads `source` `step` bytes at a time to the end.
Bytes ReadAll(ByteSource& source, std::size_t step) {
  Bytes out;
  std::vector<std::uint8_t> chunk(step);
  for (long long n; (n = source.Read(chunk.data(), step)) > 0;) out.insert(out.end(), chunk.begin(), chunk.begin() + n);
  return out;
}

// A source that gives at most `most` bytes a read.
class Trickle : public ByteSource {
 public:
  Trickle(const Bytes& b, std::size_t most) : inner_(b.data(), b.size()), most_(most) {}
  long long Read(std::uint8_t* buffer, std::size_t size) override { return inner_.Read(buffer, std::min(size, most_)); }

 private:
  MemorySource inner_;
  std::size_t most_;
};

// The scans left out go whole, header and data, and nothing else does; the
// bytes are the same however the source and the reader cut them (a stuffed
// 0xFF 0x00 or a restart marker split between two reads).
TEST(ScanSkippingSource, DropsTheLeftOutScansByteForByte) {
  // With restart markers in the entropy-coded data too.
  const Bytes jpeg = ProgressiveJpeg(200, 136, Colour::k420, {}, 90, 1);
  const auto ranges = ScanRanges(jpeg);
  ASSERT_EQ(ranges.size(), 10u);
  // Luma read at its DC only: its AC scans 1, 4, 5 and 9 go.
  const ScanPlanComponent components[] = {{1, 1, 1}, {2, kAllCoefficients, 1}, {3, kAllCoefficients, 1}};
  Bytes expected;
  std::size_t at = 0;
  for (int s : {1, 4, 5, 9}) {
    expected.insert(expected.end(), jpeg.begin() + static_cast<long>(at), jpeg.begin() + static_cast<long>(ranges[s].first));
    at = ranges[s].second;
  }
  expected.insert(expected.end(), jpeg.begin() + static_cast<long>(at), jpeg.end());
  const std::size_t steps[] = {1, 2, 3, 7, 4096, 65536, 1 << 20};
  for (std::size_t sourceStep : steps) {
    for (std::size_t readStep : steps) {
      SCOPED_TRACE(std::to_string(sourceStep) + " / " + std::to_string(readStep));
      Trickle from(jpeg, sourceStep);
      ScanPlan plan;
      plan.Set(components);
      ScanSkippingSource skipping(from, plan);
      EXPECT_EQ(ReadAll(skipping, readStep), expected);
      EXPECT_EQ(plan.leftOut(), Mask({1, 4, 5, 9}));
    }
  }
  // Until the plan is set, nothing is left out.
  MemorySource from(jpeg.data(), jpeg.size());
  ScanPlan unset;
  ScanSkippingSource skipping(from, unset);
  EXPECT_EQ(ReadAll(skipping, 4096), jpeg);
}

// Where scans are left out, the stored picture is byte for byte the one of
// the whole file (its PSNR against it unbounded), for libjpeg's script and
// others, in colour, gray and CMYK, Huffman- or arithmetic-coded, and for a
// camera's progressive photo.
TEST(ScanPlan, StoresWhatTheWholeFileStores) {
  struct Case {
    const char* what;
    Bytes jpeg;
    int num;
  };
  const Case cases[] = {
      {"simple 4:2:0 at 1/8", ProgressiveJpeg(320, 240, Colour::k420, {}), 1},
      {"simple 4:4:4 at 1/8", ProgressiveJpeg(320, 240, Colour::k444, {}), 1},
      {"simple gray at 1/8", ProgressiveJpeg(320, 240, Colour::kGray, {}), 1},
      {"spectral at 1/4", ProgressiveJpeg(320, 240, Colour::k420, kSpectral), 2},
      {"spectral at 3/8", ProgressiveJpeg(320, 240, Colour::k420, kSpectral), 3},
      {"approximation at 1/8, quality 75", ProgressiveJpeg(320, 240, Colour::k420, kApproximation, 75), 1},
      {"camera photo at 1/8", testing::ReadBytes(testing::DataFile("ColorfulCups_2560x1600.jpg")), 1},
      {"CMYK at 1/8", testing::Encode({.w = 160, .h = 120, .components = 4, .hSamp = 1, .vSamp = 1}), 1},
      {"arithmetic-coded at 1/8", testing::Encode({.w = 320, .h = 240, .arithmetic = true}), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NE(LeftOutScans(c.jpeg, c.num, 8), 0u);
    const PictureInfo info = ProbePictureBytes(c.jpeg, "p.jpg");
    const int w = (info.widthPx * c.num + 7) / 8, h = (info.heightPx * c.num + 7) / 8;
    Bytes stored[2];
    for (int k = 0; k < 2; ++k) {
      MemorySource s(c.jpeg.data(), c.jpeg.size());
      ASSERT_EQ(RecodeJpeg(s, info, c.num, 8, w, h, kJpegQuality, std::size_t{256} << 20, stored[k], true, nullptr,
                           /*leaveOutScans=*/k == 0),
                JpegOutcome::kOk);
    }
    EXPECT_EQ(stored[0], stored[1]);
  }
}

// Damaged and truncated progressive files come out as they do read whole:
// an end in a scan left out, in one that is read, in a scan header, garbage
// and a false end marker inside a scan left out, a scan header of a wrong
// length or an unknown component; nothing crashes.
TEST(ScanPlan, DamagedFilesComeOutAsTheyDoReadWhole) {
  const Bytes good = ProgressiveJpeg(320, 240, Colour::k420, {});
  const auto ranges = ScanRanges(good);
  ASSERT_EQ(ranges.size(), 10u);
  auto cut = [&](std::size_t at) { return Bytes(good.begin(), good.begin() + static_cast<long>(at)); };
  auto poke = [&](std::size_t at, std::initializer_list<std::uint8_t> b) {
    Bytes d = good;
    std::copy(b.begin(), b.end(), d.begin() + static_cast<long>(at));
    return d;
  };
  const std::size_t luma = ranges[4].first;  // Y 6-63, left out at 1/8
  struct Case {
    const char* what;
    Bytes jpeg;
  };
  const Case cases[] = {
      {"ends inside a scan left out", cut((ranges[4].first + ranges[4].second) / 2)},
      {"ends inside a scan read", cut((ranges[2].first + ranges[2].second) / 2)},
      {"ends inside a scan header left out", cut(luma + 5)},
      {"ends right after a scan marker", cut(luma + 2)},
      {"ends on an 0xFF", [&] { Bytes d = cut(luma + 40); d.back() = 0xFF; return d; }()},
      {"garbage in a scan left out", poke(luma + 30, {0xFF, 0x17, 0xFF, 0xFF, 0x00})},
      {"an end marker inside a scan left out", poke(luma + 30, {0xFF, 0xD9})},
      {"a scan header of a wrong length", poke(luma + 2, {0x00, 0x40})},
      {"a scan of an unknown component", poke(luma + 5, {0x09})},
      {"a scan of four components", poke(luma + 4, {0x04})},
      {"the first scan's header too short", poke(ranges[0].first + 2, {0x00, 0x02})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PictureInfo info;
    MemorySource header(c.jpeg.data(), c.jpeg.size());
    if (ReadJpegHeader(header, c.jpeg.size(), info) != JpegOutcome::kOk) continue;
    JpegOutcome outcome[2];
    Bytes stored[2];
    for (int k = 0; k < 2; ++k) {
      MemorySource s(c.jpeg.data(), c.jpeg.size());
      outcome[k] = RecodeJpeg(s, info, 1, 8, 40, 30, kJpegQuality, std::size_t{64} << 20, stored[k], true, nullptr, k == 0);
    }
    EXPECT_EQ(outcome[0], outcome[1]);
    if (outcome[0] == JpegOutcome::kOk && outcome[1] == JpegOutcome::kOk) {
      EXPECT_EQ(stored[0], stored[1]);
    }
  }
  // A truncated file from the data folder: the same stored picture.
  const Bytes truncated = testing::ReadBytes(testing::DataFile("Volna_5120x2880_first64k.jpg"));
  const PictureInfo info = ProbePictureBytes(truncated, "v.jpg");
  ASSERT_TRUE(info.progressive);
  Bytes stored[2];
  for (int k = 0; k < 2; ++k) {
    MemorySource s(truncated.data(), truncated.size());
    ASSERT_EQ(RecodeJpeg(s, info, 1, 8, 640, 360, kJpegQuality, std::size_t{256} << 20, stored[k], true, nullptr, k == 0),
              JpegOutcome::kOk);
  }
  EXPECT_EQ(stored[0], stored[1]);
}

}  // namespace
}  // namespace tavolen::spreadsheet::picture
