#pragma once
// How the C library hands out memory to threads.

namespace tavolen::platform {

// Gives the process's threads an allocation arena each, up to one per core
// and one more, so that picture workers allocating at once never wait for
// each other's lock, and makes blocks of a decoder's size always come from
// the system and go back to it when freed (by default the threshold grows
// after the first large free, and such blocks then stay with the process,
// in whichever arena freed them).
// It holds only for threads that allocate for the first time after it:
// the programs call it first thing in main, before any thread exists (the
// window's preparation threads and the toolkit's own start before the first
// run). The picture workers and the preparation threads call it too, for
// processes that did not.
// Under a limit on the address space (ulimit -v) there are fewer arenas, as
// the room left takes them (see AllocationArenasFor).
// Safe to call more than once, from any thread.
void SetUpAllocationArenas();

// Gives the C library's freed memory back to the system: the whole pages
// left free in every arena (a free block below one still in use is kept by
// its arena, and a thread's arena keeps it until that thread allocates
// again, however long the thread then waits). A picture worker calls it
// after a preparation when workers wait for room in the decode budget, so
// that what its decode freed is not held beside the shares of those that
// run. A walk over the arenas' free lists and one call to the system for
// each free stretch; what is given back costs its page faults when taken
// again.
void ReturnFreedMemory();

// The arenas for `cores` usable cores: one per core and one more, or under a
// limit on the address space one per 256 MB of the room left, at least one.
unsigned AllocationArenasFor(unsigned cores);

}  // namespace tavolen::platform
