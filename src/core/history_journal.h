#ifndef KESTRUNE_CORE_HISTORY_JOURNAL_H
#define KESTRUNE_CORE_HISTORY_JOURNAL_H

#include "core/models.h"

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QHash>
#include <QString>

#include <optional>
#include <unordered_set>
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
    struct Entry
    {
        QString old_path;
        QString new_path; // empty for a failed step
        bool success = true;
        HistoryKind kind = HistoryKind::Rename;
        bool undone = false;
    };

    struct Batch
    {
        QString token; // identifies the run in the journal (its file name)
        QDateTime started;
        std::vector<Entry> entries; // in the order they were recorded
    };

    /// `path` is the journal's folder; it is made when the first run is written.
    explicit HistoryJournal(const QString& path);
    ~HistoryJournal();
    HistoryJournal(const HistoryJournal&) = delete;
    HistoryJournal& operator=(const HistoryJournal&) = delete;

    /// The journal's place in the per-user data directory.
    static QString default_path();
    const QString& path() const { return path_; }

    /// Reads the newest run that recorded anything. On the way a damaged tail is cut off, and a run
    /// that a crash cut short is settled: where the completion record of the step under way is
    /// missing, the file system tells whether it happened.
    std::optional<Batch> load();

    /// True when the journal is not as this object last left it (another process wrote to it).
    bool changed_on_disk() const;
    /// False once a write failed: from then on nothing more is written, and what this process did
    /// is known only to its memory.
    bool writable() const { return !write_failed_; }

    /// Ends any open run, deletes the files of the oldest runs beyond `max_batches` and beyond
    /// `max_bytes` (the new run counted and always kept), then writes the new run's plan and
    /// flushes it to disk. Returns its token.
    QString begin_batch(const std::vector<PlannedStep>& plan);
    /// Announces the step about to be taken; its record is then the next add_operation. Records of
    /// announced planned steps are gathered and written a few hundred at a time, which a crash can
    /// afford: no two steps whose records are not yet written share a path, so the file system tells
    /// which of them took place. A step not announced is recorded at once.
    /// `planned_index` is the step's place in the plan, where the caller knows it (else -1).
    void about_to_change(const QString& old_path, const QString& new_path, int planned_index = -1);
    /// Appends one completed (or failed) step of the open run.
    void add_operation(const QString& old_path, const QString& new_path, bool success, HistoryKind kind);
    /// Records that the entry at `position` of the run `token` was undone.
    void mark_undone(const QString& token, int position);
    /// Closes the open run; a run left open by a process that is gone counts as cut short.
    void end_batch();

    int max_batches = 100;
    int max_unwritten_steps = 256;
    qint64 max_bytes = 128 * 1024 * 1024;

private:
    struct FileState
    {
        QString name;
        qint64 size = -1;
        bool operator==(const FileState& o) const { return name == o.name && size == o.size; }
    };

    bool append(const QString& file_name, const QByteArray& lines, bool sync_to_disk);
    void write_gathered();
    int planned_index(const QString& old_path, const QString& new_path);
    QString file_path(const QString& file_name) const;
    QStringList run_files() const;
    bool write_plan(const QString& file_name, const QByteArray& lines);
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
    std::vector<PlannedStep> open_plan_;
    QHash<QString, int> open_plan_targets_; // new path of each planned step to its index, made when needed
    QByteArray gathered_;                   // records of announced steps, not yet written
    int gathered_steps_ = 0;
    // Hashes of the case-folded paths that those steps, and the one announced, touch, and of the
    // folders above those paths.
    std::unordered_set<quint64> gathered_paths_;
    std::unordered_set<quint64> gathered_folders_;
    quint64 gathered_parent_ = 0; // the folder of the last step whose folders were looked at
    bool announced_ = false;
    int announced_index_ = -1;
};

#endif
