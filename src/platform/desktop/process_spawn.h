#pragma once
// Starting the programs that show a workbook, and the short questions asked
// of the desktop (xdg-mime): always from an argument vector, never through a
// shell, with the signals back at their defaults and nothing inherited but
// the standard descriptors. Unix desktops only.

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace tavolen::platform::desktop {

// The executable that PATH gives for `name`, or nothing. A name with a
// separator is taken as it is.
std::optional<std::string> FindOnPath(const std::string& name);

// Runs a short query program (no input, its errors discarded) and returns
// what it printed when it ended with status 0 within `timeout`; one still
// running then is killed.
std::optional<std::string> QueryOutput(const std::string& executable, std::vector<std::string> argv,
                                       std::chrono::milliseconds timeout);

// Starts a program in a session of its own, with no input and its output
// discarded, so it keeps running after this program ends. Nothing when it
// cannot be started.
std::optional<pid_t> StartInOwnSession(const std::string& executable, std::vector<std::string> argv);

// How a started program ended.
struct ProgramEnd {
  bool signalled = false;  // killed by a signal
  int number = 0;          // its exit status, or the signal's number
  bool Failed() const { return signalled || number != 0; }
};

// Nothing while the program runs; its end, collected, once it has ended.
std::optional<ProgramEnd> EndOf(pid_t pid);

// Collects the program's end when it comes, should this program still be
// running then.
void CollectEndLater(pid_t pid);

// The process and every process below it, from /proc.
std::vector<long> ProcessAndChildren(pid_t pid);

}  // namespace tavolen::platform::desktop
