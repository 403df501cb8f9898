#include "core/rename_engine.h"

#include "core/batch_plan.h"
#include "core/engine_log.h"
#include "core/platform_fs.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace {

using platform_fs::FsResult;
using platform_fs::FsStatus;

/// Copies the files of a copy run two at a time: a thread of its own copies the next files while
/// the run copies, records and reports. Making a small file is mostly waiting for the system, and
/// the other processor is idle meanwhile.
///
/// The run takes the outcomes in its own order (take). A copy the helper has begun is always
/// finished and handed over, so a run that stops early still records every copy that was made
/// (drain); the helper never runs more than kAhead copies ahead of the run.
class CopyAhead
{
public:
    struct Job
    {
        int candidate;
        int planned_index;
    };

    /// Runs with fewer file copies than this copy one at a time.
    static constexpr size_t kFrom = 64;
    static constexpr size_t kAhead = 64;

    /// A helper for the file copies of `plan` in the order of its steps, or none for a short run or
    /// when no thread can be had.
    static std::unique_ptr<CopyAhead> start_for(const BatchPlan& plan)
    {
        std::vector<Job> jobs;
        int planned = 0;
        for (const BatchPlan::Step& step : plan.steps) {
            if (step.kind == BatchPlan::StepKind::Skip) {
                continue;
            }
            if (step.kind == BatchPlan::StepKind::Move && !plan.candidates[size_t(step.candidate)].folder) {
                jobs.push_back({step.candidate, planned});
            }
            ++planned;
        }
        if (jobs.size() < kFrom) {
            return nullptr;
        }
        auto ahead = std::unique_ptr<CopyAhead>(new CopyAhead(plan, std::move(jobs)));
        try {
            ahead->helper_ = std::thread([raw = ahead.get()] { raw->help(); });
        } catch (const std::system_error&) {
            return nullptr;
        }
        return ahead;
    }

    ~CopyAhead()
    {
        stop();
        if (helper_.joinable()) { // not when the thread could not be started
            helper_.join();
        }
    }
    CopyAhead(const CopyAhead&) = delete;
    CopyAhead& operator=(const CopyAhead&) = delete;

    /// Whether the run's next file copy is the candidate `c`: the jobs follow the run's steps.
    bool next_is(int c)
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        return taken_ < jobs_.size() && jobs_[taken_].candidate == c;
    }

    /// The outcome of the run's next file copy (see next_is). While the helper still copies it,
    /// this thread copies further files meanwhile (unless stopped), so that both threads copy.
    FsResult take()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            const size_t job = taken_;
            if (job >= claimed_) {
                claimed_ = job + 1; // nobody has begun it: copied here
                lock.unlock();
                FsResult done = copy(jobs_[job]);
                lock.lock();
                ++taken_;
                wake_helper_.notify_one();
                return done;
            }
            Slot& slot = slots_[job % kAhead];
            if (slot.done) {
                FsResult done = std::move(slot.result);
                slot.done = false;
                ++taken_;
                wake_helper_.notify_one();
                return done;
            }
            if (may_begin()) {
                copy_one(lock);
            } else {
                wake_run_.wait(lock);
            }
        }
    }

    /// Stops beginning copies; those begun are still handed over by drain.
    void stop()
    {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        wake_helper_.notify_one();
    }

    /// After stop: the copies the helper began and the run has not taken, in order, each once done.
    template <typename Use>
    void drain(const Use& use)
    {
        stop();
        for (;;) {
            Job job{};
            {
                const std::lock_guard<std::mutex> lock(mutex_);
                if (taken_ >= claimed_) {
                    return;
                }
                job = jobs_[taken_];
            }
            use(job, take());
        }
    }

private:
    struct Slot
    {
        bool done = false;
        FsResult result;
    };

    CopyAhead(const BatchPlan& plan, std::vector<Job> jobs) : plan_(plan), jobs_(std::move(jobs)), slots_(kAhead) {}

    FsResult copy(const Job& job) const
    {
        const BatchPlan::Candidate& k = plan_.candidates[size_t(job.candidate)];
        return platform_fs::copy_file(k.source, k.target);
    }

    /// Whether a copy beyond the run's next one may begin now; under the lock.
    bool may_begin() const { return !stopping_ && claimed_ < jobs_.size() && claimed_ < taken_ + kAhead; }

    /// Begins the next unclaimed copy and leaves its outcome in its slot; under `lock`, released
    /// while copying.
    void copy_one(std::unique_lock<std::mutex>& lock)
    {
        const size_t job = claimed_++;
        lock.unlock();
        FsResult done = copy(jobs_[job]);
        lock.lock();
        Slot& slot = slots_[job % kAhead];
        slot.result = std::move(done);
        slot.done = true;
        wake_run_.notify_one();
    }

    void help()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            wake_helper_.wait(lock, [&] { return stopping_ || may_begin(); });
            if (stopping_) {
                return;
            }
            copy_one(lock);
        }
    }

    const BatchPlan& plan_;
    const std::vector<Job> jobs_;
    std::mutex mutex_;
    std::condition_variable wake_helper_;
    std::condition_variable wake_run_;
    std::vector<Slot> slots_; // the outcome of job j waits in slots_[j % kAhead]
    size_t claimed_ = 0;      // jobs begun, by either thread
    size_t taken_ = 0;        // outcomes the run has taken
    bool stopping_ = false;
    std::thread helper_; // started last
};

