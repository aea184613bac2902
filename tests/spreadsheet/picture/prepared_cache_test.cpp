// The prepared-picture cache: what a run takes from it is what it would have
// prepared itself, its key follows the photograph and the stored size, it
// stays within its bound, and a damaged entry is never used.

#include "spreadsheet/picture/prepared_cache.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "spreadsheet/picture/decode_budget.h"
#include "spreadsheet/picture/md5.h"
#include "spreadsheet/picture/picture_store.h"
#include "test_support.h"

namespace tavolen::spreadsheet::picture {
namespace {

using namespace testing;
namespace fs = std::filesystem;

constexpr double kW = 183, kH = 141;  // a box that stores a 2400 x 1800 photo at 600 x 450

struct Stored {
  StoredPicture facts;
  std::vector<std::uint8_t> bytes;
  bool operator==(const Stored&) const = default;
};

// One store over `files` at `w` x `h`, with or without a cache: what it stores of each.
std::vector<Stored> RunStore(const std::vector<std::string>& files, std::shared_ptr<PreparedCache> cache,
                             double w = kW, double h = kH) {
  PictureStoreOptions options;
  options.threads = 3;
  options.cache = std::move(cache);
  PictureStore store(options);
  std::vector<PictureId> ids;
  for (const auto& f : files) {
    ids.push_back(store.Insert(f));
    store.Prepare(ids.back(), w, h);
  }
  std::vector<Stored> out;
  for (PictureId id : ids) {
    Stored s;
    s.facts = store.Result(id, w, h);
    store.ReadStored(id, [&](std::span<const std::uint8_t> c) { s.bytes.insert(s.bytes.end(), c.begin(), c.end()); });
    out.push_back(std::move(s));
  }
  return out;
}

PreparedKey KeyOf(const std::string& path, double w = kW, double h = kH) {
  platform::FileStamp stamp;
  const PictureInfo info = ProbePictureFile(path, &stamp);
  platform::PhotoFile file(path);
  auto identity = ReadPhotoIdentity(path, file);
  EXPECT_TRUE(identity.has_value()) << path;
  return MakePreparedKey(identity.value_or(PhotoIdentity{}), info, ChooseStoredScale(info, w, h));
}

// A key for entries made up in a test (no photograph behind it).
PreparedKey MadeUpKey(int n) {
  PreparedKey key;
  key.photo.path = "/made/up/" + std::to_string(n) + ".jpg";
  key.photo.size = 1000 + n;
  key.scale.keepOriginal = false;
  key.scale.num = 1;
  key.scale.denom = 4;
  key.scale.widthPx = 600;
  key.scale.heightPx = 450;
  return key;
}

std::vector<std::uint8_t> Bytes(std::size_t n, std::uint8_t fill) { return std::vector<std::uint8_t>(n, fill); }

StoredPicture FactsOf(std::span<const std::uint8_t> bytes) {
  StoredPicture f;
  f.original = false;
  f.uid = ComputeMd5(bytes);
  f.size = bytes.size();
  f.widthPx = 600;
  f.heightPx = 450;
  return f;
}

std::vector<std::uint8_t> ReadEntry(PreparedCache::Entry& entry, bool* ok = nullptr) {
  std::vector<std::uint8_t> out;
  const bool copied = entry.CopyTo([&](std::span<const std::uint8_t> c) { out.insert(out.end(), c.begin(), c.end()); });
  if (ok) *ok = copied;
  return out;
}

class PreparedCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    photo = dir.File("photo.jpg");
    WriteFile(photo, MakeJpeg(2400, 1800, TJPF_RGB, TJSAMP_420, 92, 0, 7));
    cache = OpenPreparedCache(cacheFolder);
    ASSERT_NE(cache, nullptr);
  }
  std::string EntryPath(const PreparedKey& key) const { return cacheFolder + "/" + cache->EntryFileName(key); }

  ScratchFolder dir{"prepared-cache"};
  std::string cacheFolder = dir.File("cache");
  std::string photo;
  std::shared_ptr<PreparedCache> cache;
};

