#include "spreadsheet/picture/picture_store.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <filesystem>
#include <mutex>
#include <new>
#include <optional>
#include <vector>

#include "core/app_error.h"
#include "platform/cpu_cores.h"
#include "platform/photo_file.h"
#include "spreadsheet/picture/photo_preparation.h"
#include "spreadsheet/picture/picture_spool.h"
#include "spreadsheet/picture/prepared_cache.h"
#include "spreadsheet/picture/save_progress.h"
#include "spreadsheet/picture/worker_pool.h"

namespace tavolen::spreadsheet::picture {
namespace {

constexpr std::size_t kChunk = 64 * 1024;

[[noreturn]] void Fail(std::string description) {
  throw AppError(error_code::kApplicationDefined, std::move(description));
}

std::string SpoolFailed(const std::string& path) {
  return "画像を保存できません（一時ファイルに書き込めません）：" + path;
}

}  // namespace

struct PictureStore::Impl {
  enum class State { kIdle, kQueued, kRunning, kDone, kFailed };

  struct Slot {
    std::string path;
    PictureInfo info;
    platform::FileStamp stamp;  // the file as it was probed
    // The request being served.
    bool requested = false;
    double widthPt = 0, heightPt = 0;
    std::uint64_t generation = 0;
    State state = State::kIdle;
    StoredPicture result;
    std::uint64_t spoolOffset = 0;
    std::exception_ptr error;
  };

  struct Job {
    PictureId id;
    std::uint64_t generation;
    double widthPt, heightPt;
  };

  explicit Impl(PictureStoreOptions o)
      : options(std::move(o)),
        budget(options.budget ? options.budget : ProcessDecodeBudget()),
        cache(options.cache),
        spool(options.spoolFolder),
        pool({.threads = std::clamp(options.threads ? options.threads : platform::UsableCores(), 1u, 64u)}) {}

  PictureStoreOptions options;
  std::shared_ptr<DecodeBudget> budget;
  std::shared_ptr<PreparedCache> cache;
  mutable std::mutex mutex;
  std::condition_variable changed;
  std::deque<Slot> slots;
  PictureSpool spool;  // what the workers prepared, read at save
  WorkerPool pool;     // last: its workers end before the rest goes

  ~Impl() {
    // A worker waiting for its share of the budget sees its cancel flag at once.
    pool.Stop([this] { budget->WakeWaiters(); });
    changed.notify_all();
  }

  // The preparation of one request; runs on a worker. Everything it does,
  // copying the slot's facts included, happens inside the try: whatever
  // fails (memory too) is kept for Result and never leaves the thread. The
  // slot's path, facts and stamp never change once inserted.
  void Run(const Job& job, const std::atomic<bool>& cancel) {
    std::unique_lock<std::mutex> lock(mutex);
    Slot& slot = slots[job.id];
    if (slot.generation != job.generation) return;  // replaced by a newer request
    const StoredScale scale = ChooseStoredScale(slot.info, job.widthPt, job.heightPt);
    lock.unlock();

    StoredPicture result;
    std::uint64_t offset = 0;
    std::exception_ptr error;
    bool stale = false;
    try {
      const std::string path = slot.path;
      try {
        std::optional<PreparedKey> key;
        if (cache && !scale.keepOriginal) key = PreparedKeyOf(path, slot.stamp, slot.info, scale);
        // What the cache holds is copied, without a decode and outside the budget.
        if (!key || !TakeFromCache(*key, path, slot.stamp, slot.info, result, offset)) {
          stale = !PrepareWithinBudget(
              *budget, slot.info, scale, &cancel,
              [&](std::size_t memoryLimit, MemoryGrant* grant) {
                PrepareOne(path, slot.stamp, slot.info, scale, memoryLimit, grant, key ? &*key : nullptr, result,
                           offset);
              },
              [&] {
                std::lock_guard<std::mutex> guard(mutex);
                if (slot.generation != job.generation) return false;  // replaced while it waited
                slot.state = State::kRunning;
                return true;
              });
        }
      } catch (const AppError&) {
        error = std::current_exception();
      } catch (const std::bad_alloc&) {
        error = std::make_exception_ptr(AppError(error_code::kOutOfMemory, picture_message::OutOfMemory(path)));
      } catch (const std::exception&) {
        error = std::make_exception_ptr(AppError(error_code::kApplicationDefined, picture_message::Unreadable(path)));
      }
    } catch (...) {
      // Not even the message could be made: the run reports the bare cause.
      error = std::current_exception();
    }

    lock.lock();
    if (!stale && slot.generation == job.generation) {
      if (error) {
        slot.error = error;
        slot.state = State::kFailed;
      } else {
        slot.result = result;
        slot.spoolOffset = offset;
        slot.state = State::kDone;
      }
    }
    changed.notify_all();
  }