/// Carries out one plan: writes each outcome onto its item (or, for a list it only reads, into a
/// list of outcomes), records every step in the history and counts.
class BatchRun
{
public:
    /// `written` is `items` itself, or null with `outcomes` given.
    BatchRun(const FileItemList& items, FileItemList* written, RenameEngine::ItemOutcomes* outcomes,
             const BatchPlan& plan, HistoryKind kind, RenameHistory& history,
             const RenameEngine::ProgressCallback& progress, const std::atomic<bool>& cancel_requested,
             bool record_required)
        : items_(items), written_(written), outcomes_(outcomes), plan_(plan), kind_(kind), history_(history),
          progress_(progress), cancel_requested_(cancel_requested), record_required_(record_required),
          parked_(plan.candidates.size(), false), finished_(plan.candidates.size(), false)
    {
    }

    RenameResult run(const QString& target_dir = {})
    {
        const int total = int(plan_.candidates.size());
        if (outcomes_ != nullptr) {
            outcomes_->items.reserve(outcomes_->items.size() + plan_.candidates.size());
        }
        // The journal reads the plan's steps from the plan itself, which outlives the run.
        PlannedSteps planned = plan_.planned_step_reader(kind_);
        const bool any_planned = !planned.empty();
        if (any_planned) {
            history_.begin_batch(std::move(planned), {RunProgram::Window, kind_, target_dir, total});
        }
        RunCloser closer{any_planned ? &history_ : nullptr};
        if (kind_ == HistoryKind::Copy) {
            ahead_ = CopyAhead::start_for(plan_);
        }
        if (kind_ == HistoryKind::Copy && !target_dir.isEmpty()) {
            qCInfo(lc_rename_engine).noquote() << QStringLiteral("开始复制 %1 个项目到 %2").arg(total).arg(target_dir);
        } else {
            qCInfo(lc_rename_engine).noquote() << QStringLiteral("开始重命名 %1 个项目").arg(total);
        }
        for (const BatchPlan::Step& step : plan_.steps) {
            // Without its record a step could not be undone; a parked entry still reaches a proper
            // name first.
            if (record_required_ && open_parks_ == 0 && any_planned && history_.record_failed()) {
                drain_copies(); // copies already made are still recorded, in memory
                stop_unrecorded();
                break;
            }
            const int c = step.candidate;
            switch (step.kind) {
            case BatchPlan::StepKind::Skip:
                skip(c);
                break;
            case BatchPlan::StepKind::Park:
                park(c);
                ++planned_index_;
                break;
            case BatchPlan::StepKind::Move:
                if (!finished_[size_t(c)]) {
                    move(c);
                }
                ++planned_index_;
                break;
            }
            // A parked entry must reach a proper name before the run may stop.
            if (cancel_requested_ && open_parks_ == 0 && result_.success + result_.error + result_.skip < total) {
                result_.cancelled = true;
                break;
            }
        }
        drain_copies(); // of a run cancelled: the copies under way are made and recorded
        ahead_.reset();
        closer.history = nullptr;
        history_.end_batch(RunCounts{result_.success, result_.error, result_.skip});
        result_.total = result_.cancelled ? result_.success + result_.error + result_.skip : total;
        qCInfo(lc_rename_engine).noquote() << QStringLiteral("完成: 成功 %1, 失败 %2, 跳过 %3%4")
                                                  .arg(result_.success)
                                                  .arg(result_.error)
                                                  .arg(result_.skip)
                                                  .arg(result_.cancelled ? QStringLiteral(", 已取消") : QString());
        return result_;
    }

private:
    /// Closes a run that is left by an exception, without its counts, while the plan its journal
    /// reads from still exists.
    struct RunCloser
    {
        RenameHistory* history;
        ~RunCloser()
        {
            if (history != nullptr) {
                try {
                    history->end_batch(std::nullopt);
                } catch (...) { // NOLINT(bugprone-empty-catch): already on the way out with another
                }
            }
        }
    };

