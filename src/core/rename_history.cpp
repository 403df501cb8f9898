#include "core/rename_history.h"

#include "core/history_journal.h"
#include "core/local_time.h"

#include <algorithm>
#include <iterator>

namespace {

QString& default_journal_path()
{
    static QString path;
    return path;
}

RunProgram& default_program()
{
    static RunProgram program = RunProgram::Window;
    return program;
}

// A run records one entry per step; a full time-zone conversion for each would cost more than the
// rename itself.
LocalTimeConverter& entry_clock()
{
    static LocalTimeConverter clock;
    return clock;
}

bool undoable(const HistoryEntry& e)
{
    return e.success && !e.undone && !e.new_path.isEmpty();
}

/// The first entry of run `batch`; run numbers only grow along the list.
template <typename Operations> auto first_of(Operations& operations, qint64 batch)
{
    return std::lower_bound(operations.begin(), operations.end(), batch,
                            [](const HistoryEntry& e, qint64 b) { return e.batch < b; });
}

/// Just past the last entry of run `batch`.
template <typename Operations> auto last_of(Operations& operations, qint64 batch)
{
    return std::upper_bound(operations.begin(), operations.end(), batch,
                            [](qint64 b, const HistoryEntry& e) { return b < e.batch; });
}

/// Whether a run with the entries from `first` to `last` can still be undone, and whether it has
/// been undone whole.
template <typename Iterator> void set_undo_state(RunSummary& summary, Iterator first, Iterator last)
{
    bool any_done = false;
    summary.can_undo = false;
    for (auto it = first; it != last && !summary.can_undo; ++it) {
        if (it->success && !it->new_path.isEmpty()) {
            any_done = true;
            summary.can_undo = !it->undone;
        }
    }
    summary.undone = any_done && !summary.can_undo;
}

void free_entries(std::vector<HistoryEntry>& entries)
{
    std::vector<HistoryEntry>().swap(entries);
}

/// Entries read from the journal, as the history keeps them for run number `batch`: the array read
/// is taken over, not copied.
void keep_entries(std::vector<HistoryJournal::Entry>& read, const QDateTime& started, qint64 batch,
                  std::vector<HistoryEntry>& kept)
{
    for (HistoryEntry& e : read) {
        e.timestamp = started;
        e.batch = batch;
    }
    if (kept.empty()) {
        kept = std::move(read);
    } else {
        kept.insert(kept.end(), std::make_move_iterator(read.begin()), std::make_move_iterator(read.end()));
    }
    read.clear();
}

/// What the journal would say of a run kept in memory, without its entries.
template <typename Run> HistoryJournal::Batch header_of(const Run& run)
{
    HistoryJournal::Batch batch;
    batch.token = run.token;
    batch.started = run.started;
    batch.info = run.info;
    batch.counts = run.counts;
    batch.running = run.running;
    return batch;
}

} // namespace

RenameHistory::RenameHistory()
{
    use_journal(default_journal_path());
}

RenameHistory::~RenameHistory() = default;

void RenameHistory::set_default_journal(const QString& path)
{
    default_journal_path() = path;
}

void RenameHistory::set_program(RunProgram program)
{
    default_program() = program;
}

void RenameHistory::use_journal(const QString& path)
{
    journal_.reset(path.isEmpty() ? nullptr : new HistoryJournal(path));
    own_tokens_.clear();
}

QString RenameHistory::journal_path() const
{
    return journal_ ? journal_->path() : QString();
}

bool RenameHistory::can_record()
{
    return !journal_ || journal_->check_writable();
}

bool RenameHistory::record_failed() const
{
    return journal_ && !journal_->writable();
}

bool RenameHistory::journal_in_use() const
{
    // After a failed write the journal lacks records of this process: memory knows better.
    return journal_ && journal_->writable();
}

