/*
 * POSIX side of the test helpers: names are case-sensitive, paths are removable as given, and the
 * trash is redirected through XDG_DATA_HOME.
 */
#include "platform_test.h"

#include <cstdlib>

namespace platform_test {

const bool names_ignore_case = false;

platform::NativeString removable(const platform::NativeString& path)
{
    return path;
}

PrivateTrash::PrivateTrash(const TempDir& dir)
{
    const platform::NativeString data = dir.at("trash-data");
    ::setenv("XDG_DATA_HOME", data.c_str(), 1);
    // Trashed entries land in <data home>/Trash/files, as the freedesktop trash layout puts them.
    files_ = data + "/Trash/files";
}

PrivateTrash::~PrivateTrash()
{
    ::unsetenv("XDG_DATA_HOME");
}

bool under_wine()
{
    return false;
}

} // namespace platform_test
