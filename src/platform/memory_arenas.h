#pragma once
// How the C library hands out memory to threads.

namespace tavolen::platform {

// Lets the process's threads share a few allocation arenas instead of one
// each. The picture workers allocate few, large blocks; an arena per thread
// would only reserve address space (64 MB each), which a process under an
// address-space limit (ulimit -v) then lacks for the blocks themselves.
// It holds only for threads that allocate for the first time after it:
// the programs call it first thing in main, before any thread exists (the
// window's preparation threads and the toolkit's own start before the first
// run). The picture workers and the preparation threads call it too, for
// processes that did not.
// Safe to call more than once, from any thread.
void ShareAllocationArenas();

}  // namespace tavolen::platform
