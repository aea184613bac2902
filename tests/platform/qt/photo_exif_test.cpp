// A photograph's EXIF block: its orientation turns the preview upright, its
// DateTimeOriginal is the date the image list sorts by. The blocks are
// written here byte by byte into photos made on the spot.

#include <turbojpeg.h>

#include <QTemporaryDir>
#include <QtTest>
#include <optional>
#include <string>

#include "platform/qt/jpeg_preview.h"
#include "platform/photo_date.h"
#include "platform/qt/photo_exif.h"
#include "support/files.h"
#include "support/test_jpeg.h"

using namespace tavolen::platform;

namespace {

// 64 x 32 pixels: the top-left quarter red, the rest blue.
QByteArray CornerJpeg() {
  const int w = 64, h = 32;
  std::vector<std::uint8_t> px(static_cast<std::size_t>(w) * h * 3);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const bool red = x < w / 2 && y < h / 2;
      std::uint8_t* p = &px[(static_cast<std::size_t>(y) * w + x) * 3];
      p[0] = red ? 230 : 20;
      p[1] = 20;
      p[2] = red ? 20 : 230;
    }
  }
  const auto jpeg = tavolen::test_support::EncodeJpeg(px, w, h, TJPF_RGB, TJSAMP_444, 95);
  return QByteArray(reinterpret_cast<const char*>(jpeg.data()), static_cast<qsizetype>(jpeg.size()));
}

void Put16(QByteArray& b, int v, bool big) {
  if (big) {
    b.append(char(v >> 8)).append(char(v));
  } else {
    b.append(char(v)).append(char(v >> 8));
  }
}
void Put32(QByteArray& b, quint32 v, bool big) {
  if (big) {
    Put16(b, int(v >> 16), true);
    Put16(b, int(v & 0xFFFF), true);
  } else {
    Put16(b, int(v & 0xFFFF), false);
    Put16(b, int(v >> 16), false);
  }
}

// The JPEG with an APP1 EXIF segment right after its SOI: IFD0 with the
// orientation and, for a date, a pointer to an EXIF IFD holding
// DateTimeOriginal (19 characters and a NUL).
QByteArray WithExif(const QByteArray& jpeg, std::optional<int> orientation, std::optional<std::string> taken,
                    bool bigEndian = false) {
  QByteArray tiff = bigEndian ? QByteArray("MM\0*", 4) : QByteArray("II*\0", 4);
  Put32(tiff, 8, bigEndian);
  const int entries = (orientation ? 1 : 0) + (taken ? 1 : 0);
  const quint32 exifIfd = 8 + 2 + 12 * entries + 4;
  Put16(tiff, entries, bigEndian);
  if (orientation) {
    Put16(tiff, 0x0112, bigEndian);
    Put16(tiff, 3, bigEndian);  // SHORT
    Put32(tiff, 1, bigEndian);
    Put16(tiff, *orientation, bigEndian);
    Put16(tiff, 0, bigEndian);
  }
  if (taken) {
    Put16(tiff, 0x8769, bigEndian);
    Put16(tiff, 4, bigEndian);  // LONG
    Put32(tiff, 1, bigEndian);
    Put32(tiff, exifIfd, bigEndian);
  }
  Put32(tiff, 0, bigEndian);
  if (taken) {
    Put16(tiff, 1, bigEndian);
    Put16(tiff, 0x9003, bigEndian);
    Put16(tiff, 2, bigEndian);  // ASCII
    Put32(tiff, 20, bigEndian);
    Put32(tiff, exifIfd + 2 + 12 + 4, bigEndian);
    Put32(tiff, 0, bigEndian);
    QByteArray text = QByteArray::fromStdString(*taken);
    text.resize(20, '\0');
    tiff.append(text);
  }
  QByteArray app1("\xFF\xE1", 2);
  const int length = 2 + 6 + static_cast<int>(tiff.size());
  app1.append(char(length >> 8)).append(char(length & 0xFF));
  app1.append(QByteArray("Exif\0\0", 6)).append(tiff);
  return jpeg.left(2) + app1 + jpeg.mid(2);
}

QString WriteTemp(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
  const QString path = dir.filePath(name);
  tavolen::test_support::WriteFile(path.toStdString(), bytes.toStdString());
  return path;
}

bool Red(const QImage& image, int x, int y) {
  const QRgb c = image.pixel(x, y);
  return qRed(c) > 150 && qBlue(c) < 100;
}

// The date is read by the core (platform/photo_date.h); the photographs with
// EXIF blocks are made here.
std::optional<LocalDateTime> DateTimeOriginalOf(const QString& path) {
  return ReadDateTimeOriginal(path.toStdString());
}

}  // namespace

