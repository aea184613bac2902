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

#include "platform/temporary_file.h"
#include "spreadsheet/picture/decode_budget.h"
#include "spreadsheet/picture/md5.h"
#include "spreadsheet/picture/picture_compress.h"
#include "spreadsheet/picture/picture_store.h"
#include "support/without_privileges.h"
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

// The background preparation of a photo whose decode needs more than it
// set out with, beside a holder that leaves no room to grow: tried again
// holding the whole budget once that is free, and kept as the run makes it.
TEST_F(PreparedCacheTest, PrepareIntoCacheTriesAgainAloneWhenItCannotGrow) {
  const std::string dense = dir.File("dense.jpg");
  WriteFile(dense, DenseProgressiveJpeg(1024, 768));
  constexpr double kSmallW = 90, kSmallH = 68;
  const PictureInfo info = ProbePictureFile(dense, nullptr);
  const StoredScale scale = ChooseStoredScale(info, kSmallW, kSmallH);
  ASSERT_FALSE(scale.keepOriginal);
  // Enough for the decode at its scale, and for what a picture may ask at
  // any scale.
  DecodeBudget budget(std::max<std::size_t>(PreparationBound(info, scale), info.decoderBytes) + 4096);
  const std::size_t other = budget.limit() - PreparationBytes(info, scale);
  ASSERT_TRUE(budget.Acquire(other));
  std::atomic<bool> done{false};
  bool prepared = false;
  std::thread background([&] {
    prepared = PrepareIntoCache(*cache, dense, kSmallW, kSmallH, budget);
    done = true;
  });
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  while (!(budget.peakInUse() == budget.limit() && budget.inUse() == other)) {
    if (std::chrono::steady_clock::now() > giveUp) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_FALSE(done.load());  // waiting for the whole budget
  budget.Release(other);
  background.join();
  EXPECT_TRUE(prepared);
  EXPECT_TRUE(cache->Contains(KeyOf(dense, kSmallW, kSmallH)));
  EXPECT_EQ(budget.inUse(), 0u);
  EXPECT_EQ(RunStore({dense}, cache, kSmallW, kSmallH), RunStore({dense}, nullptr, kSmallW, kSmallH));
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

// The key follows everything that makes the stored bytes another's: a stale
// entry is never taken for a photo that changed, moved or is placed at
// another stored size.
TEST_F(PreparedCacheTest, TheKeyFollowsThePhotographAndTheStoredSize) {
  const auto original = ReadBytes(photo);
  ASSERT_GT(original.size(), 3 * kIdentityEndBytes);
  const auto originalTime = fs::last_write_time(photo);
  auto flip = [&](std::size_t at) {
    auto b = original;
    b[at] ^= 0x55;
    WriteFile(photo, b);
    fs::last_write_time(photo, originalTime);  // the same size and modification time
  };
  struct Case {
    const char* what;
    std::function<std::string()> change;  // returns the photo to run on
    double w, h;
    bool hit;
  };
  const Case cases[] = {
      {"unchanged", [&] { return photo; }, kW, kH, true},
      {"placed a little larger, the same stored size", [&] { return photo; }, kW + 1, kH + 1, true},
      {"placed at another stored size", [&] { return photo; }, kW * 1.5, kH * 1.5, false},
      {"modification time", [&] { fs::last_write_time(photo, originalTime + std::chrono::seconds(1)); return photo; },
       kW, kH, false},
      {"size", [&] {
         auto b = original;
         b.push_back(0);  // after the end of the image: the same picture
         WriteFile(photo, b);
         fs::last_write_time(photo, originalTime);
         return photo;
       }, kW, kH, false},
      {"a byte of the first 64 KiB", [&] { flip(kIdentityEndBytes - 100); return photo; }, kW, kH, false},
      {"a byte of the last 64 KiB", [&] { flip(original.size() - kIdentityEndBytes + 100); return photo; }, kW, kH,
       false},
      // Neither end changes: the inode change time tells a rewrite, the inode a replacement.
      {"a byte in the middle, rewritten in place", [&] { flip(original.size() / 2); return photo; }, kW, kH, false},
      {"a byte in the middle, replaced by a rename", [&] {
         auto b = original;
         b[original.size() / 2] ^= 0x55;
         WriteFile(dir.File("new.jpg"), b);
         fs::last_write_time(dir.File("new.jpg"), originalTime);
         fs::rename(dir.File("new.jpg"), photo);
         return photo;
       }, kW, kH, false},
      {"another path", [&] {
         fs::copy_file(photo, dir.File("copy.jpg"), fs::copy_options::overwrite_existing);
         fs::last_write_time(dir.File("copy.jpg"), originalTime);
         return dir.File("copy.jpg");
       }, kW, kH, false},
  };
  DecodeBudget budget;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(photo, original);
    fs::last_write_time(photo, originalTime);
    fs::remove_all(cacheFolder);
    cache = OpenPreparedCache(cacheFolder);
    ASSERT_NE(cache, nullptr);
    ASSERT_TRUE(PrepareIntoCache(*cache, photo, kW, kH, budget));
    const std::string path = c.change();
    EXPECT_EQ(cache->Contains(KeyOf(path, c.w, c.h)), c.hit);
    // Whatever the cache holds, the run stores what it stores without one.
    EXPECT_EQ(RunStore({path}, cache, c.w, c.h), RunStore({path}, nullptr, c.w, c.h));
  }
}

// A progressive photo's entry is keyed by the rule of the scans its decode
// leaves out: an entry made before that rule (keyed without it) is never
// served, the photo is prepared again and the run stores what it stores
// without a cache. A baseline photo's key is what it always was.
TEST_F(PreparedCacheTest, AProgressivePhotosKeyNamesTheRuleOfItsScans) {
  const std::string progressive = dir.File("progressive.jpg");
  WriteFile(progressive, MakeJpeg(2400, 1800, TJPF_RGB, TJSAMP_420, 92, TJFLAG_PROGRESSIVE, 7));
  const PreparedKey key = KeyOf(progressive);
  EXPECT_TRUE(key.progressive);
  EXPECT_FALSE(KeyOf(photo).progressive);
  PreparedKey before = key;
  before.progressive = false;
  EXPECT_NE(cache->EntryFileName(key), cache->EntryFileName(before));
  const auto stale = Bytes(5000, 0x42);
  cache->Add(before, FactsOf(stale), stale);
  ASSERT_TRUE(cache->Contains(before));
  EXPECT_FALSE(cache->Contains(key));
  EXPECT_EQ(RunStore({progressive}, cache), RunStore({progressive}, nullptr));
  EXPECT_TRUE(cache->Contains(key));
}

TEST_F(PreparedCacheTest, TheLeastRecentlyUsedGoFirstAndTheBoundHolds) {
  const auto bytes = Bytes(10000, 1);
  const std::uint64_t entry = [&] {
    cache->Add(MadeUpKey(9), FactsOf(bytes), bytes);
    const std::uint64_t size = fs::file_size(EntryPath(MadeUpKey(9)));
    fs::remove(EntryPath(MadeUpKey(9)));
    return size;
  }();
  auto present = [&](std::shared_ptr<PreparedCache>& c) {
    std::string names;
    for (int k = 0; k < 4; ++k) names += fs::exists(cacheFolder + "/" + c->EntryFileName(MadeUpKey(k))) ? '1' : '0';
    return names;
  };
  // Room for three and a half entries.
  const std::uint64_t bound = entry * 7 / 2;
  auto small = OpenPreparedCache(cacheFolder, bound);
  ASSERT_NE(small, nullptr);
  for (int k = 0; k < 3; ++k) small->Add(MadeUpKey(k), FactsOf(bytes), bytes);
  EXPECT_EQ(present(small), "1110");
  ASSERT_NE(small->Find(MadeUpKey(0)), nullptr);  // used: now the most recent but one
  small->Add(MadeUpKey(3), FactsOf(bytes), bytes);
  EXPECT_EQ(present(small), "1011");  // the least recently used went
  EXPECT_LE(small->SizeOnDisk(), bound);
  EXPECT_EQ(small->SizeOnDisk(), 3 * entry);
  // Opened with a smaller bound, the folder is brought under it at once, the
  // oldest first: entry 2, then entry 0.
  auto smaller = OpenPreparedCache(cacheFolder, entry * 3 / 2);
  ASSERT_NE(smaller, nullptr);
  EXPECT_EQ(present(smaller), "0001");
  // An entry larger than the whole bound is not kept.
  smaller->Add(MadeUpKey(0), FactsOf(Bytes(2 * entry, 2)), Bytes(2 * entry, 2));
  EXPECT_EQ(present(smaller), "0001");
}

// Every kind of damage is found, the entry removed, the picture prepared
// again and kept anew: the workbook gets the fresh preparation.
TEST_F(PreparedCacheTest, ADamagedEntryIsDiscardedAndPreparedAgain) {
  const auto fresh = RunStore({photo}, nullptr);
  const std::string entry = EntryPath(KeyOf(photo));
  struct Case {
    const char* what;
    std::function<void(std::vector<std::uint8_t>&)> damage;
  };
  const Case cases[] = {
      {"empty", [](auto& b) { b.clear(); }},
      {"torn in its header", [](auto& b) { b.resize(20); }},
      {"header only", [&](auto& b) { b.resize(b.size() - fresh[0].bytes.size()); }},
      {"a header byte changed", [](auto& b) { b[40] ^= 1; }},
      {"not an entry at all", [](auto& b) { b.assign({'h', 'e', 'l', 'l', 'o'}); }},
      {"short by a byte", [](auto& b) { b.pop_back(); }},
      {"a byte too many", [](auto& b) { b.push_back(0); }},
      {"a stored byte changed", [](auto& b) { b[b.size() - 300] ^= 0x10; }},
  };
  DecodeBudget budget;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(PrepareIntoCache(*cache, photo, kW, kH, budget));
    auto bytes = ReadBytes(entry);
    c.damage(bytes);
    WriteFile(entry, bytes);
    EXPECT_EQ(RunStore({photo}, cache), fresh);
    // Kept anew, whole.
    auto found = cache->Find(KeyOf(photo));
    ASSERT_NE(found, nullptr);
    bool ok = false;
    EXPECT_EQ(ReadEntry(*found, &ok), fresh[0].bytes);
    EXPECT_TRUE(ok);
  }
  // Found damaged when its bytes are read: the entry is gone afterwards.
  auto bytes = ReadBytes(entry);
  bytes[bytes.size() - 1] ^= 1;
  WriteFile(entry, bytes);
  auto found = cache->Find(KeyOf(photo));
  ASSERT_NE(found, nullptr);
  bool ok = true;
  ReadEntry(*found, &ok);
  EXPECT_FALSE(ok);
  EXPECT_FALSE(fs::exists(entry));
}

