// Photos whose header claims more pixels than any camera takes get no
// preview at once, instead of holding the window while the decoder works
// through billions of pixels of missing data. Found by fuzzing the preview.

#include <turbojpeg.h>

#include <QFile>
#include <QtTest>
#include <vector>

#include "platform/qt/jpeg_preview.h"

using tavolen::platform::DecodeJpegPreview;

namespace {

// A small grey JPEG whose frame header is changed to claim the given size:
// the scan data covers 16 x 16 pixels, the rest is missing, as in a damaged
// or hostile file.
QByteArray ClaimedSize(int width, int height) {
  tjhandle handle = tjInitCompress();
  std::vector<unsigned char> pixels(16 * 16, 128);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  tjCompress2(handle, pixels.data(), 16, 0, 16, TJPF_GRAY, &out, &size, TJSAMP_GRAY, 90, 0);
  QByteArray b(reinterpret_cast<const char*>(out), static_cast<qsizetype>(size));
  tjFree(out);
  tjDestroy(handle);
  const qsizetype sof = b.indexOf(QByteArray::fromHex("ffc0"));
  if (sof < 0) return {};
  b[sof + 5] = static_cast<char>(height >> 8);
  b[sof + 6] = static_cast<char>(height & 0xFF);
  b[sof + 7] = static_cast<char>(width >> 8);
  b[sof + 8] = static_cast<char>(width & 0xFF);
  return b;
}

}  // namespace

class JpegPreviewLimitsTest : public QObject {
  Q_OBJECT
 private slots:
  void claimedSizes_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<bool>("preview");
    QTest::newRow("65535 x 65535") << 65535 << 65535 << false;
    QTest::newRow("63272 x 58085") << 63272 << 58085 << false;
    QTest::newRow("32768 x 32769") << 32768 << 32769 << false;
    QTest::newRow("16384 x 16384") << 16384 << 16384 << true;
    QTest::newRow("4000 x 3000") << 4000 << 3000 << true;
  }
  void claimedSizes() {
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(bool, preview);
    const QImage image = DecodeJpegPreview(ClaimedSize(width, height), QSize(161, 121));
    QCOMPARE(!image.isNull(), preview);
  }

  // A long thin photo covers a large box only at a large scale: the preview
  // is refused rather than decoded into hundreds of megabytes (found by
  // fuzzing the preview with a memory limit: 371 bytes took 415 MB).
  void thinPhotosInALargeBox_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::newRow("65535 x 3200") << 65535 << 3200;
    QTest::newRow("3200 x 65535") << 3200 << 65535;
    QTest::newRow("40000 x 1000") << 40000 << 1000;
  }
  void thinPhotosInALargeBox() {
    QFETCH(int, width);
    QFETCH(int, height);
    const QImage image = DecodeJpegPreview(ClaimedSize(width, height), QSize(1200, 900));
    QVERIFY2(static_cast<qint64>(image.width()) * image.height() <= 16LL * 1024 * 1024,
             qPrintable(QString("%1 x %2").arg(image.width()).arg(image.height())));
  }

  // The kept fuzz input itself: 297 bytes, CMYK, 63,272 x 58,085 pixels.
  void keptInput() {
    QFile file(TAVOLEN_SOURCE_DIR "/fuzz/corpus/preview/claims-63272x58085-cmyk.jpg");
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    QCOMPARE(bytes.size(), 297);
    QVERIFY(DecodeJpegPreview(bytes, QSize(161, 121)).isNull());
  }
};

QTEST_MAIN(JpegPreviewLimitsTest)
#include "jpeg_preview_limits_test.moc"
