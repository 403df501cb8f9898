/*
 * Keeps at most one test hook in a global pointer and asks it for faults before file operations;
 * with no hook each query returns nothing.
 */
#include "platform/fault.h"

namespace platform {

namespace {

FaultHook* g_hook = nullptr;

} // namespace

void set_fault_hook(FaultHook* hook)
{
    g_hook = hook;
}

bool fault_hook_installed()
{
    return g_hook != nullptr;
}

std::optional<Result> take_fault(const NativeString& path)
{
    if (g_hook == nullptr) {
        return std::nullopt;
    }
    if (const auto fault = g_hook->fault_for(path)) {
        return fault_result(*fault);
    }
    return std::nullopt;
}

std::optional<Result> take_fault(const NativeString& from, const NativeString& to)
{
    // The source is asked first; when it has a fault, the target is never asked.
    if (auto fault = take_fault(from)) {
        return fault;
    }
    return take_fault(to);
}

void announce_rename()
{
    if (g_hook != nullptr) {
        g_hook->before_rename();
    }
}

} // namespace platform
