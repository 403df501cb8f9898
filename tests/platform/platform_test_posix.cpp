#include "platform_test.h"

namespace platform_test {

const bool names_ignore_case = false;

platform::NativeString removable(const platform::NativeString& path)
{
    return path;
}

bool under_wine()
{
    return false;
}

} // namespace platform_test
