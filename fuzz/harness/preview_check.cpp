/*
 * Decodes the input for one of three preview boxes. A null image is an accepted answer, and a
 * failure names the sizes of both image and box.
 */
#include "preview_check.h"

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <string>

#include "platform/qt/jpeg_preview.h"

namespace tavolen::fuzz {

void Preview(Input in) {
  // The box the main window uses, a tiny one and one larger than most inputs.
  static const QSize kBoxes[] = {QSize(161, 121), QSize(1, 1), QSize(1200, 900)};
  // An input of 10 bytes gives index 1, the one-pixel box.
  const QSize box = kBoxes[in.size() % 3];
  // The explicit length keeps zero bytes inside the input from ending it early.
  const QByteArray bytes(reinterpret_cast<const char*>(in.data()), static_cast<qsizetype>(in.size()));
  const QImage image = platform::DecodeJpegPreview(bytes, box);
  if (image.isNull()) return;
  const bool covers = image.width() >= box.width() && image.height() >= box.height();
  const bool full = image.width() <= box.width() || image.height() <= box.height();
  if (image.width() > 0 && image.height() > 0 && (covers || full)) return;
  Check(false, "preview of " + std::to_string(image.width()) + "x" + std::to_string(image.height()) + " for a box of " +
                   std::to_string(box.width()) + "x" + std::to_string(box.height()));
}

}  // namespace tavolen::fuzz
