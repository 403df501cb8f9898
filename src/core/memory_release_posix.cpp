#include "core/memory_release.h"

#include <cstdlib> // defines __GLIBC__ where the C library is glibc

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace memory_release {

void release_free_memory()
{
#if defined(__GLIBC__)
    // Also returns the free pages inside the heaps of every thread's arena, not only at their ends.
    malloc_trim(0);
#endif
}

void return_large_blocks()
{
#if defined(__GLIBC__)
    // A fixed bound also keeps the allocator from raising it.
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
#endif
}

} // namespace memory_release
