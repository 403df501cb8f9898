#include "platform/fs.h"
#include "platform/fault.h"
#include "platform/rename_internal.h"

// The parts of fs.h that are the same on every system; the system calls are in fs_posix.cpp and
// fs_win.cpp.
namespace platform {

Result rename_no_replace(const NativeString& from, const NativeString& to)
{
    if (auto fault = take_fault(from, to)) {
        return *fault;
    }
    announce_rename();
    return raw_rename_no_replace(from, to);
}

} // namespace platform
