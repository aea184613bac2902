#pragma once
// Decoding a JPEG photo for a small preview box, upright by its EXIF
// orientation. The decoder scales while it
// decodes (by 1/8, 2/8, ... 8/8), so a 12-megapixel photo costs about as much
// as its preview, not as much as its full size.

#include <QImage>
#include <QSize>
#include <QString>

namespace tavolen::platform {

struct PreviewScale {
  int num = 1;    // scaling factor num/denom
  int denom = 1;
  int width = 0;  // decoded size
  int height = 0;
};

// The smallest scaling factor of at most 1 whose result still covers a box
// of boxWidth x boxHeight pixels in both directions; 1/1 when even the full
// size does not cover it (the box then stretches the picture).
PreviewScale ChoosePreviewScale(int imageWidth, int imageHeight, int boxWidth, int boxHeight);

// The JPEG file decoded at the scale above. A null image when the file
// cannot be read or the decoder rejects it (not a JPEG, cut short before the
// first line, too large to hold). Grey, colour and CMYK photos give RGB.
QImage DecodeJpegPreview(const QString& path, QSize box);

// The same for bytes already in memory.
QImage DecodeJpegPreview(const QByteArray& jpeg, QSize box);

}  // namespace tavolen::platform