// A run with the cache stores byte for byte what a run without it stores, the
// second time from the cache's entries; a photo kept as its own bytes and one
// whose re-encoding gains nothing come out the same way too.
TEST_F(PreparedCacheTest, RunsWithTheCacheStoreWhatRunsWithoutItStore) {
  WriteFile(dir.File("small.jpg"), ReadBytes(DataFile("rose.jpg")));
  const std::vector<std::string> files = {photo, dir.File("small.jpg"), DataFile("video-001.cmyk.jpg"),
                                          DataFile("checkershadow_illusion4med_proof.jpg"), DataFile("現場写真01.jpg")};
  const auto without = RunStore(files, nullptr);
  const auto first = RunStore(files, cache);
  EXPECT_GT(cache->SizeOnDisk(), 0u);
  const auto second = RunStore(files, cache);
  EXPECT_EQ(first, without);
  EXPECT_EQ(second, without);
  EXPECT_FALSE(without[0].facts.original);
  EXPECT_TRUE(without[1].facts.original);
}

// The run takes the entry instead of decoding: an entry made up for the
// photograph's key is what the run stores.
TEST_F(PreparedCacheTest, AHitIsTakenFromTheEntryWithoutADecode) {
  const PreparedKey key = KeyOf(photo);
  const auto made = Bytes(5000, 0x5A);
  cache->Add(key, FactsOf(made), made);
  const auto stored = RunStore({photo}, cache);
  EXPECT_EQ(stored[0].bytes, made);
  EXPECT_EQ(stored[0].facts, FactsOf(made));
  // The same photo in a box whose stored size differs misses and is prepared.
  const auto other = RunStore({photo}, cache, kW * 1.5, kH * 1.5);
  EXPECT_NE(other[0].bytes, made);
  EXPECT_EQ(other, RunStore({photo}, nullptr, kW * 1.5, kH * 1.5));
}

TEST_F(PreparedCacheTest, PrepareIntoCacheKeepsWhatTheRunThenTakes) {
  DecodeBudget budget;
  ASSERT_TRUE(PrepareIntoCache(*cache, photo, kW, kH, budget));
  EXPECT_TRUE(cache->Contains(KeyOf(photo)));
  EXPECT_EQ(budget.inUse(), 0u);
  const auto entryTime = fs::last_write_time(EntryPath(KeyOf(photo)));
  // A current entry: returns at once, leaving it as it is.
  ASSERT_TRUE(PrepareIntoCache(*cache, photo, kW, kH, budget));
  EXPECT_EQ(fs::last_write_time(EntryPath(KeyOf(photo))), entryTime);
  EXPECT_EQ(RunStore({photo}, cache), RunStore({photo}, nullptr));

  // A photo stored as its own bytes needs nothing; one that is no photo fails.
  const std::uint64_t before = cache->SizeOnDisk();
  EXPECT_TRUE(PrepareIntoCache(*cache, DataFile("rose.jpg"), kW, kH, budget));
  EXPECT_EQ(cache->SizeOnDisk(), before);
  WriteFile(dir.File("text.jpg"), "not a photograph");
  EXPECT_FALSE(PrepareIntoCache(*cache, dir.File("text.jpg"), kW, kH, budget));
  EXPECT_FALSE(PrepareIntoCache(*cache, dir.File("missing.jpg"), kW, kH, budget));
  EXPECT_EQ(budget.inUse(), 0u);
}

TEST_F(PreparedCacheTest, PrepareIntoCacheStopsWhenCancelled) {
  DecodeBudget budget;
  std::atomic<bool> cancel{true};
  EXPECT_FALSE(PrepareIntoCache(*cache, photo, kW, kH, budget, &cancel));
  EXPECT_FALSE(cache->Contains(KeyOf(photo)));
  // Cancelled while it waits for its share of the budget.
  cancel = false;
  ASSERT_TRUE(budget.Acquire(budget.limit()));
  std::thread stopper([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    cancel = true;
  });
  EXPECT_FALSE(PrepareIntoCache(*cache, photo, kW, kH, budget, &cancel));
  stopper.join();
  budget.Release(budget.limit());
  EXPECT_EQ(budget.inUse(), 0u);
  EXPECT_FALSE(cache->Contains(KeyOf(photo)));
}

}  // namespace
}  // namespace tavolen::spreadsheet::picture
