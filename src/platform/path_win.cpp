#include "platform/win_path.h"

#include <windows.h>

#include <vector>

namespace platform {

namespace {

// Drops "." components and resolves ".." ones after the first `keep` characters (the drive or share),
// as the system would do for a path without the prefix.
NativeString without_dots(const NativeString& p, size_t keep)
{
    std::vector<NativeString> parts;
    size_t start = keep;
    // The loop runs once past the last separator, so a trailing component is still taken, and
    // empty parts from doubled or trailing separators are dropped. A .. with nothing left to
    // remove is dropped. Example: keep 3 for C:\a\.\b\..\c gives C:\a\c.
    while (start <= p.size()) {
        size_t end = p.find(L'\\', start);
        if (end == NativeString::npos) {
            end = p.size();
        }
        const NativeString part = p.substr(start, end - start);
        if (part == L"..") {
            if (!parts.empty()) {
                parts.pop_back();
            }
        } else if (!part.empty() && part != L".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    NativeString out = p.substr(0, keep);
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) {
            out += L'\\';
        }
        out += parts[i];
    }
    return out;
}

} // namespace

NativeString extended_path(const NativeString& path)
{
    NativeString p = path;
    for (wchar_t& c : p) {
        if (c == L'/') {
            c = L'\\';
        }
    }
    if (p.rfind(L"\\\\?\\", 0) == 0 || p.rfind(L"\\\\.\\", 0) == 0) {
        return p;
    }
    if (p.rfind(L"\\\\", 0) == 0) {
        return L"\\\\?\\UNC\\" + without_dots(p.substr(2), 0);
    }
    if (p.size() >= 3 && p[1] == L':' && p[2] == L'\\') {
        return L"\\\\?\\" + without_dots(p, 3);
    }
    return p;
}

// Maps the code to a Status, counting sharing and lock violations as AccessDenied, keeps the code
// itself, and attaches the system's message text for it.
Result from_system(unsigned long code)
{
    Result result;
    result.code = static_cast<int>(code);
    switch (code) {
    case ERROR_ALREADY_EXISTS:
    case ERROR_FILE_EXISTS:
        result.status = Status::Exists;
        break;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        result.status = Status::AccessDenied;
        break;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
        result.status = Status::NotFound;
        break;
    default:
        result.status = Status::Failed;
        break;
    }
    LPWSTR buffer = nullptr;
    const DWORD length =
        FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_ALLOCATE_BUFFER,
                       nullptr, code, 0, reinterpret_cast<LPWSTR>(&buffer), 0, nullptr);
    if (length > 0) {
        // The first call measures the UTF-8 size, the second converts into the resized string.
        const int size =
            WideCharToMultiByte(CP_UTF8, 0, buffer, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
        result.message.resize(static_cast<size_t>(size));
        WideCharToMultiByte(CP_UTF8, 0, buffer, static_cast<int>(length), result.message.data(), size, nullptr,
                            nullptr);
        // Trailing line breaks, spaces and periods of the system text are trimmed.
        while (!result.message.empty() && (result.message.back() == '\n' || result.message.back() == '\r' ||
                                           result.message.back() == ' ' || result.message.back() == '.')) {
            result.message.pop_back();
        }
    } else {
        // When the system has no text for the code, a message naming the number is used.
        result.message = "Windows error " + std::to_string(code);
    }
    // Frees the buffer that FormatMessageW allocated; it is still null when nothing was allocated.
    LocalFree(buffer);
    return result;
}

} // namespace platform
