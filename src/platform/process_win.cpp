/*
 * Windows side of the process queries: the start time is the creation FILETIME written as one
 * decimal number, given only while the exit code reads STILL_ACTIVE, and a stored "-" asks for
 * nothing beyond that.
 */
#include "platform/process.h"

#include <windows.h>

namespace platform {

std::int64_t current_process_id()
{
    return static_cast<std::int64_t>(GetCurrentProcessId());
}

std::optional<std::string> process_start_time(std::int64_t pid)
{
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
    if (!process) {
        return std::nullopt;
    }
    FILETIME created, exited, kernel, user;
    DWORD code = 0;
    std::optional<std::string> start;
    if (GetExitCodeProcess(process, &code) && code == STILL_ACTIVE &&
        GetProcessTimes(process, &created, &exited, &kernel, &user)) {
        // The high and low 32-bit halves join into one 64-bit count; high 1 and low 5 give
        // 4294967301.
        start = std::to_string((static_cast<unsigned long long>(created.dwHighDateTime) << 32) | created.dwLowDateTime);
    }
    CloseHandle(process);
    return start;
}

bool process_alive(std::int64_t pid, const std::string& start)
{
    const std::optional<std::string> now = process_start_time(pid);
    return now && (start == "-" || *now == start);
}

} // namespace platform