// What is no regular file under an entry's name is removed, and the entry
// kept anew, instead of being passed over by every run.
TEST_F(PreparedCacheTest, WhatIsNoFileUnderAnEntrysNameIsRemovedAndKeptAnew) {
  const auto fresh = RunStore({photo}, nullptr);
  const std::string entry = EntryPath(KeyOf(photo));
  WriteFile(dir.File("elsewhere.tvp"), "not an entry");
  struct Case {
    const char* what;
    std::function<void()> plant;
  };
  const Case cases[] = {
      {"a named pipe", [&] { ASSERT_EQ(::mkfifo(entry.c_str(), 0600), 0); }},
      {"a folder", [&] {
         fs::create_directory(entry);
         WriteFile(entry + "/inside", "x");
       }},
      {"a link", [&] { fs::create_symlink(dir.File("elsewhere.tvp"), entry); }},
      {"a dangling link", [&] { fs::create_symlink(dir.File("none.tvp"), entry); }},
  };
  DecodeBudget budget;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::create_directories(cacheFolder);
    c.plant();
    EXPECT_EQ(cache->Find(KeyOf(photo)), nullptr);
    EXPECT_FALSE(fs::exists(fs::symlink_status(entry)));
    EXPECT_EQ(test_support::ReadFile(dir.File("elsewhere.tvp")), "not an entry");
    ASSERT_TRUE(PrepareIntoCache(*cache, photo, kW, kH, budget));
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(entry)));
    EXPECT_EQ(RunStore({photo}, cache), fresh);
    fs::remove(entry);
  }
}

