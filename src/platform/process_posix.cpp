#include "platform/process.h"

#include <cerrno>
#include <csignal>
#include <fstream>
#include <sstream>
#include <unistd.h>
#include <vector>

namespace platform {

std::int64_t current_process_id()
{
    return static_cast<std::int64_t>(::getpid());
}

std::optional<std::string> process_start_time(std::int64_t pid)
{
    // Field 22 of /proc/<pid>/stat: the start time in clock ticks since boot.
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    if (!stat) {
        return std::nullopt;
    }
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The command name in parentheses may hold spaces; the fields after it are plain.
    const size_t close = text.rfind(')');
    if (close == std::string::npos || close + 2 > text.size()) {
        return std::nullopt;
    }
    std::istringstream rest(text.substr(close + 2));
    std::vector<std::string> fields;
    for (std::string field; rest >> field;) {
        fields.push_back(field);
    }
    if (fields.size() < 20 || fields[0] == "Z" || fields[0] == "X") {
        return std::nullopt;
    }
    return fields[19];
}

bool process_alive(std::int64_t pid, const std::string& start)
{
    if (start == "-") {
        return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
    }
    const std::optional<std::string> now = process_start_time(pid);
    return now && *now == start;
}

} // namespace platform