    const FileItem& item_of(int c) const { return items_[plan_.candidates[size_t(c)].item]; }

    /// Gives the candidate's item its outcome. Returns the item's message for it.
    QString settle(int c, ItemStatus status, ItemProblem problem = ItemProblem::None, const QString& detail = {})
    {
        const int item = plan_.candidates[size_t(c)].item;
        if (outcomes_ == nullptr) {
            RenameEngine::apply_outcome((*written_)[item], status, problem, detail);
        } else {
            outcomes_->items.push_back({item, status, problem, !detail.isEmpty()});
            if (!detail.isEmpty()) {
                outcomes_->details.append(detail);
            }
        }
        return status == ItemStatus::Success ? QString() : problem_text(problem, detail);
    }

    void report()
    {
        if (progress_) {
            progress_(position_, int(plan_.candidates.size()));
        }
    }

    /// Takes the outcomes of the copies the helper began ahead of the run, which then begins no more.
    void drain_copies()
    {
        if (!ahead_) {
            return;
        }
        ahead_->drain([this](const CopyAhead::Job& job, const FsResult& done) {
            const BatchPlan::Candidate& k = plan_.candidates[size_t(job.candidate)];
            history_.about_to_change(k.source, k.target, job.planned_index);
            finish_move(job.candidate, done);
        });
    }

    /// Skips every candidate not yet finished, for want of a record.
    void stop_unrecorded()
    {
        result_.unrecorded = true;
        for (int c = 0; c < int(plan_.candidates.size()); ++c) {
            if (!finished_[size_t(c)]) {
                skip(c, ItemProblem::Unrecorded);
            }
        }
        qCWarning(lc_rename_engine).noquote() << QStringLiteral("无法写入撤销记录，运行已停止");
    }

    void skip(int c, ItemProblem problem = ItemProblem::Skipped)
    {
        const BatchPlan::Verdict verdict = plan_.candidates[size_t(c)].verdict;
        if (verdict == BatchPlan::Verdict::Duplicate || verdict == BatchPlan::Verdict::BadName) {
            refuse(c, verdict == BatchPlan::Verdict::Duplicate ? ItemProblem::DuplicateNewName
                                                               : ItemProblem::InvalidEncoding);
            return;
        }
        settle(c, ItemStatus::Warning, problem);
        ++result_.skip;
        ++position_;
        finished_[size_t(c)] = true;
    }

    // Leaves a candidate that may not move untouched and counts it as failed; nothing is recorded,
    // since nothing happened.
    void refuse(int c, ItemProblem problem)
    {
        const QString message = settle(c, ItemStatus::Error, problem);
        result_.errors.append({item_of(c).original_path, message});
        ++result_.error;
        ++position_;
        finished_[size_t(c)] = true;
        report();
    }

    void fail(int c, const FsResult& failure, const QString& note = {})
    {
        const QString message =
            failure.status == FsStatus::AccessDenied
                ? settle(c, ItemStatus::Error,
                         kind_ == HistoryKind::Copy ? ItemProblem::CopyDenied : ItemProblem::RenameDenied, note)
                : settle(c, ItemStatus::Error, ItemProblem::SystemFailure, failure.message + note);
        const FileItem& item = item_of(c); // after settle, which may have written to the list
        result_.errors.append({item.original_path, message});
        ++result_.error;
        history_.add_operation(item.original_path, QString(), false, kind_);
        qCWarning(lc_rename_engine).noquote() << item.original_path << message;
        ++position_;
        finished_[size_t(c)] = true;
        report();
    }

    void park(int c)
    {
        const BatchPlan::Candidate& k = plan_.candidates[size_t(c)];
        history_.about_to_change(k.source, k.temporary(), planned_index_);
        const FsResult moved = renamer_.rename(k.source, k.temporary());
        if (!moved.ok()) {
            fail(c, moved);
            return;
        }
        history_.add_operation(k.source, k.temporary(), true, HistoryKind::Rename);
        parked_[size_t(c)] = true;
        ++open_parks_;
    }

    // Brings a parked entry back to its own name after its move failed. Returns a remark for the
    // item when even that fails and the entry stays under its temporary name.
    QString unpark(int c)
    {
        const BatchPlan::Candidate& k = plan_.candidates[size_t(c)];
        parked_[size_t(c)] = false;
        --open_parks_;
        const FsResult back = renamer_.rename(k.temporary(), k.source);
        if (back.ok()) {
            history_.add_operation(k.temporary(), k.source, true, HistoryKind::Rename);
            return {};
        }
        return QStringLiteral("（暂存为 %1）").arg(QFileInfo(k.temporary().text()).fileName());
    }

