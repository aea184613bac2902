#pragma once
// Running a piece of a test as an ordinary user would, for the tests of
// read-only files and folders: the suites run as the superuser on the build
// machine, who may write anywhere. The piece runs in a child process that has
// given up the superuser's rights (it becomes the unprivileged user 65534);
// for an ordinary user it is simply a child process.

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <functional>
#include <string>

#include "core/app_error.h"

namespace tavolen::test_support {

inline bool RunningAsSuperuser() { return ::geteuid() == 0; }

// Runs `prepare` and then `f` in the child and returns the text `f` returned.
// A child that could not drop its rights or that failed returns "<child failed>".
inline std::string TextWithoutPrivileges(const std::function<std::string()>& f,
                                         const std::function<void()>& prepare = {}) {
  const std::string failed = "<child failed>";
  int channel[2];
  if (::pipe(channel) != 0) return failed;
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(channel[0]);
    std::string text = failed;
    if (!RunningAsSuperuser() || (::setgroups(0, nullptr) == 0 && ::setgid(65534) == 0 && ::setuid(65534) == 0)) {
      try {
        if (prepare) prepare();
        text = f();
      } catch (...) {
        text = failed;
      }
    }
    for (std::size_t done = 0; done < text.size();) {
      ssize_t written = ::write(channel[1], text.data() + done, text.size() - done);
      if (written <= 0) break;
      done += static_cast<std::size_t>(written);
    }
    ::_exit(0);
  }
  ::close(channel[1]);
  std::string text;
  char buffer[4096];
  for (ssize_t got; (got = ::read(channel[0], buffer, sizeof buffer)) > 0;) {
    text.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(channel[0]);
  if (child < 0) return failed;
  ::waitpid(child, nullptr, 0);
  return text;
}

// The number of the AppError that `f` threw without privileges, 0 when it
// threw none, -1 for anything else.
inline std::int32_t AppErrorNumberWithoutPrivileges(const std::function<void()>& f,
                                                    const std::function<void()>& prepare = {}) {
  const std::string text = TextWithoutPrivileges(
      [&]() -> std::string {
        try {
          f();
          return "0";
        } catch (const AppError& error) {
          return std::to_string(error.number());
        } catch (...) {
          return "-1";
        }
      },
      prepare);
  try {
    return static_cast<std::int32_t>(std::stol(text));
  } catch (...) {
    return -1;
  }
}

}  // namespace tavolen::test_support
