// The picture store: probe at Insert, background preparation, failures
// reported by Result on the caller's thread, streaming the stored bytes.

#include "spreadsheet/picture/picture_store.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <chrono>
#include <set>
#include <thread>

#include "core/app_error.h"
#include "spreadsheet/picture/decode_budget.h"
#include "spreadsheet/picture/md5.h"
#include "spreadsheet/picture/picture_compress.h"
#include "test_support.h"

namespace tavolen::spreadsheet::picture {
namespace {

using namespace testing;

std::vector<std::uint8_t> Streamed(PictureStore& store, PictureId id) {
  std::vector<std::uint8_t> out;
  store.ReadStored(id, [&](std::span<const std::uint8_t> chunk) {
    EXPECT_LE(chunk.size(), 64u * 1024u);
    out.insert(out.end(), chunk.begin(), chunk.end());
  });
  return out;
}

TEST(Md5, KnownDigests) {
  const std::pair<std::string, const char*> cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"The quick brown fox jumps over the lazy dog", "9e107d9d372bb6826bd81d3542a419d6"},
  };
  for (const auto& [text, hex] : cases) {
    const std::vector<std::uint8_t> b(text.begin(), text.end());
    EXPECT_EQ(ToHex(ComputeMd5(b)), hex) << text;
  }
  // In pieces, the same digest.
  Md5 m;
  const std::string t = "The quick brown fox jumps over the lazy dog";
  for (char c : t) m.Update(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(&c), 1));
  EXPECT_EQ(ToHex(m.Final()), "9e107d9d372bb6826bd81d3542a419d6");
}

TEST(PictureStore, InsertProbesAtOnceAndRefusesWith1004) {
  ScratchFolder dir("insert");
  PictureStore store;
  const PictureId rose = store.Insert(DataFile("rose.jpg"));
  EXPECT_EQ(store.Info(rose).widthPx, 70);
  EXPECT_EQ(store.Path(rose), DataFile("rose.jpg"));
  WriteFile(dir.File("text.jpg"), {'h', 'i'});
  for (const std::string& bad : {dir.File("missing.jpg"), dir.File("text.jpg")}) {
    try {
      store.Insert(bad);
      ADD_FAILURE() << bad;
    } catch (const AppError& e) {
      EXPECT_EQ(e.number(), 1004);
      EXPECT_NE(e.description().find(bad), std::string::npos);
    }
  }
  EXPECT_EQ(store.size(), 1u);  // refused files leave nothing behind
}

// Small pictures are stored byte for byte; big ones downscaled; the
// streamed bytes are what the preparation in memory gives, and the id is
// their MD5.
TEST(PictureStore, StoredBytesMatchThePreparationAndTheirDigest) {
  ScratchFolder dir("stored");
  const auto big = MakeJpeg(2400, 1800, TJPF_RGB, TJSAMP_422, 92, 0, 4);
  WriteFile(dir.File("big.jpg"), big);
  const std::string files[] = {dir.File("big.jpg"), DataFile("rose.jpg"), DataFile("video-001.cmyk.jpg"),
                               DataFile("checkershadow_illusion4med_proof.jpg"), DataFile("現場写真01.jpg")};
  PictureStoreOptions options;
  options.spoolFolder = dir.path().string();
  options.threads = 3;
  PictureStore store(options);
  std::vector<PictureId> ids;
  for (const auto& f : files) {
    ids.push_back(store.Insert(f));
    store.Prepare(ids.back(), 183, 141);
  }
  for (std::size_t i = 0; i < ids.size(); ++i) {
    SCOPED_TRACE(files[i]);
    const StoredPicture s = store.Result(ids[i], 183, 141);
    const auto source = ReadBytes(files[i]);
    const PreparedInMemory expect = PreparePictureBytes(source, 183, 141, files[i]);
    const auto bytes = Streamed(store, ids[i]);
    EXPECT_EQ(s.original, expect.stored.empty());
    EXPECT_EQ(bytes, s.original ? source : expect.stored);
    EXPECT_EQ(s.size, bytes.size());
    EXPECT_EQ(s.uid, ComputeMd5(bytes));
    EXPECT_EQ(s.format, expect.info.format);
    EXPECT_EQ(s.cmyk, expect.info.IsCmyk());
  }
  EXPECT_FALSE(store.Result(ids[0], 183, 141).original);
  EXPECT_EQ(store.Result(ids[0], 183, 141).widthPx, 600);
  EXPECT_TRUE(store.Result(ids[1], 183, 141).original);
  // The spool is unlinked: nothing of it shows in the folder.
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
    EXPECT_EQ(e.path().filename().string().find(".tavolen"), std::string::npos) << e.path();
  }
}

