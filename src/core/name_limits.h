#ifndef KESTRUNE_CORE_NAME_LIMITS_H
#define KESTRUNE_CORE_NAME_LIMITS_H

#include <QStringView>

/// What the file system can hold, counted as the platform counts: bytes of the native spelling on
/// POSIX systems, UTF-16 units on Windows.
namespace name_limits {

/// True when a folder entry may have this name.
bool name_fits(QStringView name);

/// True when the path of `name` in `folder` stays within the platform's path limit.
bool path_fits(QStringView folder, QStringView name);

} // namespace name_limits

#endif
