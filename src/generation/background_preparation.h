#pragma once
// The pictures of the image list, prepared while the user still picks
// photographs and types the texts, so that "ファイル生成" mostly finds them
// ready.
//
//   BackgroundPreparation preparation(PrepareIntoCacheFor(pictures));
//   preparation.Want(paths, PlacedPictureSize(Settings()));  // every list or settings change
//   { BackgroundPreparation::Paused hold(preparation); GenerationRun(form, services); }
//   preparation.Stop();                              // the window closes
//
// The object holds the wanted set: every photograph of the list with the
// placed size it is to be prepared at. A pool of worker threads of the
// lowest priority (spreadsheet/picture/worker_pool.h; one core fewer than
// the process may use, at least one) takes the photographs in list order
// and hands each to the prepare function, which puts the prepared picture
// where the run looks for it (the prepared-picture cache). A photograph taken out of the list has its work cancelled; a new
// placed size cancels what runs and prepares everything again at the new
// size. A file that changes after it was prepared is not watched here: the
// run checks each photograph against what was prepared and prepares it again
// itself.
//
// Every method is called from one thread (the window's) and returns at once,
// except Stop, which cancels the running work and waits for the workers to
// end. Nothing here knows of windows.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "generation/sheet_layout.h"
#include "spreadsheet/picture/picture_store.h"
#include "spreadsheet/picture/worker_pool.h"

namespace tavolen::generation {

class BackgroundPreparation {
 public:
  // Prepares the photograph at `path` for a placed size of `box` points.
  // Returns false when it could not, or gave up because `cancel` became
  // true (which it should look at often). An exception counts as false.
  using PrepareFunction =
      std::function<bool(const std::string& path, const PictureSize& box, const std::atomic<bool>& cancel)>;

  // threads 0: DefaultThreads().
  explicit BackgroundPreparation(PrepareFunction prepare, unsigned threads = 0);
  ~BackgroundPreparation();  // Stop()
  BackgroundPreparation(const BackgroundPreparation&) = delete;
  BackgroundPreparation& operator=(const BackgroundPreparation&) = delete;

  // One core fewer than the process may run on, at least one: the window
  // keeps a core for itself.
  static unsigned DefaultThreads();

  // The photographs now in the list, in list order (a path listed twice is
  // one photograph), each to be prepared at `box`. Photographs no longer
  // listed are dropped and their running work cancelled; a box other than
  // the last one cancels every running work and makes every photograph
  // wanted again at the new size.
  void Want(const std::vector<std::string>& paths, const PictureSize& box);
  // The list empties, or the settings give no placed size.
  void WantNothing();

  // While paused (the run prepares on every core itself), running work is
  // cancelled and nothing starts; the cancelled photographs are taken up
  // again when the last pause ends. Pauses nest.
  void Pause();
  void Resume();
  class Paused {
   public:
    explicit Paused(BackgroundPreparation& p) : p_(p) { p_.Pause(); }
    ~Paused() { p_.Resume(); }
    Paused(const Paused&) = delete;
    Paused& operator=(const Paused&) = delete;

   private:
    BackgroundPreparation& p_;
  };

  // Cancels everything and waits for the workers to end; nothing is prepared
  // afterwards. Safe to call more than once.
  void Stop();

  struct Status {
    std::size_t wanted = 0;    // photographs in the wanted set
    std::size_t prepared = 0;  // prepared at the current box
    std::size_t failed = 0;    // the prepare function said no (the run will say why)
    std::size_t running = 0;   // calls of the prepare function under way, cancelled ones included
  };
  Status status() const;

  // Waits until every wanted photograph is prepared or failed and no call of
  // the prepare function is under way, or until `deadline`; says whether it
  // got there.
  bool WaitSettled(std::chrono::steady_clock::time_point deadline) const;

  // The box the photograph was prepared at, when it is prepared.
  std::optional<PictureSize> PreparedBox(const std::string& path) const;

 private:
  enum class State { kWaiting, kRunning, kPrepared, kFailed };
  struct Entry {
    State state = State::kWaiting;
    std::uint64_t job = 0;  // the running call, 0 when none
    // The flag of the work queued or running for it, null when none.
    spreadsheet::picture::WorkerPool::CancelFlag cancel;
  };

  // One photograph's work, on a worker of the pool.
  void Prepare(const std::string& path, const std::atomic<bool>& cancel);
  // Running work is cancelled and its photograph waits again.
  void CancelRunning(Entry& entry);
  // The pool's queue: the waiting photographs, in list order (none while
  // paused or stopping).
  void Requeue();
  bool SettledLocked() const;

  PrepareFunction prepare_;

  mutable std::mutex mutex_;
  mutable std::condition_variable settled_;
  std::map<std::string, Entry> entries_;
  std::vector<std::string> order_;
  std::optional<PictureSize> box_;
  std::uint64_t lastJob_ = 0;
  std::size_t running_ = 0;
  int paused_ = 0;
  bool stopping_ = false;
  spreadsheet::picture::WorkerPool pool_;  // last: its workers end before the rest goes
};

// The program's prepare function: the photograph prepared into
// `pictures.cache` exactly as the run's picture store prepares it (which
// looks there first), taking its share of `pictures.budget` while it
// decodes, so that the run and the preparation together keep within one
// memory bound. Empty without a cache or a budget: nothing can be prepared
// ahead then.
BackgroundPreparation::PrepareFunction PrepareIntoCacheFor(const spreadsheet::picture::PictureResources& pictures);

}  // namespace tavolen::generation
