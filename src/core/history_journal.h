#ifndef KESTRUNE_CORE_HISTORY_JOURNAL_H
#define KESTRUNE_CORE_HISTORY_JOURNAL_H

#include "core/rename_history.h"

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QHash>
#include <QSet>
#include <QString>
#include <QVarLengthArray>

#include <optional>
#include <vector>

/// The undo journal on disk: each run's plan, written and flushed before its first step, then its
/// completed steps as they happen. It lets the newest run be undone after the program (or the other
/// program: window and command line share it) is restarted, and after a crash in the middle of a run.
///
/// The journal is a folder with one file per run, so that reading the newest run costs the same
/// however many runs are kept, and dropping old runs is deleting their files. Each file holds one
/// record a line, tab-separated, each line with a checksum: a torn or damaged tail is cut off on
/// reading, with a warning in the log, and everything before it stays usable.
class HistoryJournal
{
public:
    /// An entry read from a run, as the history keeps it: reading fills everything but the time and
    /// number of the run, which the history gives it, so that the history takes over the entries read
    /// instead of copying them (a run of a million entries takes 56 MB).
    using Entry = HistoryEntry;

    struct Batch
    {
        QString token; // identifies the run in the journal (its file name)
        QDateTime started;
        RunInfo info;
        std::optional<RunCounts> counts; // written when the run ended
        bool running = false;            // not ended, and its process (another one) still runs
        std::vector<Entry> entries;      // in the order they were recorded
        /// For a run read without its paths (see load): where the line that names each entry's paths
        /// starts in the run's file, to be read with read_paths. Empty when the entries hold their
        /// paths.
        std::vector<qint64> lines;
    };

    /// The paths of one entry, as read_paths reads them.
    struct EntryPaths
    {
        ItemPath old_path;
        ItemPath new_path;
    };

    /// `path` is the journal's folder; it is made when the first run is written.
    explicit HistoryJournal(const QString& path);
    ~HistoryJournal();
    HistoryJournal(const HistoryJournal&) = delete;
    HistoryJournal& operator=(const HistoryJournal&) = delete;

    /// The journal's place in the per-user data directory.
    static QString default_path();
    const QString& path() const { return path_; }

    /// Reads the newest run that undo has to look at: one with completed steps not yet undone, or
    /// a newer one still under way in another process. On the way a damaged tail is cut off, and a
    /// run that a crash cut short is settled: where records of steps are missing, the file system
    /// tells, by the names it lists, which of them happened.
    ///
    /// Without `paths` the run's entries name no paths: each path that is not empty is
    /// unread_path(), and the batch's `lines` tell where read_paths finds the real ones. A run of a
    /// million steps then takes tens of megabytes rather than hundreds. A run without its closing
    /// counts (cut short) is read with its paths all the same.
    std::optional<Batch> load(bool paths = true);
    /// The run named `token`, read (and settled) as load() reads it; nothing when the journal no
    /// longer holds it.
    std::optional<Batch> read(const QString& token, bool paths = true);
    /// Reads the paths of the entries whose lines start at `first` to `last` (offsets of a batch's
    /// `lines`) from the file of the run `token`, in that order. Nothing when the file is gone or
    /// a line is not one that names paths.
    std::optional<std::vector<EntryPaths>> read_paths(const QString& token, const qint64* first,
                                                      const qint64* last) const;
    /// Stands for a path that a run read without its paths has not read; no file system takes it.
    static const ItemPath& unread_path();
    /// Every kept run, newest first, read (and settled) as load() reads them.
    std::vector<RunSummary> list_runs();
    /// The history's view of one run.
    static RunSummary summarise(const Batch& batch);
    /// The same for a run whose entries are kept elsewhere, from `first` to `last` (each with
    /// old_path, new_path, success and undone); the entries of `batch` itself are not read.
    template <typename Iterator> static RunSummary summarise(const Batch& batch, Iterator first, Iterator last);

    /// True when the journal's folder exists or can be made and takes a new file. A failed write
    /// before is forgotten: the next run tries again.
    bool check_writable();

    /// True when the journal is not as this object last left it (another process wrote to it).
    bool changed_on_disk() const;
    /// False once a write failed: from then on nothing more is written, and what this process did
    /// is known only to its memory.
    bool writable() const { return !write_failed_; }

    /// Ends any open run, deletes the files of the oldest runs beyond `max_batches` and beyond
    /// `max_bytes` (the new run counted and always kept), then writes the new run's plan and
    /// flushes it to disk. Returns its token.
    QString begin_batch(PlannedSteps plan, const RunInfo& info = {});
    /// Announces the step about to be taken; its record is then the next add_operation. Records of
    /// announced planned steps are gathered and written a few hundred at a time, which a crash can
    /// afford: no two steps whose records are not yet written share a path, so the file system tells
    /// which of them took place. A step not announced is recorded at once.
    /// `planned_index` is the step's place in the plan, where the caller knows it (else -1).
    void about_to_change(const ItemPath& old_path, const ItemPath& new_path, int planned_index = -1);
    /// Appends one completed (or failed) step of the open run. Returns the place in the plan of the
    /// planned step it was recorded as (see planned_step), or -1 when it was written with its paths.
    int add_operation(const ItemPath& old_path, const ItemPath& new_path, bool success, HistoryKind kind);
    /// The step at `index` of the open run's plan, or of the plan of the run closed last until
    /// drop_plan; nothing outside the plan.
    std::optional<PlannedStep> planned_step(int index) const
    {
        return index >= 0 && index < open_plan_.size() ? std::optional<PlannedStep>(open_plan_[index]) : std::nullopt;
    }
    /// Lets go of the plan of the run closed last: a long run's plan takes tens of megabytes.
    void drop_plan();
    /// Announces that undo is about to move the entry at `from` back to `to` for the run `token`; the
    /// record of it is then the next mark_undone. Such records are gathered and written a few hundred
    /// at a time, under the same rule as the records of a run's steps: no two undo steps whose records
    /// are not yet written share a path, so that a later undo finds each of them done (its entry gone
    /// from `from`) and does not take it again.
    void about_to_undo(const QString& token, const ItemPath& from, const ItemPath& to);
    /// Records that the entry at `position` of the run `token` was undone; written at once unless
    /// its step was announced with about_to_undo.
    void mark_undone(const QString& token, int position);
    /// Writes every gathered record.
    void flush();
    /// Closes the open run, with its counts where known; a run left open by a process that is gone
    /// counts as cut short. Its plan stays readable until drop_plan or the next run.
    void end_batch(const std::optional<RunCounts>& counts = std::nullopt);