// Writers of the same keys and readers at once, with eviction running all
// the time: a reader gets an entry whole or none, never a mix and never a
// short one, also for an entry removed while it reads.
TEST_F(PreparedCacheTest, WritersAndReadersAtOnceNeverSeeAMix) {
  for (bool unnamed : {true, false}) {
    SCOPED_TRACE(unnamed ? "unnamed temporary files" : "named temporary files");
    platform::SetUnnamedTemporaryFilesForTesting(unnamed);
    fs::remove_all(cacheFolder);
    auto shared = OpenPreparedCache(cacheFolder, 20 * 40000);
    ASSERT_NE(shared, nullptr);
    constexpr int kKeys = 12;
    std::atomic<int> wrong{0}, read{0}, writers{4};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
      threads.emplace_back([&, t] {
        for (int i = 0; i < 60; ++i) {
          const int k = (i + t) % kKeys;
          const auto b = Bytes(30000 + 1000 * k, static_cast<std::uint8_t>(k + 1));
          shared->Add(MadeUpKey(k), FactsOf(b), b);
        }
        --writers;
      });
    }
    // Readers go on until every writer is done (however the threads are
    // scheduled) and one of them has found an entry.
    for (int t = 0; t < 3; ++t) {
      threads.emplace_back([&, t] {
        for (int i = 0; i < 200 || writers.load() > 0 || (read.load() == 0 && i < 100000); ++i) {
          const int k = (i * 7 + t) % kKeys;
          auto entry = shared->Find(MadeUpKey(k));
          if (!entry) continue;
          bool ok = false;
          const auto got = ReadEntry(*entry, &ok);
          if (!ok || got != Bytes(30000 + 1000 * k, static_cast<std::uint8_t>(k + 1))) ++wrong;
          ++read;
        }
      });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_GT(read.load(), 0);
    EXPECT_LE(shared->SizeOnDisk(), shared->maxBytes());
    // No temporary file stays behind.
    for (const auto& e : fs::directory_iterator(cacheFolder)) {
      const std::string name = e.path().filename().string();
      EXPECT_TRUE(name == ".lock" || name.ends_with(".tvp")) << name;
    }
  }
  platform::SetUnnamedTemporaryFilesForTesting(true);
}

