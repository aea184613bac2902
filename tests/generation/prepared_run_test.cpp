// A run after the window's background preparation writes the very workbook
// a run without it writes: the preparation fills the prepared-picture cache
// at the placed size the run uses, and the run finds it there.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/program_state.h"
#include "generation/background_preparation.h"
#include "generation/generation_run.h"
#include "settings/settings.h"
#include "spreadsheet/picture/decode_budget.h"
#include "spreadsheet/picture/prepared_cache.h"
#include "support/files.h"
#include "support/scratch_folder.h"
#include "support/test_jpeg.h"

namespace tavolen::generation {
namespace {

namespace fs = std::filesystem;
using spreadsheet::picture::DecodeBudget;
using spreadsheet::picture::OpenPreparedCache;
using spreadsheet::picture::PictureResources;

class PlainForm : public RunForm {
 public:
  std::string path;
  std::vector<std::string> images;
  std::vector<std::string> messages;

  std::string PathText() override { return path; }
  std::string FileNameText() override { return "ledger"; }
  std::string TitleText() override { return "現場写真"; }
  std::string SubTitleText() override { return "第1工区"; }
  std::string CommentText() override { return "工事写真帳"; }
  int ImageCount() override { return static_cast<int>(images.size()); }
  std::string ImageAt(int index) override { return images.at(static_cast<std::size_t>(index)); }
  void SetProgress(const std::string&) override {}
  void EnableReview() override {}
  void EnableWindow() override {}
  void ShowMessage(const std::string& text, const std::string&) override { messages.push_back(text); }
  void SetMousePointer(int) override {}
};

class PreparedRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    State() = ProgramState{};
    State().AppFolder = dir.File("app") + "/";
    fs::create_directories(dir.File("app"));
    fs::copy_file(test_support::SourcePath("templates/list.dat"), dir.File("app/list.dat"));
    fs::create_directories(dir.File("photos"));
    // Camera-like photos that the run stores downscaled (two kinds of
    // sampling and a progressive one), one small photo it stores as it is,
    // and one listed twice.
    struct Made {
      const char* name;
      int w, h, subsamp, flags;
    };
    const Made made[] = {{"a.jpg", 1600, 1200, TJSAMP_420, 0},
                         {"b.jpg", 1200, 1600, TJSAMP_444, 0},
                         {"c.jpg", 2000, 1500, TJSAMP_420, TJFLAG_PROGRESSIVE}};
    unsigned seed = 1;
    for (const Made& m : made) {
      test_support::WriteFile(dir.File("photos/") + m.name,
                              test_support::MakeJpeg(m.w, m.h, TJPF_RGB, m.subsamp, 90, m.flags, seed++));
      photos.push_back(dir.File("photos/") + m.name);
    }
    fs::copy_file(test_support::DataPath("picture/rose.jpg"), dir.File("photos/rose.jpg"));
    photos.push_back(dir.File("photos/rose.jpg"));
    photos.push_back(photos.front());
    UseSettings(5, 6.5);
  }

  static void UseSettings(double heightCm, double widthCm) {
    settings::SettingsRecord& s = settings::Settings();
    s.ImageHeightCm = heightCm;
    s.ImageWidthCm = widthCm;
    s.CommentWidthCm = 4;
    s.ImageGapRows = 1;
    s.PageGapRows = 2;
    s.ImagesPerPage = 3;
    s.KeepAspectRatio = false;
  }

  // One run into its own output folder; the workbook's bytes.
  std::string Run(const std::string& name, const RunServices& services) {
    const std::string out = dir.File(name) + "/";
    fs::create_directories(out);
    PlainForm form;
    form.path = out;
    form.images = photos;
    GenerationRun(form, services);
    EXPECT_EQ(form.messages, std::vector<std::string>{kDoneMessage}) << name;
    return test_support::ReadFile(out + "ledger.xls");
  }

  PictureResources Resources(const std::string& cacheName) {
    PictureResources r;
    r.cache = OpenPreparedCache(dir.File(cacheName) + "/");
    r.budget = std::make_shared<DecodeBudget>();
    EXPECT_TRUE(r.cache) << cacheName;
    return r;
  }