  // The preparation from the cache's entry for `key`: false when there is
  // none or it does not check out (a region of the spool is then left unused).
  bool TakeFromCache(const PreparedKey& key, const std::string& path, const platform::FileStamp& stamp,
                     const PictureInfo& info, StoredPicture& out, std::uint64_t& offset) {
    std::unique_ptr<PreparedCache::Entry> entry = cache->Find(key);
    if (!entry) return false;
    const StoredPicture facts = entry->facts();
    if (facts.original) {
      // Only the decision was kept: re-encoding gains nothing.
      CopyOriginal(path, stamp, info, out, offset);
      return true;
    }
    const std::uint64_t at = spool.Reserve(facts.size);
    std::uint64_t done = 0;
    if (!entry->CopyTo([&](std::span<const std::uint8_t> chunk) {
          WriteSpool(at + done, chunk, path);
          done += chunk.size();
        })) {
      return false;
    }
    out = facts;
    offset = at;
    return true;
  }

  // The whole preparation of one picture; runs on a worker. The file is
  // opened as what it was when probed, or refused as changed. The result
  // goes to the cache under `key` when there is one.
  void PrepareOne(const std::string& path, const platform::FileStamp& stamp, const PictureInfo& info,
                  const StoredScale& scale, std::size_t memoryLimit, MemoryGrant* grant, const PreparedKey* key,
                  StoredPicture& out, std::uint64_t& offset) {
    if (!scale.keepOriginal) {
      Recompressed r = RecompressPhoto(path, stamp, info, scale, memoryLimit, grant);
      if (key) cache->Add(*key, r.facts, r.bytes);
      if (!r.facts.original) {
        out = r.facts;
        if (!spool.Append(r.bytes, offset)) Fail(SpoolFailed(path));
        return;
      }
    }
    CopyOriginal(path, stamp, info, out, offset);
  }

  void CopyOriginal(const std::string& path, const platform::FileStamp& stamp, const PictureInfo& info,
                    StoredPicture& out, std::uint64_t& offset) {
    out = StoredPicture{};
    out.format = info.format;
    out.cmyk = info.format == PictureFormat::kJpeg && info.IsCmyk();
    // The file's own bytes, copied to the spool as they are read, so that
    // the save never opens the photograph again.
    platform::PhotoFile file(path);
    if (!file.open() || !(file.stamp() == stamp)) Fail(picture_message::Changed(path));
    offset = spool.Reserve(stamp.size);
    std::vector<std::uint8_t> buffer(kChunk);
    Md5 md5;
    std::uint64_t done = 0;
    while (done < stamp.size) {
      const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, stamp.size - done));
      const long long n = file.Read(buffer.data(), want);
      if (n < 0) Fail(picture_message::Unreadable(path));
      if (n == 0) Fail(picture_message::Changed(path));
      const std::span<const std::uint8_t> chunk(buffer.data(), static_cast<std::size_t>(n));
      md5.Update(chunk);
      WriteSpool(offset + done, chunk, path);
      done += static_cast<std::uint64_t>(n);
    }
    out.original = true;
    out.uid = md5.Final();
    out.size = stamp.size;
    out.widthPx = info.widthPx;
    out.heightPx = info.heightPx;
  }

  void WriteSpool(std::uint64_t at, std::span<const std::uint8_t> data, const std::string& path) {
    if (!spool.Write(at, data)) Fail(SpoolFailed(path));
  }

  // Pictures asked for whose preparation has ended, and all asked for.
  std::pair<std::size_t, std::size_t> Counts() const {
    std::size_t done = 0, total = 0;
    for (const Slot& s : slots) {
      if (!s.requested) continue;
      ++total;
      if (s.state == State::kDone || s.state == State::kFailed) ++done;
    }
    return {done, total};
  }

  void Enqueue(PictureId id, double widthPt, double heightPt) {
    Slot& slot = slots[id];
    if (slot.requested && slot.widthPt == widthPt && slot.heightPt == heightPt) return;
    slot.requested = true;
    slot.widthPt = widthPt;
    slot.heightPt = heightPt;
    ++slot.generation;
    slot.state = State::kQueued;
    slot.error = nullptr;
    const Job job{id, slot.generation, widthPt, heightPt};
    pool.Submit([this, job](const std::atomic<bool>& cancel) { Run(job, cancel); });
    // Fewer workers where the system gives fewer threads; none at all is
    // the run's out-of-memory failure.
    if (pool.Start() == 0) throw AppError(error_code::kOutOfMemory, kOutOfMemoryText);
  }
};