// A cache folder that cannot be used is no cache; one that stops working
// part-way (removed, full) is passed over and the run goes on.
TEST_F(PreparedCacheTest, AnUnusableCacheFolderIsPassedOver) {
  WriteFile(dir.File("a-file"), "x");
  EXPECT_EQ(OpenPreparedCache(""), nullptr);
  EXPECT_EQ(OpenPreparedCache(dir.File("a-file")), nullptr);
  EXPECT_EQ(OpenPreparedCache(dir.File("a-file") + "/below"), nullptr);
  fs::create_directory(dir.File("read-only"));
  fs::permissions(dir.File("read-only"), fs::perms::owner_read | fs::perms::owner_exec | fs::perms::others_read |
                                             fs::perms::others_exec);
  EXPECT_EQ(test_support::TextWithoutPrivileges([&] {
              return std::string(OpenPreparedCache(dir.File("read-only")) ? "opened" : "none");
            }),
            "none");
  fs::permissions(dir.File("read-only"), fs::perms::owner_all);

  // Full: no file may grow past 4 KiB.
  const auto bytes = Bytes(20000, 3);
  struct rlimit old {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  auto* previous = ::signal(SIGXFSZ, SIG_IGN);
  struct rlimit tight = old;
  tight.rlim_cur = 4096;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &tight), 0);
  cache->Add(MadeUpKey(1), FactsOf(bytes), bytes);
  ::setrlimit(RLIMIT_FSIZE, &old);
  ::signal(SIGXFSZ, previous);
  EXPECT_EQ(cache->Find(MadeUpKey(1)), nullptr);
  for (const auto& e : fs::directory_iterator(cacheFolder)) {
    EXPECT_TRUE(e.path().filename() == ".lock") << e.path();
  }

  // Removed under a running program.
  fs::remove_all(cacheFolder);
  EXPECT_EQ(RunStore({photo}, cache), RunStore({photo}, nullptr));
  DecodeBudget budget;
  EXPECT_TRUE(PrepareIntoCache(*cache, photo, kW, kH, budget));  // prepared, just not kept
  EXPECT_FALSE(cache->Contains(KeyOf(photo)));
}

TEST(DecodeBudget, ASharePastTheBoundRunsAloneAndOthersWaitForIt) {
  DecodeBudget budget(1000);
  ASSERT_TRUE(budget.Acquire(5000));  // nothing held: granted, alone
  std::atomic<bool> second{false};
  std::thread waiter([&] {
    EXPECT_TRUE(budget.Acquire(10));
    second = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  EXPECT_FALSE(second.load());
  budget.Release(5000);
  waiter.join();
  EXPECT_TRUE(second.load());
  EXPECT_TRUE(budget.Acquire(990));  // fits beside the 10
  EXPECT_EQ(budget.inUse(), 1000u);
  std::atomic<bool> cancel{false};
  std::thread stopper([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    cancel = true;
  });
  EXPECT_FALSE(budget.Acquire(1, &cancel));
  stopper.join();
  EXPECT_EQ(budget.inUse(), 1000u);
}

}  // namespace
}  // namespace tavolen::spreadsheet::picture
