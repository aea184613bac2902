#pragma once
// How eagerly the system runs a thread.

namespace tavolen::platform {

// The calling thread gets the lowest ordinary priority: it runs on cores
// that nothing else wants, and gives way at once to the window and to every
// thread of normal priority (on Linux nice 19 for this thread alone, which
// also puts its reads at the lowest best-effort I/O priority; on Windows
// THREAD_PRIORITY_LOWEST). Not the idle class: a thread of that class may
// wait indefinitely on a busy machine while holding memory or work that a
// thread of normal priority waits for. Returns whether it was lowered.
bool LowerCurrentThreadPriority();

}  // namespace tavolen::platform
