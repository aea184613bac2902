#include "platform/qt/jpeg_preview.h"

#include "platform/qt/photo_exif.h"

#include <turbojpeg.h>

#include <QFile>
#include <QFileInfo>

#include <cstdint>
#include <limits>

namespace tavolen::platform {
namespace {

// Larger previews than this are refused rather than allocated (a header may
// claim up to 65,535 x 65,535 pixels, and a long thin one covers the box only
// at a large scale). A CMYK photo is decoded into two images of 4 bytes a
// pixel, so a preview holds at most 128 MB.
constexpr std::int64_t kMaxPreviewPixels = 16LL * 1024 * 1024;
// Decoding costs as much as the photo's own size, however small the scale: a
// file of a few hundred bytes claiming 60,000 x 60,000 pixels held the window
// for seconds. No camera takes photos beyond a gigapixel; such a header gets
// no preview.
constexpr std::int64_t kMaxSourcePixels = 1024LL * 1024 * 1024;

int Scaled(int dimension, int num, int denom) {
  return static_cast<int>((static_cast<std::int64_t>(dimension) * num + denom - 1) / denom);
}

class Decompressor {
 public:
  Decompressor() : handle_(tjInitDecompress()) {}
  ~Decompressor() {
    if (handle_) tjDestroy(handle_);
  }
  Decompressor(const Decompressor&) = delete;
  Decompressor& operator=(const Decompressor&) = delete;
  tjhandle get() const { return handle_; }

 private:
  tjhandle handle_;
};

// A decode that ends with a warning (corrupt or truncated data) still filled
// the lines it could; those are worth showing.
bool Succeeded(tjhandle handle, int result) {
  return result == 0 || tjGetErrorCode(handle) == TJERR_WARNING;
}

QImage DecodeAsStored(const QByteArray& jpeg, QSize box);

}  // namespace

PreviewScale ChoosePreviewScale(int imageWidth, int imageHeight, int boxWidth, int boxHeight) {
  PreviewScale best{1, 1, imageWidth, imageHeight};
  int count = 0;
  const tjscalingfactor* factors = tjGetScalingFactors(&count);
  if (factors == nullptr) return best;
  for (int i = 0; i < count; ++i) {
    const tjscalingfactor f = factors[i];
    if (f.num > f.denom) continue;  // never enlarge while decoding
    const int w = Scaled(imageWidth, f.num, f.denom);
    const int h = Scaled(imageHeight, f.num, f.denom);
    if (w < boxWidth || h < boxHeight) continue;
    if (static_cast<std::int64_t>(w) * h < static_cast<std::int64_t>(best.width) * best.height) {
      best = PreviewScale{f.num, f.denom, w, h};
    }
  }
  return best;
}

QImage DecodeJpegPreview(const QByteArray& jpeg, QSize box) {
  if (jpeg.isEmpty()) return {};
  // Decoded as stored, turned upright at the end: a photograph stored on its
  // side covers the box turned by a quarter.
  const int orientation = ExifOrientation(jpeg);
  return Upright(DecodeAsStored(jpeg, orientation >= 5 ? box.transposed() : box), orientation);
}

namespace {

QImage DecodeAsStored(const QByteArray& jpeg, QSize box) {
  Decompressor decompressor;
  tjhandle handle = decompressor.get();
  if (handle == nullptr) return {};

  const auto* data = reinterpret_cast<const unsigned char*>(jpeg.constData());
  const auto size = static_cast<unsigned long>(jpeg.size());
  int width = 0, height = 0, subsampling = 0, colorspace = 0;
  if (tjDecompressHeader3(handle, data, size, &width, &height, &subsampling, &colorspace) != 0) return {};
  if (width <= 0 || height <= 0) return {};
  if (static_cast<std::int64_t>(width) * height > kMaxSourcePixels) return {};

  const PreviewScale scale = ChoosePreviewScale(width, height, box.width(), box.height());
  if (static_cast<std::int64_t>(scale.width) * scale.height > kMaxPreviewPixels) return {};

  const int flags = TJFLAG_FASTDCT | TJFLAG_FASTUPSAMPLE;
  const bool cmyk = colorspace == TJCS_CMYK || colorspace == TJCS_YCCK;
  if (!cmyk) {
    QImage image(scale.width, scale.height, QImage::Format_RGBX8888);
    if (image.isNull()) return {};
    const int result = tjDecompress2(handle, data, size, image.bits(), scale.width,
                                     static_cast<int>(image.bytesPerLine()), scale.height, TJPF_RGBX, flags);
    if (!Succeeded(handle, result)) return {};
    return image;
  }

  // The decoder gives CMYK samples as stored; photo editors store them
  // inverted (0 = full ink), so each channel times black is the light left.
  QImage inks(scale.width, scale.height, QImage::Format_RGBX8888);  // 4 bytes per pixel: C M Y K
  if (inks.isNull()) return {};
  const int result = tjDecompress2(handle, data, size, inks.bits(), scale.width,
                                   static_cast<int>(inks.bytesPerLine()), scale.height, TJPF_CMYK, flags);
  if (!Succeeded(handle, result)) return {};
  QImage image(scale.width, scale.height, QImage::Format_RGB32);
  if (image.isNull()) return {};
  for (int y = 0; y < scale.height; ++y) {
    const uchar* in = inks.constScanLine(y);
    auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < scale.width; ++x, in += 4) {
      const int k = in[3];
      out[x] = qRgb(in[0] * k / 255, in[1] * k / 255, in[2] * k / 255);
    }
  }
  return image;
}

}  // namespace

QImage DecodeJpegPreview(const QString& path, QSize box) {
  // Only plain files: opening a pipe that happens to end in .jpg would wait for a writer.
  if (!QFileInfo(path).isFile()) return {};
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  const qint64 length = file.size();
  if (length <= 0 || length > std::numeric_limits<int>::max()) return {};
  return DecodeJpegPreview(file.readAll(), box);
}

}  // namespace tavolen::platform