    int max_batches = 100;
    int max_unwritten_steps = 256;
    qint64 max_bytes = 128 * 1024 * 1024;

private:
    /// A set of hashes that is emptied every few hundred steps: open addressing in one array, so
    /// that adding to it allocates nothing once it has grown.
    class HashSet
    {
    public:
        void reserve(size_t count);
        void insert(quint64 hash);
        template <typename Iterator> void insert(Iterator first, Iterator last)
        {
            for (; first != last; ++first) {
                insert(*first);
            }
        }
        size_t count(quint64 hash) const;
        void clear();

    private:
        std::vector<quint64> slots_; // 0 marks a free slot
        size_t used_ = 0;
    };

    struct FileState
    {
        QString name;
        qint64 size = -1;
        bool operator==(const FileState& o) const { return name == o.name && size == o.size; }
    };

    /// What this object knows of a run file that it read before, while the file keeps its size.
    struct KnownRun
    {
        qint64 size = -1;
        RunSummary summary;
    };

    /// Reads one run's file, cutting off a damaged tail and settling a run cut short. Nothing when
    /// the file holds no usable run (it is then deleted, unless it may still be written).
    std::optional<Batch> read_run(const QString& name, qint64& size, bool paths = true);
    bool append(const QString& file_name, const QByteArray& lines, bool sync_to_disk);
    void write_gathered();
    /// Notes the paths of an announced step; writes the gathered records first when an unwritten
    /// step touched them.
    void gather_paths(const ItemPath& old_path, const ItemPath& new_path);
    quint64 folded_path_hash(const ItemPath& path, QVarLengthArray<quint64, 32>& folders);
    int planned_index(const ItemPath& old_path, const ItemPath& new_path);
    QString file_path(const QString& file_name) const;
    QStringList run_files() const;
    void trim(int keep, qint64 budget);
    void note_write(const QString& file_name, qint64 bytes);
    FileState newest_on_disk() const;

    QString path_;
    QFile open_file_;        // the open run's file, kept open for its appends
    QFile other_file_;       // the file of an earlier run, kept open while undo marks go to it
    QString open_file_run_;  // the run whose file open_file_ was opened for
    QString other_file_run_; // likewise for other_file_
    bool write_failed_ = false;
    bool loaded_ = false;
    FileState known_newest_; // the newest run file as this object last saw it
    FileState known_batch_;  // the run that load() returned, as this object last saw it
    qint64 last_stamp_ms_ = 0;

    QString open_token_;
    PlannedSteps open_plan_;
    QHash<QString, int> open_plan_targets_; // new path of each planned step to its index, made when needed
    QHash<QString, KnownRun> known_runs_;   // runs read before, so that an unchanged file is not read again
    QByteArray gathered_;                   // records of announced steps, not yet written
    QString gathered_run_;                  // the run whose file those records go to
    int gathered_steps_ = 0;
    // Hashes of the case-folded paths that those steps, and the one announced, touch, and of the
    // folders above those paths.
    HashSet gathered_paths_;
    HashSet gathered_folders_;
    quint64 gathered_parent_ = 0; // the folder of the last step whose folders were looked at
    // The folder part (up to its last '/') of the last path hashed, the hash reached there and the
    // hashes of the folders above.
    QString hashed_folder_;
    quint64 hashed_folder_hash_ = 0;
    QVarLengthArray<quint64, 32> hashed_folder_folders_;
    bool announced_ = false;
    int announced_index_ = -1;
    bool undo_announced_ = false;
};

template <typename Iterator> RunSummary HistoryJournal::summarise(const Batch& batch, Iterator first, Iterator last)
{
    RunSummary summary;
    summary.token = batch.token;
    summary.started = batch.started;
    summary.info = batch.info;
    summary.running = batch.running;
    bool any_done = false;
    for (auto e = first; e != last; ++e) {
        if (e->success && !e->new_path.isEmpty()) {
            any_done = true;
            summary.can_undo = summary.can_undo || !e->undone;
        }
    }
    summary.undone = any_done && !summary.can_undo;
    if (batch.counts) {
        summary.counts = *batch.counts;
    } else {
        // Cut short: an item is done where its entry reached a name no later step moved it on from
        // (a temporary name is passed through).
        QSet<QString> moved_on;
        for (auto e = last; e != first;) {
            --e;
            if (!e->success) {
                ++summary.counts.failed;
            } else if (!moved_on.contains(e->new_path)) {
                ++summary.counts.done;
            }
            if (e->success) {
                moved_on.insert(e->old_path);
            }
        }
    }
    return summary;
}

#endif
