#include "spreadsheet/picture/prepared_cache.h"

#include <tuple>
#include <jconfig.h>
#include <png.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>

#include "platform/app_folders.h"
#include "platform/cache_files.h"
#include "platform/file_position.h"
#include "platform/file_read.h"
#include "platform/file_replace.h"
#include "platform/temporary_file.h"
#include "spreadsheet/picture/photo_preparation.h"
#include "spreadsheet/picture/scan_plan.h"

namespace tavolen::spreadsheet::picture {
namespace {

// Raised whenever a change of the program changes the stored bytes or the
// entry's layout: older entries are then never found again (and age out).
constexpr std::uint32_t kEntryFormatVersion = 1;
constexpr char kMagic[8] = {'T', 'V', 'P', 'C', 'A', 'C', 'H', 'E'};
constexpr const char* kEntryEnding = ".tvp";
constexpr std::size_t kEntryNameLength = 32 + 4;
constexpr const char* kLockName = ".lock";
constexpr std::size_t kChunk = 64 * 1024;
constexpr std::uint32_t kMaxHeaderBytes = 64 * 1024;

// Little-endian fields.
class Writer {
 public:
  void U8(std::uint8_t v) { bytes.push_back(v); }
  void U32(std::uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  }
  void U64(std::uint64_t v) {
    for (int i = 0; i < 8; ++i) bytes.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  }
  void I32(std::int32_t v) { U32(static_cast<std::uint32_t>(v)); }
  void I64(std::int64_t v) { U64(static_cast<std::uint64_t>(v)); }
  void Bytes(std::span<const std::uint8_t> b) { bytes.insert(bytes.end(), b.begin(), b.end()); }
  void Text(const std::string& t) {
    U32(static_cast<std::uint32_t>(t.size()));
    bytes.insert(bytes.end(), t.begin(), t.end());
  }
  std::vector<std::uint8_t> bytes;
};

class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> b) : b_(b) {}
  bool ok() const { return ok_; }
  std::uint64_t Uint(int n) {
    if (!Take(static_cast<std::size_t>(n))) return 0;
    std::uint64_t v = 0;
    for (int i = 0; i < n; ++i) v |= std::uint64_t{b_[at_ - n + i]} << (8 * i);
    return v;
  }
  std::span<const std::uint8_t> Bytes(std::size_t n) {
    if (!Take(n)) return {};
    return b_.subspan(at_ - n, n);
  }

 private:
  bool Take(std::size_t n) {
    if (!ok_ || b_.size() - at_ < n) {
      ok_ = false;
      return false;
    }
    at_ += n;
    return true;
  }
  std::span<const std::uint8_t> b_;
  std::size_t at_ = 0;
  bool ok_ = true;
};

std::vector<std::uint8_t> KeyBytes(const PreparedKey& key) {
  Writer w;
  w.U32(kEntryFormatVersion);
  w.U32(LIBJPEG_TURBO_VERSION_NUMBER);
  w.U32(PNG_LIBPNG_VER);
  w.I32(kJpegQuality);
  w.Text(key.photo.path);
  w.U64(key.photo.size);
  w.I64(key.photo.modifiedNs);
  w.I64(key.photo.changedNs);
  w.U64(key.photo.device);
  w.U64(key.photo.inode);
  w.Bytes(key.photo.ends);
  w.U8(static_cast<std::uint8_t>(key.format));
  w.I32(key.scale.num);
  w.I32(key.scale.denom);
  w.I32(key.scale.widthPx);
  w.I32(key.scale.heightPx);
  // A turned picture's orientation; an upright one's key is what it always was.
  if (key.scale.orientation != 1) w.I32(key.scale.orientation);
  // A progressive picture's stored bytes depend on which scans its decode
  // leaves out; a baseline one's key is what it always was.
  if (key.progressive) w.U32(kScanPlanVersion);
  return w.bytes;
}

std::vector<std::uint8_t> EntryHeader(const std::vector<std::uint8_t>& keyBytes, const StoredPicture& facts) {
  Writer w;
  w.Bytes(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(kMagic), sizeof kMagic));
  w.U32(0);  // header length, filled below
  w.U32(static_cast<std::uint32_t>(keyBytes.size()));
  w.Bytes(keyBytes);
  w.U8(static_cast<std::uint8_t>(facts.format));
  w.U8(facts.cmyk ? 1 : 0);
  w.U8(facts.original ? 1 : 0);
  w.Bytes(facts.uid);
  w.U64(facts.original ? 0 : facts.size);
  w.I32(facts.widthPx);
  w.I32(facts.heightPx);
  const std::uint32_t length = static_cast<std::uint32_t>(w.bytes.size() + 16);
  for (int i = 0; i < 4; ++i) w.bytes[sizeof kMagic + i] = static_cast<std::uint8_t>(length >> (8 * i));
  w.Bytes(ComputeMd5(w.bytes));
  return w.bytes;
}

