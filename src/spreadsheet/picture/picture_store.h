#pragma once
// The pictures of one workbook, from Pictures.Insert to the save.
//
//   PictureStore store;                       // one per open workbook
//   PictureId id = store.Insert(path);        // probes now: AppError 1004
//   store.Prepare(id, widthPt, heightPt);     // final size known: starts work
//   ...
//   StoredPicture s = store.Result(id, widthPt, heightPt);  // at save; 1004
//   store.ReadStored(id, sink);               // streams the stored bytes
//
// Preparation (read, decide, downscale, re-encode, digest) runs on a small
// pool of worker threads (worker_pool.h), started by the first Prepare, so
// the save mostly finds finished work. Only one thread calls the store's
// methods (the run); the workers never report on their own: a failure
// (running out of memory included) is kept and thrown by Result, on the
// caller's thread. Nothing holds every photo in memory: each photograph is
// opened once more, by its worker, as the file it was when probed (else
// "changed"), and what is stored (re-encoded, or the file's own bytes) goes
// to one spool file (picture_spool.h: created unlinked where the platform
// allows, so nothing is left behind), from which the save streams it. A
// memory budget caps what running preparations hold together, from what
// each decoder really holds (a progressive decode keeps whole-image
// coefficient buffers, a baseline one a few rows), so a large progressive
// photo does not run beside a dozen others while small ones run on every
// core; a preparation that runs out of memory beside others is tried again
// alone (PrepareWithinBudget). A worker takes the first queued preparation
// that fits beside what is held, so that no worker sits waiting for room
// for a large one while smaller ones could run; a large one passed that way
// as often as there are workers goes next (ChooseAdmission). The budget may
// be shared with other preparations of the process (DecodeBudget).
//
// A photograph inserted more than once (the same path again, or a link to
// the same file: the same device and inode, unchanged since) is prepared
// once for each stored size, and every copy shares the stored bytes in the
// spool. Equal content in two files is not looked for: only a hash of the
// whole file could tell, and reading every file once more to save the
// decode of the rare copy costs more than it gains (the writers still store
// equal bytes once).
//
// With a prepared-picture cache (prepared_cache.h), a worker first looks the
// picture up: an entry's bytes are copied to the spool (checked on the way;
// a damaged entry is prepared as if it were missing), without a decode and
// outside the budget; every picture prepared is added to the cache. What is
// stored is byte for byte the same with or without a cache.

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "spreadsheet/picture/decode_budget.h"
#include "spreadsheet/picture/md5.h"
#include "spreadsheet/picture/picture_compress.h"
#include "spreadsheet/picture/picture_probe.h"
#include "spreadsheet/picture/stored_picture.h"

namespace tavolen::spreadsheet::picture {

class PreparedCache;

struct PictureStoreOptions {
  // Folder of the spool file; empty, or a folder where it cannot be made:
  // the system's temporary folder.
  std::string spoolFolder;
  // Worker threads; 0: one per core the process may run on.
  unsigned threads = 0;
  // The bytes that running preparations may hold at once, shared with the
  // other preparations of the process (another run, the window's background
  // preparation). Empty: ProcessDecodeBudget(). A picture whose decode alone
  // needs more than its limit is refused by Insert as too large.
  std::shared_ptr<DecodeBudget> budget;
  // Pictures prepared earlier (prepared_cache.h): looked up before a
  // preparation, and given every new one. Empty: no cache.
  std::shared_ptr<PreparedCache> cache;
};

// What whoever starts a workbook engine gives every picture store the engine
// makes: the cache and the decode budget it shares with the rest of the
// program. Both may be empty.
struct PictureResources {
  std::shared_ptr<PreparedCache> cache;
  std::shared_ptr<DecodeBudget> budget;
};

// The options of the picture store of the workbook `fullName`: its spool
// beside the workbook, `resources` shared.
PictureStoreOptions StoreOptionsFor(const std::string& fullName, const PictureResources& resources);

using PictureId = std::size_t;

class PictureStore {
 public:
  explicit PictureStore(PictureStoreOptions options = {});
  ~PictureStore();  // stops the workers, drops pending work and the spool
  PictureStore(const PictureStore&) = delete;
  PictureStore& operator=(const PictureStore&) = delete;

  // Pictures.Insert: probes `path` at once. A missing, empty, unreadable,
  // too large or unusable file fails with AppError 1004 naming it; nothing
  // is kept then.
  PictureId Insert(const std::string& path);

  std::size_t size() const;
  const std::string& Path(PictureId id) const;
  const PictureInfo& Info(PictureId id) const;

  // The placed size (points) is final: prepare the stored form in the
  // background. Asking again with the same size does nothing; a new size
  // replaces the earlier request.
  void Prepare(PictureId id, double widthPt, double heightPt);

  // The stored form for this size, waiting for the workers if needed (and
  // preparing it now if it was never asked for at this size). A picture that
  // no longer reads, changed or does not decode fails with AppError 1004
  // naming its file.
  StoredPicture Result(PictureId id, double widthPt, double heightPt);

  // Streams the stored bytes of the last Result of `id` to `sink` in chunks
  // of at most 64 KiB, from the spool.
  void ReadStored(PictureId id, const std::function<void(std::span<const std::uint8_t>)>& sink);

  // Everything the workers have finished or are working on is waited for.
  void WaitIdle();

  // Photographs read and prepared so far (decoded, or copied as they are);
  // one taken from the cache, or shared with an earlier copy, is not counted.
  std::size_t PreparationsRun() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tavolen::spreadsheet::picture
