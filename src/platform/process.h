#ifndef KESTRUNE_PLATFORM_PROCESS_H
#define KESTRUNE_PLATFORM_PROCESS_H

#include <cstdint>
#include <optional>
#include <string>

namespace platform {

/// The id of this process.
std::int64_t current_process_id();

/// A text that tells one run of a process from another with the same id (its start time), or nothing
/// when the process is gone (or a zombie) or the system does not tell.
std::optional<std::string> process_start_time(std::int64_t pid);

/// Whether the process `pid` that started at `start` (a text of process_start_time) still runs; a pid
/// reused by another program does not count, since its start time differs. Where no start time was
/// known ("-"), any live process with that id counts.
bool process_alive(std::int64_t pid, const std::string& start);

} // namespace platform

#endif
