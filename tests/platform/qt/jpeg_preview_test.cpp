// Decoding photos at about the preview box's size.

#include <turbojpeg.h>

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "platform/qt/jpeg_preview.h"
#include "support/files.h"

using tavolen::platform::ChoosePreviewScale;
using tavolen::platform::DecodeJpegPreview;

namespace {

// tests/data/ui/main/photos/<name>, the photographs of the main window tests.
QString Photo(const QString& name) {
  return QString::fromStdString(tavolen::test_support::DataPath("ui/main/photos/" + name.toStdString()));
}

QByteArray ReadAll(const QString& path) {
  return QByteArray::fromStdString(tavolen::test_support::ReadFile(path.toStdString()));
}

// A JPEG of the given size in one flat colour.
QByteArray FlatJpeg(int width, int height, QRgb colour, int pixelFormat = TJPF_RGB) {
  tjhandle handle = tjInitCompress();
  const int channels = tjPixelSize[pixelFormat];
  std::vector<unsigned char> pixels(static_cast<std::size_t>(width) * height * channels);
  for (std::size_t i = 0; i < pixels.size(); i += channels) {
    if (pixelFormat == TJPF_GRAY) {
      pixels[i] = static_cast<unsigned char>(qGray(colour));
    } else {
      pixels[i] = static_cast<unsigned char>(qRed(colour));
      pixels[i + 1] = static_cast<unsigned char>(qGreen(colour));
      pixels[i + 2] = static_cast<unsigned char>(qBlue(colour));
    }
  }
  unsigned char* out = nullptr;
  unsigned long size = 0;
  tjCompress2(handle, pixels.data(), width, 0, height, pixelFormat, &out, &size,
              pixelFormat == TJPF_GRAY ? TJSAMP_GRAY : TJSAMP_420, 90, 0);
  QByteArray bytes(reinterpret_cast<const char*>(out), static_cast<qsizetype>(size));
  tjFree(out);
  tjDestroy(handle);
  return bytes;
}

bool Near(QRgb a, QRgb b, int tolerance = 12) {
  return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
         std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

}  // namespace

class JpegPreviewTest : public QObject {
  Q_OBJECT
 private slots:
  void scaleIsTheSmallestThatCoversTheBox_data();
  void scaleIsTheSmallestThatCoversTheBox();
  void photosDecodeAtTheChosenScale_data();
  void photosDecodeAtTheChosenScale();
  void coloursSurviveDecoding();
  void cmykPhotoGivesItsColours();
  void whatIsNoJpegGivesNoPicture_data();
  void whatIsNoJpegGivesNoPicture();
  void aCutShortPhotoGivesWhatItHolds();
};

void JpegPreviewTest::scaleIsTheSmallestThatCoversTheBox_data() {
  QTest::addColumn<QSize>("image");
  QTest::addColumn<QSize>("box");
  QTest::addColumn<QSize>("decoded");
  QTest::newRow("18 MP photo: 1/8") << QSize(4896, 3672) << QSize(183, 115) << QSize(612, 459);
  QTest::newRow("640x480: 3/8") << QSize(640, 480) << QSize(183, 115) << QSize(240, 180);
  QTest::newRow("height decides") << QSize(2000, 300) << QSize(183, 115) << QSize(1000, 150);
  QTest::newRow("exactly the box at 1/2") << QSize(366, 230) << QSize(183, 115) << QSize(183, 115);
  QTest::newRow("just below half: 5/8") << QSize(364, 228) << QSize(183, 115) << QSize(228, 143);
  QTest::newRow("smaller than the box: full size") << QSize(70, 46) << QSize(183, 115) << QSize(70, 46);
  QTest::newRow("narrower than the box: full size") << QSize(150, 1000) << QSize(183, 115) << QSize(150, 1000);
  QTest::newRow("rounded up") << QSize(1001, 1001) << QSize(100, 100) << QSize(126, 126);
}

void JpegPreviewTest::scaleIsTheSmallestThatCoversTheBox() {
  QFETCH(QSize, image);
  QFETCH(QSize, box);
  QFETCH(QSize, decoded);
  const auto scale = ChoosePreviewScale(image.width(), image.height(), box.width(), box.height());
  QCOMPARE(QSize(scale.width, scale.height), decoded);
  QVERIFY(scale.num <= scale.denom);
}

void JpegPreviewTest::photosDecodeAtTheChosenScale_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<QSize>("decoded");
  QTest::newRow("640x480 colour") << "IMG_0001.JPG" << QSize(240, 180);
  QTest::newRow("grey 512x512") << "tower_grayscale.jpg" << QSize(192, 192);
  QTest::newRow("tiny, full size") << "rose.jpg" << QSize(70, 46);
  QTest::newRow("upright by its orientation tag") << "has-lens-info.jpg" << QSize(102, 205);
  QTest::newRow("japanese name") << "現場写真.jpg" << QSize(70, 46);
}

