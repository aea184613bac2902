#include "platform/qt/photo_exif.h"

#include "platform/photo_orientation.h"

#include <QTransform>

namespace tavolen::platform {

int ExifOrientation(const QByteArray& jpeg) {
  return ExifOrientation(reinterpret_cast<const std::uint8_t*>(jpeg.constData()), static_cast<std::size_t>(jpeg.size()));
}

QImage Upright(QImage image, int orientation) {
  // Mirror (2, 7) or flip (4, 5) first, then a quarter turn clockwise (5 to 7);
  // 3 is both mirrors, 8 three quarter turns.
  switch (orientation) {
    case 2: return image.mirrored(true, false);
    case 3: return image.mirrored(true, true);
    case 4: return image.mirrored(false, true);
    case 5: return image.mirrored(false, true).transformed(QTransform().rotate(90));
    case 6: return image.transformed(QTransform().rotate(90));
    case 7: return image.mirrored(true, false).transformed(QTransform().rotate(90));
    case 8: return image.transformed(QTransform().rotate(270));
    default: return image;
  }
}

}  // namespace tavolen::platform