PictureStoreOptions StoreOptionsFor(const std::string& fullName, const PictureResources& resources) {
  PictureStoreOptions o;
  o.spoolFolder = std::filesystem::path(fullName).parent_path().string();
  o.cache = resources.cache;
  o.budget = resources.budget;
  return o;
}

PictureStore::PictureStore(PictureStoreOptions options) : impl_(std::make_unique<Impl>(std::move(options))) {}

PictureStore::~PictureStore() = default;

PictureId PictureStore::Insert(const std::string& path) {
  platform::FileStamp stamp;
  PictureInfo info = ProbePictureFile(path, &stamp);
  if (TooLargeToDecode(info, impl_->budget->limit())) {
    Fail(picture_message::TooLarge(path, info.widthPx, info.heightPx));
  }
  std::lock_guard<std::mutex> lock(impl_->mutex);
  Impl::Slot slot;
  slot.path = path;
  slot.info = info;
  slot.stamp = stamp;
  impl_->slots.push_back(std::move(slot));
  return impl_->slots.size() - 1;
}

std::size_t PictureStore::size() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->slots.size();
}

const std::string& PictureStore::Path(PictureId id) const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->slots.at(id).path;
}

const PictureInfo& PictureStore::Info(PictureId id) const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->slots.at(id).info;
}

void PictureStore::Prepare(PictureId id, double widthPt, double heightPt) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  (void)impl_->slots.at(id);
  impl_->Enqueue(id, widthPt, heightPt);
}

StoredPicture PictureStore::Result(PictureId id, double widthPt, double heightPt) {
  std::unique_lock<std::mutex> lock(impl_->mutex);
  Impl::Slot& slot = impl_->slots.at(id);
  impl_->Enqueue(id, widthPt, heightPt);
  // Whoever saves hears how far the preparation is while it waits.
  for (;;) {
    const bool ready = slot.state == Impl::State::kDone || slot.state == Impl::State::kFailed;
    const auto [done, total] = impl_->Counts();
    lock.unlock();
    ReportSaveProgress(done, total);
    lock.lock();
    if (ready) break;
    impl_->changed.wait_for(lock, kSaveProgressInterval / 2);
  }
  if (slot.state == Impl::State::kFailed) std::rethrow_exception(slot.error);
  return slot.result;
}

void PictureStore::WaitIdle() { impl_->pool.WaitIdle(); }

void PictureStore::ReadStored(PictureId id, const std::function<void(std::span<const std::uint8_t>)>& sink) {
  std::string path;
  StoredPicture result;
  std::uint64_t offset = 0;
  std::pair<std::size_t, std::size_t> counts;
  {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    counts = impl_->Counts();
    const Impl::Slot& slot = impl_->slots.at(id);
    if (slot.state != Impl::State::kDone) Fail(picture_message::Damaged(slot.path));
    path = slot.path;
    result = slot.result;
    offset = slot.spoolOffset;
  }
  ReportSaveProgress(counts.first, counts.second);
  std::vector<std::uint8_t> buffer(kChunk);
  std::uint64_t done = 0;
  while (done < result.size) {
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, result.size - done));
    const std::span<std::uint8_t> chunk(buffer.data(), n);
    if (!impl_->spool.Read(offset + done, chunk)) Fail(SpoolFailed(path));
    sink(chunk);
    done += n;
  }
}

}  // namespace tavolen::spreadsheet::picture
