#include "core/rename_history.h"

#include "core/history_journal.h"
#include "core/local_time.h"

#include <algorithm>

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

qint64 RenameHistory::begin_batch(std::vector<PlannedStep> plan, const RunInfo& info)
{
    entry_clock() = LocalTimeConverter(); // a change of time zone since the last run counts
    last_entry_time_ = QDateTime();
    current_batch_ = next_batch_++;
    operations.reserve(operations.size() + plan.size());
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
    }
    current_batch_ = 0;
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
    operations.push_back({old_path, new_path, success, last_entry_time_, current_batch_, kind});
    if (journal_) {
        journal_->add_operation(old_path, new_path, success, kind);
    }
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
}

void RenameHistory::read_journal()
{
    journal_->max_batches = max_history;
    std::optional<HistoryJournal::Batch> newest = journal_->load();
    // The journal holds every run of this session too, so what it names replaces memory.
    operations.clear();
    runs_.clear();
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
    operations.reserve(newest->entries.size());
    for (HistoryJournal::Entry& e : newest->entries) {
        operations.push_back(
            {std::move(e.old_path), std::move(e.new_path), e.success, newest->started, run.batch, e.kind, e.undone});
    }
    runs_.push_back(std::move(run));
}

RunSummary RenameHistory::summary_of(const MemoryRun& run) const
{
    const auto first = first_of(operations, run.batch);
    if (run.counts) {
        // Counted when it ended: whether it can be undone is told by its entries without copying
        // them, which for a long run the window's thread could not afford.
        RunSummary summary;
        summary.token = run.token;
        summary.started = run.started;
        summary.info = run.info;
        summary.running = run.running;
        summary.counts = *run.counts;
        bool any_done = false;
        for (auto it = first; it != operations.cend() && it->batch == run.batch && !summary.can_undo; ++it) {
            if (it->success && !it->new_path.isEmpty()) {
                any_done = true;
                summary.can_undo = !it->undone;
            }
        }
        summary.undone = any_done && !summary.can_undo;
        summary.this_session = run.own;
        return summary;
    }
    HistoryJournal::Batch batch;
    batch.token = run.token;
    batch.started = run.started;
    batch.info = run.info;
    batch.counts = run.counts;
    batch.running = run.running;
    const auto last = std::upper_bound(first, operations.cend(), run.batch,
                                       [](qint64 b, const HistoryEntry& e) { return b < e.batch; });
    RunSummary summary = HistoryJournal::summarise(batch, first, last);
    summary.this_session = run.own;
    return summary;
}

std::optional<RunSummary> RenameHistory::next_undo()
{
    undo_batch_ = 0;
    const auto pick = [this]() -> std::optional<RunSummary> {
        for (auto run = runs_.crbegin(); run != runs_.crend(); ++run) {
            bool any = false;
            for (auto it = first_of(operations, run->batch); it != operations.end() && it->batch == run->batch && !any;
                 ++it) {
                any = undoable(*it);
            }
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

QVector<HistoryPair> RenameHistory::get_last_batch()
{
    QVector<HistoryPair> pairs;
    const std::optional<RunSummary> run = next_undo();
    if (!run || run->running) {
        return pairs;
    }
    const auto first = first_of(operations, undo_batch_);
    auto last = first;
    while (last != operations.end() && last->batch == undo_batch_) {
        ++last;
    }
    pairs.reserve(int(last - first));
    for (auto it = first; it != last; ++it) {
        pairs.append({it->old_path, it->new_path, it->success, it->kind, it->undone});
    }
    return pairs;
}

std::pair<HistoryEntry*, QString> RenameHistory::undo_entry(int position)
{
    if (undo_batch_ == 0 || position < 0) {
        return {nullptr, {}};
    }
    // Undo asks for every entry of one run in turn: where that run starts is kept while it holds.
    const size_t kept = undo_first_;
    const bool kept_holds = kept < operations.size() && operations[kept].batch == undo_batch_ &&
                            (kept == 0 || operations[kept - 1].batch != undo_batch_);
    const auto first = kept_holds ? operations.begin() + std::ptrdiff_t(kept) : first_of(operations, undo_batch_);
    undo_first_ = size_t(first - operations.begin());
    if (position >= std::distance(first, operations.end()) || (first + position)->batch != undo_batch_) {
        return {nullptr, {}};
    }
    const auto run =
        std::find_if(runs_.cbegin(), runs_.cend(), [this](const MemoryRun& r) { return r.batch == undo_batch_; });
    return {&*(first + position), run != runs_.cend() ? run->token : QString()};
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
    operations.clear();
    runs_.clear();
    current_batch_ = 0;
    undo_batch_ = 0;
}
