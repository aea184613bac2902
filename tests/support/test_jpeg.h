#pragma once
// Photographs made on the spot with TurboJPEG for the picture, drawing and
// preview tests, and decoding them back.

#include <turbojpeg.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

namespace tavolen::test_support {

// Pixels that compress like a photo: smooth gradients with deterministic
// noise. `channels` 1, 3 or 4.
inline std::vector<std::uint8_t> PhotoPixels(int w, int h, int channels, unsigned seed = 1) {
  std::vector<std::uint8_t> px(static_cast<std::size_t>(w) * h * channels);
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> noise(-12, 12);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      for (int c = 0; c < channels; ++c) {
        int v = (c == 0 ? x * 255 / w : c == 1 ? y * 255 / h : c == 2 ? ((x + y) * 255) / (w + h) : 64) +
                noise(rng);
        px[(static_cast<std::size_t>(y) * w + x) * channels + c] = static_cast<std::uint8_t>(std::clamp(v, 0, 255));
      }
    }
  }
  return px;
}

// Encodes pixels as a JPEG. `pixelFormat` TJPF_RGB, TJPF_GRAY or TJPF_CMYK.
inline std::vector<std::uint8_t> EncodeJpeg(const std::vector<std::uint8_t>& px, int w, int h, int pixelFormat,
                                            int subsamp, int quality = 90, int flags = 0) {
  tjhandle c = tjInitCompress();
  unsigned char* buf = nullptr;
  unsigned long size = 0;
  const int rc = tjCompress2(c, px.data(), w, 0, h, pixelFormat, &buf, &size, subsamp, quality, flags);
  std::vector<std::uint8_t> out;
  if (rc == 0) out.assign(buf, buf + size);
  tjFree(buf);
  tjDestroy(c);
  return out;
}

inline std::vector<std::uint8_t> MakeJpeg(int w, int h, int pixelFormat = TJPF_RGB, int subsamp = TJSAMP_420,
                                          int quality = 90, int flags = 0, unsigned seed = 1) {
  const int channels = pixelFormat == TJPF_GRAY ? 1 : pixelFormat == TJPF_CMYK ? 4 : 3;
  return EncodeJpeg(PhotoPixels(w, h, channels, seed), w, h, pixelFormat, subsamp, quality, flags);
}

// The JPEG with an APP1 EXIF block right after its SOI whose IFD0 holds one
// Orientation entry of `orientation` (Intel byte order, or Motorola).
inline std::vector<std::uint8_t> WithExifOrientation(const std::vector<std::uint8_t>& jpeg, int orientation,
                                                     bool motorola = false) {
  auto u16 = [motorola](std::vector<std::uint8_t>& b, unsigned v) {
    if (motorola) {
      b.push_back(static_cast<std::uint8_t>(v >> 8));
      b.push_back(static_cast<std::uint8_t>(v));
    } else {
      b.push_back(static_cast<std::uint8_t>(v));
      b.push_back(static_cast<std::uint8_t>(v >> 8));
    }
  };
  auto u32 = [&](std::vector<std::uint8_t>& b, unsigned v) {
    if (motorola) {
      u16(b, v >> 16);
      u16(b, v & 0xFFFF);
    } else {
      u16(b, v & 0xFFFF);
      u16(b, v >> 16);
    }
  };
  std::vector<std::uint8_t> tiff = {static_cast<std::uint8_t>(motorola ? 'M' : 'I'),
                                    static_cast<std::uint8_t>(motorola ? 'M' : 'I')};
  u16(tiff, 42);
  u32(tiff, 8);  // IFD0
  u16(tiff, 1);  // one entry
  u16(tiff, 0x0112);
  u16(tiff, 3);  // SHORT
  u32(tiff, 1);
  u16(tiff, static_cast<unsigned>(orientation));
  u16(tiff, 0);
  u32(tiff, 0);  // no next IFD
  std::vector<std::uint8_t> app1 = {0xFF, 0xE1, 0, 0, 'E', 'x', 'i', 'f', 0, 0};
  app1.insert(app1.end(), tiff.begin(), tiff.end());
  const std::size_t length = app1.size() - 2;
  app1[2] = static_cast<std::uint8_t>(length >> 8);
  app1[3] = static_cast<std::uint8_t>(length);
  std::vector<std::uint8_t> out(jpeg.begin(), jpeg.begin() + 2);
  out.insert(out.end(), app1.begin(), app1.end());
  out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
  return out;
}

struct Decoded {
  int width = 0, height = 0, subsamp = -1, colorspace = -1;
  bool ok = false;
  std::vector<std::uint8_t> pixels;  // in the requested format
};

inline Decoded DecodeJpeg(const std::vector<std::uint8_t>& jpeg, int pixelFormat) {
  Decoded d;
  tjhandle h = tjInitDecompress();
  if (tjDecompressHeader3(h, jpeg.data(), static_cast<unsigned long>(jpeg.size()), &d.width, &d.height, &d.subsamp,
                          &d.colorspace) == 0) {
    const int channels = tjPixelSize[pixelFormat];
    d.pixels.resize(static_cast<std::size_t>(d.width) * d.height * channels);
    const int rc = tjDecompress2(h, jpeg.data(), static_cast<unsigned long>(jpeg.size()), d.pixels.data(), d.width, 0,
                                 d.height, pixelFormat, 0);
    d.ok = rc == 0 || tjGetErrorCode(h) == TJERR_WARNING;
  }
  tjDestroy(h);
  return d;
}

}  // namespace tavolen::test_support
