#include "platform/thread_priority.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

namespace tavolen::platform {
namespace {

int NiceOfThisThread() {
  errno = 0;
  return ::getpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)));
}

TEST(ThreadPriorityTest, LowersTheCallingThreadAloneToTheLowestPriority) {
  const int before = NiceOfThisThread();
  int lowered = 0;
  bool done = false;
  std::thread worker([&] {
    done = LowerCurrentThreadPriority();
    lowered = NiceOfThisThread();
  });
  worker.join();
  EXPECT_TRUE(done);
  EXPECT_EQ(lowered, 19);
  EXPECT_EQ(NiceOfThisThread(), before);
  // A thread started afterwards keeps the process's priority too.
  int fresh = -100;
  std::thread other([&] { fresh = NiceOfThisThread(); });
  other.join();
  EXPECT_EQ(fresh, before);
}

}  // namespace
}  // namespace tavolen::platform
