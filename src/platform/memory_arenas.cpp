#include "platform/memory_arenas.h"

#include <cstdlib>  // defines __GLIBC__ where it applies
#include <mutex>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace tavolen::platform {

void ShareAllocationArenas() {
#if defined(M_ARENA_MAX)
  static std::once_flag once;
  std::call_once(once, [] {
    mallopt(M_ARENA_MAX, 2);
    // Blocks of a decoder's size always come from the system and go back to
    // it when freed (by default the threshold grows to 32 MB after the first
    // large free, and such blocks then stay with the process).
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
  });
#endif
}

}  // namespace tavolen::platform