  // The window's preparation of the list at the current settings, left to finish.
  void PrepareInBackground(const PictureResources& pictures, std::size_t distinct = 4) {
    BackgroundPreparation preparation(PrepareIntoCacheFor(pictures), 2);
    preparation.Want(photos, PlacedPictureSize(settings::Settings()));
    ASSERT_TRUE(preparation.WaitSettled(std::chrono::steady_clock::now() + std::chrono::seconds(60)));
    EXPECT_EQ(preparation.status().prepared, distinct);
    EXPECT_EQ(preparation.status().failed, 0u);
  }

  // The names of the cache's entry files.
  std::set<std::string> Entries(const PictureResources& pictures) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(pictures.cache->folder())) {
      const std::string name = e.path().filename().string();
      if (name.size() > 4 && name.compare(name.size() - 4, 4, ".tvp") == 0) names.insert(name);
    }
    return names;
  }

  test_support::ScratchFolder dir{"prepared-run"};
  std::vector<std::string> photos;
};

TEST_F(PreparedRunTest, RunAfterBackgroundPreparationWritesTheSameBytesAsWithoutIt) {
  const std::string withoutCache = Run("no-cache", RunServices());
  ASSERT_FALSE(withoutCache.empty());
  EXPECT_EQ(Run("empty-cache", RunServices(Resources("cache-empty"))), withoutCache);

  const PictureResources prepared = Resources("cache-prepared");
  PrepareInBackground(prepared);
  // The preparation put the downscaled photographs into the cache, under
  // the keys the run looks for: the run adds none of its own.
  const std::set<std::string> entries = Entries(prepared);
  EXPECT_EQ(entries.size(), 3u);
  EXPECT_EQ(Run("prepared", RunServices(prepared)), withoutCache);
  EXPECT_EQ(Entries(prepared), entries);
  // And once more from the same cache, as after fixing a title.
  EXPECT_EQ(Run("prepared-again", RunServices(prepared)), withoutCache);
}

TEST_F(PreparedRunTest, PicturesPreparedForEarlierSettingsDoNotReachTheRun) {
  const PictureResources prepared = Resources("cache");
  PrepareInBackground(prepared);  // 5 x 6.5 cm
  const std::set<std::string> earlier = Entries(prepared);
  UseSettings(3, 4);
  const std::string afterChange = Run("changed", RunServices(prepared));
  // The run prepared the photographs at the new size itself.
  EXPECT_EQ(Entries(prepared).size(), earlier.size() + 3);
  const std::string withoutCache = Run("no-cache", RunServices());
  EXPECT_EQ(afterChange, withoutCache);
  UseSettings(5, 6.5);
  EXPECT_NE(Run("earlier-size", RunServices()), withoutCache);
}

// 縦横比を保つ: the window's preparation sizes each photograph in the box as
// the run does (a portrait one, and one stored as a landscape but turned
// upright by its EXIF orientation, narrower than the box), so the run finds
// every one prepared and writes what it writes without a cache.
TEST_F(PreparedRunTest, KeepAspectRatioIsPreparedAsTheRunPlacesIt) {
  const std::string turned = dir.File("photos/turned.jpg");
  test_support::WriteFile(turned, test_support::WithExifOrientation(test_support::ReadBytes(photos.front()), 6));
  photos.push_back(turned);
  const std::string off = Run("off", RunServices());
  settings::Settings().KeepAspectRatio = true;
  const std::string withoutCache = Run("no-cache", RunServices());
  EXPECT_NE(withoutCache, off);
  const PictureResources prepared = Resources("cache");
  PrepareInBackground(prepared, 5);
  const std::set<std::string> entries = Entries(prepared);
  EXPECT_EQ(entries.size(), 4u);
  EXPECT_EQ(Run("prepared", RunServices(prepared)), withoutCache);
  EXPECT_EQ(Entries(prepared), entries);  // nothing the run needed was missing
}

}  // namespace
}  // namespace tavolen::generation
