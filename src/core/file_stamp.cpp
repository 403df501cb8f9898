#include "core/file_stamp.h"

#include "core/native_name.h"

#include <QDir>
#include <QFile>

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

#ifdef Q_OS_WIN
namespace {
// FILETIME counts 100 ns steps from 1601-01-01.
qint64 filetime_ns(const FILETIME& ft)
{
    const qint64 ticks = (static_cast<qint64>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
    return (ticks - 116444736000000000LL) * 100;
}
} // namespace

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
    stamp.modified_ns = filetime_ns(data.ftLastWriteTime);
    stamp.created_ns = filetime_ns(data.ftCreationTime);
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
    stamp.modified_ns = static_cast<qint64>(st.st_mtimespec.tv_sec) * 1000000000 + st.st_mtimespec.tv_nsec;
    stamp.created_ns = static_cast<qint64>(st.st_ctimespec.tv_sec) * 1000000000 + st.st_ctimespec.tv_nsec;
#else
    stamp.modified_ns = static_cast<qint64>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    stamp.created_ns = static_cast<qint64>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
#endif
    stamp.regular_file = S_ISREG(st.st_mode);
    return stamp;
}
#endif