qint64 RenameHistory::begin_batch(PlannedSteps plan, const RunInfo& info)
{
    keep_journaled();                     // of a run never ended, whose plan the journal lets go of now
    entry_clock() = LocalTimeConverter(); // a change of time zone since the last run counts
    last_entry_time_ = QDateTime();
    current_batch_ = next_batch_++;
    drop_read_entries(); // read back for an older run, which this one now stands before
    const size_t planned = size_t(plan.size());
    MemoryRun run;
    run.batch = current_batch_;
    run.started = QDateTime::currentDateTime();
    run.info = info;
    run.info.program = default_program();
    run.own = true;
    if (journal_) {
        journal_->max_batches = max_history;
        run.token = journal_->begin_batch(std::move(plan), run.info);
        if (!run.token.isEmpty()) {
            own_tokens_.insert(run.token);
        }
    }
    // While the journal takes the run, its planned steps are kept there alone.
    if (!run.token.isEmpty() && journal_in_use()) {
        journaled_.reserve(planned);
    } else {
        operations.reserve(operations.size() + planned);
    }
    runs_.push_back(std::move(run));
    trim();
    return current_batch_;
}

void RenameHistory::end_batch(const std::optional<RunCounts>& counts)
{
    if (journal_) {
        journal_->end_batch(counts);
    }
    if (current_batch_ != 0 && !runs_.empty() && runs_.back().batch == current_batch_) {
        runs_.back().counts = counts;
        // A run without its counts is counted from its entries, as is one the journal failed to close.
        if (!counts || !journal_in_use()) {
            keep_journaled();
        }
        leave_to_journal(runs_.back());
    }
    free_journaled();
    if (journal_) {
        journal_->drop_plan();
    }
    current_batch_ = 0;
}

void RenameHistory::keep_journaled()
{
    if (journaled_.empty()) {
        return;
    }
    operations.reserve(operations.size() + journaled_.size());
    for (const qint32 code : journaled_) {
        if (code < 0) {
            operations.push_back(std::move(journaled_others_[size_t(-1 - code)]));
        } else if (const std::optional<PlannedStep> step = journal_->planned_step(code)) {
            operations.push_back({step->old_path, step->new_path, last_entry_time_, current_batch_, step->kind, true});
        }
    }
    free_journaled();
}

bool RenameHistory::journaled_any_done() const
{
    for (const qint32 code : journaled_) {
        if (code < 0) {
            const HistoryEntry& entry = journaled_others_[size_t(-1 - code)];
            if (entry.success && !entry.new_path.isEmpty()) {
                return true;
            }
        } else if (const std::optional<PlannedStep> step = journal_->planned_step(code)) {
            if (!step->new_path.isEmpty()) {
                return true;
            }
        }
    }
    return false;
}

void RenameHistory::free_journaled()
{
    std::vector<qint32>().swap(journaled_);
    std::vector<HistoryEntry>().swap(journaled_others_);
}

void RenameHistory::leave_to_journal(MemoryRun& run)
{
    // After a failed write only memory knows the whole run.
    if (!journal_in_use() || run.token.isEmpty()) {
        return;
    }
    const auto first = first_of(operations, run.batch);
    run.kept = HistoryJournal::summarise(header_of(run), first, operations.end());
    if (journaled_any_done()) {
        // Nothing of a run under way has been undone yet.
        run.kept->can_undo = true;
        run.kept->undone = false;
    }
    operations.erase(first, operations.end());
    if (operations.empty()) {
        free_entries(operations); // the room a long run took
    } else {
        operations.shrink_to_fit();
    }
}

RenameHistory::EntryRange RenameHistory::entries_of(MemoryRun& run, bool read)
{
    if (!run.kept) {
        const auto first = first_of(operations, run.batch);
        const auto last = last_of(operations, run.batch);
        HistoryEntry* const start = operations.data() + (first - operations.begin());
        return {start, start + (last - first)};
    }
    if (read_batch_ != run.batch && read && journal_) {
        drop_read_entries();
        std::optional<HistoryJournal::Batch> batch = journal_->read(run.token, false);
        if (!batch) {
            return {}; // dropped from the journal since (by another process, or for room)
        }
        keep_entries(batch->entries, run.started, run.batch, read_entries_);
        read_lines_ = std::move(batch->lines);
        read_batch_ = run.batch;
    }
    if (read_batch_ != run.batch) {
        return {};
    }
    return {read_entries_.data(), read_entries_.data() + read_entries_.size()};
}

