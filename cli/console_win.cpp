#include "cli/console.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <string>

namespace cli::console {

namespace {

/// The console behind out, or nullptr when out is a file or a pipe.
HANDLE console_of(std::FILE* out)
{
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(out)));
    DWORD mode = 0;
    return handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) ? handle : nullptr;
}

/// Bytes of a character split across two writes, per stream (standard output and standard error).
std::string& pending_for(std::FILE* out)
{
    static std::string pending[2];
    return pending[out == stderr ? 1 : 0];
}

} // namespace

void setup()
{
    // Text is already UTF-8 with "\n" line ends: the C library must pass it on unchanged to files
    // and pipes. The console's code page is left as the user had it; consoles get UTF-16 instead.
    // Path lists come in as bytes too: no "\r\n" translation, and a 0x1A byte in a piped list is a byte.
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
}

void write(std::FILE* out, const char* data, std::size_t size)
{
    const HANDLE console = console_of(out);
    if (console == nullptr) {
        std::fwrite(data, 1, size, out);
        return;
    }
    std::fflush(out);
    std::string& pending = pending_for(out);
    pending.append(data, size);
    const std::size_t complete = complete_utf8_length(pending.data(), pending.size());
    if (complete == 0) {
        return;
    }
    const int units = MultiByteToWideChar(CP_UTF8, 0, pending.data(), static_cast<int>(complete), nullptr, 0);
    std::wstring text(static_cast<std::size_t>(units), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, pending.data(), static_cast<int>(complete), text.data(), units);
    pending.erase(0, complete);
    // WriteConsoleW may write less than asked of a long text; the rest follows.
    const wchar_t* next = text.data();
    DWORD left = static_cast<DWORD>(text.size());
    while (left > 0) {
        DWORD written = 0;
        if (!WriteConsoleW(console, next, left, &written, nullptr) || written == 0) {
            return;
        }
        next += written;
        left -= written;
    }
}

bool is_terminal(std::FILE* out)
{
    // _isatty would also say yes for the NUL device.
    return console_of(out) != nullptr;
}

} // namespace cli::console
