#include "spreadsheet/picture/picture_store.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <filesystem>
#include <map>
#include <mutex>
#include <new>
#include <optional>
#include <tuple>
#include <vector>

#include "core/app_error.h"
#include "platform/cpu_cores.h"
#include "platform/memory_arenas.h"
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

}  // namespace

struct PictureStore::Impl {
  enum class State { kIdle, kQueued, kRunning, kDone, kFailed };

  // One preparation: a photograph at one stored size, shared by every
  // picture that is the same file, as it was probed, at that size.
  struct Work {
    std::string path;  // of the first picture that asked for it: failures name it
    PictureInfo info;
    platform::FileStamp stamp;
    StoredScale scale;
    std::size_t users = 0;  // pictures whose request this is now
    State state = State::kIdle;
    StoredPicture result;
    std::uint64_t spoolOffset = 0;
    std::exception_ptr error;
    std::size_t share = 0;  // of the budget, to start with (FirstShareOf)
  };

  // What makes two preparations the same: the file (device and inode, with
  // its size and modification and change times, so a file rewritten in
  // between is another) and the stored form.
  using WorkKey = std::tuple<std::uint64_t, std::uint64_t, std::uint64_t, std::int64_t, std::int64_t, bool, int, int,
                             int, int, int>;

  static WorkKey KeyOf(const platform::FileStamp& f, const StoredScale& s) {
    return {f.device, f.inode, f.size, f.modifiedNs, f.changedNs, s.keepOriginal, s.num, s.denom,
            s.widthPx, s.heightPx, s.orientation};
  }

  struct Slot {
    std::string path;
    PictureInfo info;
    platform::FileStamp stamp;  // the file as it was probed
    // The request being served.
    bool requested = false;
    double widthPt = 0, heightPt = 0;
    std::shared_ptr<Work> work;
  };

  explicit Impl(PictureStoreOptions o)
      : options(std::move(o)),
        budget(options.budget ? options.budget : ProcessDecodeBudget()),
        cache(options.cache),
        threads(std::clamp(options.threads ? options.threads : platform::UsableCores(), 1u, 64u)),
        spool(options.spoolFolder),
        pool({.threads = threads}) {}

  PictureStoreOptions options;
  std::shared_ptr<DecodeBudget> budget;
  std::shared_ptr<PreparedCache> cache;
  mutable std::mutex mutex;
  std::condition_variable changed;
  std::deque<Slot> slots;
  std::map<WorkKey, std::shared_ptr<Work>> works;  // every preparation asked for, kept to the end
  // Preparations queued and not yet taken by a worker, in the order asked
  // for; which starts next is ChooseAdmission's: a worker never sits
  // waiting for room for one while another fits.
  std::deque<std::shared_ptr<Work>> waiting;
  std::size_t passes = 0;     // starts past the first of `waiting` since it came first
  std::size_t admitting = 0;  // shares of works taken whose share is not yet held
  const unsigned threads;
  std::atomic<std::size_t> preparations{0};
  PictureSpool spool;  // what the workers prepared, read at save
  WorkerPool pool;     // last: its workers end before the rest goes

  ~Impl() {
    // A worker waiting for its share of the budget sees its cancel flag at once.
    pool.Stop([this] {
      budget->WakeWaiters();
      changed.notify_all();
    });
    changed.notify_all();
  }

  // One preparation; runs on a worker. Everything it does, copying the
  // facts included, happens inside the try: whatever fails (memory too) is
  // kept for Result and never leaves the thread. A work's path, facts, stamp
  // and scale never change once made.
  // Takes the queued preparation that may start now beside what the budget
  // holds (and what the workers taking theirs are about to), waiting while
  // none may, and runs it. The pool holds one of these for every work put
  // in `waiting`, so every work is taken by one of them.
  void RunNext(const std::atomic<bool>& cancel) {
    std::unique_lock<std::mutex> lock(mutex);
    std::shared_ptr<Work> work;
    std::vector<std::size_t> shares;
    for (;;) {
      if (cancel.load()) return;
      // A request replaced while it waited is not run; asked for again, it is queued again.
      std::erase_if(waiting, [](const std::shared_ptr<Work>& w) {
        if (w->users != 0) return false;
        w->state = State::kIdle;
        return true;
      });
      if (waiting.empty()) return;
      shares.clear();
      for (const std::shared_ptr<Work>& w : waiting) shares.push_back(w->share);
      const std::size_t i = ChooseAdmission(shares, passes, threads, budget->inUse() + admitting, budget->limit());
      if (i != kNoAdmission) {
        passes = i == 0 ? 0 : passes + 1;
        work = waiting[i];
        waiting.erase(waiting.begin() + static_cast<std::ptrdiff_t>(i));
        break;
      }
      // Woken when a preparation ends; now and then for the budget's other holders.
      changed.wait_for(lock, std::chrono::milliseconds(20));
    }
    admitting += work->share;
    std::size_t share = work->share;
    lock.unlock();
    Run(*work, cancel, share);
  }

  // Counts the share of a taken work as held (or not needed) from now on:
  // called under `mutex` once it is in the budget, and at the latest when
  // the work ends.
  void Admitted(std::size_t& share) {
    admitting -= share;
    share = 0;
  }