void RenameHistory::drop_read_entries()
{
    if (read_batch_ == 0) {
        return;
    }
    MemoryRun* const run = run_of(read_batch_);
    if (run && run->kept) {
        set_undo_state(*run->kept, read_entries_.cbegin(), read_entries_.cend());
    }
    free_read_entries();
}

void RenameHistory::free_read_entries()
{
    free_entries(read_entries_);
    std::vector<qint64>().swap(read_lines_);
    read_batch_ = 0;
}

void RenameHistory::about_to_change(const ItemPath& old_path, const ItemPath& new_path, int planned_index)
{
    if (journal_ && current_batch_ != 0) {
        journal_->about_to_change(old_path, new_path, planned_index);
    }
}

void RenameHistory::add_operation(const ItemPath& old_path, const ItemPath& new_path, bool success, HistoryKind kind)
{
    if (current_batch_ == 0) {
        begin_batch();
    }
    // Entries of the same millisecond share one time (a time with an offset is a block of its own).
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (now != last_entry_msecs_ || !last_entry_time_.isValid()) {
        last_entry_time_ = entry_clock().from_msecs(now);
        last_entry_msecs_ = now;
    }
    if (!journal_) {
        operations.push_back({old_path, new_path, last_entry_time_, current_batch_, kind, success});
        return;
    }
    // The journal alone keeps the steps of a run it has taken from the start, while it takes them.
    const bool journaled = journal_in_use() && !runs_.empty() && runs_.back().batch == current_batch_ &&
                           !runs_.back().token.isEmpty() && first_of(operations, current_batch_) == operations.end();
    const int planned = journal_->add_operation(old_path, new_path, success, kind);
    if (journaled && journal_in_use()) {
        if (planned >= 0) {
            journaled_.push_back(planned);
        } else {
            journaled_.push_back(-1 - qint32(journaled_others_.size()));
            journaled_others_.push_back({old_path, new_path, last_entry_time_, current_batch_, kind, success});
        }
        return;
    }
    // The journal has failed: from here on memory alone knows the run.
    keep_journaled();
    operations.push_back({old_path, new_path, last_entry_time_, current_batch_, kind, success});
}

void RenameHistory::trim()
{
    // Keep the newest max_history runs; entries are in recording order, so runs are contiguous.
    if (int(runs_.size()) <= max_history) {
        return;
    }
    const auto drop = runs_.end() - max_history;
    const qint64 oldest_kept = drop->batch;
    runs_.erase(runs_.begin(), drop);
    operations.erase(operations.begin(), first_of(operations, oldest_kept));
    if (read_batch_ != 0 && read_batch_ < oldest_kept) {
        free_read_entries();
    }
}

void RenameHistory::read_journal()
{
    journal_->max_batches = max_history;
    std::optional<HistoryJournal::Batch> newest = journal_->load(false);
    // The journal holds every run of this session too, so what it names replaces memory.
    operations.clear();
    runs_.clear();
    free_read_entries();
    if (!newest) {
        return;
    }
    MemoryRun run;
    run.batch = next_batch_++;
    run.token = newest->token;
    run.started = newest->started;
    run.info = newest->info;
    run.counts = newest->counts;
    run.running = newest->running;
    run.own = own_tokens_.contains(newest->token);
    run.kept = HistoryJournal::summarise(*newest);
    // Read for undo, which is likely to follow: its entries stay until the undo ends.
    keep_entries(newest->entries, newest->started, run.batch, read_entries_);
    read_lines_ = std::move(newest->lines);
    read_batch_ = run.batch;
    runs_.push_back(std::move(run));
}