    void move(int c)
    {
        const BatchPlan::Candidate& k = plan_.candidates[size_t(c)];
        const bool parked = parked_[size_t(c)];
        const ItemPath& from = parked ? k.temporary() : k.source;
        FsResult done;
        history_.about_to_change(from, k.target, planned_index_);
        if (kind_ == HistoryKind::Copy && ahead_ && ahead_->next_is(c)) {
            done = ahead_->take();
        } else if (kind_ == HistoryKind::Copy) {
            done = k.folder ? platform_fs::copy_folder(from, k.target) : platform_fs::copy_file(from, k.target);
        } else {
            done = renamer_.rename(from, k.target, k.via());
        }
        finish_move(c, done);
    }

    /// Records, settles and counts the outcome of moving (or copying) candidate `c`, from its
    /// temporary name when it is parked.
    void finish_move(int c, const FsResult& done)
    {
        const BatchPlan::Candidate& k = plan_.candidates[size_t(c)];
        const bool parked = parked_[size_t(c)];
        const ItemPath& from = parked ? k.temporary() : k.source;
        if (done.ok()) {
            if (parked) {
                parked_[size_t(c)] = false;
                --open_parks_;
            }
            history_.add_operation(from, k.target, true, kind_);
            settle(c, ItemStatus::Success);
            ++result_.success;
            ++position_;
            finished_[size_t(c)] = true;
            report();
            return;
        }
        const QString note = parked ? unpark(c) : QString();
        // The name was not freed (its holder failed) or was taken meanwhile: nothing is replaced.
        if (done.status == FsStatus::Exists && note.isEmpty()) {
            skip(c);
            return;
        }
        fail(c, done, note);
    }

    const FileItemList& items_;
    FileItemList* written_;
    RenameEngine::ItemOutcomes* outcomes_;
    const BatchPlan& plan_;
    const HistoryKind kind_;
    RenameHistory& history_;
    const RenameEngine::ProgressCallback& progress_;
    const std::atomic<bool>& cancel_requested_;
    const bool record_required_;
    platform_fs::BatchRenamer renamer_;
    std::unique_ptr<CopyAhead> ahead_; // for a long copy run
    std::vector<bool> parked_;
    std::vector<bool> finished_;
    int open_parks_ = 0;
    int planned_index_ = 0; // the place of the current step in planned_steps()
    int position_ = 0;
    RenameResult result_;
};

} // namespace

RenameResult RenameEngine::execute_rename(FileItemList& file_items)
{
    return run_in_place(file_items, &file_items, nullptr);
}

RenameResult RenameEngine::execute_rename(const FileItemList& file_items, ItemOutcomes& outcomes)
{
    return run_in_place(file_items, nullptr, &outcomes);
}

RenameResult RenameEngine::execute_rename_to_directory(FileItemList& file_items, const QString& target_dir)
{
    return run_to_directory(file_items, &file_items, nullptr, target_dir);
}

RenameResult RenameEngine::execute_rename_to_directory(const FileItemList& file_items, const QString& target_dir,
                                                       ItemOutcomes& outcomes)
{
    return run_to_directory(file_items, nullptr, &outcomes, target_dir);
}

RenameResult RenameEngine::run_in_place(const FileItemList& file_items, FileItemList* written, ItemOutcomes* outcomes)
{
    cancel_requested_ = false;
    const BatchPlan plan = BatchPlan::in_place(file_items, BatchPlan::TargetCheck::FileSystem, folder_listings.get());
    folder_listings.reset();
    return BatchRun(file_items, written, outcomes, plan, HistoryKind::Rename, history, progress_callback_,
                    cancel_requested_, record_required)
        .run();
}

RenameResult RenameEngine::run_to_directory(const FileItemList& file_items, FileItemList* written,
                                            ItemOutcomes* outcomes, const QString& target_dir)
{
    cancel_requested_ = false;
    const BatchPlan plan = BatchPlan::to_directory(file_items, target_dir);
    return BatchRun(file_items, written, outcomes, plan, HistoryKind::Copy, history, progress_callback_,
                    cancel_requested_, record_required)
        .run(target_dir);
}

void RenameEngine::apply_outcome(FileItem& item, ItemStatus status, ItemProblem problem, const QString& detail)
{
    if (status == ItemStatus::Success) {
        // A success keeps the problem the preview noted; the name is the item's own again.
        item.status = ItemStatus::Success;
        item.excel_mapped = false;
        item.name_edited = false;
    } else {
        item.set_status(status, problem, detail);
    }
}

