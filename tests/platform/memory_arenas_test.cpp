#include "platform/memory_arenas.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace tavolen::platform {
namespace {

// The process's resident bytes.
std::uint64_t ResidentBytes() {
  unsigned long long size = 0, resident = 0;
  std::FILE* statm = std::fopen("/proc/self/statm", "re");
  if (!statm) return 0;
  if (std::fscanf(statm, "%llu %llu", &size, &resident) != 2) resident = 0;
  std::fclose(statm);
  return resident * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
}

// Fills 32 MB in blocks of `blockBytes`, keeps one small block made last (it
// holds the arena's top, so that freeing the rest cannot shrink the heap by
// itself), frees the rest and gives it back: how far the resident bytes
// fell from the filled level.
std::int64_t FallAfterGivingBack(std::size_t blockBytes) {
  constexpr std::size_t kTotal = std::size_t{32} << 20;
  std::vector<void*> blocks;
  blocks.reserve(kTotal / blockBytes + 1);
  for (std::size_t done = 0; done < kTotal; done += blockBytes) {
    void* p = std::malloc(blockBytes);
    if (!p) return 0;
    std::memset(p, 0x5A, blockBytes);
    blocks.push_back(p);
  }
  void* pin = std::malloc(64);
  const std::uint64_t filled = ResidentBytes();
  for (void* p : blocks) std::free(p);
  ReturnFreedMemory();
  const std::uint64_t after = ResidentBytes();
  std::free(pin);
  return static_cast<std::int64_t>(filled) - static_cast<std::int64_t>(after);
}

TEST(ReturnFreedMemory, GivesFreedBlocksBelowOneInUseBackToTheSystem) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer's own allocator keeps freed memory in its quarantine";
#endif
  SetUpAllocationArenas();
  struct Case {
    const char* name;
    std::size_t blockBytes;
    bool ownThread;  // a worker's own arena, else the main thread's
  };
  const Case cases[] = {
      {"packed coefficient rows, on a worker", 3000, true},
      {"rows of whole blocks, on a worker", 128000, true},
      {"packed coefficient rows, on the main thread", 3000, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::int64_t fall = 0;
    if (c.ownThread) {
      std::thread worker([&] { fall = FallAfterGivingBack(c.blockBytes); });
      worker.join();
    } else {
      fall = FallAfterGivingBack(c.blockBytes);
    }
#if defined(__GLIBC__)
    EXPECT_GE(fall, std::int64_t{24} << 20);
#else
    (void)fall;
#endif
  }
}

}  // namespace
}  // namespace tavolen::platform