// A picture whose decode needs exactly the decode budget's limit is taken
// and prepared (alone, when it must); one byte short of its need, Insert
// refuses it as too large, naming it, and keeps nothing.
TEST(PictureStore, APictureExactlyAtTheDecodeLimitIsTakenOneByteOverIsRefused) {
  ScratchFolder dir("limit");
  const std::string photo = dir.File("progressive.jpg");
  WriteFile(photo, MakeJpeg(1024, 768, TJPF_RGB, TJSAMP_420, 90, TJFLAG_PROGRESSIVE, 5));
  const PictureInfo info = ProbePictureFile(photo);
  ASSERT_GT(info.decoderBytes, 1u);
  constexpr double kW = 90, kH = 68;
  const PreparedInMemory expected = PreparePictureBytes(ReadBytes(photo), kW, kH, photo);
  ASSERT_FALSE(expected.stored.empty());
  struct LimitCase {
    const char* what;
    std::uint64_t limit;
    bool taken;
  };
  const LimitCase cases[] = {
      {"the limit is what the decode needs", info.decoderBytes, true},
      {"a byte more than it needs", info.decoderBytes + 1, true},
      {"a byte less than it needs", info.decoderBytes - 1, false},
  };
  for (const LimitCase& c : cases) {
    SCOPED_TRACE(c.what);
    PictureStoreOptions options;
    options.threads = 2;
    options.budget = std::make_shared<DecodeBudget>(static_cast<std::size_t>(c.limit));
    PictureStore store(options);
    if (c.taken) {
      const PictureId id = store.Insert(photo);
      EXPECT_FALSE(store.Result(id, kW, kH).original);
      EXPECT_EQ(Streamed(store, id), expected.stored);
      continue;
    }
    try {
      store.Insert(photo);
      ADD_FAILURE() << "taken";
    } catch (const AppError& e) {
      EXPECT_EQ(e.number(), 1004);
      EXPECT_EQ(e.description(), picture_message::TooLarge(photo, 1024, 768));
    }
    EXPECT_EQ(store.size(), 0u);
  }
}

// A new size replaces the earlier request; Result for a size never asked
// for prepares it then.
TEST(PictureStore, SizeChangesAndUnrequestedResults) {
  ScratchFolder dir("sizes");
  WriteFile(dir.File("p.jpg"), MakeJpeg(1600, 1200));
  PictureStore store;
  const PictureId id = store.Insert(dir.File("p.jpg"));
  store.Prepare(id, 1000, 800);  // within 220 ppi: kept
  store.Prepare(id, 183, 141);   // replaces it
  EXPECT_EQ(store.Result(id, 183, 141).widthPx, 600);
  EXPECT_TRUE(store.Result(id, 1000, 800).original);
  EXPECT_EQ(store.Result(id, 91, 70).widthPx, 400);  // 1/4 of 1600: 400 x 300 (316 ppi)
  EXPECT_EQ(Streamed(store, id).size(), store.Result(id, 91, 70).size);
}

// Failures found by the workers come out of Result, naming the file.
TEST(PictureStore, FilesThatChangeOrBreakAfterInsertFailAtResult) {
  ScratchFolder dir("broken");
  const auto good = MakeJpeg(1600, 1200);
  struct Case {
    const char* name;
    std::function<void(const std::string&)> spoil;
  };
  const Case cases[] = {
      {"deleted.jpg", [](const std::string& p) { std::filesystem::remove(p); }},
      {"emptied.jpg", [](const std::string& p) { WriteFile(p, std::vector<std::uint8_t>{}); }},
      {"other-size.jpg", [](const std::string& p) { WriteFile(p, MakeJpeg(1200, 1600)); }},
      {"text-now.jpg", [](const std::string& p) { WriteFile(p, {'n', 'o'}); }},
  };
  PictureStore store;
  for (const Case& c : cases) {
    const std::string path = dir.File(c.name);
    WriteFile(path, good);
    const PictureId id = store.Insert(path);
    c.spoil(path);
    store.Prepare(id, 183, 141);
    try {
      store.Result(id, 183, 141);
      ADD_FAILURE() << c.name;
    } catch (const AppError& e) {
      EXPECT_EQ(e.number(), 1004) << c.name;
      EXPECT_NE(e.description().find(path), std::string::npos) << e.description();
    }
  }
}

