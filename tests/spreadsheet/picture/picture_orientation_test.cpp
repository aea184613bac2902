// Photographs taken with the camera turned: the probe reads their EXIF
// orientation, and the stored picture stands upright, with no orientation
// left in it, for every orientation and every kind of JPEG.

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <string>
#include <vector>

#include "spreadsheet/picture/jpeg_codec.h"
#include "spreadsheet/picture/picture_compress.h"
#include "spreadsheet/picture/picture_probe.h"
#include "test_support.h"

namespace tavolen::spreadsheet::picture {
namespace {

using namespace testing;

enum Colour { kRed, kGreen, kBlue, kWhite };
constexpr std::array<std::array<int, 3>, 4> kRgb = {{{230, 20, 20}, {20, 200, 20}, {20, 20, 230}, {240, 240, 240}}};

// A picture of four quadrants: red top left, green top right, blue bottom
// left, white bottom right, as stored.
std::vector<std::uint8_t> Quadrants(int w, int h, int channels) {
  std::vector<std::uint8_t> px(static_cast<std::size_t>(w) * h * channels);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const int q = (y < h / 2 ? 0 : 2) + (x < w / 2 ? 0 : 1);
      for (int c = 0; c < channels; ++c) {
        // CMYK: the inks of the colour, no black.
        const int v = channels == 1 ? (q * 70 + 20) : channels == 4 ? (c < 3 ? 255 - kRgb[q][c] : 0) : kRgb[q][c];
        px[(static_cast<std::size_t>(y) * w + x) * channels + c] = static_cast<std::uint8_t>(v);
      }
    }
  }
  return px;
}

// The stored corner that stands at each corner of the upright picture (top
// left, top right, bottom left, bottom right), by orientation: what the EXIF
// orientation says the 0th row and column show.
constexpr std::array<std::array<Colour, 4>, 9> kUprightCorners = {{
    {},                                   // unused
    {{kRed, kGreen, kBlue, kWhite}},      // 1 as stored
    {{kGreen, kRed, kWhite, kBlue}},      // 2 mirrored left to right
    {{kWhite, kBlue, kGreen, kRed}},      // 3 half a turn
    {{kBlue, kWhite, kRed, kGreen}},      // 4 mirrored top to bottom
    {{kRed, kBlue, kGreen, kWhite}},      // 5 mirrored along the diagonal
    {{kBlue, kRed, kWhite, kGreen}},      // 6 a quarter turn clockwise
    {{kWhite, kGreen, kBlue, kRed}},      // 7 mirrored along the other diagonal
    {{kGreen, kWhite, kRed, kBlue}},      // 8 a quarter turn anticlockwise
}};

struct Kind {
  const char* name;
  int pixelFormat;
  int subsamp;
  int flags;
};

const Kind kKinds[] = {
    {"baseline", TJPF_RGB, TJSAMP_420, 0},
    {"progressive", TJPF_RGB, TJSAMP_422, TJFLAG_PROGRESSIVE},
    {"grayscale", TJPF_GRAY, TJSAMP_GRAY, 0},
    {"cmyk", TJPF_CMYK, TJSAMP_444, 0},
};

int Channels(int pixelFormat) { return pixelFormat == TJPF_GRAY ? 1 : pixelFormat == TJPF_CMYK ? 4 : 3; }

std::vector<std::uint8_t> Photo(const Kind& k, int w, int h, int orientation) {
  const std::vector<std::uint8_t> plain =
      EncodeJpeg(Quadrants(w, h, Channels(k.pixelFormat)), w, h, k.pixelFormat, k.subsamp, 95, k.flags);
  return orientation == 0 ? plain : test_support::WithExifOrientation(plain, orientation, orientation % 2 == 0);
}

// Which of the four colours the stored picture shows at (x, y); `cmyk`: the
// pixels are inks (4 a pixel).
Colour ColourAt(const Decoded& d, int x, int y, bool cmyk) {
  const int n = cmyk ? 4 : 3;
  const std::uint8_t* p = &d.pixels[(static_cast<std::size_t>(y) * d.width + x) * n];
  int best = 0;
  long bestDistance = -1;
  for (int q = 0; q < 4; ++q) {
    long distance = 0;
    for (int c = 0; c < 3; ++c) distance += std::labs(static_cast<long>(p[c]) - (cmyk ? 255 - kRgb[q][c] : kRgb[q][c]));
    if (bestDistance < 0 || distance < bestDistance) {
      best = q;
      bestDistance = distance;
    }
  }
  return static_cast<Colour>(best);
}

