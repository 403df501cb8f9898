#ifndef KESTRUNE_CORE_RENAME_HISTORY_H
#define KESTRUNE_CORE_RENAME_HISTORY_H

#include "core/item_path.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QVector>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

/// What a history entry did: moved an entry (in place) or made a copy.
enum class HistoryKind
{
    Rename,
    Copy,
};

/// Paths of runs and their records are kept as folder and name, so that a long run holds each
/// folder's text once (see ItemPath).
struct HistoryEntry
{
    ItemPath old_path;
    ItemPath new_path; // empty for a failed operation
    QDateTime timestamp;
    qint64 batch = 0;
    // The small fields together at the end: a run of a million entries wastes no padding on them.
    HistoryKind kind = HistoryKind::Rename;
    bool success = true;
    bool undone = false; // moved back (or its copy removed) by an undo
};

/// One step that a run plans before it touches the file system (temporary names included).
struct PlannedStep
{
    ItemPath old_path;
    ItemPath new_path;
    HistoryKind kind = HistoryKind::Rename;
    /// For a rename that only changes letter case: the name the entry passes through where the file
    /// system takes both spellings for one entry. Empty for other steps.
    ItemPath via;
};

/// The steps of a run's plan, by their place in it. Either holds them, or reads each from the
/// planner when asked: a plan of a million steps then takes no copy. A reader must stay valid for
/// as long as anything holds it (a journal holds a run's plan until the run is closed).
class PlannedSteps
{
public:
    using Reader = std::function<PlannedStep(int index)>;

    PlannedSteps() = default;
    PlannedSteps(std::vector<PlannedStep> steps) // NOLINT(google-explicit-constructor): a plan as before
        : steps_(std::move(steps)), size_(int(steps_.size()))
    {
    }
    PlannedSteps(int size, Reader read) : size_(size), read_(std::move(read)) {}

    int size() const { return size_; }
    bool empty() const { return size_ == 0; }
    /// The step at `index`, which must be below size().
    PlannedStep operator[](int index) const { return read_ ? read_(index) : steps_[size_t(index)]; }

private:
    std::vector<PlannedStep> steps_;
    int size_ = 0;
    Reader read_;
};

struct HistoryPair
{
    ItemPath old;
    ItemPath new_;
    bool success = true;
    HistoryKind kind = HistoryKind::Rename;
    bool undone = false;
};
Q_DECLARE_TYPEINFO(HistoryPair, Q_MOVABLE_TYPE);

/// The program that made a run.
enum class RunProgram
{
    Window,
    CommandLine,
};

/// What a run was, written when it begins.
struct RunInfo
{
    RunProgram program = RunProgram::Window;
    HistoryKind mode = HistoryKind::Rename; // Copy: the items were copied into target_dir
    QString target_dir;
    int items = 0; // the items the run was asked to take
};

/// How a run ended, item by item.
struct RunCounts
{
    int done = 0;
    int failed = 0;
    int skipped = 0;
};

/// One kept run as the history shows it.
struct RunSummary
{
    QString token; // the run's name in the journal; empty for a run kept in memory only
    QDateTime started;
    RunInfo info;
    /// Counts written when the run ended; for a run cut short, those its records show (no skips).
    RunCounts counts;
    bool can_undo = false;     // it has completed steps not yet undone
    bool undone = false;       // it had completed steps, and every one of them has been undone
    bool running = false;      // still under way in a process that runs
    bool this_session = false; // made by this history object (this window or this command)
};

class HistoryJournal;

/// The performed renames and copies, grouped by run. Undo takes one run as a whole: the newest with
/// completed steps not yet undone. With a journal the runs are also kept on disk, where the other
/// program and later starts find them.
class RenameHistory
{
public:
    RenameHistory();
    ~RenameHistory();
    RenameHistory(const RenameHistory&) = delete;
    RenameHistory& operator=(const RenameHistory&) = delete;

    /// Every history created after this call keeps its runs in the journal at `path` (empty: in
    /// memory only, the default). The programs call it once at start.
    static void set_default_journal(const QString& path);
    /// The program that the runs of every history record as theirs (the window by default).
    static void set_program(RunProgram program);
    /// Keeps this history's runs in the journal at `path` (empty: in memory only).
    void use_journal(const QString& path);
    /// The journal's folder; empty when runs are kept in memory only.
    QString journal_path() const;
    /// True when a run can be recorded now: there is no journal, or its folder takes a new file.
    bool can_record();
    /// True when the journal failed to take a record since the current run began.
    bool record_failed() const;

    /// The entries of the runs kept in memory only, in recording order. A run that the journal took
    /// whole keeps just its summary here: its entries are read back from the journal when undo needs
    /// them.
    std::vector<HistoryEntry> operations;
    int max_history = 100; // number of runs kept

    /// Starts a new run; the entries added after it belong to it. `plan` lists every step the run
    /// means to take, in order, before the first of them is taken. Returns the run's number.
    qint64 begin_batch(PlannedSteps plan = {}, const RunInfo& info = {});
    /// Announces the planned step about to be taken (at `planned_index` of the run's plan, where the
    /// caller knows it), whose outcome the next add_operation records.
    /// A journal may then write that record a little later; without the announcement it is written
    /// at once.
    void about_to_change(const ItemPath& old_path, const ItemPath& new_path, int planned_index = -1);
    void add_operation(const ItemPath& old_path, const ItemPath& new_path, bool success = true,
                       HistoryKind kind = HistoryKind::Rename);
    /// Closes the current run, with its counts where the caller knows them; later entries start a
    /// new one.
    void end_batch(const std::optional<RunCounts>& counts = std::nullopt);

