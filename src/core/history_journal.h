#ifndef KESTRUNE_CORE_HISTORY_JOURNAL_H
#define KESTRUNE_CORE_HISTORY_JOURNAL_H

#include "core/models.h"

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QHash>
#include <QPair>
#include <QString>

#include <optional>
#include <vector>

/// The undo journal on disk: each run's plan, written and flushed before its first step, then its
/// completed steps as they happen. It lets the newest run be undone after the program (or the other
/// program: window and command line share it) is restarted, and after a crash in the middle of a run.
///
/// One line per record, tab-separated, each with a checksum: a torn or damaged tail is cut off on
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
        QString token; // identifies the run in the journal
        QDateTime started;
        std::vector<Entry> entries; // in the order they were recorded
    };

    explicit HistoryJournal(const QString& path);
    ~HistoryJournal();
    HistoryJournal(const HistoryJournal&) = delete;
    HistoryJournal& operator=(const HistoryJournal&) = delete;

    /// The journal's place in the per-user data directory.
    static QString default_path();
    const QString& path() const { return path_; }

    /// Reads the journal and returns its newest run that recorded anything. On the way a damaged
    /// tail is cut off; a run that a crash cut short is settled: where the completion record of the
    /// step under way is missing, the file system tells whether it happened; and old runs beyond
    /// `max_batches` (or beyond `max_bytes`, the newest always kept) are dropped.
    std::optional<Batch> load();

    /// True when the file is not as this object last left it (another process wrote to it).
    bool changed_on_disk() const;
    /// False once a write failed: from then on nothing more is written, and what this process did
    /// is known only to its memory.
    bool writable() const { return !write_failed_; }

    /// Ends any open run, then writes the new run's plan and flushes it to disk. Returns its token.
    QString begin_batch(const std::vector<PlannedStep>& plan);
    /// Appends one completed (or failed) step of the open run.
    void add_operation(const QString& old_path, const QString& new_path, bool success, HistoryKind kind);
    /// Records that the entry at `position` of the run `token` was undone.
    void mark_undone(const QString& token, int position);
    /// Closes the open run; a run left open by a process that is gone counts as cut short.
    void end_batch();

    int max_batches = 100;
    qint64 max_bytes = 128 * 1024 * 1024;

private:
    bool append(const QByteArray& lines, bool sync_to_disk);
    bool open_for_append();
    void remember_file_state();
    int trim_slack() const;

    QString path_;
    QFile file_;
    qint64 known_size_ = -1; // -1 until the file was read or written by this object
    QByteArray known_identity_;
    bool write_failed_ = false;
    int runs_known_ = 0; // runs in the file, as far as this object knows

    QString open_token_;
    QHash<QPair<QString, QString>, int> open_plan_; // (old, new) of each planned step to its index
};

#endif
