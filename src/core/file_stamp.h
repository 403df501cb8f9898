#ifndef KESTRUNE_CORE_FILE_STAMP_H
#define KESTRUNE_CORE_FILE_STAMP_H

#include <QString>

#include <optional>

/// An instant as file systems keep it: whole seconds since 1970-01-01 UTC and the nanoseconds into
/// that second. (A count of nanoseconds alone would overflow 64 bits after 2262-04-11.)
struct FileTime
{
    qint64 secs = 0;
    int nsecs = 0; // 0 to 999,999,999

    /// Milliseconds since the epoch, towards the past; nothing when they do not fit in 64 bits.
    std::optional<qint64> msecs() const;
    bool operator==(const FileTime& other) const { return secs == other.secs && nsecs == other.nsecs; }
    bool operator!=(const FileTime& other) const { return !(*this == other); }
};

/// Size and times of a directory entry, read with one system call and no conversion to local time.
struct FileStamp
{
    qint64 size = 0;
    FileTime modified;
    /// Creation time on Windows, time of the last status change elsewhere (the platform's "ctime",
    /// which FileItem also takes as the creation time).
    FileTime created;
    FileTime accessed;
    bool regular_file = false;
};

/// The stamp of the entry at `path` (links are followed), or nothing when it cannot be read.
std::optional<FileStamp> read_file_stamp(const QString& path);

#endif
