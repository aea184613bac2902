#include "platform/thread_priority.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace tavolen::platform {

bool LowerCurrentThreadPriority() {
#ifdef _WIN32
  return SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_LOWEST) != 0;
#else
  // On Linux a thread is a task of its own: the nice value of its id is the
  // thread's alone, the rest of the process keeps its own.
  const auto self = static_cast<id_t>(::syscall(SYS_gettid));
  return ::setpriority(PRIO_PROCESS, self, 19) == 0;
#endif
}

}  // namespace tavolen::platform