    /// The run that undo takes now: the newest kept run with completed steps not yet undone, or a
    /// newer run still under way in another process (its `running` set), which undo must not touch.
    /// With a journal that another process has written to since, the journal is read first.
    std::optional<RunSummary> next_undo();
    /// Every entry of the run that next_undo() names, in recording order (oldest first); empty when
    /// there is none or it is still running.
    QVector<HistoryPair> get_last_batch();
    /// The entries get_last_batch() copies, where the history keeps them: [first, last), or an
    /// empty range. They stay in place through mark_undone and about_to_undo, until end_undo or
    /// any other call.
    std::pair<const HistoryEntry*, const HistoryEntry*> last_batch_entries();
    /// The entries [first, last) as get_last_batch() gives them.
    static QVector<HistoryPair> pairs_of(const HistoryEntry* first, const HistoryEntry* last);
    /// A run read back from the journal comes without its paths, which would be most of what a long
    /// run holds (see HistoryJournal::load): the entries from `first` to `last` (positions of
    /// last_batch_entries()) take theirs from the journal here, and drop_undo_paths lets go of them
    /// again. False when the journal could not give them; the entries are then as they were.
    /// Entries kept in memory hold their paths all along.
    bool read_undo_paths(int first, int last);
    void drop_undo_paths(int first, int last);
    /// Marks the entry at `position` of get_last_batch() as undone, so that a second undo does not
    /// replay it (after a swap that would swap the names again).
    void mark_undone(int position);
    /// Announces that undo is about to move back the entry at `position` of get_last_batch(), whose
    /// mark_undone may then be written to the journal a little later (see HistoryJournal::about_to_undo).
    void about_to_undo(int position);
    /// Writes the undo marks still gathered and lets go of the entries read back from the journal;
    /// called when an undo ends.
    void end_undo();
    /// Every kept run, newest first.
    std::vector<RunSummary> list_runs();
    void clear();

private:
    struct MemoryRun
    {
        qint64 batch = 0;
        QString token;
        QDateTime started;
        RunInfo info;
        std::optional<RunCounts> counts;
        bool running = false;
        bool own = false;
        /// Set for a run whose entries are only in the journal (none in `operations`): what it was,
        /// as of the last time its entries were looked at.
        std::optional<RunSummary> kept;
    };
    /// A run's entries as memory holds them: in `operations`, or those read back from the journal.
    struct EntryRange
    {
        HistoryEntry* first = nullptr;
        HistoryEntry* last = nullptr;
    };

    void trim();
    bool journal_in_use() const;
    void read_journal();
    /// Keeps just the summary of the run that has just ended, when the journal holds it whole.
    void leave_to_journal(MemoryRun& run);
    /// The entries of `run` in memory; for a run left to the journal, read back from it first when
    /// `read` is set (else an empty range unless they are read already).
    EntryRange entries_of(MemoryRun& run, bool read);
    /// Lets go of the entries read back from the journal, keeping what they tell in their run's summary.
    void drop_read_entries();
    /// Lets go of them without a word.
    void free_read_entries();
    /// Puts the entries of the run under way that only the journal holds into `operations`.
    void keep_journaled();
    /// Whether the entries that only the journal holds include a completed step.
    bool journaled_any_done() const;
    void free_journaled();
    RunSummary summary_of(const MemoryRun& run) const;
    /// The kept run numbered `batch`, or nullptr.
    MemoryRun* run_of(qint64 batch);
    /// The run that next_undo() last named, or nullptr.
    MemoryRun* undo_run();
    /// That run, when its entries were read back from the journal without their paths; else nullptr.
    MemoryRun* undo_run_without_paths();
    /// The entry at `position` of the run get_last_batch() named, with that run's journal name.
    std::pair<HistoryEntry*, QString> undo_entry(int position);
    qint64 current_batch_ = 0;
    qint64 next_batch_ = 1;
    qint64 undo_batch_ = 0;                  // the run get_last_batch() last named
    size_t undo_run_index_ = 0;              // where that run was found in runs_ (checked on use)
    std::vector<MemoryRun> runs_;            // oldest first, as `operations`
    std::vector<HistoryEntry> read_entries_; // of the run read_batch_, read back from the journal
    std::vector<qint64> read_lines_;         // where their paths stand in its file (see read_undo_paths)
    // The entries of the run under way while the journal takes every one of them, in recording
    // order: a step of the plan by its place there (the journal holds the plan), any other as
    // -1 - its place in journaled_others_. Memory takes them in full once the journal fails.
    std::vector<qint32> journaled_;
    std::vector<HistoryEntry> journaled_others_;
    qint64 read_batch_ = 0;
    std::unique_ptr<HistoryJournal> journal_;
    QSet<QString> own_tokens_;  // the journal's names of the runs this object began
    QDateTime last_entry_time_; // the time of the newest entry, shared by the entries of its millisecond
    qint64 last_entry_msecs_ = 0;
};

#endif
