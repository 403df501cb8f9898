/*
 * Scans a folder, and optionally its sub-folders, into FileItem values. list_directory reads one
 * folder's entries, reading each entry's status unless status reading is off and the system's
 * listing already gives its kind. scan_level sorts those entries folders first by lowered name,
 * filters them and turns them into items. It then descends depth-first through child handles
 * opened relative to the parent, skipping any folder whose device and inode pair was already
 * visited. Items collect in growing pieces held in ScanState, and hand_on moves them into the
 * result list when a batch sink asks for them and once more when the scan ends.
 */
#include "utils/file_loader.h"

#include "core/local_time.h"
#include "core/native_name.h"
#include "core/text_order.h"

#include <QLoggingCategory>

#include <algorithm>

Q_LOGGING_CATEGORY(lc_file_loader, "src.utils.file_loader")

namespace {

// Returns the folder path with one separator at its end, so a name can be appended directly:
// "C:/a" becomes "C:/a/", while "C:/a/" and "C:\a\" come back unchanged.
QString join_prefix(const QString& directory_path)
{
    if (directory_path.endsWith(QLatin1Char('/')) || directory_path.endsWith(QLatin1Char('\\'))) {
        return directory_path;
    }
    return directory_path + QLatin1Char('/');
}

QString extension_of(const QString& name)
{
    return split_extension(name).extension.toLower();
}

// Formats a platform failure as "[Errno <code>] <message>: '<path>'", the text that the listing
// and status logs below carry.
QString os_error(const platform::Result& error, const QString& path)
{
    return QStringLiteral("[Errno %1] %2: '%3'").arg(error.code).arg(QString::fromUtf8(error.message.c_str()), path);
}

/// A time of the scan as the local time it is at the moment of the scan.
ItemTime at_local_offset(qint64 msecs, LocalTimeConverter& times)
{
    return ItemTime::at_offset(msecs, times.offset_for(msecs));
}

bool access_denied(const platform::Result& error)
{
    return error.status == platform::Status::AccessDenied;
}

// Both messages are logged at the critical level; only the prefix tells a permission failure from
// any other.
void log_listing_failure(const QString& error, bool denied)
{
    if (denied) {
        qCCritical(lc_file_loader).noquote() << QStringLiteral("权限错误: %1").arg(error);
    } else {
        qCCritical(lc_file_loader).noquote() << QStringLiteral("加载目录失败: %1").arg(error);
    }
}

} // namespace

// Maps each filter key to the label shown for it; the table is built on first use and shared by
// every caller.
const RuleChoices& file_filter::choices()
{
    static const RuleChoices table = {{QLatin1String(all), QStringLiteral("所有文件")},
                                      {QLatin1String(files_only), QStringLiteral("仅文件")},
                                      {QLatin1String(folders_only), QStringLiteral("仅文件夹")}};
    return table;
}

void FileLoader::set_progress_callback(ProgressCallback callback)
{
    progress_callback_ = std::move(callback);
}

// The interval is clamped to at least 1 so the modulo in count_listed never divides by zero; with
// every = 100 the callback sees 100, 200, 300 and so on.
void FileLoader::set_scan_progress(ScanProgress progress, int every)
{
    scan_progress_ = std::move(progress);
    progress_every_ = std::max(1, every);
}

// A batch size below 1 is raised to 1, which hands each kept item on as soon as it is kept.
void FileLoader::set_batch_sink(BatchSink sink, int batch_size)
{
    batch_sink_ = std::move(sink);
    batch_size_ = std::max(1, batch_size);
}

// Only sets the flag; the scan reads it after each listed entry, between items and before each
// sub-folder.
void FileLoader::request_cancel()
{
    cancel_requested_ = true;
}

// Called once per listed entry: it counts the entry, reports every progress_every_-th count, and
// returns false once a cancel is requested, which makes list_directory stop early.
bool FileLoader::count_listed(ScanState& state)
{
    if (scan_progress_ && ++state.listed % progress_every_ == 0) {
        scan_progress_(state.listed);
    }
    return !cancel_requested_;
}

