// How far the stored picture of a progressive photo decoded without the
// scans the scan plan leaves out is from the one of the full decode:
//   scan_plan_psnr [--every-last-bit] WIDTH_PT HEIGHT_PT PHOTO...
// prints, for each photo, the stored scale, the scans left out, the PSNR of
// the two stored pictures (both decoded; "same" when their bytes are equal)
// and the two decode times; then the lowest PSNR. --every-last-bit measures
// what the program does not do: the shortened decode also goes without the
// last refinement bit (Ah 1, Al 0) of every AC band, those scans cut out of
// the bytes before the plan sees them (the scans it lists are then those of
// the shortened file).
#include <turbojpeg.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "spreadsheet/picture/byte_source.h"
#include "spreadsheet/picture/jpeg_codec.h"
#include "spreadsheet/picture/picture_compress.h"
#include "spreadsheet/picture/picture_probe.h"
#include "spreadsheet/picture/scan_plan.h"

namespace {

using namespace tavolen::spreadsheet::picture;

std::vector<unsigned char> Pixels(const std::vector<std::uint8_t>& jpeg, int& w, int& h) {
  tjhandle t = tjInitDecompress();
  int sub = 0, cs = 0;
  std::vector<unsigned char> px;
  if (tjDecompressHeader3(t, jpeg.data(), static_cast<unsigned long>(jpeg.size()), &w, &h, &sub, &cs) == 0) {
    const int format = cs == TJCS_GRAY ? TJPF_GRAY : cs == TJCS_CMYK || cs == TJCS_YCCK ? TJPF_CMYK : TJPF_RGB;
    px.resize(static_cast<std::size_t>(w) * h * tjPixelSize[format]);
    if (tjDecompress2(t, jpeg.data(), static_cast<unsigned long>(jpeg.size()), px.data(), w, 0, h, format, 0) != 0) px.clear();
  }
  tjDestroy(t);
  return px;
}

std::string Scans(std::uint64_t mask) {
  std::string s;
  for (int i = 0; i < 64; ++i) {
    if (mask >> i & 1) s += (s.empty() ? "" : ",") + std::to_string(i);
  }
  return s.empty() ? "-" : s;
}

// The bytes of `jpeg` without its single-component AC scans of the last
// refinement bit (header and entropy-coded data up to the next marker).
std::vector<std::uint8_t> WithoutLastBits(const std::vector<std::uint8_t>& jpeg) {
  std::vector<std::uint8_t> out;
  std::size_t i = 0;
  const std::size_t n = jpeg.size();
  auto markerAt = [&](std::size_t k) {
    return k + 1 < n && jpeg[k] == 0xFF && jpeg[k + 1] != 0x00 && jpeg[k + 1] != 0xFF &&
           !(jpeg[k + 1] >= 0xD0 && jpeg[k + 1] <= 0xD7);
  };
  while (i < n) {
    if (!(i + 3 < n && jpeg[i] == 0xFF && jpeg[i + 1] == 0xDA)) {
      out.push_back(jpeg[i++]);
      continue;
    }
    const std::size_t length = std::size_t{jpeg[i + 2]} << 8 | jpeg[i + 3];
    if (length < 6 || i + 2 + length > n) {
      out.insert(out.end(), jpeg.begin() + static_cast<long>(i), jpeg.end());
      break;
    }
    const std::size_t count = jpeg[i + 4];
    const std::uint8_t* tail = jpeg.data() + i + 5 + 2 * count;
    const bool lastBit = count == 1 && length == 8 && tail[0] > 0 && (tail[2] >> 4) == 1 && (tail[2] & 15) == 0;
    std::size_t end = i + 2 + length;
    while (end < n && !markerAt(end)) ++end;
    if (!lastBit) out.insert(out.end(), jpeg.begin() + static_cast<long>(i), jpeg.begin() + static_cast<long>(end));
    i = end;
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  const bool everyLastBit = argc > 1 && std::string(argv[1]) == "--every-last-bit";
  if (everyLastBit) {
    --argc;
    ++argv;
  }
  if (argc < 4) {
    std::fprintf(stderr, "usage: scan_plan_psnr [--every-last-bit] WIDTH_PT HEIGHT_PT PHOTO...\n");
    return 2;
  }
  const double wPt = std::atof(argv[1]), hPt = std::atof(argv[2]);
  double lowest = std::numeric_limits<double>::infinity();
  for (int i = 3; i < argc; ++i) {
    std::FILE* f = std::fopen(argv[i], "rb");
    if (!f) continue;
    std::vector<std::uint8_t> bytes;
    std::uint8_t chunk[65536];
    for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;) bytes.insert(bytes.end(), chunk, chunk + n);
    std::fclose(f);
    PictureInfo info;
    try {
      info = ProbePictureBytes(bytes, argv[i]);
    } catch (...) {
      std::printf("%s: not read\n", argv[i]);
      continue;
    }
    const StoredScale scale = ChooseStoredScale(info, wPt, hPt);
    if (scale.keepOriginal || info.format != PictureFormat::kJpeg) {
      std::printf("%s: kept as it is\n", argv[i]);
      continue;
    }
    const std::vector<std::uint8_t> shortened = everyLastBit ? WithoutLastBits(bytes) : bytes;
    std::vector<std::uint8_t> stored[2];
    double seconds[2] = {0, 0};
    for (int k = 0; k < 2; ++k) {
      const std::vector<std::uint8_t>& input = k == 1 ? shortened : bytes;
      MemorySource source(input.data(), input.size());
      const auto start = std::chrono::steady_clock::now();
      const JpegOutcome outcome = RecodeJpeg(source, info, scale.num, scale.denom, scale.widthPx, scale.heightPx,
                                             kJpegQuality, std::size_t{1} << 30, stored[k], true, nullptr, k == 1);
      seconds[k] = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      if (outcome != JpegOutcome::kOk) stored[k].clear();
    }
    const std::string left = Scans(LeftOutScans(shortened, scale.num, scale.denom));
    int w0 = 0, h0 = 0, w1 = 0, h1 = 0;
    const std::vector<unsigned char> a = Pixels(stored[0], w0, h0), b = Pixels(stored[1], w1, h1);
    if (a.empty() || b.empty() || w0 != w1 || h0 != h1 || a.size() != b.size()) {
      std::printf("%s: %d/%d  SIZE OR DECODE DIFFERS\n", argv[i], scale.num, scale.denom);
      lowest = -1;
      continue;
    }
    double se = 0;
    for (std::size_t k = 0; k < a.size(); ++k) se += (double(a[k]) - b[k]) * (double(a[k]) - b[k]);
    const double psnr = se == 0 ? std::numeric_limits<double>::infinity() : 10 * std::log10(255.0 * 255.0 * a.size() / se);
    lowest = std::min(lowest, psnr);
    std::printf("%s: %d/%d %dx%d  left out %s  %s  psnr %s  full %.1f ms  shortened %.1f ms\n", argv[i], scale.num,
                scale.denom, w0, h0, left.c_str(), stored[0] == stored[1] ? "same bytes" : "differs", std::isinf(psnr) ? "inf" : std::to_string(psnr).c_str(),
                seconds[0] * 1e3, seconds[1] * 1e3);
  }
  std::printf("lowest psnr %s\n", std::isinf(lowest) ? "inf" : std::to_string(lowest).c_str());
  return 0;
}
