#ifndef KESTRUNE_UTILS_PLATFORM_FS_H
#define KESTRUNE_UTILS_PLATFORM_FS_H

#include <QString>

#include <cstdint>
#include <optional>

/// The few file-system services that Qt does not offer safely, for Linux and Windows.
namespace platform_fs {

/// Identity of a directory entry: device and inode on POSIX, volume serial and file index on Windows.
struct FileIdentity
{
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool operator==(const FileIdentity& o) const { return device == o.device && inode == o.inode; }
    bool operator!=(const FileIdentity& o) const { return !(*this == o); }
};

/// True when any entry (also a dangling link) exists at the path.
bool entry_exists(const QString& path);

/// The identity of the entry at the path itself (links are not followed), or nothing.
std::optional<FileIdentity> file_identity(const QString& path);

/// True when both paths lead to the same directory entry, as after a case-only rename on a
/// file system that ignores letter case.
bool same_entry(const QString& a, const QString& b);

} // namespace platform_fs

#endif
