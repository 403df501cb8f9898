#include "cli/heap.h"

#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace cli::heap {

namespace {

constexpr const char* tunables_variable = "GLIBC_TUNABLES";
// glibc 2.35 and later: the allocator asks the kernel for transparent huge pages (madvise) for the
// memory it takes from the system.
constexpr const char* large_page_tunable = "glibc.malloc.hugetlb=1";

bool renames_many(int argc, char* argv[])
{
    return argc >= 2 && (std::strcmp(argv[1], "run") == 0 || std::strcmp(argv[1], "undo") == 0);
}

} // namespace

void use_large_pages(int argc, char* argv[])
{
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 35))
    const char* tunables = std::getenv(tunables_variable);
    if (tunables != nullptr) {
        // Set below before starting again: read by now, and not handed on to anything this starts.
        // A setting of the user's own is left as it is.
        if (std::strcmp(tunables, large_page_tunable) == 0) {
            unsetenv(tunables_variable);
        }
        return;
    }
    if (!renames_many(argc, argv) || setenv(tunables_variable, large_page_tunable, 1) != 0) {
        return;
    }
    // The same process (pid and start time, which the undo journal records, stay) runs the program
    // again; nothing has been read or written yet. Where it cannot, the program goes on as it is.
    execv("/proc/self/exe", argv);
    unsetenv(tunables_variable);
#else
    (void)argc;
    (void)argv;
#endif
}

} // namespace cli::heap