  void Run(Work& work, const std::atomic<bool>& cancel, std::size_t& share) {
    std::unique_lock<std::mutex> lock(mutex);
    if (work.users == 0) {  // every request for it was replaced
      work.state = State::kIdle;
      Admitted(share);
      changed.notify_all();
      return;
    }
    const StoredScale scale = work.scale;
    lock.unlock();

    StoredPicture result;
    std::uint64_t offset = 0;
    std::exception_ptr error;
    bool stale = false;
    try {
      const std::string path = work.path;
      try {
        std::optional<PreparedKey> key;
        if (cache && !scale.keepOriginal) key = PreparedKeyOf(path, work.stamp, work.info, scale);
        // What the cache holds is copied, without a decode and outside the budget.
        if (!key || !TakeFromCache(*key, path, work.stamp, work.info, result, offset)) {
          stale = !PrepareWithinBudget(
              *budget, work.info, scale, &cancel,
              [&](std::size_t memoryLimit, MemoryGrant* grant) {
                PrepareOne(path, work.stamp, work.info, scale, memoryLimit, grant, key ? &*key : nullptr, result,
                           offset);
              },
              [&] {
                std::lock_guard<std::mutex> guard(mutex);
                Admitted(share);
                if (work.users == 0) return false;  // replaced while it waited
                work.state = State::kRunning;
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
    if (GivesBackFreedMemory(work.share, threads, budget->limit())) platform::ReturnFreedMemory();

    lock.lock();
    Admitted(share);
    if (stale) {
      work.state = State::kIdle;  // asked for again, it is queued again
    } else if (error) {
      work.error = error;
      work.state = State::kFailed;
    } else {
      work.result = result;
      work.spoolOffset = offset;
      work.state = State::kDone;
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
    ++preparations;
    if (!scale.keepOriginal) {
      Recompressed r = RecompressPhoto(path, stamp, info, scale, memoryLimit, grant);
      if (key) cache->Add(*key, r.facts, r.bytes);
      if (!r.facts.original) {
        out = r.facts;
        if (!spool.Append(r.bytes, offset)) spool.Fail(path);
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
    if (!spool.Write(at, data)) spool.Fail(path);
  }

  // Pictures asked for whose preparation has ended, and all asked for.
  std::pair<std::size_t, std::size_t> Counts() const {
    std::size_t done = 0, total = 0;
    for (const Slot& s : slots) {
      if (!s.requested) continue;
      ++total;
      if (s.work->state == State::kDone || s.work->state == State::kFailed) ++done;
    }
    return {done, total};
  }

  void Enqueue(PictureId id, double widthPt, double heightPt) {
    Slot& slot = slots[id];
    if (slot.requested && slot.widthPt == widthPt && slot.heightPt == heightPt) return;
    slot.requested = true;
    slot.widthPt = widthPt;
    slot.heightPt = heightPt;
    const StoredScale scale = ChooseStoredScale(slot.info, widthPt, heightPt);
    if (slot.work) --slot.work->users;
    std::shared_ptr<Work>& work = works[KeyOf(slot.stamp, scale)];
    if (!work) {
      work = std::make_shared<Work>();
      work->path = slot.path;
      work->info = slot.info;
      work->stamp = slot.stamp;
      work->scale = scale;
    }
    ++work->users;
    slot.work = work;
    // Queued, running or ended (a failure too: the same file at the same
    // size fails the same way): this picture shares it.
    if (work->state != State::kIdle) return;
    work->state = State::kQueued;
    work->share = FirstShareOf(work->info, work->scale, budget->limit());
    waiting.push_back(work);
    pool.Submit([this](const std::atomic<bool>& cancel) { RunNext(cancel); });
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
  const Impl::Work& work = *slot.work;
  // Whoever saves hears how far the preparation is while it waits.
  for (;;) {
    const bool ready = work.state == Impl::State::kDone || work.state == Impl::State::kFailed;
    const auto [done, total] = impl_->Counts();
    lock.unlock();
    ReportSaveProgress(done, total);
    lock.lock();
    if (ready) break;
    impl_->changed.wait_for(lock, kSaveProgressInterval / 2);
  }
  if (work.state == Impl::State::kFailed) std::rethrow_exception(work.error);
  return work.result;
}

void PictureStore::WaitIdle() { impl_->pool.WaitIdle(); }

std::size_t PictureStore::PreparationsRun() const { return impl_->preparations.load(); }

void PictureStore::ReadStored(PictureId id, const std::function<void(std::span<const std::uint8_t>)>& sink) {
  std::string path;
  StoredPicture result;
  std::uint64_t offset = 0;
  std::pair<std::size_t, std::size_t> counts;
  {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    counts = impl_->Counts();
    const Impl::Slot& slot = impl_->slots.at(id);
    if (!slot.work || slot.work->state != Impl::State::kDone) Fail(picture_message::Damaged(slot.path));
    path = slot.path;
    result = slot.work->result;
    offset = slot.work->spoolOffset;
  }
  ReportSaveProgress(counts.first, counts.second);
  std::vector<std::uint8_t> buffer(kChunk);
  std::uint64_t done = 0;
  while (done < result.size) {
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, result.size - done));
    const std::span<std::uint8_t> chunk(buffer.data(), n);
    if (!impl_->spool.Read(offset + done, chunk)) impl_->spool.Fail(path);
    sink(chunk);
    done += n;
  }
}

}  // namespace tavolen::spreadsheet::picture
