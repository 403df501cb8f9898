#ifndef KESTRUNE_PLATFORM_WIN_PATH_H
#define KESTRUNE_PLATFORM_WIN_PATH_H

#include "platform/native.h"

namespace platform {

/// The path as the file-system calls take it: an absolute path gets the \\?\ prefix (\\?\UNC\ for a
/// share), which lifts the 260-character limit and passes names such as "CON.txt" or a trailing dot
/// through unchanged instead of reading them as devices or trimming them. Other paths stay as given.
NativeString extended_path(const NativeString& path);

/// A result from a Win32 error code, with the system's text in UTF-8.
Result from_system(unsigned long code);

} // namespace platform

#endif
