#include "platform/fault.h"
#include "platform/fs.h"
#include "platform/win_path.h"

#include <windows.h>

#include <shellapi.h>

namespace platform {

Result move_to_trash(const NativeString& path)
{
    if (auto fault = take_fault(path)) {
        return *fault;
    }
    if (GetFileAttributesW(extended_path(path).c_str()) == INVALID_FILE_ATTRIBUTES) {
        return from_system(GetLastError());
    }
    // The shell takes a list ended by an empty name, and no \\?\ prefix; FOF_ALLOWUNDO sends the
    // entry to the recycle bin instead of deleting it.
    NativeString from = path;
    for (wchar_t& c : from) {
        if (c == L'/') {
            c = L'\\';
        }
    }
    from.push_back(L'\0');
    SHFILEOPSTRUCTW op{};
    op.wFunc = FO_DELETE;
    op.pFrom = from.c_str();
    // FOF_WANTNUKEWARNING asks before an entry that the recycle bin cannot take would be deleted for
    // good, which FOF_NOCONFIRMATION alone would do silently.
    op.fFlags = FOF_ALLOWUNDO | FOF_SILENT | FOF_NOERRORUI | FOF_NOCONFIRMATION | FOF_WANTNUKEWARNING;
    const int code = SHFileOperationW(&op);
    if (code != 0 || op.fAnyOperationsAborted) {
        Result result = from_system(code == 0 ? ERROR_CANCELLED : static_cast<unsigned long>(code));
        return result;
    }
    if (GetFileAttributesW(extended_path(path).c_str()) != INVALID_FILE_ATTRIBUTES) {
        return from_system(ERROR_ACCESS_DENIED);
    }
    return {};
}

} // namespace platform
