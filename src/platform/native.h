#ifndef KESTRUNE_PLATFORM_NATIVE_H
#define KESTRUNE_PLATFORM_NATIVE_H

#include <cstdint>
#include <string>
#include <string_view>

/// The operating-system layer: plain C++ over the system's own calls, nothing of the program above.
namespace platform {

/// A path or name as the system takes it: bytes on POSIX, UTF-16 on Windows.
#ifdef _WIN32
using NativeChar = wchar_t;
#else
using NativeChar = char;
#endif
using NativeString = std::basic_string<NativeChar>;
using NativeView = std::basic_string_view<NativeChar>;

/// Outcome of one file-system operation.
enum class Status
{
    Ok,
    Exists,       // the target is taken by another entry
    AccessDenied, // permission refused or the entry is in use
    NotFound,
    NoTrash, // no trash can take the entry
    Failed,
};

struct Result
{
    Status status = Status::Ok;
    int code = 0;        // errno on POSIX, the Win32 error code on Windows
    std::string message; // the system's text, UTF-8
    bool ok() const { return status == Status::Ok; }
};

/// Identity of a directory entry: device and inode on POSIX, volume serial and file index on Windows.
struct FileIdentity
{
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool operator==(const FileIdentity& o) const { return device == o.device && inode == o.inode; }
    bool operator!=(const FileIdentity& o) const { return !(*this == o); }
};

/// A point in time as seconds and nanoseconds since 1970-01-01 UTC.
struct FileTime
{
    std::int64_t seconds = 0;
    std::int32_t nanoseconds = 0; // 0..999999999, also before 1970
    bool operator==(const FileTime& o) const { return seconds == o.seconds && nanoseconds == o.nanoseconds; }
    /// Milliseconds, rounded down.
    std::int64_t msecs() const { return seconds * 1000 + nanoseconds / 1000000; }
};

enum class Kind
{
    File,
    Folder,
    Link,
    Other,
};

/// What a status read tells about one entry.
struct EntryStatus
{
    Kind kind = Kind::Other;
    std::uint64_t size = 0;
    FileTime created; // creation time on Windows, status change time on POSIX
    FileTime modified;
    FileTime accessed;
    FileIdentity identity;
    std::uint64_t links = 1; // hard links of the file
    std::uint32_t mode = 0;  // permission bits on POSIX, file attributes on Windows
};

} // namespace platform

#endif
