#include "spreadsheet/picture/picture_store.h"

#include <algorithm>
#include <atomic>
#include <optional>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <exception>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "core/app_error.h"
#include "platform/cpu_cores.h"
#include "platform/file_position.h"
#include "platform/memory_arenas.h"
#include "platform/photo_file.h"
#include "platform/temporary_file.h"
#include "spreadsheet/picture/byte_source.h"
#include "spreadsheet/picture/photo_preparation.h"
#include "spreadsheet/picture/prepared_cache.h"
#include "spreadsheet/picture/save_progress.h"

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
    // Memory ran out beside other preparations: tried again with nothing
    // else running, and reported only if it fails then too.
    bool alone = false;
  };

  explicit Impl(PictureStoreOptions o)
      : options(std::move(o)),
        budget(options.budget ? options.budget : ProcessDecodeBudget()),
        cache(options.cache) {}

  PictureStoreOptions options;
  std::shared_ptr<DecodeBudget> budget;
  std::shared_ptr<PreparedCache> cache;
  mutable std::mutex mutex;
  std::condition_variable workAvailable;
  std::condition_variable changed;
  std::deque<Slot> slots;
  std::deque<Job> queue;
  std::vector<std::thread> workers;
  std::atomic<bool> stopping{false};
  std::size_t running = 0;  // jobs taken from the queue and not yet ended

  // Spool file: appended to by workers, read at save; its own lock.
  std::mutex spoolMutex;
  std::FILE* spool = nullptr;
  std::uint64_t spoolEnd = 0;

  ~Impl() {
    {
      std::lock_guard<std::mutex> lock(mutex);
      stopping = true;
      queue.clear();
    }
    workAvailable.notify_all();
    changed.notify_all();
    budget->WakeWaiters();
    for (std::thread& t : workers) t.join();
    if (spool) std::fclose(spool);
  }

  void StartWorkers() {
    if (!workers.empty()) return;
    platform::SetUpAllocationArenas();
    unsigned n = options.threads ? options.threads : platform::UsableCores();
    n = std::clamp(n, 1u, 64u);
    workers.reserve(n);
    // Fewer workers where the system gives fewer threads (a tight memory
    // limit); none at all is the run's out-of-memory failure.
    for (unsigned i = 0; i < n; ++i) {
      try {
        workers.emplace_back([this] { WorkerLoop(); });
      } catch (const std::system_error&) {
        break;
      }
    }
    if (workers.empty()) throw AppError(error_code::kOutOfMemory, kOutOfMemoryText);
  }

  void WorkerLoop() {
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
      workAvailable.wait(lock, [this] { return stopping || !queue.empty(); });
      if (stopping) return;
      Job job = queue.front();
      queue.pop_front();
      Slot& slot = slots[job.id];
      if (slot.generation != job.generation) continue;  // replaced by a newer request
      const StoredScale scale = ChooseStoredScale(slot.info, job.widthPt, job.heightPt);
      // A job tried again alone holds the whole budget, so nothing starts beside it.
      const PreparationShare share = ShareOfBudget(slot.info, scale, budget->limit(), job.alone);
      ++running;
      lock.unlock();

      // Everything a preparation does, copying the slot's facts included,
      // happens inside the try: whatever fails (memory too) is kept for
      // Result and never leaves the thread. The slot's path, facts and stamp
      // never change once inserted.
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
            if (!budget->Acquire(share.reserve, &stopping)) {
              stale = true;
            } else {
              DecodeBudget::Hold hold(*budget, share.reserve);
              {
                std::lock_guard<std::mutex> guard(mutex);
                stale = slot.generation != job.generation;  // replaced while it waited
                if (!stale) slot.state = State::kRunning;
              }
              if (!stale) {
                PrepareOne(path, slot.stamp, slot.info, scale, share.memoryLimit, share.grows ? &hold : nullptr,
                           key ? &*key : nullptr, result, offset);
              }
            }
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
      --running;
      if (stale) {
        changed.notify_all();
        continue;
      }
      if (error && !job.alone && OutOfMemory(error)) {
        // Others held memory too: once more, alone.
        job.alone = true;
        queue.push_front(job);
        changed.notify_all();
        workAvailable.notify_one();
        continue;
      }
      if (slot.generation == job.generation) {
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
  }

  static bool OutOfMemory(const std::exception_ptr& error) {
    try {
      std::rethrow_exception(error);
    } catch (const AppError& e) {
      return e.number() == error_code::kOutOfMemory;
    } catch (const std::bad_alloc&) {
      return true;
    } catch (...) {
      return false;
    }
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
    const std::uint64_t at = ReserveSpool(facts.size);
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
        offset = AppendToSpool(r.bytes, path);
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
    offset = ReserveSpool(stamp.size);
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

  // A region of the spool for `size` bytes, written later in pieces.
  std::uint64_t ReserveSpool(std::uint64_t size) {
    std::lock_guard<std::mutex> lock(spoolMutex);
    const std::uint64_t at = spoolEnd;
    spoolEnd += size;
    return at;
  }

  void WriteSpool(std::uint64_t at, std::span<const std::uint8_t> data, const std::string& path) {
    std::lock_guard<std::mutex> lock(spoolMutex);
    if (!spool) spool = OpenSpool();
    if (!spool || !platform::SeekFile(spool, static_cast<std::int64_t>(at)) ||
        std::fwrite(data.data(), 1, data.size(), spool) != data.size()) {
      Fail(SpoolFailed(path));
    }
  }

  std::uint64_t AppendToSpool(std::span<const std::uint8_t> data, const std::string& path) {
    const std::uint64_t at = ReserveSpool(data.size());
    WriteSpool(at, data, path);
    return at;
  }

  // One spool file without a name: it disappears with the process even if
  // the process does not end normally. In the spool folder if it takes one,
  // else in the system's temporary folder.
  std::FILE* OpenSpool() { return platform::OpenScratchFile(options.spoolFolder); }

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
    queue.push_back(Job{id, slot.generation, widthPt, heightPt});
    StartWorkers();
    workAvailable.notify_one();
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

void PictureStore::WaitIdle() {
  std::unique_lock<std::mutex> lock(impl_->mutex);
  impl_->changed.wait(lock, [&] { return impl_->queue.empty() && impl_->running == 0; });
}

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
    {
      std::lock_guard<std::mutex> lock(impl_->spoolMutex);
      if (!impl_->spool || !platform::SeekFile(impl_->spool, static_cast<std::int64_t>(offset + done)) ||
          std::fread(buffer.data(), 1, n, impl_->spool) != n) {
        Fail(SpoolFailed(path));
      }
    }
    sink(std::span<const std::uint8_t>(buffer.data(), n));
    done += n;
  }
}

}  // namespace tavolen::spreadsheet::picture
