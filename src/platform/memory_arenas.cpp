#include "platform/memory_arenas.h"

#include "platform/cpu_cores.h"

#include <algorithm>
#include <cstdlib>  // defines __GLIBC__ where it applies
#include <mutex>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace tavolen::platform {

void SetUpAllocationArenas() {
#if defined(M_ARENA_MAX)
  static std::once_flag once;
  std::call_once(once, [] {
    // One for the main thread and one for each worker of a run: a row of
    // packed coefficients is allocated and freed at every scan of a
    // progressive decode, and workers sharing an arena wait for its lock.
    const unsigned cores = std::clamp(UsableCores(), 1u, 64u);
    mallopt(M_ARENA_MAX, static_cast<int>(cores + 1));
    // Blocks of a decoder's size always come from the system and go back to
    // it when freed (by default the threshold grows to 32 MB after the first
    // large free, and such blocks then stay with the process).
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
  });
#endif
}

}  // namespace tavolen::platform
