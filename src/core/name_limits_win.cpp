#include "core/name_limits.h"

namespace {

// A name holds at most 255 UTF-16 units. Paths are used in their long form, whose limit is 32,767
// units including the terminating NUL.
constexpr qsizetype kNameUnits = 255;
constexpr qsizetype kPathUnits = 32767 - 1;

} // namespace

namespace name_limits {

bool name_fits(QStringView name)
{
    return name.size() <= kNameUnits;
}

bool path_fits(QStringView folder, QStringView name)
{
    return folder.size() + 1 + name.size() <= kPathUnits;
}

} // namespace name_limits
