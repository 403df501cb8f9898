#include "core/memory_release.h"

namespace memory_release {

void release_free_memory()
{
    // The process heap gives large freed blocks back to the system by itself.
}

void return_large_blocks()
{
    // Blocks beyond about half a megabyte come from the system and go back to it when freed.
}

} // namespace memory_release
