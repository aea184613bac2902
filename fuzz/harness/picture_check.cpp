/*
 * Prepares the input for one of four placed sizes, then probes any re-encoded result as if it were
 * a new file and compares it with what the preparation reported. Input refused with AppError ends
 * the check quietly, but a stored picture that does not probe is a failure. An empty stored buffer
 * means there is no re-encoded picture to compare.
 */
#include "picture_check.h"

#include "core/app_error.h"
#include "spreadsheet/picture/picture_compress.h"
#include "spreadsheet/picture/picture_probe.h"

namespace tavolen::fuzz {

void Picture(Input in) {
  using namespace spreadsheet::picture;
  static const double kPlaced[][2] = {{1, 1}, {12, 9}, {72, 54}, {183, 141}};
  // An input of 10 bytes gives index 2, the 72 by 54 size.
  const auto& size = kPlaced[in.size() % 4];
  PreparedInMemory prepared;
  try {
    prepared = PreparePictureBytes(in, size[0], size[1], "input.jpg");
  } catch (const AppError&) {
    return;
  }
  Check(prepared.info.widthPx > 0 && prepared.info.heightPx > 0, "a probed picture without pixels");
  if (prepared.stored.empty()) return;
  Check(prepared.info.format == PictureFormat::kJpeg, "a picture other than JPEG was re-encoded");
  // A turned photograph keeps its upright bytes whatever their size.
  Check(prepared.stored.size() < in.size() || prepared.scale.orientation != 1, "a re-encoded picture that is not smaller");
  PictureInfo stored;
  try {
    stored = ProbePictureBytes(prepared.stored, "stored.jpg");
  } catch (const AppError& e) {
    Check(false, "the stored picture does not probe: " + e.description());
  }
  Check(stored.format == PictureFormat::kJpeg && stored.widthPx == prepared.scale.StoredWidthPx() &&
            stored.heightPx == prepared.scale.StoredHeightPx(),
        "the stored picture's size");
  Check(stored.orientation == 1, "an orientation left in the stored picture");
  Check(stored.components == prepared.info.components, "the stored picture's colour layout");
}

}  // namespace tavolen::fuzz
