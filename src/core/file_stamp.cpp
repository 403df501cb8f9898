#include "core/file_stamp.h"

#include "core/native_name.h"

#include <QDir>
#include <QFile>

#include <limits>

#ifdef Q_OS_WIN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
#include <sys/stat.h>
#endif

namespace {

#ifdef Q_OS_WIN
// FILETIME counts 100 ns steps from 1601-01-01, which lies 11,644,473,600 seconds before 1970.
FileTime file_time(const FILETIME& ft)
{
    const quint64 ticks = (static_cast<quint64>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
    return {static_cast<qint64>(ticks / 10000000) - 11644473600LL, static_cast<int>(ticks % 10000000) * 100};
}
#else
FileTime file_time(const struct timespec& ts)
{
    return {static_cast<qint64>(ts.tv_sec), static_cast<int>(ts.tv_nsec)};
}
#endif

} // namespace

std::optional<qint64> FileTime::msecs() const
{
    constexpr qint64 kMax = std::numeric_limits<qint64>::max() / 1000 - 1;
    if (secs > kMax || secs < -kMax) {
        return std::nullopt;
    }
    return secs * 1000 + nsecs / 1000000;
}

#ifdef Q_OS_WIN
std::optional<FileStamp> read_file_stamp(const QString& path)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    const QString native = QDir::toNativeSeparators(path);
    if (path.isEmpty() ||
        !GetFileAttributesExW(reinterpret_cast<const wchar_t*>(native.utf16()), GetFileExInfoStandard, &data)) {
        return std::nullopt;
    }
    FileStamp stamp;
    stamp.size = (static_cast<qint64>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    stamp.modified = file_time(data.ftLastWriteTime);
    stamp.created = file_time(data.ftCreationTime);
    stamp.accessed = file_time(data.ftLastAccessTime);
    stamp.regular_file = (data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0;
    return stamp;
}
#else
std::optional<FileStamp> read_file_stamp(const QString& path)
{
    struct stat st;
    if (path.isEmpty() || ::stat(native_name::encode(path).constData(), &st) != 0) {
        return std::nullopt;
    }
    FileStamp stamp;
    stamp.size = static_cast<qint64>(st.st_size);
#ifdef Q_OS_MACOS
    stamp.modified = file_time(st.st_mtimespec);
    stamp.created = file_time(st.st_ctimespec);
    stamp.accessed = file_time(st.st_atimespec);
#else
    stamp.modified = file_time(st.st_mtim);
    stamp.created = file_time(st.st_ctim);
    stamp.accessed = file_time(st.st_atim);
#endif
    stamp.regular_file = S_ISREG(st.st_mode);
    return stamp;
}
#endif