// A photograph is prepared from the file it was when probed: changed in
// place (same size, other bytes), shortened or replaced after the insert,
// it is refused as changed, naming it. Once prepared, the stored bytes come
// from the spool: a change after that does not reach the workbook.
TEST(PictureStore, FileChangedAfterTheProbeIsRefusedAndPreparedBytesStay) {
  ScratchFolder dir("changed");
  const auto rose = ReadBytes(DataFile("rose.jpg"));
  auto other = rose;
  other[other.size() / 2] ^= 0x55;  // same size, other bytes
  std::vector<std::uint8_t> shorter(rose.begin(), rose.end() - 10);
  for (const std::vector<std::uint8_t>* change : {&other, &shorter}) {
    const std::string path = dir.File("small.jpg");
    WriteFile(path, rose);
    PictureStore store;
    const PictureId id = store.Insert(path);
    WriteFile(path, *change);
    try {
      store.Result(id, 183, 141);
      ADD_FAILURE() << "not refused";
    } catch (const AppError& e) {
      EXPECT_EQ(e.description(), picture_message::Changed(path));
    }
  }
  const std::string path = dir.File("kept.jpg");
  WriteFile(path, rose);
  PictureStore store;
  const PictureId id = store.Insert(path);
  ASSERT_TRUE(store.Result(id, 183, 141).original);
  WriteFile(path, other);
  EXPECT_EQ(Streamed(store, id), rose);
}

// Many pictures with few workers and a budget that lets only one decode run
// at a time: all finish, in any order, each with its own bytes.
TEST(PictureStore, ManyPicturesThroughASmallBudget) {
  ScratchFolder dir("many");
  PictureStoreOptions options;
  options.threads = 4;
  // Just above what the largest decode holds (the progressive ones' coefficient
  // buffers, 1.9 MB): none is refused, and every job needs the whole budget.
  options.budget = std::make_shared<DecodeBudget>(2 * 1024 * 1024);
  PictureStore store(options);
  std::vector<PictureId> ids;
  for (int i = 0; i < 12; ++i) {
    const std::string p = dir.File("p" + std::to_string(i) + ".jpg");
    WriteFile(p, MakeJpeg(900, 700, i % 3 == 0 ? TJPF_GRAY : TJPF_RGB, i % 3 == 0 ? TJSAMP_GRAY : TJSAMP_420, 90,
                          i % 2 ? TJFLAG_PROGRESSIVE : 0, 100 + i));
    ids.push_back(store.Insert(p));
    store.Prepare(ids.back(), 80, 60);
  }
  store.WaitIdle();
  std::set<std::string> digests;
  for (PictureId id : ids) {
    const StoredPicture s = store.Result(id, 80, 60);
    EXPECT_FALSE(s.original);
    const auto bytes = Streamed(store, id);
    EXPECT_EQ(ComputeMd5(bytes), s.uid);
    digests.insert(ToHex(s.uid));
  }
  EXPECT_EQ(digests.size(), ids.size());
}

