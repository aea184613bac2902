// Pictures.Insert's probe: which files become pictures, with what size and
// colour layout, and which fail with 1004 naming the file.

#include "spreadsheet/picture/picture_probe.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/app_error.h"
#include "test_support.h"

namespace tavolen::spreadsheet::picture {
namespace {

using namespace testing;

// Checks ProbePictureFile and ProbePictureBytes against pictures whose facts are known beforehand:
// stored photographs, JPEGs encoded during the test, and files that are cut, damaged or missing.
// Tables of ProbeCase, MadeCase and BadCase pair an input with its expected outcome, and a loop
// takes each row through the probe. Rows are filled by position, so the order of the members
// matters. Accepted pictures are compared through PictureInfo, refused ones through the AppError
// they throw. The tests share no changing state: what they write goes into a ScratchFolder of
// their own.
struct ProbeCase {
  const char* file;
  PictureFormat format;
  int width, height;
  JpegColour colour;
  int components;
  bool adobe;
  bool progressive;
};

// The photographs in tests/data/picture, copied from files shipped in Debian
// packages (their sources are in README.md there), with what their headers
// say. Of the 4.6 MB wallpaper only the first 64 KiB are kept: the probe
// reads the header alone.
const ProbeCase kSharedPhotos[] = {
    {"ColorfulCups_2560x1600.jpg", PictureFormat::kJpeg, 2560, 1600, JpegColour::kYCbCr, 3, false, true},
    {"Dune.jpg", PictureFormat::kJpeg, 1680, 1050, JpegColour::kYCbCr, 3, false, false},
    {"FallenLeaf_2560x1600.jpg", PictureFormat::kJpeg, 2560, 1600, JpegColour::kYCbCr, 3, false, false},
    {"IMG_0001.JPG", PictureFormat::kJpeg, 640, 480, JpegColour::kYCbCr, 3, false, false},
    {"Volna_5120x2880_first64k.jpg", PictureFormat::kJpeg, 5120, 2880, JpegColour::kYCbCr, 3, false, true},
    {"checkershadow_illusion4med_proof.jpg", PictureFormat::kPng, 84, 26, JpegColour::kYCbCr, 0, false, false},
    {"has-lens-info.jpg", PictureFormat::kJpeg, 205, 102, JpegColour::kYCbCr, 3, false, false},
    {"rose.jpg", PictureFormat::kJpeg, 70, 46, JpegColour::kYCbCr, 3, false, false},
    {"tower_grayscale.jpg", PictureFormat::kJpeg, 512, 512, JpegColour::kGray, 1, false, false},
    {"video-001.cmyk.jpg", PictureFormat::kJpeg, 150, 103, JpegColour::kCmyk, 4, true, false},
    {"現場写真01.jpg", PictureFormat::kJpeg, 751, 563, JpegColour::kYCbCr, 3, false, false},
};

// Uses EXPECT and not ASSERT, so one run shows every field that differs. The file name goes into
// each message because the reported line lies in this helper, whichever row failed.
void ExpectProbe(const ProbeCase& c, const PictureInfo& info) {
  EXPECT_EQ(info.format, c.format) << c.file;
  EXPECT_EQ(info.widthPx, c.width) << c.file;
  EXPECT_EQ(info.heightPx, c.height) << c.file;
  // A PNG row still has to fill the JPEG columns; its kYCbCr and 0 are placeholders and are not
  // compared.
  if (c.format == PictureFormat::kJpeg) {
    EXPECT_EQ(info.colour, c.colour) << c.file;
    EXPECT_EQ(info.components, c.components) << c.file;
    EXPECT_EQ(info.adobeMarker, c.adobe) << c.file;
    EXPECT_EQ(info.progressive, c.progressive) << c.file;
  }
}

TEST(PictureProbe, EveryFileOfTheSharedPhotoSet) {
  for (const ProbeCase& c : kSharedPhotos) {
    const std::string path = DataFile(c.file);
    // Stops the test with the path when a data file is absent; otherwise the probe's own exception
    // would end it with less to go on.
    ASSERT_TRUE(std::filesystem::is_regular_file(path)) << path;
    ExpectProbe(c, ProbePictureFile(path));
    // The same answer from the bytes.
    ExpectProbe(c, ProbePictureBytes(ReadBytes(path), path));
  }
}

// pixelFormat, subsamp and flags go to the encoder; colour, components and progressive are what
// the probe must then report.
struct MadeCase {
  const char* what;
  int pixelFormat, subsamp, flags;
  JpegColour colour;
  int components;
  bool progressive;
};

TEST(PictureProbe, JpegVariantsMadeHere) {
  const MadeCase cases[] = {
      {"baseline 4:2:0", TJPF_RGB, TJSAMP_420, 0, JpegColour::kYCbCr, 3, false},
      {"baseline 4:2:2", TJPF_RGB, TJSAMP_422, 0, JpegColour::kYCbCr, 3, false},
      {"baseline 4:4:4", TJPF_RGB, TJSAMP_444, 0, JpegColour::kYCbCr, 3, false},
      {"baseline 4:4:0", TJPF_RGB, TJSAMP_440, 0, JpegColour::kYCbCr, 3, false},
      {"baseline 4:1:1", TJPF_RGB, TJSAMP_411, 0, JpegColour::kYCbCr, 3, false},
      {"progressive 4:2:0", TJPF_RGB, TJSAMP_420, TJFLAG_PROGRESSIVE, JpegColour::kYCbCr, 3, true},
      {"grayscale", TJPF_GRAY, TJSAMP_GRAY, 0, JpegColour::kGray, 1, false},
      {"progressive grayscale", TJPF_GRAY, TJSAMP_GRAY, TJFLAG_PROGRESSIVE, JpegColour::kGray, 1, true},
      {"YCCK", TJPF_CMYK, TJSAMP_420, 0, JpegColour::kYcck, 4, false},
  };
  for (const MadeCase& c : cases) {
    // Neither side is a multiple of the 8-pixel block: 333 = 41 * 8 + 5 and 177 = 22 * 8 + 1. A
    // probe that returned the padded size, 336 x 184 for 8-pixel blocks, would fail here.
    const auto jpeg = MakeJpeg(333, 177, c.pixelFormat, c.subsamp, 85, c.flags);
    ASSERT_FALSE(jpeg.empty()) << c.what;
    const PictureInfo info = ProbePictureBytes(jpeg, c.what);
    EXPECT_EQ(info.format, PictureFormat::kJpeg) << c.what;
    EXPECT_EQ(info.widthPx, 333) << c.what;
    EXPECT_EQ(info.heightPx, 177) << c.what;
    EXPECT_EQ(info.colour, c.colour) << c.what;
    EXPECT_EQ(info.components, c.components) << c.what;
    EXPECT_EQ(info.progressive, c.progressive) << c.what;
    // Only the four-component row is expected to carry the Adobe marker, so the expectation comes
    // from the pixel format instead of a column of its own.
    EXPECT_EQ(info.adobeMarker, c.pixelFormat == TJPF_CMYK) << c.what;
  }
}

// The JPEG header may be longer than the part the probe reads first (a
// camera file with a large EXIF thumbnail, XMP and ICC segments).
TEST(PictureProbe, HeaderLongerThanTheFirstRead) {
  auto jpeg = MakeJpeg(64, 48);
  // Keeps only the two-byte start-of-image marker; the padding must come after it and before the
  // rest of the header.
  std::vector<std::uint8_t> big(jpeg.begin(), jpeg.begin() + 2);
  for (int i = 0; i < 8; ++i) {  // eight 60 KB APP1 segments: 480 KB of header
    // FF E1 is the APP1 marker and EA 62 its big-endian length, 60002, which counts the two length
    // bytes themselves. Hence 60000 bytes of filler follow; a wrong count would make the reader
    // look for the next marker in the wrong place.
    big.insert(big.end(), {0xFF, 0xE1, 0xEA, 0x62});
    big.insert(big.end(), 0xEA62 - 2, static_cast<std::uint8_t>('x'));
  }
  big.insert(big.end(), jpeg.begin() + 2, jpeg.end());
  // Goes through a file because ProbePictureBytes is handed all the bytes at once and would not
  // exercise a second read.
  ScratchFolder dir("longheader");
  WriteFile(dir.File("long.jpg"), big);
  const PictureInfo info = ProbePictureFile(dir.File("long.jpg"));
  EXPECT_EQ(info.widthPx, 64);
  EXPECT_EQ(info.heightPx, 48);
}

// A truncated JPEG whose header is complete is accepted: the part that is
// missing shows grey. One cut inside the header is refused.
TEST(PictureProbe, TruncatedJpegs) {
  const auto jpeg = MakeJpeg(320, 240);
  ScratchFolder dir("truncated");
  // Even the shortest cut, a fifth of the file, must still contain the whole header, or the case
  // would belong to the loop below.
  for (double keep : {0.9, 0.5, 0.2}) {
    std::vector<std::uint8_t> cut(jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(jpeg.size() * keep));
    WriteFile(dir.File("cut.jpg"), cut);
    const PictureInfo info = ProbePictureFile(dir.File("cut.jpg"));
    EXPECT_EQ(info.widthPx, 320) << keep;
    EXPECT_EQ(info.heightPx, 240) << keep;
  }
  // Absolute lengths, not shares, so the cut stays inside the header whatever the size of the
  // image data. At 3 bytes little more than the start-of-image marker is left.
  for (std::size_t keep : {std::size_t{3}, std::size_t{20}, std::size_t{150}}) {
    std::vector<std::uint8_t> cut(jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(keep));
    WriteFile(dir.File("head.jpg"), cut);
    try {
      ProbePictureFile(dir.File("head.jpg"));
      // Reached only when the probe did not throw. An exception of another type passes the catch
      // below and fails the test by itself.
      ADD_FAILURE() << "accepted a JPEG cut after " << keep << " bytes";
    } catch (const AppError& e) {
      EXPECT_EQ(e.number(), 1004);
      EXPECT_NE(e.description().find(dir.File("head.jpg")), std::string::npos);
      EXPECT_NE(e.description().find("壊れています"), std::string::npos) << e.description();
    }
  }
}

// Every name ends in .jpg whatever the bytes are, so the refusal has to come from the content.
struct BadCase {
  const char* name;
  std::vector<std::uint8_t> bytes;
  const char* reason;  // part of the description
};

TEST(PictureProbe, FilesThatAreNotUsablePicturesFailWith1004NamingTheFile) {
  const std::string text = "これは画像ではありません\r\n";
  // A PNG despite its extension, used as the sound original for the damaged copies.
  std::vector<std::uint8_t> png = ReadBytes(DataFile("checkershadow_illusion4med_proof.jpg"));
  std::vector<std::uint8_t> badPng = png;
  // The 8-byte signature and the 4-byte chunk length come first, so offset 12 is the first letter
  // of the chunk type: IHDR becomes XHDR.
  badPng[8 + 4] = 'X';  // first chunk is not IHDR
  std::vector<std::uint8_t> zeroPng = png;
  // The width is the big-endian number at offsets 16 to 19, right after the chunk type. For this
  // 84-pixel picture only the last of the four bytes was not already 0.
  zeroPng[16] = zeroPng[17] = zeroPng[18] = zeroPng[19] = 0;  // width 0
  // The reasons fall into four groups: no bytes, no known signature, a known but unsupported
  // format, and a JPEG or PNG that breaks off or contradicts itself. FF D8 FF alone already counts
  // as a JPEG, so it is reported as broken, not as unknown.
  const BadCase cases[] = {
      {"empty.jpg", {}, "ファイルが空です"},
      {"text.jpg", std::vector<std::uint8_t>(text.begin(), text.end()), "画像ファイルではありません"},
      {"zeros.jpg", std::vector<std::uint8_t>(100, 0), "画像ファイルではありません"},
      {"gif.jpg", {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0}, "対応していない画像形式です"},
      {"bmp.jpg", {'B', 'M', 0x3A, 0, 0, 0, 0, 0, 0, 0, 0x36, 0, 0, 0}, "対応していない画像形式です"},
      {"tiff.jpg", {'I', 'I', 0x2A, 0, 8, 0, 0, 0}, "対応していない画像形式です"},
      {"soi-only.jpg", {0xFF, 0xD8, 0xFF}, "壊れています"},
      {"bad-png.jpg", badPng, "壊れています"},
      {"zero-png.jpg", zeroPng, "壊れています"},
      {"png-signature-only.jpg", std::vector<std::uint8_t>(png.begin(), png.begin() + 8), "壊れています"},
  };
  ScratchFolder dir("bad");
  for (const BadCase& c : cases) {
    const std::string path = dir.File(c.name);
    WriteFile(path, c.bytes);
    try {
      ProbePictureFile(path);
      ADD_FAILURE() << "accepted " << c.name;
    } catch (const AppError& e) {
      EXPECT_EQ(e.number(), 1004) << c.name;
      EXPECT_NE(e.description().find(path), std::string::npos) << e.description();
      EXPECT_NE(e.description().find(c.reason), std::string::npos) << c.name << ": " << e.description();
    }
  }
}

TEST(PictureProbe, MissingFileFolderAndUnreadableFile) {
  ScratchFolder dir("missing");
  const std::string missing = dir.File("写真なし.jpg");
  // A missing parent folder must give the same "not found" message as a missing file.
  const std::string inMissingFolder = dir.File("no-such-folder/a.jpg");
  for (const std::string& path : {missing, inMissingFolder}) {
    try {
      ProbePictureFile(path);
      ADD_FAILURE() << path;
    } catch (const AppError& e) {
      EXPECT_EQ(e.number(), 1004);
      EXPECT_NE(e.description().find(path), std::string::npos);
      EXPECT_NE(e.description().find("見つかりません"), std::string::npos) << e.description();
    }
  }
  // A folder is not a picture file.
  std::filesystem::create_directories(dir.File("folder.jpg"));
  // The path exists, so the expected reason is that it cannot be read, not that it was not found.
  try {
    ProbePictureFile(dir.File("folder.jpg"));
    ADD_FAILURE();
  } catch (const AppError& e) {
    EXPECT_EQ(e.number(), 1004);
    EXPECT_NE(e.description().find("読み込めません"), std::string::npos) << e.description();
  }
  if (::geteuid() != 0) {  // root reads everything
    const std::string locked = dir.File("locked.jpg");
    WriteFile(locked, MakeJpeg(8, 8));
    // Permissions are dropped only after the content is written, since an ordinary user could not
    // open the file for writing afterwards.
    std::filesystem::permissions(locked, std::filesystem::perms::none);
    EXPECT_THROW(ProbePictureFile(locked), AppError);
  }
}

}  // namespace
}  // namespace tavolen::spreadsheet::picture
