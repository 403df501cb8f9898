#ifndef KESTRUNE_CORE_EXIF_CACHE_H
#define KESTRUNE_CORE_EXIF_CACHE_H

#include "core/file_stamp.h"

#include <QHash>
#include <QString>
#include <QVariantMap>

#include <optional>

/// Results of EXIF reads, kept per path together with the file's size and modification time, so
/// that a preview reads again only the files that changed since the last one.
class ExifCache
{
public:
    struct Entry
    {
        qint64 size = 0;
        FileTime modified;
        std::optional<QVariantMap> data; // nothing: the read failed
        quint64 pass = 0;
    };

    /// The kept result of the file, or null when there is none for this size and modification time.
    const Entry* find(const QString& path, const FileStamp& stamp);
    void store(const QString& path, const FileStamp& stamp, const std::optional<QVariantMap>& data);
    /// Starts a preview pass. When the previous pass used the cache, the entries it did not touch are
    /// dropped, so the cache holds no more than the files of the last list.
    void begin_pass();
    int size() const { return entries_.size(); }
    void clear() { entries_.clear(); }

private:
    QHash<QString, Entry> entries_;
    quint64 pass_ = 1;
    bool used_in_pass_ = false;
};

#endif