// A decode that needs more than it set out with, beside a holder that
// leaves no room to grow, fails as out of memory once, waits for the whole
// budget, and then succeeds alone with the same bytes as with room.
TEST(PictureStore, ADecodeThatCannotGrowSucceedsAloneOnceTheBudgetIsFree) {
  ScratchFolder dir("grow");
  const std::string photo = dir.File("dense.jpg");
  WriteFile(photo, DenseProgressiveJpeg(1024, 768));
  constexpr double kW = 90, kH = 68;
  const PreparedInMemory expected = PreparePictureBytes(ReadBytes(photo), kW, kH, photo);
  ASSERT_FALSE(expected.scale.keepOriginal);
  const std::size_t reserve = PreparationBytes(expected.info, expected.scale);
  // Enough for the decode at its scale, and for what Insert asks of a
  // picture at any scale.
  auto budget = std::make_shared<DecodeBudget>(
      std::max<std::size_t>(PreparationBound(expected.info, expected.scale), expected.info.decoderBytes) + 4096);
  const std::size_t other = budget->limit() - reserve;  // room for the reservation only
  ASSERT_TRUE(budget->Acquire(other));
  PictureStoreOptions options;
  options.threads = 2;
  options.budget = budget;
  PictureStore store(options);
  const PictureId id = store.Insert(photo);
  store.Prepare(id, kW, kH);
  // The first try held the reservation beside the other holder and gave it
  // back; the second waits for the whole budget.
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  while (!(budget->peakInUse() == budget->limit() && budget->inUse() == other)) {
    ASSERT_LT(std::chrono::steady_clock::now(), giveUp) << "the first try never ended";
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  budget->Release(other);
  const StoredPicture s = store.Result(id, kW, kH);
  EXPECT_EQ(Streamed(store, id), expected.stored);
  EXPECT_EQ(s.uid, ComputeMd5(expected.stored));
  EXPECT_EQ(budget->inUse(), 0u);
}

// Many decodes at once, most of them needing more than they set out with:
// what they hold together never passes the budget, every one finishes with
// its own bytes, and the budget gets everything back.
TEST(PictureStore, GrowingDecodesNeverHoldMoreThanTheBudget) {
  ScratchFolder dir("crowd");
  constexpr double kW = 90, kH = 68;
  std::vector<std::string> photos;
  for (int i = 0; i < 16; ++i) {
    photos.push_back(dir.File("p" + std::to_string(i) + ".jpg"));
    WriteFile(photos.back(), i % 4 == 3 ? MakeJpeg(1024, 768, TJPF_RGB, TJSAMP_420, 95, TJFLAG_PROGRESSIVE, 7 + i)
                                        : DenseProgressiveJpeg(1024 + 8 * i, 768, i));
  }
  const PreparedInMemory first = PreparePictureBytes(ReadBytes(photos[0]), kW, kH, photos[0]);
  // Room for about three of them at their promise, four or five as they set out.
  auto budget = std::make_shared<DecodeBudget>(3 * PreparationBound(first.info, first.scale));
  PictureStoreOptions options;
  options.threads = 8;
  options.budget = budget;
  PictureStore store(options);
  std::vector<PictureId> ids;
  for (const std::string& p : photos) {
    ids.push_back(store.Insert(p));
    store.Prepare(ids.back(), kW, kH);
  }
  store.WaitIdle();
  for (std::size_t i = 0; i < ids.size(); ++i) {
    SCOPED_TRACE(photos[i]);
    const PreparedInMemory expected = PreparePictureBytes(ReadBytes(photos[i]), kW, kH, photos[i]);
    const StoredPicture s = store.Result(ids[i], kW, kH);
    ASSERT_FALSE(s.original);
    EXPECT_EQ(Streamed(store, ids[i]), expected.stored);
  }
  EXPECT_LE(budget->peakInUse(), budget->limit());
  EXPECT_EQ(budget->inUse(), 0u);
}

// A photograph inserted again (by the same path, a hard link or a symbolic
// link) is prepared once per stored size and every copy streams the same
// bytes; another file is prepared on its own, even with equal bytes, or with
// the same size and the same first and last 64 KiB around another middle.
TEST(PictureStore, TheSameFileIsPreparedOnceOtherFilesEachTheirOwn) {
  ScratchFolder dir("same");
  const auto big = MakeJpeg(2400, 1800, TJPF_RGB, TJSAMP_422, 92, 0, 4);
  ASSERT_GT(big.size(), 3u * 64u * 1024u);
  auto middle = big;
  // 4 KiB of the entropy-coded data changed, no marker made or broken: it
  // still decodes, to another picture.
  for (std::size_t at = big.size() / 2; at < big.size() / 2 + 4096; ++at) {
    if (middle[at - 1] != 0xFF && middle[at] != 0xFF && (middle[at] ^ 0x10) != 0xFF) middle[at] ^= 0x10;
  }
  const std::string photo = dir.File("photo.jpg");
  WriteFile(photo, big);
  WriteFile(dir.File("copy.jpg"), big);
  WriteFile(dir.File("middle.jpg"), middle);
  std::filesystem::create_hard_link(photo, dir.File("hard.jpg"));
  std::filesystem::create_symlink(photo, dir.File("soft.jpg"));
  struct Case {
    const char* what;
    std::string second;
    double widthPt;  // of the second; the first is placed at 183 x 141
    std::size_t preparations;
    bool sameBytes;
  };
  const Case cases[] = {
      {"the same path", photo, 183, 1, true},
      {"a hard link", dir.File("hard.jpg"), 183, 1, true},
      {"a symbolic link", dir.File("soft.jpg"), 183, 1, true},
      {"the same path at another size", photo, 91, 2, false},
      {"a copy", dir.File("copy.jpg"), 183, 2, true},
      {"another middle", dir.File("middle.jpg"), 183, 2, false},
      {"a small photo kept as it is", DataFile("rose.jpg"), 183, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string first = c.second == DataFile("rose.jpg") ? c.second : photo;
    PictureStoreOptions options;
    options.threads = 3;
    options.spoolFolder = dir.path().string();
    PictureStore store(options);
    std::vector<PictureId> ids;
    for (int i = 0; i < 3; ++i) {
      ids.push_back(store.Insert(first));
      store.Prepare(ids.back(), 183, 141);
      ids.push_back(store.Insert(c.second));
      store.Prepare(ids.back(), c.widthPt, 141 * c.widthPt / 183);
    }
    std::vector<std::vector<std::uint8_t>> streamed;
    for (std::size_t i = 0; i < ids.size(); ++i) {
      const double w = i % 2 ? c.widthPt : 183;
      const StoredPicture s = store.Result(ids[i], w, 141 * w / 183);
      streamed.push_back(Streamed(store, ids[i]));
      EXPECT_EQ(s.uid, ComputeMd5(streamed.back()));
      EXPECT_EQ(s.size, streamed.back().size());
    }
    EXPECT_EQ(store.PreparationsRun(), c.preparations);
    const auto expected = PreparePictureBytes(ReadBytes(first), 183, 141, first);
    for (std::size_t i = 0; i < ids.size(); ++i) {
      EXPECT_EQ(streamed[i], streamed[i % 2]) << i;  // every copy as its first
    }
    EXPECT_EQ(streamed[0], expected.stored.empty() ? ReadBytes(first) : expected.stored);
    EXPECT_EQ(streamed[0] == streamed[1], c.sameBytes);
  }
  // The shared preparation serves a request that comes back to its size, and
  // a file rewritten in between is prepared anew.
  PictureStore store;
  const PictureId a = store.Insert(photo);
  const PictureId b = store.Insert(photo);
  EXPECT_FALSE(store.Result(a, 183, 141).original);
  EXPECT_LT(store.Result(b, 91, 70).widthPx, store.Result(a, 183, 141).widthPx);
  EXPECT_EQ(store.Result(b, 183, 141), store.Result(a, 183, 141));
  EXPECT_EQ(store.PreparationsRun(), 2u);
  WriteFile(photo, middle);
  const PictureId c = store.Insert(photo);
  EXPECT_NE(store.Result(c, 183, 141).uid, store.Result(a, 183, 141).uid);
  EXPECT_EQ(Streamed(store, a), PreparePictureBytes(big, 183, 141, photo).stored);
}

// Dropping a store with work still queued neither hangs nor leaves files.
TEST(PictureStore, DestroyedWithWorkPending) {
  ScratchFolder dir("pending");
  WriteFile(dir.File("p.jpg"), MakeJpeg(2000, 1500));
  {
    PictureStoreOptions options;
    options.threads = 1;
    options.spoolFolder = dir.path().string();
    PictureStore store(options);
    for (int i = 0; i < 20; ++i) {
      const PictureId id = store.Insert(dir.File("p.jpg"));
      store.Prepare(id, 100 + i, 80);
    }
  }
  std::size_t files = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
    (void)e;
    ++files;
  }
  EXPECT_EQ(files, 1u);  // only p.jpg
}

}  // namespace
}  // namespace tavolen::spreadsheet::picture
