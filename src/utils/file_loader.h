#ifndef KESTRUNE_UTILS_FILE_LOADER_H
#define KESTRUNE_UTILS_FILE_LOADER_H

#include "core/models.h"
#include "core/platform_fs.h"
#include "core/rule_options.h"

#include <QByteArray>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector>

#include <atomic>
#include <functional>
#include <optional>
#include <vector>

class LocalTimeConverter;

/// The kinds of entries a scan keeps, with the labels of the window's filter box.
namespace file_filter {
constexpr char all[] = "all";
constexpr char files_only[] = "files_only";
constexpr char folders_only[] = "folders_only";
const RuleChoices& choices();
} // namespace file_filter

/// Counts over the immediate entries of one directory.
struct DirectoryStats
{
    qint64 total_files = 0;
    qint64 total_folders = 0;
    qint64 total_size = 0;
    /// Files per lower-cased extension (empty text for none), over the files whose size was read.
    QMap<QString, qint64> file_types;
};

/// Scans a directory, optionally with all its sub-folders, into ordered and filtered file items.
class FileLoader
{
public:
    /// Called once per accepted entry with its 1-based position among the names of its directory,
    /// that directory's number of names, and the entry's name.
    using ProgressCallback = std::function<void(int current, int total, const QString& name)>;

    FileLoader() = default;

    /// Called with the number of names listed so far in the scan, every `every` names and once when
    /// the scan ends; on the scanning thread.
    using ScanProgress = std::function<void(qint64 listed)>;
    /// Receives the items found so far whenever at least `batch_size` have gathered, on the scanning
    /// thread; it takes them out of the vector, and load_directory returns only the rest.
    using BatchSink = std::function<void(QVector<FileItem>& items)>;

    void set_progress_callback(ProgressCallback callback);
    void set_scan_progress(ScanProgress progress, int every = 4096);
    void set_batch_sink(BatchSink sink, int batch_size);
    /// With false, sizes and times are left 0 and invalid, and an entry whose kind the folder listing
    /// gives is not read at all: a scan for names alone then costs no status read per entry (links and
    /// entries of file systems whose listings give no kinds are still read). True by default.
    void set_read_status(bool read_status) { read_status_ = read_status; }
    /// Hands the listing of every folder the scan lists whole to `listings` (nullptr: to none), so
    /// that the target checks that follow need not list the folder again. The caller keeps it alive
    /// while scanning.
    void set_folder_listings(platform_fs::FolderListings* listings) { folder_listings_ = listings; }
    /// Called on the scanning thread with each folder listed (as the folder part of its items'
    /// paths, separator included) and its names, before anything holds them: it may give a name the
    /// equal text that something else already holds, so that the two share one copy.
    using NameSharing = std::function<void(const QString& folder, const std::vector<QString*>& names)>;
    void set_name_sharing(NameSharing sharing) { name_sharing_ = std::move(sharing); }
    /// Asks a running scan to stop at its next entry; every scan starts by clearing the request.
    /// May be called from any thread.
    void request_cancel();

    /// Lists the directory's entries (folders first, then files, each group by lower-cased name in
    /// code-point order), followed by the complete result of each sub-folder in that order when
    /// `include_subdirs` is set. `file_filter` is `all`, `files_only` or `folders_only`;
    /// `extensions_filter` (such as ".jpg", any letter case) keeps only files with one of those
    /// extensions. A directory reached a second time in the same scan (through a link) is not entered
    /// again. Failures are logged, never returned: a level that cannot be read contributes nothing.
    QVector<FileItem> load_directory(const QString& directory_path, bool include_subdirs = true,
                                     const QString& file_filter = QStringLiteral("all"),
                                     const QStringList& extensions_filter = {});

    /// Counts the immediate entries of a directory. Never fails: a listing failure is logged and the
    /// counts gathered so far are returned.
    DirectoryStats get_directory_stats(const QString& path) const;

private:
    /// One listed name with the status read while listing (links followed).
    struct ScanEntry
    {
        QString name;                       // the path is the folder's prefix and the name, made only where needed
        platform::NativeString native_name; // only filled for directories, which the scan may enter
        QString sort_key;                   // the name lower-cased, unless plain_name
        bool plain_name = false;            // the name is plain ASCII
        bool status_ok = false;
        bool times_read = false; // size and times come from a status read
        QString status_error;
        bool is_dir = false;
        qint64 size = 0;
        qint64 ctime_ms = 0;
        qint64 mtime_ms = 0;
        qint64 atime_ms = 0;
    };

    /// The entries of one directory as the system lists them, or why they could not be listed.
    struct Listing
    {
        bool ok = true;
        bool complete = false; // every name was listed
        bool access_denied = false;
        QString error;
        std::optional<platform_fs::FileIdentity> identity;
        std::vector<ScanEntry> entries;
    };

    enum class KindFilter
    {
        All,
        FilesOnly,
        FoldersOnly,
    };

    struct ScanState
    {
        KindFilter kind = KindFilter::All;
        QSet<QString> extensions; // lower-cased; empty: no extension filtering
        bool include_subdirs = true;
        QSet<QPair<quint64, quint64>> visited;
        LocalTimeConverter* times = nullptr;
        QVector<FileItem>* result = nullptr;
        qint64 listed = 0;                         // names listed so far, for the scan progress
        std::vector<std::vector<FileItem>> pieces; // items made and not yet put into `result`
        int kept = 0;                              // how many items the pieces hold
    };

    /// Scans the open folder `folder` found at `directory_path`.
    void scan_level(const QString& directory_path, platform::Folder& folder, ScanState& state);

    /// The entries in the scan's order (folders first, then by name); the entries stay where they are.
    static std::vector<ScanEntry*> _sort_entries(std::vector<ScanEntry>& entries);
    /// Orders two entries by their names as compare_code_points orders the lower-cased names.
    static int compare_sort_keys(const ScanEntry& a, const ScanEntry& b);
    static bool _passes_filter(const ScanEntry& entry, KindFilter kind, const QSet<QString>& extensions);
    /// The item of a listed entry of the folder whose path, with a trailing separator, is `folder`
    /// (shared by the items of that folder).
    static std::optional<FileItem> _create_file_item(const ScanEntry& entry, const QString& folder,
                                                     LocalTimeConverter& times);

    /// `read_status` false: see set_read_status. `on_listed` is told of each name; when it returns
    /// false the listing ends there.
    static Listing list_directory(const QString& directory_path, platform::Folder& folder, bool read_status = true,
                                  const std::function<bool()>& on_listed = {});
    /// Counts a listed name; false once a cancel is requested.
    bool count_listed(ScanState& state);
    /// Hands the items gathered to the batch sink once there are enough of them.
    void pass_batch(ScanState& state);
    static void keep_item(ScanState& state, FileItem&& item);
    /// Moves the items kept so far into the result.
    static void hand_on(ScanState& state);

    ProgressCallback progress_callback_;
    ScanProgress scan_progress_;
    int progress_every_ = 4096;
    BatchSink batch_sink_;
    int batch_size_ = 0;
    bool read_status_ = true;
    platform_fs::FolderListings* folder_listings_ = nullptr;
    NameSharing name_sharing_;
    std::atomic<bool> cancel_requested_{false};
};

#endif