RunSummary RenameHistory::summary_of(const MemoryRun& run) const
{
    if (run.kept) {
        RunSummary summary = *run.kept;
        if (read_batch_ == run.batch) {
            set_undo_state(summary, read_entries_.cbegin(), read_entries_.cend());
        }
        summary.this_session = run.own;
        return summary;
    }
    const auto first = first_of(operations, run.batch);
    const auto last = last_of(operations, run.batch);
    if (run.counts) {
        // Counted when it ended: whether it can be undone is told by its entries without copying
        // them, which for a long run the window's thread could not afford.
        RunSummary summary;
        summary.token = run.token;
        summary.started = run.started;
        summary.info = run.info;
        summary.running = run.running;
        summary.counts = *run.counts;
        set_undo_state(summary, first, last);
        summary.this_session = run.own;
        return summary;
    }
    RunSummary summary = HistoryJournal::summarise(header_of(run), first, last);
    summary.this_session = run.own;
    return summary;
}

std::optional<RunSummary> RenameHistory::next_undo()
{
    undo_batch_ = 0;
    const auto pick = [this]() -> std::optional<RunSummary> {
        for (auto run = runs_.rbegin(); run != runs_.rend(); ++run) {
            // A run left to the journal is not read here: its summary tells, unless undo has read it.
            const EntryRange entries = entries_of(*run, false);
            const bool any = entries.first != entries.last ? std::any_of(entries.first, entries.last, undoable)
                                                           : run->kept && run->kept->can_undo;
            if (any || run->running) {
                undo_batch_ = run->batch;
                return summary_of(*run);
            }
        }
        return std::nullopt;
    };
    if (journal_in_use()) {
        // Memory holds the run the journal named last and the runs made since; when it has nothing
        // left, an older run on disk may still have something.
        std::optional<RunSummary> found = journal_->changed_on_disk() ? std::nullopt : pick();
        if (!found) {
            read_journal();
            found = pick();
        }
        return found;
    }
    return pick();
}

RenameHistory::MemoryRun* RenameHistory::run_of(qint64 batch)
{
    const auto run = std::find_if(runs_.begin(), runs_.end(), [batch](const MemoryRun& r) { return r.batch == batch; });
    return run != runs_.end() ? &*run : nullptr;
}

RenameHistory::MemoryRun* RenameHistory::undo_run()
{
    if (undo_batch_ == 0) {
        return nullptr;
    }
    if (undo_run_index_ >= runs_.size() || runs_[undo_run_index_].batch != undo_batch_) {
        const MemoryRun* const run = run_of(undo_batch_);
        if (!run) {
            return nullptr;
        }
        undo_run_index_ = size_t(run - runs_.data());
    }
    return &runs_[undo_run_index_];
}

QVector<HistoryPair> RenameHistory::get_last_batch()
{
    const auto [first, last] = last_batch_entries();
    if (!read_undo_paths(0, int(last - first))) {
        return {};
    }
    return pairs_of(first, last);
}

RenameHistory::MemoryRun* RenameHistory::undo_run_without_paths()
{
    MemoryRun* const run = undo_run();
    return run && run->kept && read_batch_ == run->batch && !read_lines_.empty() && journal_ ? run : nullptr;
}

bool RenameHistory::read_undo_paths(int first, int last)
{
    MemoryRun* const run = undo_run_without_paths();
    if (!run) {
        return true; // held in memory, or nothing of the kind
    }
    first = std::max(first, 0);
    last = std::min(last, int(read_entries_.size()));
    if (first >= last) {
        return true;
    }
    std::optional<std::vector<HistoryJournal::EntryPaths>> paths =
        journal_->read_paths(run->token, read_lines_.data() + first, read_lines_.data() + last);
    if (!paths) {
        return false;
    }
    for (int i = first; i < last; ++i) {
        HistoryEntry& entry = read_entries_[size_t(i)];
        HistoryJournal::EntryPaths& read = (*paths)[size_t(i - first)];
        // An empty path was empty on disk too.
        if (!entry.old_path.isEmpty()) {
            entry.old_path = std::move(read.old_path);
        }
        if (!entry.new_path.isEmpty()) {
            entry.new_path = std::move(read.new_path);
        }
    }
    return true;
}

