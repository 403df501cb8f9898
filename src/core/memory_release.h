#ifndef KESTRUNE_CORE_MEMORY_RELEASE_H
#define KESTRUNE_CORE_MEMORY_RELEASE_H

namespace memory_release {

/// Gives the memory that the program has freed but its allocator still holds back to the system.
/// After a long list or a run's plan is freed, an allocator that keeps freed blocks per thread
/// (glibc) would otherwise go on holding hundreds of megabytes that no other thread can use. Takes a
/// few milliseconds for a large heap; call it on a thread that may wait.
void release_free_memory();

/// Has every block of a megabyte or more taken from the system on its own and given back as soon as
/// it is freed. glibc does so at first, but raises that bound to the size of each such block freed,
/// up to 32 MB: the arrays of a long list (its items, a run's plan, the groups of a pass), freed and
/// made again at every pass and run, would then come from the heap and stay with the program. The
/// Windows heap gives large blocks back by itself. Call first thing in main(), before any thread.
void return_large_blocks();

} // namespace memory_release

#endif