std::array<Colour, 4> Corners(const Decoded& d, bool cmyk) {
  const int m = 3;  // away from the edge's ringing
  return {ColourAt(d, m, m, cmyk), ColourAt(d, d.width - 1 - m, m, cmyk), ColourAt(d, m, d.height - 1 - m, cmyk),
          ColourAt(d, d.width - 1 - m, d.height - 1 - m, cmyk)};
}

// A gray picture has no colour: its four levels stand for them.
std::array<Colour, 4> GrayCorners(const Decoded& d) {
  auto at = [&](int x, int y) {
    const int v = d.pixels[(static_cast<std::size_t>(y) * d.width + x) * 3];
    return static_cast<Colour>(std::clamp((v - 20 + 35) / 70, 0, 3));
  };
  const int m = 3;
  return {at(m, m), at(d.width - 1 - m, m), at(m, d.height - 1 - m), at(d.width - 1 - m, d.height - 1 - m)};
}

TEST(PictureOrientation, ProbeReadsTheExifOrientation) {
  const std::vector<std::uint8_t> plain = MakeJpeg(64, 48);
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    int orientation;
    int uprightW, uprightH;
  };
  std::vector<std::uint8_t> cut = test_support::WithExifOrientation(plain, 6);
  cut[5] = 12;  // the segment says it ends inside the TIFF header: no orientation in it
  const Case cases[] = {
      {"no EXIF", plain, 1, 64, 48},
      {"1", test_support::WithExifOrientation(plain, 1), 1, 64, 48},
      {"3, Intel order", test_support::WithExifOrientation(plain, 3), 3, 64, 48},
      {"6, Motorola order", test_support::WithExifOrientation(plain, 6, true), 6, 48, 64},
      {"8", test_support::WithExifOrientation(plain, 8), 8, 48, 64},
      {"0 is none of 1 to 8", test_support::WithExifOrientation(plain, 0), 1, 64, 48},
      {"9 is none of 1 to 8", test_support::WithExifOrientation(plain, 9), 1, 64, 48},
      {"a damaged block", cut, 1, 64, 48},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const PictureInfo info = ProbePictureBytes(c.bytes, "p.jpg");
    EXPECT_EQ(info.orientation, c.orientation);
    EXPECT_EQ(info.widthPx, 64);  // as stored
    EXPECT_EQ(info.UprightWidthPx(), c.uprightW);
    EXPECT_EQ(info.UprightHeightPx(), c.uprightH);
  }
}

// Every orientation, every kind, both ways of turning: reduced while it is
// re-encoded (a photo of many pixels in a small box), and at its own size (a
// photo that would be stored as its own bytes: turned losslessly where its
// size allows, re-encoded where not).
TEST(PictureOrientation, StoredUprightWithoutOrientation) {
  struct Size {
    const char* what;
    int w, h;
    double boxW, boxH;  // points, upright
  };
  const Size sizes[] = {
      {"reduced", 640, 480, 72, 54},          // 1/4 scale at 220 ppi
      {"own size, whole blocks", 96, 64, 400, 300},
      {"own size, cut blocks", 100, 70, 400, 300},
  };
  for (const Kind& kind : kKinds) {
    for (const Size& size : sizes) {
      for (int orientation = 1; orientation <= 8; ++orientation) {
        SCOPED_TRACE(std::string(kind.name) + ", " + size.what + ", orientation " + std::to_string(orientation));
        const bool swap = orientation >= 5;
        const std::vector<std::uint8_t> photo = Photo(kind, size.w, size.h, orientation);
        const PreparedInMemory p = PreparePictureBytes(photo, size.boxW, size.boxH, "p.jpg");
        const std::vector<std::uint8_t>& stored = p.stored.empty() ? photo : p.stored;
        if (orientation != 1) {
          ASSERT_FALSE(p.stored.empty()) << "a turned photo is never stored as it is";
        }
        // Nothing is left for a reader to turn again.
        EXPECT_EQ(ProbePictureBytes(stored, "stored.jpg").orientation, 1);
        const bool cmyk = kind.pixelFormat == TJPF_CMYK;
        const Decoded d = DecodeJpeg(stored, cmyk ? TJPF_CMYK : TJPF_RGB);
        ASSERT_TRUE(d.ok);
        const int uprightW = swap ? size.h : size.w;
        const int uprightH = swap ? size.w : size.h;
        const double factor = static_cast<double>(p.scale.num) / p.scale.denom;
        EXPECT_NEAR(d.width, uprightW * factor, 1);
        EXPECT_NEAR(d.height, uprightH * factor, 1);
        EXPECT_EQ(d.width, p.scale.StoredWidthPx());
        EXPECT_EQ(d.height, p.scale.StoredHeightPx());
        const std::array<Colour, 4> corners = kind.pixelFormat == TJPF_GRAY ? GrayCorners(d) : Corners(d, cmyk);
        EXPECT_EQ(corners, kUprightCorners[orientation]);
      }
    }
  }
}

