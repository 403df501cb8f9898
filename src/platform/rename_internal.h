#ifndef KESTRUNE_PLATFORM_RENAME_INTERNAL_H
#define KESTRUNE_PLATFORM_RENAME_INTERNAL_H

#include "platform/native.h"

namespace platform {

/// rename_no_replace without asking the fault hook, for steps inside another operation that has
/// asked it already.
Result raw_rename_no_replace(const NativeString& from, const NativeString& to);

} // namespace platform

#endif
