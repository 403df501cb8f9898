#include "utils/platform_fs.h"

#include <QDir>
#include <QFile>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <sys/stat.h>
#endif

namespace platform_fs {

#ifdef Q_OS_WIN

namespace {
std::wstring native(const QString& path)
{
    return QDir::toNativeSeparators(path).toStdWString();
}
} // namespace

bool entry_exists(const QString& path)
{
    return GetFileAttributesW(native(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::optional<FileIdentity> file_identity(const QString& path)
{
    // FILE_FLAG_BACKUP_SEMANTICS opens directories too; FILE_FLAG_OPEN_REPARSE_POINT keeps links unresolved.
    HANDLE h = CreateFileW(native(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        return std::nullopt;
    }
    BY_HANDLE_FILE_INFORMATION info;
    const BOOL ok = GetFileInformationByHandle(h, &info);
    CloseHandle(h);
    if (!ok) {
        return std::nullopt;
    }
    FileIdentity id;
    id.device = info.dwVolumeSerialNumber;
    id.inode = (std::uint64_t(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    return id;
}

#else

bool entry_exists(const QString& path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

std::optional<FileIdentity> file_identity(const QString& path)
{
    struct stat st;
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) {
        return std::nullopt;
    }
    FileIdentity id;
    id.device = static_cast<std::uint64_t>(st.st_dev);
    id.inode = static_cast<std::uint64_t>(st.st_ino);
    return id;
}

#endif

bool same_entry(const QString& a, const QString& b)
{
    if (a == b) {
        return true;
    }
    const auto ia = file_identity(a);
    const auto ib = file_identity(b);
    return ia && ib && *ia == *ib;
}

} // namespace platform_fs
