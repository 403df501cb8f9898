/*
 * Keeps EXIF results per path while the file's size and modification time still match. Each find
 * or store stamps the entry with the current pass, and begin_pass drops entries the previous pass
 * left unstamped.
 */
#include "core/exif_cache.h"

const ExifCache::Entry* ExifCache::find(const QString& path, const FileStamp& stamp)
{
    used_in_pass_ = true;
    const auto it = entries_.find(path);
    if (it == entries_.end()) {
        return nullptr;
    }
    if (it->size != stamp.size || it->modified != stamp.modified) {
        entries_.erase(it);
        return nullptr;
    }
    it->pass = pass_;
    return &*it;
}

void ExifCache::store(const QString& path, const FileStamp& stamp, const std::optional<QVariantMap>& data)
{
    used_in_pass_ = true;
    Entry& entry = entries_[path];
    entry.size = stamp.size;
    entry.modified = stamp.modified;
    entry.data = data;
    entry.pass = pass_;
}

void ExifCache::begin_pass()
{
    // A pass that never touched the cache drops nothing, so passes without EXIF reads keep every
    // entry.
    if (used_in_pass_) {
        for (auto it = entries_.begin(); it != entries_.end();) {
            it = it->pass == pass_ ? std::next(it) : entries_.erase(it);
        }
    }
    ++pass_;
    used_in_pass_ = false;
}