std::string WithSeparator(std::string folder) {
  if (!folder.empty() && folder.back() != '/' && folder.back() != '\\') folder += '/';
  return folder;
}

bool IsEntryName(const std::string& name) {
  return name.size() == kEntryNameLength && name.compare(32, 4, kEntryEnding) == 0;
}

bool ReadExactly(std::FILE* f, std::uint8_t* buffer, std::size_t n) { return std::fread(buffer, 1, n, f) == n; }

}  // namespace

std::optional<PhotoIdentity> ReadPhotoIdentity(const std::string& path, platform::PhotoFile& file) {
  if (!file.open()) return std::nullopt;
  PhotoIdentity id;
  id.path = path;
  id.size = file.stamp().size;
  id.modifiedNs = file.stamp().modifiedNs;
  id.changedNs = file.stamp().changedNs;
  id.device = file.stamp().device;
  id.inode = file.stamp().inode;
  std::vector<std::uint8_t> buffer(kIdentityEndBytes);
  Md5 md5;
  // The first 64 KiB, then from the later of their end and 64 KiB before the end.
  const std::uint64_t head = std::min<std::uint64_t>(kIdentityEndBytes, id.size);
  const std::uint64_t tailStart = std::max<std::uint64_t>(head, id.size > kIdentityEndBytes ? id.size - kIdentityEndBytes : 0);
  const std::pair<std::uint64_t, std::uint64_t> parts[] = {{0, head}, {tailStart, id.size - tailStart}};
  for (const auto& [start, length] : parts) {
    if (length == 0) continue;
    if (!file.Seek(start)) return std::nullopt;
    std::uint64_t done = 0;
    while (done < length) {
      const long long n = file.Read(buffer.data(), static_cast<std::size_t>(length - done));
      if (n <= 0) return std::nullopt;
      md5.Update(std::span<const std::uint8_t>(buffer.data(), static_cast<std::size_t>(n)));
      done += static_cast<std::uint64_t>(n);
    }
  }
  id.ends = md5.Final();
  return id;
}

PreparedKey MakePreparedKey(PhotoIdentity photo, const PictureInfo& info, const StoredScale& scale) {
  PreparedKey key;
  key.photo = std::move(photo);
  key.format = info.format;
  key.scale = scale;
  key.progressive = info.format == PictureFormat::kJpeg && info.progressive;
  return key;
}

std::optional<PreparedKey> PreparedKeyOf(const std::string& path, const platform::FileStamp& stamp,
                                         const PictureInfo& info, const StoredScale& scale) {
  platform::PhotoFile file(path);
  if (!file.open() || !(file.stamp() == stamp)) return std::nullopt;
  std::optional<PhotoIdentity> identity = ReadPhotoIdentity(path, file);
  if (!identity) return std::nullopt;
  return MakePreparedKey(std::move(*identity), info, scale);
}

PreparedCache::Entry::~Entry() {
  if (file_) std::fclose(file_);
}

bool PreparedCache::Entry::CopyTo(const std::function<void(std::span<const std::uint8_t>)>& sink) {
  if (facts_.original) return true;
  std::vector<std::uint8_t> buffer(kChunk);
  Md5 md5;
  std::uint64_t done = 0;
  bool ok = true;
  while (done < facts_.size) {
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, facts_.size - done));
    if (!ReadExactly(file_, buffer.data(), n)) {
      ok = false;
      break;
    }
    const std::span<const std::uint8_t> chunk(buffer.data(), n);
    md5.Update(chunk);
    sink(chunk);
    done += n;
  }
  if (ok && md5.Final() == facts_.uid) return true;
  cache_->Discard(path_);
  return false;
}

PreparedCache::PreparedCache(std::string folder, std::uint64_t maxBytes)
    : folder_(std::move(folder)), maxBytes_(maxBytes) {}

PreparedCache::~PreparedCache() = default;

std::string PreparedCache::EntryFileName(const PreparedKey& key) const {
  return ToHex(ComputeMd5(KeyBytes(key))) + kEntryEnding;
}

void PreparedCache::Discard(const std::string& path) { (void)platform::RemoveFile(path); }

std::int64_t PreparedCache::NextUseTime() {
  const std::int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                               std::chrono::system_clock::now().time_since_epoch())
                               .count();
  std::lock_guard<std::mutex> lock(mutex_);
  // Strictly later than any use before, so that the order of uses is kept
  // even where the clock is coarse.
  lastUseTime_ = std::max(now, lastUseTime_ + 1);
  return lastUseTime_;
}

