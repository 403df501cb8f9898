/*
 * Reads a path's size, times and kind through one platform status call into a FileStamp, and
 * converts a FileTime to milliseconds only when the result fits in 64 bits.
 */
#include "core/file_stamp.h"

#include "core/platform_fs.h"

#include <limits>

namespace {

FileTime file_time(const platform::FileTime& time)
{
    return {static_cast<qint64>(time.seconds), static_cast<int>(time.nanoseconds)};
}

} // namespace

std::optional<qint64> FileTime::msecs() const
{
    // Within this bound, secs * 1000 plus up to 999 more from the nanoseconds stays inside 64
    // bits, whatever the sign of secs.
    constexpr qint64 kMax = std::numeric_limits<qint64>::max() / 1000 - 1;
    if (secs > kMax || secs < -kMax) {
        return std::nullopt;
    }
    return secs * 1000 + nsecs / 1000000;
}

std::optional<FileStamp> read_file_stamp(const QString& path)
{
    if (path.isEmpty()) {
        return std::nullopt;
    }
    const auto status = platform::status_of(platform_fs::to_native(path), true);
    if (!status) {
        return std::nullopt;
    }
    FileStamp stamp;
    stamp.size = static_cast<qint64>(status->size);
    stamp.modified = file_time(status->modified);
    stamp.created = file_time(status->created);
    stamp.accessed = file_time(status->accessed);
    stamp.regular_file = status->kind == platform::Kind::File;
    return stamp;
}