void FileLoader::keep_item(ScanState& state, FileItem&& item)
{
    // Pieces grow up to a bound: a piece is never copied to grow, and a large one goes back to the
    // system as soon as its items have moved on.
    if (state.pieces.empty() || state.pieces.back().size() == state.pieces.back().capacity()) {
        // The first piece gets 1024 slots, and each later one twice the last piece's capacity, up
        // to 65536: 1024, 2048, 4096, ..., 65536, 65536.
        const size_t room = state.pieces.empty() ? 1024 : std::min<size_t>(2 * state.pieces.back().capacity(), 65536);
        state.pieces.emplace_back();
        state.pieces.back().reserve(room);
    }
    state.pieces.back().push_back(std::move(item));
    // kept counts items still in pieces and not yet in the result; hand_on and pass_batch rely on
    // it.
    ++state.kept;
}

void FileLoader::hand_on(ScanState& state)
{
    // The list is made at its exact size; each piece is given back once it has moved.
    state.result->reserve(state.result->size() + state.kept);
    for (std::vector<FileItem>& piece : state.pieces) {
        for (FileItem& item : piece) {
            state.result->append(std::move(item));
        }
        // Swapping with an empty vector frees the piece's memory, which clear alone would keep.
        std::vector<FileItem>().swap(piece);
    }
    state.pieces.clear();
    state.kept = 0;
}

void FileLoader::pass_batch(ScanState& state)
{
    // The threshold counts items already in the result plus those still pending, and the sink is
    // handed the whole result list, not only the newest items. Items kept after the last batch
    // reach only the list that load_directory returns.
    if (batch_sink_ && state.result->size() + state.kept >= batch_size_) {
        hand_on(state);
        batch_sink_(*state.result);
    }
}

// Reads every entry of an open folder into a Listing, calling on_listed after each one. A false
// return stops the read and gives back what was read so far, before the folder's error is checked
// and before complete is set.
FileLoader::Listing FileLoader::list_directory(const QString& directory_path, platform::Folder& folder,
                                               bool read_status, const std::function<bool()>& on_listed)
{
    Listing listing;
    listing.identity = folder.identity();
    listing.entries.reserve(256);
    const QString prefix = join_prefix(directory_path);
    // The first entry is always read: a folder that may be listed but not searched gives names
    // whose status cannot be read, and those entries are left out as with a full scan.
    const bool keep_times = read_status;
    bool probed = false;
    while (folder.next()) {
        const platform::NativeView raw = folder.name();
        ScanEntry entry;
        entry.name = platform_fs::from_native(raw);
        // Once the first entry has been probed and status reading is off, the kind the listing
        // reports, when it has one, is used without a status call; such an entry gets no size or
        // times.
        const std::optional<platform::Kind> listed = read_status || !probed ? std::nullopt : folder.listed_kind();
        if (listed) {
            entry.status_ok = true;
            entry.is_dir = *listed == platform::Kind::Folder;
            if (entry.is_dir) {
                entry.native_name = platform::NativeString(raw);
            }
            listing.entries.push_back(std::move(entry));
            if (on_listed && !on_listed()) {
                return listing;
            }
            continue;
        }
        platform::Result error;
        const auto st = folder.status(true, &error);
        if (!probed) {
            probed = true;
            // If the very first status read is refused, every later entry is read by status too,
            // so unreadable entries show up as failures instead of taking their kind from the
            // listing.
            read_status = read_status || (!st && error.status == platform::Status::AccessDenied);
        }
        if (st) {
            entry.status_ok = true;
            entry.times_read = keep_times;
            entry.is_dir = st->kind == platform::Kind::Folder;
            entry.size = qint64(st->size);
            entry.ctime_ms = st->created.msecs();
            entry.mtime_ms = st->modified.msecs();
            entry.atime_ms = st->accessed.msecs();
            if (entry.is_dir) {
                // Kept as the system spells it, so that the folder is entered whatever its name.
                entry.native_name = platform::NativeString(raw);
            }
        } else {
            // The entry is still kept with its error text; _create_file_item later logs it and
            // drops it.
            entry.status_error = os_error(error, prefix + entry.name);
        }
        listing.entries.push_back(std::move(entry));
        if (on_listed && !on_listed()) {
            return listing;
        }
    }
    // A failure of the read itself, not of one entry, marks the whole listing failed; entries read
    // before it stay in the listing.
    if (!folder.error().ok()) {
        listing.ok = false;
        listing.access_denied = access_denied(folder.error());
        listing.error = os_error(folder.error(), directory_path);
    }
    // complete is true only for a listing read to its end without error.
    listing.complete = listing.ok;
    return listing;
}