// Where the size is whole sampling units, the turn is the lossless one: the
// coefficients move, so the upright picture decodes to exactly the stored
// picture's pixels moved.
TEST(PictureOrientation, TurnedLosslesslyWhereTheSizeAllows) {
  const std::vector<std::uint8_t> plain = MakeJpeg(96, 64, TJPF_RGB, TJSAMP_420, 90);
  const Decoded before = DecodeJpeg(plain, TJPF_RGB);
  for (int orientation : {2, 3, 4, 5, 6, 7, 8}) {
    SCOPED_TRACE(orientation);
    std::vector<std::uint8_t> turned;
    ASSERT_TRUE(TurnJpegLosslessly(test_support::WithExifOrientation(plain, orientation), orientation, false, turned));
    const Decoded after = DecodeJpeg(turned, TJPF_RGB);
    ASSERT_TRUE(after.ok);
    const bool swap = orientation >= 5;
    ASSERT_EQ(after.width, swap ? 64 : 96);
    // Half a turn moves every pixel to its opposite; the others are checked
    // by their corners above. Lossless means within the decoder's rounding.
    if (orientation == 3) {
      int worst = 0;
      for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 96; ++x) {
          for (int c = 0; c < 3; ++c) {
            const int a = before.pixels[(static_cast<std::size_t>(y) * 96 + x) * 3 + c];
            const int b = after.pixels[(static_cast<std::size_t>(63 - y) * 96 + (95 - x)) * 3 + c];
            worst = std::max(worst, std::abs(a - b));
          }
        }
      }
      EXPECT_LE(worst, 2);
    }
  }
  // Not whole sampling units across the turn: refused, so the caller re-encodes.
  std::vector<std::uint8_t> out;
  EXPECT_FALSE(TurnJpegLosslessly(MakeJpeg(100, 70), 6, false, out));
  EXPECT_TRUE(out.empty());
}

// The stored size is chosen upright: a quarter-turned photo's stored width
// is its placed height.
TEST(PictureOrientation, StoredScaleIsChosenUpright) {
  PictureInfo info;
  info.format = PictureFormat::kJpeg;
  info.widthPx = 4000;
  info.heightPx = 3000;
  info.orientation = 6;  // upright 3000 x 4000
  // A portrait box of 141 x 183 pt needs 431 x 560 px upright: 1/4 gives 750 x 1000.
  const StoredScale s = ChooseStoredScale(info, 141, 183);
  EXPECT_FALSE(s.keepOriginal);
  EXPECT_EQ(s.num, 1);
  EXPECT_EQ(s.denom, 4);
  EXPECT_EQ(s.StoredWidthPx(), 750);
  EXPECT_EQ(s.StoredHeightPx(), 1000);
  // Upright as stored: the same photo is not turned.
  info.orientation = 1;
  EXPECT_EQ(ChooseStoredScale(info, 141, 183).orientation, 1);
}

}  // namespace
}  // namespace tavolen::spreadsheet::picture