std::unique_ptr<PreparedCache::Entry> PreparedCache::OpenEntry(const PreparedKey& key) {
  try {
    const std::vector<std::uint8_t> keyBytes = KeyBytes(key);
    const std::string path = folder_ + ToHex(ComputeMd5(keyBytes)) + kEntryEnding;
    // Anything but a regular file under an entry's name (a pipe, a folder, a
    // link) is removed, so that the entry can be kept anew instead of being
    // passed over on every run.
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::symlink_status(path, ec);
    if (!ec && std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) {
      std::filesystem::remove_all(path, ec);
      return nullptr;
    }
    int error = 0;
    std::FILE* f = platform::OpenRegularFileStream(path, error);
    if (!f) return nullptr;
    std::unique_ptr<Entry> entry(new Entry());
    entry->cache_ = this;
    entry->path_ = path;
    entry->file_ = f;
    // Anything that does not check out is removed: it would only be found again.
    auto damaged = [&]() -> std::unique_ptr<Entry> {
      Discard(path);
      return nullptr;
    };
    if (!platform::SeekFile(f, 0, SEEK_END)) return damaged();
    const std::int64_t length = platform::TellFile(f);
    if (length < 0 || !platform::SeekFile(f, 0)) return damaged();
    std::vector<std::uint8_t> header(sizeof kMagic + 4);
    if (!ReadExactly(f, header.data(), header.size()) || std::memcmp(header.data(), kMagic, sizeof kMagic) != 0) {
      return damaged();
    }
    Reader lengthField(std::span<const std::uint8_t>(header).subspan(sizeof kMagic));
    const std::uint64_t headerLength = lengthField.Uint(4);
    if (headerLength < header.size() + 16 || headerLength > kMaxHeaderBytes ||
        static_cast<std::uint64_t>(length) < headerLength) {
      return damaged();
    }
    header.resize(static_cast<std::size_t>(headerLength));
    if (!ReadExactly(f, header.data() + sizeof kMagic + 4, header.size() - sizeof kMagic - 4)) return damaged();
    const std::span<const std::uint8_t> all(header);
    if (!(ComputeMd5(all.first(all.size() - 16)) == [&] {
          Md5Digest d{};
          std::copy(all.end() - 16, all.end(), d.begin());
          return d;
        }())) {
      return damaged();
    }
    Reader r(all.subspan(sizeof kMagic + 4, all.size() - sizeof kMagic - 4 - 16));
    const std::uint64_t keyLength = r.Uint(4);
    const std::span<const std::uint8_t> storedKey = r.Bytes(static_cast<std::size_t>(keyLength));
    if (!r.ok()) return damaged();
    // Another key under the same name (or an entry of another version): not ours, left alone.
    if (!std::equal(storedKey.begin(), storedKey.end(), keyBytes.begin(), keyBytes.end())) return nullptr;
    StoredPicture& facts = entry->facts_;
    const std::uint64_t format = r.Uint(1);
    facts.cmyk = r.Uint(1) != 0;
    facts.original = r.Uint(1) != 0;
    const std::span<const std::uint8_t> uid = r.Bytes(16);
    facts.size = r.Uint(8);
    facts.widthPx = static_cast<std::int32_t>(r.Uint(4));
    facts.heightPx = static_cast<std::int32_t>(r.Uint(4));
    if (!r.ok() || format > 1) return damaged();
    facts.format = format == 1 ? PictureFormat::kPng : PictureFormat::kJpeg;
    std::copy(uid.begin(), uid.end(), facts.uid.begin());
    const std::uint64_t expected = headerLength + (facts.original ? 0 : facts.size);
    if (static_cast<std::uint64_t>(length) != expected || (!facts.original && facts.size == 0)) return damaged();
    return entry;
  } catch (...) {
    return nullptr;
  }
}

std::unique_ptr<PreparedCache::Entry> PreparedCache::Find(const PreparedKey& key) {
  std::unique_ptr<Entry> entry = OpenEntry(key);
  if (entry) (void)platform::SetModifiedTime(entry->path_, NextUseTime());
  return entry;
}

bool PreparedCache::Contains(const PreparedKey& key) { return OpenEntry(key) != nullptr; }

