#pragma once
// Pictures prepared earlier, kept on disk for later runs: the user's cache
// folder (platform::UserCacheFolder()) holds one entry file per photograph
// and stored size, so that a second run over the same photographs copies
// what was prepared instead of decoding every photograph again.
//
// An entry is keyed by the photograph's identity as version-control indexes
// key files (its path, size, modification time, inode change time, inode and
// device, so that a photograph rewritten in place or replaced by a rename has
// another key even with its modification time set back, and a hash of its
// first and last 64 KiB as a cheap check of its content) and by everything that decides the
// stored bytes (the stored scale and pixel size, the EXIF orientation it is
// turned by, the format, the quality, for a progressive JPEG the version of
// the rule of the scans its decode leaves out, the codec libraries' versions and the entry format's version). It holds the
// stored bytes and the facts the workbook records about them. A photograph
// that is stored as its own bytes because re-encoding gained nothing has an
// entry without bytes: only that decision, which saves its decode.
//
// Safe with several threads and processes at once: an entry is written under
// a temporary name and renamed into place whole, so a reader sees an old
// entry or a new one, never a mix; a reader holds the entry's file open, so
// an entry removed meanwhile still reads. An entry that does not check out
// (a torn or foreign header, a wrong length, bytes whose MD5 is not the
// recorded one) is removed and treated as missing, so the picture is
// prepared again: a damaged entry never reaches a workbook.
//
// Bounded: when the entries grow past the bound, the ones used least
// recently (an entry's modification time is its last use) are removed, by
// one process at a time (a lock file in the folder), down to nine tenths of
// the bound. Nothing here throws and nothing is reported: a cache that cannot
// be read or written is simply not used.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/photo_file.h"
#include "spreadsheet/picture/decode_budget.h"
#include "spreadsheet/picture/md5.h"
#include "spreadsheet/picture/picture_compress.h"
#include "spreadsheet/picture/picture_probe.h"
#include "spreadsheet/picture/stored_picture.h"

namespace tavolen::spreadsheet::picture {

inline constexpr std::uint64_t kDefaultCacheBytes = std::uint64_t{1} << 30;  // 1 GiB

// The bytes at each end of a photograph that its identity hashes.
inline constexpr std::size_t kIdentityEndBytes = 64 * 1024;

// Which photograph, as it is now.
struct PhotoIdentity {
  std::string path;
  std::uint64_t size = 0;
  std::int64_t modifiedNs = 0;
  std::int64_t changedNs = 0;  // inode change time
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  Md5Digest ends{};  // MD5 of the first and the last 64 KiB (the whole file when smaller)
  bool operator==(const PhotoIdentity&) const = default;
};

// The identity of the photograph open in `file` (as it was at the open),
// reading its first and last 64 KiB; the read position is left anywhere.
// Nothing when it cannot be read.
std::optional<PhotoIdentity> ReadPhotoIdentity(const std::string& path, platform::PhotoFile& file);

// What an entry is found under.
struct PreparedKey {
  PhotoIdentity photo;
  PictureFormat format = PictureFormat::kJpeg;
  StoredScale scale;  // never keepOriginal: such a picture needs no entry
  // A progressive JPEG: keyed by the rule of the scans its decode leaves out
  // (kScanPlanVersion) too.
  bool progressive = false;
};
PreparedKey MakePreparedKey(PhotoIdentity photo, const PictureInfo& info, const StoredScale& scale);
// The key of the photograph at `path` for this stored scale, reading its
// identity; nothing when it no longer opens as the file it was when probed
// (`stamp`) or cannot be read.
std::optional<PreparedKey> PreparedKeyOf(const std::string& path, const platform::FileStamp& stamp,
                                         const PictureInfo& info, const StoredScale& scale);

// thread-safe; used by several threads and processes at once
class PreparedCache {
 public:
  // An entry found and checked as far as its header goes, its file held open.
  class Entry {
   public:
    ~Entry();
    Entry(const Entry&) = delete;
    Entry& operator=(const Entry&) = delete;
    // The facts of the stored picture. `original`: the photograph is stored
    // as its own bytes (the entry holds none).
    const StoredPicture& facts() const { return facts_; }
    // Streams the stored bytes to `sink` in chunks of at most 64 KiB and
    // checks them: false when they are short or their MD5 is not the
    // recorded one (the entry is removed then, and whatever the sink got must
    // be dropped). True at once for an entry without bytes.
    bool CopyTo(const std::function<void(std::span<const std::uint8_t>)>& sink);

   private:
    friend class PreparedCache;
    Entry() = default;
    PreparedCache* cache_ = nullptr;
    std::string path_;
    std::FILE* file_ = nullptr;
    StoredPicture facts_;
  };

  ~PreparedCache();
  PreparedCache(const PreparedCache&) = delete;
  PreparedCache& operator=(const PreparedCache&) = delete;

  const std::string& folder() const { return folder_; }
  std::uint64_t maxBytes() const { return maxBytes_; }

  // The entry for `key`, counted as used now; nullptr when there is none or
  // it does not check out (removed then).
  std::unique_ptr<Entry> Find(const PreparedKey& key);
  // Whether an entry for `key` is there and its header checks out (its bytes
  // are checked when they are read). Does not count as a use.
  bool Contains(const PreparedKey& key);
  // Keeps `facts` and, unless facts.original, `bytes` (facts.size of them)
  // under `key`, replacing an entry there; then removes the least recently
  // used entries if the folder has grown past the bound. Quietly does
  // nothing when the folder refuses the entry (full, unwritable).
  void Add(const PreparedKey& key, const StoredPicture& facts, std::span<const std::uint8_t> bytes);

  // The bytes of the entries in the folder now (every process's).
  std::uint64_t SizeOnDisk() const;
  // The file name of the entry of `key` inside folder() (for tests).
  std::string EntryFileName(const PreparedKey& key) const;

 private:
  friend std::shared_ptr<PreparedCache> OpenPreparedCache(const std::string& folder, std::uint64_t maxBytes);
  PreparedCache(std::string folder, std::uint64_t maxBytes);
  void Discard(const std::string& path);
  std::unique_ptr<Entry> OpenEntry(const PreparedKey& key);
  void Evict();
  std::int64_t NextUseTime();

  std::string folder_;  // with a separator at the end
  std::uint64_t maxBytes_;
  std::mutex mutex_;
  std::uint64_t estimate_ = 0;     // the folder's entries as last counted, plus what was added since
  std::uint64_t addedSinceCount_ = 0;
  std::int64_t lastUseTime_ = 0;
};

// nullptr when the folder cannot be used (never throws). The folder is
// created (open to its owner only) when missing.
std::shared_ptr<PreparedCache> OpenPreparedCache(const std::string& folder, std::uint64_t maxBytes = kDefaultCacheBytes);

// Prepares the photograph for a picture box of widthPt × heightPt exactly as
// PictureStore would and keeps it in `cache`; returns at once when a current
// entry is there. Returns false when the photograph cannot be prepared or
// `cancel` became true (checked between steps; never throws). Takes its share
// of `budget` while it decodes. A photograph stored as its own bytes needs no
// preparation: true at once. With `sizeFor`, the box is the most the picture
// takes: the placed size (width, height) is sizeFor(the photograph's upright
// width over its height).
bool PrepareIntoCache(PreparedCache& cache, const std::string& path, double widthPt, double heightPt,
                      DecodeBudget& budget, const std::atomic<bool>* cancel = nullptr,
                      const std::function<std::pair<double, double>(double proportion)>& sizeFor = {});

}  // namespace tavolen::spreadsheet::picture
