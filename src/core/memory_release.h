#ifndef KESTRUNE_CORE_MEMORY_RELEASE_H
#define KESTRUNE_CORE_MEMORY_RELEASE_H

namespace memory_release {

/// Gives the memory that the program has freed but its allocator still holds back to the system.
/// After a long list or a run's plan is freed, an allocator that keeps freed blocks per thread
/// (glibc) would otherwise go on holding hundreds of megabytes that no other thread can use. Takes a
/// few milliseconds for a large heap; call it on a thread that may wait.
void release_free_memory();

} // namespace memory_release

#endif