class PhotoExifTest : public QObject {
  Q_OBJECT
 private slots:
  void orientationIsRead_data() {
    QTest::addColumn<QByteArray>("jpeg");
    QTest::addColumn<int>("orientation");
    const QByteArray plain = CornerJpeg();
    QTest::newRow("no EXIF") << plain << 1;
    QTest::newRow("EXIF without orientation") << WithExif(plain, std::nullopt, "2024:05:12 09:30:00") << 1;
    QTest::newRow("6, Intel order") << WithExif(plain, 6, std::nullopt) << 6;
    QTest::newRow("8, Motorola order") << WithExif(plain, 8, std::nullopt, true) << 8;
    QTest::newRow("3 beside a date") << WithExif(plain, 3, "2024:05:12 09:30:00") << 3;
    QTest::newRow("9 is no orientation") << WithExif(plain, 9, std::nullopt) << 1;
    QTest::newRow("0 is no orientation") << WithExif(plain, 0, std::nullopt) << 1;
    QTest::newRow("cut inside the block") << WithExif(plain, 6, std::nullopt).left(20) << 1;
  }
  void orientationIsRead() {
    QFETCH(QByteArray, jpeg);
    QFETCH(int, orientation);
    QCOMPARE(ExifOrientation(jpeg), orientation);
  }

  void previewIsUpright_data() {
    QTest::addColumn<int>("orientation");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QPoint>("redCorner");  // 0/1 for left/right, top/bottom
    QTest::newRow("1 as stored") << 1 << QSize(64, 32) << QPoint(0, 0);
    QTest::newRow("2 mirrored") << 2 << QSize(64, 32) << QPoint(1, 0);
    QTest::newRow("3 half a turn") << 3 << QSize(64, 32) << QPoint(1, 1);
    QTest::newRow("4 flipped") << 4 << QSize(64, 32) << QPoint(0, 1);
    QTest::newRow("5 transposed") << 5 << QSize(32, 64) << QPoint(0, 0);
    QTest::newRow("6 a quarter clockwise") << 6 << QSize(32, 64) << QPoint(1, 0);
    QTest::newRow("7 transversed") << 7 << QSize(32, 64) << QPoint(1, 1);
    QTest::newRow("8 a quarter anticlockwise") << 8 << QSize(32, 64) << QPoint(0, 1);
  }
  void previewIsUpright() {
    QFETCH(int, orientation);
    QFETCH(QSize, size);
    QFETCH(QPoint, redCorner);
    const QImage image = DecodeJpegPreview(WithExif(CornerJpeg(), orientation, std::nullopt), QSize(64, 64));
    QCOMPARE(image.size(), size);
    const int w = size.width(), h = size.height();
    for (int cx = 0; cx < 2; ++cx) {
      for (int cy = 0; cy < 2; ++cy) {
        const bool expected = QPoint(cx, cy) == redCorner;
        QVERIFY2(Red(image, cx * w / 2 + w / 4, cy * h / 2 + h / 4) == expected,
                 qPrintable(QString("quarter %1,%2").arg(cx).arg(cy)));
      }
    }
  }

  void dateTakenIsRead() {
    QTemporaryDir dir;
    const QByteArray plain = CornerJpeg();
    const auto taken = DateTimeOriginalOf(WriteTemp(dir, "a.jpg", WithExif(plain, 6, "2024:05:12 09:30:07")));
    QVERIFY(taken.has_value());
    QCOMPARE(*taken, (LocalDateTime{2024, 5, 12, 9, 30, 7}));
    const auto big = DateTimeOriginalOf(WriteTemp(dir, "b.jpg", WithExif(plain, std::nullopt, "1999:12:31 23:59:59", true)));
    QVERIFY(big.has_value());
    QCOMPARE(*big, (LocalDateTime{1999, 12, 31, 23, 59, 59}));
    // No date, an empty date as cameras write it, a date that is none, no file.
    QVERIFY(!DateTimeOriginalOf(WriteTemp(dir, "c.jpg", plain)));
    QVERIFY(!DateTimeOriginalOf(WriteTemp(dir, "d.jpg", WithExif(plain, 1, "0000:00:00 00:00:00"))));
    QVERIFY(!DateTimeOriginalOf(WriteTemp(dir, "e.jpg", WithExif(plain, 1, "2024:13:01 10:00:00"))));
    QVERIFY(!DateTimeOriginalOf(WriteTemp(dir, "f.jpg", WithExif(plain, 1, "2024-05-12 09:30:07"))));
    QVERIFY(!DateTimeOriginalOf(dir.filePath("missing.jpg")));
    QVERIFY(!DateTimeOriginalOf(dir.path()));
  }
};

QTEST_MAIN(PhotoExifTest)
#include "photo_exif_test.moc"
