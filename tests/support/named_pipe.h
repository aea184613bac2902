#pragma once
// Calls that must refuse a named pipe at once instead of waiting for a writer.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <string>

#include "core/app_error.h"

namespace tavolen::test_support {

// The number of the AppError that `call` threw, 0 when it threw none. When
// the call is still busy after a few seconds, a writer opens and closes the
// pipe so that it ends, and the test fails for the wait.
inline std::int32_t ErrorNumberGuardingPipe(const std::function<void()>& call, const std::string& pipe) {
  auto done = std::async(std::launch::async, [&]() -> std::int32_t {
    try {
      call();
    } catch (const AppError& e) {
      return e.number();
    }
    return 0;
  });
  if (done.wait_for(std::chrono::seconds(5)) == std::future_status::timeout) {
    ADD_FAILURE() << "waited on the named pipe " << pipe;
    const int fd = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0) ::close(fd);
  }
  return done.get();
}

}  // namespace tavolen::test_support
