#ifndef KESTRUNE_PLATFORM_FAULT_H
#define KESTRUNE_PLATFORM_FAULT_H

#include "platform/native.h"

#include <optional>

namespace platform {

/// A failure that a test makes an operation meet, as the system would report it.
enum class Fault
{
    AccessDenied,
    InUse,
    NotFound,
};

/// Asked by every rename, copy (also for each entry met inside a folder copy) and trash operation
/// before it acts on a path. None is installed in the program; tests install one to make the real
/// operation fail where they choose.
class FaultHook
{
public:
    virtual ~FaultHook() = default;
    /// The fault the operation on `path` meets now, or nothing.
    virtual std::optional<Fault> fault_for(const NativeString& path) = 0;
    /// Called once before each rename reaches the system, after its paths passed fault_for; each
    /// half of a rename through a temporary name is one rename.
    virtual void before_rename() {}
};

/// Installs `hook` (nullptr removes it); the caller keeps it alive while installed.
void set_fault_hook(FaultHook* hook);

/// The result the system gives for `fault`.
Result fault_result(Fault fault);

/// True while a hook is installed; lets a caller skip building paths for take_fault.
bool fault_hook_installed();

/// The fault installed for `path`, as a result, or nothing.
std::optional<Result> take_fault(const NativeString& path);
/// The fault installed for the source or else the target of an operation.
std::optional<Result> take_fault(const NativeString& from, const NativeString& to);

/// Tells the installed hook that a rename is about to reach the system.
void announce_rename();

} // namespace platform

#endif