namespace {

bool plain_ascii(const QString& text)
{
    for (const QChar c : text) {
        if (c.unicode() >= 0x80) {
            return false;
        }
    }
    return true;
}

// Lowers only A-Z and returns every other unit unchanged, matching what toLower gives for ASCII
// text.
ushort lowered_ascii(ushort u)
{
    return u >= 'A' && u <= 'Z' ? ushort(u + ('a' - 'A')) : u;
}

} // namespace

// Three-way compare: negative, zero or positive. Example: plain "abc" against plain "ABD" compares
// a=a, b=b, then c<d, giving -1; "ab" against "abc" matches on both units and the shorter one
// comes first.
int FileLoader::compare_sort_keys(const ScanEntry& a, const ScanEntry& b)
{
    if (!a.plain_name && !b.plain_name) {
        return compare_code_points(a.sort_key, b.sort_key);
    }
    // A plain name is its own key, lowered here as it is read. At the first unit that differs one
    // side is ASCII, which orders below every other unit as below every other code point.
    const QString& x = a.plain_name ? a.name : a.sort_key;
    const QString& y = b.plain_name ? b.name : b.sort_key;
    const int common = std::min(x.size(), y.size());
    for (int k = 0; k < common; ++k) {
        const ushort ux = a.plain_name ? lowered_ascii(x.at(k).unicode()) : x.at(k).unicode();
        const ushort uy = b.plain_name ? lowered_ascii(y.at(k).unicode()) : y.at(k).unicode();
        if (ux != uy) {
            return ux < uy ? -1 : 1;
        }
    }
    return x.size() == y.size() ? 0 : (x.size() < y.size() ? -1 : 1);
}

std::vector<FileLoader::ScanEntry*> FileLoader::_sort_entries(std::vector<ScanEntry>& entries)
{
    // Names are ordered by their lower-cased text; a plain ASCII name needs no text made for that.
    // Pointers are sorted, not the entries, which are many times their size.
    std::vector<ScanEntry*> order;
    order.reserve(entries.size());
    for (ScanEntry& entry : entries) {
        entry.plain_name = plain_ascii(entry.name);
        if (!entry.plain_name) {
            entry.sort_key = entry.name.toLower();
        }
        order.push_back(&entry);
    }
    // Folders come before files, and stable_sort keeps the listing's order among names whose keys
    // are equal, such as "a" and "A".
    std::stable_sort(order.begin(), order.end(), [](const ScanEntry* a, const ScanEntry* b) {
        if (a->is_dir != b->is_dir) {
            return a->is_dir;
        }
        return compare_sort_keys(*a, *b) < 0;
    });
    // The pointers point into entries, so they stay valid only while that vector is neither
    // resized nor cleared.
    return order;
}

// Kind is checked first. The extension set, when not empty, restricts files only, so folders pass
// it whatever their names. The set must hold lower-cased extensions, as load_directory builds it.
bool FileLoader::_passes_filter(const ScanEntry& entry, KindFilter kind, const QSet<QString>& extensions)
{
    if (kind == KindFilter::FilesOnly && entry.is_dir) {
        return false;
    }
    if (kind == KindFilter::FoldersOnly && !entry.is_dir) {
        return false;
    }
    if (!extensions.isEmpty() && !entry.is_dir) {
        return extensions.contains(extension_of(entry.name));
    }
    return true;
}

