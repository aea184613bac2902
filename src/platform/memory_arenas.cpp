#include "platform/memory_arenas.h"

#include "platform/cpu_cores.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>  // defines __GLIBC__ where it applies
#include <mutex>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace tavolen::platform {
namespace {

// Each arena but the first reserves 64 MB of address space for its heap (and
// 128 MB for a moment while it aligns it); a thread whose arena cannot be
// reserved gets memory page by page from the system until it fails. Under a
// limit on the address space (ulimit -v) there are only as many arenas as the
// room left takes with ample space between them for the pictures: one per
// 256 MB, at least the first.
constexpr unsigned long long kRoomPerArena = 256ull << 20;

unsigned ArenasForTheAddressSpace(unsigned wanted) {
  struct rlimit limit {};
  if (::getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return wanted;
  unsigned long long used = 0;
  if (std::FILE* statm = std::fopen("/proc/self/statm", "re")) {
    unsigned long long pages = 0;
    if (std::fscanf(statm, "%llu", &pages) == 1) used = pages * static_cast<unsigned long long>(::sysconf(_SC_PAGESIZE));
    std::fclose(statm);
  }
  const unsigned long long room = limit.rlim_cur > used ? limit.rlim_cur - used : 0;
  return static_cast<unsigned>(std::clamp<unsigned long long>(room / kRoomPerArena, 1, wanted));
}

}  // namespace

unsigned AllocationArenasFor(unsigned cores) { return ArenasForTheAddressSpace(std::clamp(cores, 1u, 64u) + 1); }

void SetUpAllocationArenas() {
#if defined(M_ARENA_MAX)
  static std::once_flag once;
  std::call_once(once, [] {
    // One for the main thread and one for each worker of a run: a row of
    // packed coefficients is allocated and freed at every scan of a
    // progressive decode, and workers sharing an arena wait for its lock.
    mallopt(M_ARENA_MAX, static_cast<int>(AllocationArenasFor(UsableCores())));
    // Blocks of a decoder's size always come from the system and go back to
    // it when freed (by default the threshold grows to 32 MB after the first
    // large free, and such blocks then stay with the process).
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
  });
#endif
}

void ReturnFreedMemory() {
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}

}  // namespace tavolen::platform
