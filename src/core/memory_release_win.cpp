#include "core/memory_release.h"

namespace memory_release {

void release_free_memory()
{
    // The process heap gives large freed blocks back to the system by itself.
}

} // namespace memory_release