// An entry whose status was not read is logged and yields no item. Without read times the item
// gets size 0 and empty times. Folders always get size 0 and an empty last argument, while files
// get their name.
std::optional<FileItem> FileLoader::_create_file_item(const ScanEntry& entry, const QString& folder,
                                                      LocalTimeConverter& times)
{
    if (!entry.status_ok) {
        qCWarning(lc_file_loader).noquote()
            << QStringLiteral("无法读取文件信息 %1: %2").arg(folder + entry.name, entry.status_error);
        return std::nullopt;
    }
    const ItemPath path(folder, entry.name);
    if (!entry.times_read) {
        return FileItem::with_status(path, entry.name, entry.is_dir, 0, {}, {}, {},
                                     entry.is_dir ? QString() : entry.name);
    }
    return FileItem::with_status(path, entry.name, entry.is_dir, entry.is_dir ? 0 : entry.size,
                                 at_local_offset(entry.ctime_ms, times), at_local_offset(entry.mtime_ms, times),
                                 at_local_offset(entry.atime_ms, times), entry.is_dir ? QString() : entry.name);
}

QVector<FileItem> FileLoader::load_directory(const QString& directory_path, bool include_subdirs,
                                             const QString& file_filter, const QStringList& extensions_filter)
{
    cancel_requested_ = false;
    QVector<FileItem> result;

    // An empty path skips the status call and is reported as a missing folder.
    const auto status =
        directory_path.isEmpty() ? std::nullopt : platform::status_of(platform_fs::to_native(directory_path), true);
    const bool exists = status.has_value();
    const bool is_dir = exists && status->kind == platform::Kind::Folder;
    if (!exists) {
        qCCritical(lc_file_loader).noquote() << QStringLiteral("目录不存在: %1").arg(directory_path);
        return result;
    }
    if (!is_dir) {
        qCCritical(lc_file_loader).noquote() << QStringLiteral("不是有效目录: %1").arg(directory_path);
        return result;
    }

    LocalTimeConverter times;
    ScanState state;
    // Any other filter text, including file_filter::all, leaves state.kind as ScanState sets it.
    if (file_filter == QLatin1String(file_filter::files_only)) {
        state.kind = KindFilter::FilesOnly;
    } else if (file_filter == QLatin1String(file_filter::folders_only)) {
        state.kind = KindFilter::FoldersOnly;
    }
    // Lower-cased so that _passes_filter can match them against the lowered extension of each
    // name.
    for (const QString& extension : extensions_filter) {
        state.extensions.insert(extension.toLower());
    }
    state.include_subdirs = include_subdirs;
    state.times = &times;
    state.result = &result;
    platform::Folder folder;
    if (!folder.open(platform_fs::to_native(directory_path))) {
        log_listing_failure(os_error(folder.error(), directory_path), access_denied(folder.error()));
        return result;
    }
    scan_level(directory_path, folder, state);
    // Moves the items still in pieces into the result; without this call, items kept after the
    // last batch would be left out of the returned list.
    hand_on(state);
    // A final report gives the exact total, since count_listed reports only every
    // progress_every_-th entry.
    if (scan_progress_) {
        scan_progress_(state.listed);
    }
    return result;
}

