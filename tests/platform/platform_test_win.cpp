#include "platform_test.h"

#include <windows.h>

namespace platform_test {

const bool names_ignore_case = true;

platform::NativeString removable(const platform::NativeString& path)
{
    // With this prefix Windows skips name parsing, so device-like names such as NUL.log can be
    // deleted.
    return L"\\\\?\\" + path;
}

PrivateTrash::PrivateTrash(const TempDir& dir)
{
    (void)dir;
}

PrivateTrash::~PrivateTrash() = default;

bool under_wine()
{
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    // Only Wine's ntdll exports wine_get_version.
    return ntdll && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

} // namespace platform_test
