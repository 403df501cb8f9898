#ifndef KESTRUNE_TESTS_FAULT_INJECTION_H
#define KESTRUNE_TESTS_FAULT_INJECTION_H

#include "core/platform_fs.h"
#include "platform/fault.h"

#include <QHash>
#include <QString>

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

    QHash<QString, Pending> pending;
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
    detail::faults().pending.insert(path, {fault, count});
    platform::set_fault_hook(&detail::faults());
}

/// Removes every pending fault and the hook.
inline void clear_faults()
{
    detail::faults().pending.clear();
    platform::set_fault_hook(nullptr);
}

} // namespace platform_fs

#endif