void FileLoader::scan_level(const QString& directory_path, platform::Folder& folder, ScanState& state)
{
    // The request is cleared once, when the scan starts: a request made from another thread while
    // a sub-folder is about to be entered must not be lost.
    Listing listing = list_directory(directory_path, folder, read_status_, [&] { return count_listed(state); });
    // A folder that cannot be read is logged and skipped; the scan of its siblings and its parent
    // goes on.
    if (!listing.ok) {
        log_listing_failure(listing.error, listing.access_denied);
        return;
    }
    if (listing.identity) {
        const QPair<quint64, quint64> key(listing.identity->device, listing.identity->inode);
        if (state.visited.contains(key)) {
            // Reached again through a link: entering it once more could loop forever.
            qCInfo(lc_file_loader).noquote() << QStringLiteral("跳过已扫描的目录: %1").arg(directory_path);
            return;
        }
        state.visited.insert(key);
    }

    std::vector<ScanEntry>& entries = listing.entries;
    const QString prefix = join_prefix(directory_path); // every item of the folder shares this text
    // The callback gets writable pointers to the names, so it may replace their text before any
    // sort key or item is made from them.
    if (name_sharing_) {
        std::vector<QString*> names;
        names.reserve(entries.size());
        for (ScanEntry& entry : entries) {
            names.push_back(&entry.name);
        }
        name_sharing_(prefix, names);
    }
    // Only a listing read to its end is kept, so a stopped or failed read never leaves a partial
    // name list.
    if (folder_listings_ != nullptr && listing.complete) {
        QStringList names;
        names.reserve(int(entries.size()));
        for (const ScanEntry& entry : entries) {
            names.append(entry.name);
        }
        // Keyed as the folder part of its entries' paths, which has no separator at its end.
        const bool trailing = directory_path.size() > 1 && directory_path.endsWith(QLatin1Char('/'));
        // For "/data/" the key is "/data"; a lone "/" is kept as it is.
        folder_listings_->keep(trailing ? directory_path.chopped(1) : directory_path, std::move(names));
    }
    const std::vector<ScanEntry*> order = _sort_entries(entries);
    const int total = int(order.size());
    for (int idx = 0; idx < total; ++idx) {
        if (cancel_requested_) {
            qCInfo(lc_file_loader).noquote() << QStringLiteral("用户取消了加载");
            break;
        }
        const ScanEntry& entry = *order[size_t(idx)];
        // Filtered-out entries skip the progress callback as well, so the reported idx + 1 can
        // jump, while total counts every listed entry.
        if (!_passes_filter(entry, state.kind, state.extensions)) {
            continue;
        }
        if (auto item = _create_file_item(entry, prefix, *state.times)) {
            keep_item(state, std::move(*item));
            pass_batch(state);
        }
        if (progress_callback_) {
            progress_callback_(idx + 1, total, entry.name);
        }
    }

    if (!state.include_subdirs) {
        return;
    }
    std::vector<std::pair<QString, platform::NativeString>> subdirs;
    // Sub-folders are entered in name order, including folders that the kind filter left out of
    // the items, so FilesOnly still descends.
    for (ScanEntry* entry : order) {
        if (entry->is_dir) {
            subdirs.emplace_back(prefix + entry->name, std::move(entry->native_name));
        }
    }
    // The level's entries are freed before descending, so only the sub-folder names stay held at
    // each depth; order is not used after this point.
    entries.clear();
    entries.shrink_to_fit();
    for (const auto& subdir : subdirs) {
        if (cancel_requested_) {
            break;
        }
        // Opened relative to this folder, so that a tree deeper than the system's path limit is
        // still listed whole.
        platform::Folder child;
        // A sub-folder that fails to open is logged and skipped; the other sub-folders are still
        // entered.
        if (!child.open_child(folder, subdir.second)) {
            log_listing_failure(os_error(child.error(), subdir.first), access_denied(child.error()));
            continue;
        }
        scan_level(subdir.first, child, state);
    }
}

// Counts only the folder's direct entries, without descending. Size and file types are added only
// for files whose status was read, and a failed listing is logged while the counts made so far are
// still returned.
DirectoryStats FileLoader::get_directory_stats(const QString& path) const
{
    DirectoryStats stats;
    platform::Folder folder;
    if (!folder.open(platform_fs::to_native(path))) {
        qCCritical(lc_file_loader).noquote()
            << QStringLiteral("获取目录统计失败: %1").arg(os_error(folder.error(), path));
        return stats;
    }
    const Listing listing = list_directory(path, folder);
    for (const ScanEntry& entry : listing.entries) {
        if (entry.is_dir) {
            ++stats.total_folders;
            continue;
        }
        ++stats.total_files;
        if (entry.status_ok) {
            stats.total_size += entry.size;
            ++stats.file_types[extension_of(entry.name)];
        }
    }
    if (!listing.ok) {
        qCCritical(lc_file_loader).noquote() << QStringLiteral("获取目录统计失败: %1").arg(listing.error);
    }
    return stats;
}