void RenameHistory::drop_undo_paths(int first, int last)
{
    if (!undo_run_without_paths()) {
        return;
    }
    first = std::max(first, 0);
    last = std::min(last, int(read_entries_.size()));
    const ItemPath& unread = HistoryJournal::unread_path();
    for (int i = first; i < last; ++i) {
        HistoryEntry& entry = read_entries_[size_t(i)];
        if (!entry.old_path.isEmpty()) {
            entry.old_path = unread;
        }
        if (!entry.new_path.isEmpty()) {
            entry.new_path = unread;
        }
    }
}

QVector<HistoryPair> RenameHistory::pairs_of(const HistoryEntry* first, const HistoryEntry* last)
{
    QVector<HistoryPair> pairs;
    pairs.reserve(int(last - first));
    for (const HistoryEntry* it = first; it != last; ++it) {
        pairs.append({it->old_path, it->new_path, it->success, it->kind, it->undone});
    }
    return pairs;
}

std::pair<const HistoryEntry*, const HistoryEntry*> RenameHistory::last_batch_entries()
{
    for (;;) {
        const std::optional<RunSummary> run = next_undo();
        MemoryRun* const found = undo_run();
        if (!run || run->running || !found) {
            return {nullptr, nullptr};
        }
        const EntryRange entries = entries_of(*found, true);
        if (found->kept && read_batch_ != found->batch) {
            // The journal no longer holds that run: nothing of it is left to undo.
            runs_.erase(runs_.begin() + std::ptrdiff_t(undo_run_index_));
            continue;
        }
        return {entries.first, entries.last};
    }
}

std::pair<HistoryEntry*, QString> RenameHistory::undo_entry(int position)
{
    MemoryRun* const run = position < 0 ? nullptr : undo_run();
    if (!run) {
        return {nullptr, {}};
    }
    const EntryRange entries = entries_of(*run, true);
    if (position >= entries.last - entries.first) {
        return {nullptr, {}};
    }
    return {entries.first + position, run->token};
}

void RenameHistory::mark_undone(int position)
{
    const auto [entry, token] = undo_entry(position);
    if (!entry) {
        return;
    }
    entry->undone = true;
    if (journal_ && !token.isEmpty()) {
        journal_->mark_undone(token, position);
    }
}

void RenameHistory::about_to_undo(int position)
{
    const auto [entry, token] = undo_entry(position);
    if (entry && journal_ && !token.isEmpty()) {
        journal_->about_to_undo(token, entry->new_path, entry->old_path);
    }
}

void RenameHistory::end_undo()
{
    if (journal_) {
        journal_->flush();
    }
    if (read_batch_ == 0) {
        return;
    }
    if (journal_in_use()) {
        drop_read_entries(); // the journal holds the marks of the undo too
        return;
    }
    // The journal failed to take the marks: from now on memory alone knows the run, with its paths.
    MemoryRun* const run = run_of(read_batch_);
    if (run && (read_lines_.empty() || (read_batch_ == undo_batch_ && read_undo_paths(0, int(read_entries_.size()))))) {
        run->kept.reset();
        const auto at = first_of(operations, read_batch_);
        operations.insert(at, std::make_move_iterator(read_entries_.begin()),
                          std::make_move_iterator(read_entries_.end()));
    }
    free_read_entries();
}

std::vector<RunSummary> RenameHistory::list_runs()
{
    std::vector<RunSummary> runs;
    if (journal_in_use()) {
        runs = journal_->list_runs();
        for (RunSummary& run : runs) {
            run.this_session = own_tokens_.contains(run.token);
        }
        return runs;
    }
    for (auto run = runs_.crbegin(); run != runs_.crend(); ++run) {
        runs.push_back(summary_of(*run));
    }
    return runs;
}

void RenameHistory::clear()
{
    free_journaled();
    operations.clear();
    runs_.clear();
    free_read_entries();
    current_batch_ = 0;
    undo_batch_ = 0;
}