void JpegPreviewTest::photosDecodeAtTheChosenScale() {
  QFETCH(QString, name);
  QFETCH(QSize, decoded);
  const QImage image = DecodeJpegPreview(Photo(name), QSize(183, 115));
  QVERIFY(!image.isNull());
  QCOMPARE(image.size(), decoded);
}

void JpegPreviewTest::coloursSurviveDecoding() {
  const QRgb orange = qRgb(240, 130, 20);
  const QImage colour = DecodeJpegPreview(FlatJpeg(1600, 1200, orange), QSize(183, 115));
  QCOMPARE(colour.size(), QSize(200, 150));
  QVERIFY(Near(colour.pixel(100, 75), orange));
  const QImage grey = DecodeJpegPreview(FlatJpeg(800, 800, qRgb(90, 90, 90), TJPF_GRAY), QSize(183, 115));
  QVERIFY(Near(grey.pixel(10, 10), qRgb(90, 90, 90), 3));
}

void JpegPreviewTest::cmykPhotoGivesItsColours() {
  const QImage image = DecodeJpegPreview(Photo("video-001.cmyk.jpg"), QSize(183, 115));
  QCOMPARE(image.size(), QSize(150, 103));
  // Against another decoder's RGB: a wrong ink conversion (not inverted,
  // channels swapped, black ignored) is far off on most pixels.
  const QImage reference(QStringLiteral(TAVOLEN_TEST_DATA_DIR "/ui/main/video-001.cmyk.reference.png"));
  QCOMPARE(reference.size(), image.size());
  qint64 difference = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QRgb a = image.pixel(x, y);
      const QRgb b = reference.pixel(x, y);
      difference += std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
    }
  }
  const double perChannel = static_cast<double>(difference) / (3.0 * image.width() * image.height());
  QVERIFY2(perChannel < 8.0, qPrintable(QString::number(perChannel)));
}

void JpegPreviewTest::whatIsNoJpegGivesNoPicture_data() {
  QTest::addColumn<QByteArray>("bytes");
  QTest::newRow("PNG named .jpg") << ReadAll(Photo("checkershadow_illusion4med_proof.jpg"));
  QTest::newRow("empty") << QByteArray();
  QTest::newRow("text") << QByteArray("not a photo at all");
  QTest::newRow("start of image marker only") << QByteArray("\xFF\xD8", 2);
  QTest::newRow("header cut inside") << ReadAll(Photo("rose.jpg")).left(40);
}

void JpegPreviewTest::whatIsNoJpegGivesNoPicture() {
  QFETCH(QByteArray, bytes);
  QTemporaryDir folder;
  const QString path = folder.filePath("x.jpg");
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly));
  file.write(bytes);
  file.close();
  QVERIFY(DecodeJpegPreview(bytes, QSize(183, 115)).isNull());
  QVERIFY(DecodeJpegPreview(path, QSize(183, 115)).isNull());
}

void JpegPreviewTest::aCutShortPhotoGivesWhatItHolds() {
  // Missing and folder "files" give nothing; a photo cut in its data gives
  // the lines it holds (or nothing), never a crash.
  QTemporaryDir folder;
  QVERIFY(DecodeJpegPreview(folder.filePath("gone.jpg"), QSize(183, 115)).isNull());
  QVERIFY(DecodeJpegPreview(folder.path(), QSize(183, 115)).isNull());
  const QByteArray whole = ReadAll(Photo("IMG_0001.JPG"));
  const QImage half = DecodeJpegPreview(whole.left(whole.size() / 2), QSize(183, 115));
  QVERIFY(half.isNull() || half.size() == QSize(240, 180));
}

QTEST_MAIN(JpegPreviewTest)
#include "jpeg_preview_test.moc"