void RenameEngine::apply_outcomes(FileItemList& items, const ItemOutcomes& outcomes)
{
    FileItem* const written = items.data();
    int detail = 0;
    for (const ItemOutcome& outcome : outcomes.items) {
        const QString& text = outcome.detailed ? outcomes.details.at(detail++) : QString();
        if (outcome.item >= 0 && outcome.item < items.size()) {
            apply_outcome(written[outcome.item], outcome.status, outcome.problem, text);
        }
    }
}

UndoResult RenameEngine::undo_last_batch(bool keep_moves)
{
    UndoResult result;
    const std::optional<RunSummary> run = history.next_undo();
    if (run && run->running) {
        result.outcome = UndoResult::Outcome::StillRunning;
        result.message = QStringLiteral("上次操作仍在进行，无法撤销");
        qCWarning(lc_rename_engine).noquote() << result.message;
        return result;
    }
    // Read in place: beside a long list, a copy of a long run's entries would be the largest thing
    // the undo holds. An entry is read before its own mark_undone, which alone changes it.
    const auto [first, last] =
        run ? history.last_batch_entries() : std::pair<const HistoryEntry*, const HistoryEntry*>();
    const int count = int(last - first);
    if (count == 0) {
        result.message = QStringLiteral("没有可撤销的操作");
        return result;
    }
    result.outcome = UndoResult::Outcome::Undone;
    // Entries up to `end` that the journal could not name stay there, to be undone once it can.
    const auto unreadable = [&](int end) {
        result.error += int(std::count_if(
            first, first + end, [](const HistoryEntry& e) { return e.success && !e.undone && !e.new_path.isEmpty(); }));
        const QString record = QDir(history.journal_path()).filePath(run->token);
        result.errors.append({record, QStringLiteral("无法读取撤销记录")});
        qCWarning(lc_rename_engine).noquote() << QStringLiteral("无法读取撤销记录") << record;
    };
    bool readable = !keep_moves || history.read_undo_paths(0, count);
    int unread_end = readable ? 0 : count; // entries before it are left to a later undo
    if (keep_moves && readable) {
        result.before = RenameHistory::pairs_of(first, last);
        result.undone_now.assign(size_t(count), false);
    }
    const auto undone_now = [&result, keep_moves](int i) {
        if (keep_moves) {
            result.undone_now[size_t(i)] = true;
        }
    };
    platform_fs::BatchRenamer renamer;
    // A run read back from the journal holds its paths a piece at a time, from its last piece back.
    constexpr int piece = 4096;
    int piece_start = count;
    for (int i = count - 1; i >= 0 && readable; --i) {
        if (i < piece_start) {
            history.drop_undo_paths(piece_start, piece_start + piece);
            piece_start = std::max(0, i + 1 - piece);
            readable = history.read_undo_paths(piece_start, i + 1);
            if (!readable) {
                unread_end = i + 1;
                break;
            }
        }
        const HistoryEntry& entry = first[i];
        if (!entry.success || entry.undone || entry.new_path.isEmpty()) {
            continue;
        }
        history.about_to_undo(i);
        // A copy's source never moved, so undoing a copy means taking the copy away, into the trash.
        const FsResult back = entry.kind == HistoryKind::Copy ? platform_fs::move_to_trash(entry.new_path)
                                                              : renamer.rename(entry.new_path, entry.old_path);
        if (!back.ok() && !platform_fs::entry_exists(entry.new_path)) {
            // Moved back or away since: nothing to do, nothing counted, and nothing that should keep
            // this run ahead of older ones.
            history.mark_undone(i);
            undone_now(i);
            continue;
        }
        if (back.ok()) {
            ++result.success;
            history.mark_undone(i);
            undone_now(i);
        } else {
            ++result.error;
            result.errors.append({entry.new_path, back.message});
            qCWarning(lc_rename_engine).noquote() << QStringLiteral("撤销失败") << entry.new_path << back.message;
        }
    }
    if (!readable) {
        unreadable(unread_end);
    }
    history.drop_undo_paths(0, count);
    history.end_undo();
    if (result.success == 0 && result.error == 0) {
        // Every entry of that run had gone from where the run put it.
        result.outcome = UndoResult::Outcome::Nothing;
        result.message = QStringLiteral("没有可撤销的操作");
        return result;
    }
    result.message = QStringLiteral("成功撤销 %1 个文件，失败 %2 个").arg(result.success).arg(result.error);
    qCInfo(lc_rename_engine).noquote() << result.message;
    return result;
}
