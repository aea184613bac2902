#pragma once
// Files that must not outlive the process when it is interrupted (Ctrl-C,
// SIGINT) or asked to end (SIGTERM): temporary files, a working copy, a lock
// file. The first registration installs handlers for the two signals (where
// the program has not set its own) that remove every registered file and then
// end the process as the signal would have.
//
// Up to 64 names are kept; names beyond that, or longer than the system's
// path limit, are not removed by a signal (they are removed as usual when the
// program goes on).

#include <string>

namespace tavolen::platform {

// Registers `path` for removal on SIGINT and SIGTERM.
void RemoveOnSignal(const std::string& path);

// The file is no longer ours to remove (renamed into place, or removed).
void ForgetOnSignal(const std::string& path);

}  // namespace tavolen::platform
