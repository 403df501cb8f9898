#ifndef KESTRUNE_CORE_FILE_STAMP_H
#define KESTRUNE_CORE_FILE_STAMP_H

#include <QString>

#include <optional>

/// Size and times of a directory entry, read with one system call and no conversion to local time.
struct FileStamp
{
    qint64 size = 0;
    qint64 modified_ns = 0; // nanoseconds since 1970-01-01 UTC
    /// Creation time on Windows, time of the last status change elsewhere (the platform's "ctime",
    /// which FileItem also takes as the creation time).
    qint64 created_ns = 0;
    bool regular_file = false;
};

/// The stamp of the entry at `path` (links are followed), or nothing when it cannot be read.
std::optional<FileStamp> read_file_stamp(const QString& path);

#endif
