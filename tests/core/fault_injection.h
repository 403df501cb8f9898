#ifndef KESTRUNE_TESTS_FAULT_INJECTION_H
#define KESTRUNE_TESTS_FAULT_INJECTION_H

#include "core/platform_fs.h"
#include "platform/fault.h"

#include <QHash>
#include <QString>

#include <csignal>
#include <cstdlib>
#include <mutex>

/// Makes chosen file-system operations fail as the system would, by installing a fault hook in the
/// platform layer: the operations under test run their real code up to the system call.
namespace platform_fs {

using Fault = platform::Fault;

namespace detail {

class PendingFaults : public platform::FaultHook
{
public:
    struct Pending
    {
        Fault fault;
        int remaining;
    };

    std::optional<Fault> fault_for(const platform::NativeString& path) override
    {
        // A long copy run copies on two threads at once.
        const std::lock_guard<std::mutex> lock(mutex);
        auto it = pending.find(from_native(path));
        if (it == pending.end()) {
            return std::nullopt;
        }
        const Fault fault = it->fault;
        if (--it->remaining <= 0) {
            pending.erase(it);
        }
        return fault;
    }

    void before_rename() override
    {
        if (renames_before_kill > 0 && --renames_before_kill == 0) {
#ifdef SIGKILL
            std::raise(SIGKILL);
#else
            std::abort();
#endif
        }
    }

    std::mutex mutex; // guards pending
    QHash<QString, Pending> pending;
    int renames_before_kill = 0; // 0: no kill planned
};

inline PendingFaults& faults()
{
    static PendingFaults hook;
    return hook;
}

} // namespace detail

/// The next `count` operations whose path (or a path met inside a folder copy) equals `path` fail
/// with `fault`.
inline void inject_fault(const QString& path, Fault fault, int count = 1)
{
    if (count <= 0) {
        return;
    }
    {
        const std::lock_guard<std::mutex> lock(detail::faults().mutex);
        detail::faults().pending.insert(path, {fault, count});
    }
    platform::set_fault_hook(&detail::faults());
}

/// Removes every pending fault and the hook.
inline void clear_faults()
{
    {
        const std::lock_guard<std::mutex> lock(detail::faults().mutex);
        detail::faults().pending.clear();
    }
    detail::faults().renames_before_kill = 0;
    platform::set_fault_hook(nullptr);
}

/// The process kills itself (SIGKILL where there is one) just before its `count`-th rename from
/// now, each half of a rename through a temporary name counting as one; 0 switches it off. Meant
/// for a child process that stands for a program killed at that moment.
inline void kill_before_rename(int count)
{
    detail::faults().renames_before_kill = count > 0 ? count : 0;
    platform::set_fault_hook(&detail::faults());
}

} // namespace platform_fs

#endif