void PreparedCache::Add(const PreparedKey& key, const StoredPicture& facts, std::span<const std::uint8_t> bytes) {
  try {
    if (!facts.original && (bytes.size() != facts.size || bytes.empty())) return;
    if (facts.original) bytes = {};
    const std::vector<std::uint8_t> keyBytes = KeyBytes(key);
    const std::vector<std::uint8_t> header = EntryHeader(keyBytes, facts);
    const std::uint64_t entryBytes = header.size() + bytes.size();
    if (entryBytes > maxBytes_) return;
    const std::string path = folder_ + ToHex(ComputeMd5(keyBytes)) + kEntryEnding;
    // Renamed into place whole; not flushed to the disk: an entry torn by a
    // crash does not check out and is prepared again.
    platform::ReplaceFile(
        path,
        [&](platform::ReplacementFile& file) {
          file.Write(header.data(), header.size());
          if (!bytes.empty()) file.Write(bytes.data(), bytes.size());
        },
        /*durable=*/false);
    (void)platform::SetModifiedTime(path, NextUseTime());
    bool evict;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      estimate_ += entryBytes;
      addedSinceCount_ += entryBytes;
      // Other processes add too: the folder is counted again now and then.
      evict = estimate_ > maxBytes_ || addedSinceCount_ > maxBytes_ / 8;
    }
    if (evict) Evict();
  } catch (...) {
    // A full or refusing folder: the picture is simply not kept.
  }
}

std::uint64_t PreparedCache::SizeOnDisk() const {
  std::uint64_t total = 0;
  for (const platform::FolderFile& f : platform::ListFolderFiles(folder_)) {
    if (IsEntryName(f.name)) total += f.size;
  }
  return total;
}

void PreparedCache::Evict() {
  std::unique_ptr<platform::ExclusiveFileLock> lock = platform::ExclusiveFileLock::Take(folder_ + kLockName);
  if (!lock) return;
  std::vector<platform::FolderFile> files = platform::ListFolderFiles(folder_);
  std::erase_if(files, [](const platform::FolderFile& f) { return !IsEntryName(f.name); });
  std::uint64_t total = 0;
  for (const auto& f : files) total += f.size;
  if (total > maxBytes_) {
    std::sort(files.begin(), files.end(), [](const platform::FolderFile& a, const platform::FolderFile& b) {
      return a.modifiedNs != b.modifiedNs ? a.modifiedNs < b.modifiedNs : a.name < b.name;
    });
    const std::uint64_t lowWater = maxBytes_ - maxBytes_ / 10;
    for (const auto& f : files) {
      if (total <= lowWater) break;
      if (platform::RemoveFile(folder_ + f.name)) total -= f.size;
    }
  }
  std::lock_guard<std::mutex> guard(mutex_);
  estimate_ = total;
  addedSinceCount_ = 0;
}

std::shared_ptr<PreparedCache> OpenPreparedCache(const std::string& folder, std::uint64_t maxBytes) {
  try {
    if (folder.empty() || maxBytes == 0) return nullptr;
    const std::string f = WithSeparator(folder);
    platform::CreateFolders(f.substr(0, f.size() - 1));
    if (!platform::FolderIsWritable(f)) return nullptr;
    // The lock file must be there to be taken.
    if (!platform::ExclusiveFileLock::Take(f + kLockName)) return nullptr;
    platform::RemoveStaleTemporaryFiles(f);
    std::shared_ptr<PreparedCache> cache(new PreparedCache(f, maxBytes));
    cache->Evict();
    return cache;
  } catch (...) {
    return nullptr;
  }
}

bool PrepareIntoCache(PreparedCache& cache, const std::string& path, double widthPt, double heightPt,
                      DecodeBudget& budget, const std::atomic<bool>* cancel,
                      const std::function<std::pair<double, double>(double proportion)>& sizeFor) {
  auto cancelled = [cancel] { return cancel && cancel->load(); };
  try {
    platform::FileStamp stamp;
    const PictureInfo info = ProbePictureFile(path, &stamp);
    if (TooLargeToDecode(info, budget.limit())) return false;  // refused by the run too
    if (sizeFor) {
      std::tie(widthPt, heightPt) = sizeFor(static_cast<double>(info.UprightWidthPx()) / info.UprightHeightPx());
    }
    const StoredScale scale = ChooseStoredScale(info, widthPt, heightPt);
    if (scale.keepOriginal) return true;  // stored as its own bytes: nothing to prepare
    if (cancelled()) return false;
    const std::optional<PreparedKey> found = PreparedKeyOf(path, stamp, info, scale);
    if (!found) return false;
    const PreparedKey& key = *found;
    if (cache.Contains(key)) return true;
    if (cancelled()) return false;
    Recompressed r;
    if (!PrepareWithinBudget(budget, info, scale, cancel, [&](std::size_t memoryLimit, MemoryGrant* grant) {
          r = RecompressPhoto(path, stamp, info, scale, memoryLimit, grant);
        })) {
      return false;
    }
    if (cancelled()) return false;
    cache.Add(key, r.facts, r.bytes);
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace tavolen::spreadsheet::picture
