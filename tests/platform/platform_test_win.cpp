#include "platform_test.h"

#include <windows.h>

namespace platform_test {

const bool names_ignore_case = true;

platform::NativeString removable(const platform::NativeString& path)
{
    return L"\\\\?\\" + path;
}

bool under_wine()
{
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

} // namespace platform_test
