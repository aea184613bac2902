#include "generation/background_preparation.h"

#include <algorithm>
#include <set>
#include <utility>

#include "platform/cpu_cores.h"
#include "spreadsheet/picture/prepared_cache.h"

namespace tavolen::generation {
namespace {

bool SameBox(const PictureSize& a, const PictureSize& b) {
  return a.width == b.width && a.height == b.height && a.keepAspectRatio == b.keepAspectRatio;
}

}  // namespace

BackgroundPreparation::BackgroundPreparation(PrepareFunction prepare, unsigned threads)
    : prepare_(std::move(prepare)), pool_({.threads = threads ? threads : DefaultThreads(), .lowestPriority = true}) {}

BackgroundPreparation::~BackgroundPreparation() { Stop(); }

unsigned BackgroundPreparation::DefaultThreads() {
  const unsigned cores = platform::UsableCores();
  return cores > 1 ? cores - 1 : 1;
}

void BackgroundPreparation::Want(const std::vector<std::string>& paths, const PictureSize& box) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (stopping_) return;
  std::vector<std::string> order;
  order.reserve(paths.size());
  std::set<std::string> listed;
  for (const std::string& path : paths) {
    if (listed.insert(path).second) order.push_back(path);
  }
  // Photographs no longer listed: their work ends.
  for (auto it = entries_.begin(); it != entries_.end();) {
    if (listed.count(it->first) == 0) {
      CancelRunning(it->second);
      it = entries_.erase(it);
    } else {
      ++it;
    }
  }
  // A new placed size: everything again, at that size.
  if (!box_ || !SameBox(*box_, box)) {
    box_ = box;
    for (auto& [path, entry] : entries_) {
      CancelRunning(entry);
      entry.state = State::kWaiting;
    }
  }
  for (const std::string& path : order) entries_.try_emplace(path);
  order_ = std::move(order);
  Requeue();
  settled_.notify_all();
}

void BackgroundPreparation::WantNothing() {
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto& [path, entry] : entries_) CancelRunning(entry);
  entries_.clear();
  order_.clear();
  pool_.DropQueued();
  settled_.notify_all();
}

void BackgroundPreparation::Pause() {
  std::lock_guard<std::mutex> lock(mutex_);
  ++paused_;
  for (auto& [path, entry] : entries_) CancelRunning(entry);
  Requeue();
}

void BackgroundPreparation::Resume() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (paused_ > 0) --paused_;
  if (paused_ == 0) Requeue();
}

void BackgroundPreparation::Stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    for (auto& [path, entry] : entries_) CancelRunning(entry);
  }
  // Outside the lock: the workers take it to end their work.
  pool_.Stop();
  settled_.notify_all();
}

BackgroundPreparation::Status BackgroundPreparation::status() const {
  std::lock_guard<std::mutex> lock(mutex_);
  Status s;
  s.wanted = entries_.size();
  s.running = running_;
  for (const auto& [path, entry] : entries_) {
    if (entry.state == State::kPrepared) ++s.prepared;
    if (entry.state == State::kFailed) ++s.failed;
  }
  return s;
}

bool BackgroundPreparation::WaitSettled(std::chrono::steady_clock::time_point deadline) const {
  std::unique_lock<std::mutex> lock(mutex_);
  return settled_.wait_until(lock, deadline, [this] { return SettledLocked(); });
}

std::optional<PictureSize> BackgroundPreparation::PreparedBox(const std::string& path) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto it = entries_.find(path);
  if (it == entries_.end() || it->second.state != State::kPrepared || !box_) return std::nullopt;
  return *box_;
}

bool BackgroundPreparation::SettledLocked() const {
  if (running_ != 0) return false;
  return std::all_of(entries_.begin(), entries_.end(), [](const auto& e) {
    return e.second.state == State::kPrepared || e.second.state == State::kFailed;
  });
}

void BackgroundPreparation::CancelRunning(Entry& entry) {
  if (entry.state != State::kRunning) return;
  if (entry.cancel) entry.cancel->store(true);
  entry.cancel.reset();
  entry.job = 0;
  entry.state = State::kWaiting;
}

void BackgroundPreparation::Requeue() {
  // Whatever was queued is cancelled, taken by a worker or not.
  pool_.DropQueued();
  for (auto& [path, entry] : entries_) {
    if (entry.state == State::kWaiting && entry.cancel) {
      entry.cancel->store(true);
      entry.cancel.reset();
    }
  }
  if (paused_ > 0 || stopping_) return;
  bool queued = false;
  for (const std::string& path : order_) {
    const auto it = entries_.find(path);
    if (it == entries_.end() || it->second.state != State::kWaiting) continue;
    it->second.cancel = pool_.Submit([this, path](const std::atomic<bool>& cancel) { Prepare(path, cancel); });
    queued = true;
  }
  // With no thread at all, the run prepares everything itself.
  if (queued) pool_.Start();
}

void BackgroundPreparation::Prepare(const std::string& path, const std::atomic<bool>& cancel) {
  std::unique_lock<std::mutex> lock(mutex_);
  // Only the work queued last for the photograph runs, and only while it is
  // still wanted: work cancelled between being taken and starting (a pause,
  // a new size, a new list) is not started at all.
  const auto it = entries_.find(path);
  if (cancel.load() || paused_ > 0 || stopping_ || it == entries_.end() || it->second.cancel.get() != &cancel ||
      it->second.state != State::kWaiting || !box_) {
    return;
  }
  Entry& entry = it->second;
  const std::uint64_t job = ++lastJob_;
  entry.state = State::kRunning;
  entry.job = job;
  const PictureSize box = *box_;
  ++running_;
  lock.unlock();

  bool prepared = false;
  try {
    if (!cancel.load()) prepared = prepare_(path, box, cancel);
  } catch (...) {
    prepared = false;
  }

  lock.lock();
  --running_;
  // The entry may be gone, or waiting again for another size, meanwhile.
  const auto now = entries_.find(path);
  if (now != entries_.end() && now->second.job == job && !cancel.load()) {
    now->second.state = prepared ? State::kPrepared : State::kFailed;
    now->second.job = 0;
    now->second.cancel.reset();
  }
  settled_.notify_all();
}

BackgroundPreparation::PrepareFunction PrepareIntoCacheFor(const spreadsheet::picture::PictureResources& pictures) {
  if (!pictures.cache || !pictures.budget) return {};
  return [cache = pictures.cache, budget = pictures.budget](const std::string& path, const PictureSize& box,
                                                            const std::atomic<bool>& cancel) {
    if (!box.keepAspectRatio) {
      return spreadsheet::picture::PrepareIntoCache(*cache, path, box.width, box.height, *budget, &cancel);
    }
    // Each photograph at its own size in the box, as the run places it.
    return spreadsheet::picture::PrepareIntoCache(*cache, path, box.width, box.height, *budget, &cancel,
                                                  [box](double proportion) {
                                                    const PictureFit fit = FitPicture(box, proportion);
                                                    return std::pair<double, double>(fit.width, fit.height);
                                                  });
  };
}

}  // namespace tavolen::generation
