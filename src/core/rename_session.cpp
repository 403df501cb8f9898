#include "core/rename_session.h"

#include "core/platform_fs.h"
#include "core/preview_worker.h"

#include <QMetaObject>

#include <algorithm>
#include <utility>

RenameSession::RenameSession(QObject* parent) : QObject(parent) {}

RenameSession::~RenameSession() = default;

const FileItem* RenameSession::item(int row) const
{
    return valid_row(row) ? &items_.at(row) : nullptr;
}

bool RenameSession::all_selected() const
{
    if (landed_ && landed_generation_ == generation_) {
        return all_selected_;
    }
    return every_item_selected(items_);
}

FileItemList RenameSession::selected_items() const
{
    FileItemList selected;
    for (const FileItem& item : items_) {
        if (item.selected) {
            selected.append(item);
        }
    }
    return selected;
}

QSet<QString> RenameSession::original_paths() const
{
    QSet<QString> paths;
    paths.reserve(items_.size());
    for (const FileItem& item : items_) {
        paths.insert(item.original_path);
    }
    return paths;
}

void RenameSession::replace_all(FileItemList items)
{
    dispose(exchange_all(std::move(items)));
}

FileItemList RenameSession::exchange_all(FileItemList items)
{
    Q_EMIT about_to_reset();
    FileItemList old = std::exchange(items_, std::move(items));
    ++generation_;
    Q_EMIT reset();
    return old;
}

void RenameSession::changed(int first, int last)
{
    ++generation_;
    if (first <= last) {
        Q_EMIT rows_changed(first, last);
    }
}

void RenameSession::load_items(FileItemList items)
{
    list_items::apply_mapping(items, mapping_);
    replace_all(std::move(items));
}

void RenameSession::begin_load()
{
    if (load_under_way_) {
        replace_all({});
    } else {
        // The list itself goes aside, not a second hold of it, so that the loader may change it
        // without copying it (see lend_kept_aside).
        before_load_ = exchange_all({});
        load_under_way_ = true;
    }
    release_memory(); // before the new list takes its place
}

bool RenameSession::name_is_computed(const FileItem& item)
{
    return !item.name_edited && !item.excel_mapped && item.status != ItemStatus::Success;
}

void RenameSession::drop_computed_name(FileItem& item)
{
    if (name_is_computed(item)) {
        item.new_name = item.original_name;
    }
}

void RenameSession::append_loaded(FileItemList batch, FileItemList room)
{
    if (batch.isEmpty()) {
        return;
    }
    list_items::apply_mapping(batch, mapping_);
    const int first = items_.size();
    const int needed = first + batch.size();
    Q_EMIT rows_about_to_be_inserted(first, needed - 1);
    if (items_.isEmpty() && items_.capacity() < batch.size()) {
        items_ = std::move(batch);
    } else if (items_.capacity() < needed && room.isEmpty() && room.capacity() >= needed) {
        // Moving the items costs less than the copy into fresh memory that growing would make.
        for (FileItem& item : items_) {
            room.append(std::move(item));
        }
        for (FileItem& item : batch) {
            room.append(std::move(item));
        }
        dispose(std::exchange(items_, std::move(room)));
    } else {
        for (FileItem& item : batch) {
            items_.append(std::move(item));
        }
    }
    ++generation_;
    Q_EMIT rows_inserted();
}

void RenameSession::end_load(bool completed)
{
    if (!load_under_way_) {
        return;
    }
    load_under_way_ = false;
    if (completed) {
        dispose(std::move(before_load_));
    } else {
        replace_all(std::move(before_load_));
    }
    before_load_ = FileItemList();
}

int RenameSession::add_items(const FileItemList& items)
{
    QSet<QString> listed = original_paths();
    FileItemList added;
    for (const FileItem& item : items) {
        if (!listed.contains(item.original_path)) {
            listed.insert(item.original_path);
            added.append(item);
        }
    }
    if (added.isEmpty()) {
        return 0;
    }
    const int first = items_.size();
    Q_EMIT rows_about_to_be_inserted(first, first + added.size() - 1);
    items_.append(added);
    ++generation_;
    Q_EMIT rows_inserted();
    return added.size();
}

int RenameSession::add_paths(const QStringList& paths, FileItem (*make)(const QString&))
{
    const QSet<QString> listed = original_paths();
    FileItemList items;
    for (const QString& path : paths) {
        if (!listed.contains(path)) {
            items.append(make(path));
        }
    }
    return add_items(items);
}

int RenameSession::remove_rows(const QList<int>& rows)
{
    QList<int> sorted;
    for (const int row : rows) {
        if (valid_row(row)) {
            sorted.append(row);
        }
    }
    std::sort(sorted.begin(), sorted.end(), std::greater<int>());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    if (sorted.isEmpty()) {
        return 0;
    }

    // Contiguous runs, highest first, so that earlier removals do not shift later rows.
    QList<QPair<int, int>> runs; // (first row, count)
    for (const int row : sorted) {
        if (!runs.isEmpty() && runs.last().first == row + 1) {
            runs.last().first = row;
            ++runs.last().second;
        } else {
            runs.append({row, 1});
        }
    }
    // Many scattered runs would each shift the whole tail: rebuild the list once instead.
    if (runs.size() > 64) {
        QVector<bool> drop(items_.size(), false);
        for (const int row : sorted) {
            drop[row] = true;
        }
        FileItemList kept;
        kept.reserve(items_.size() - sorted.size());
        for (int row = 0; row < items_.size(); ++row) {
            if (!drop.at(row)) {
                kept.append(std::move(items_[row]));
            }
        }
        replace_all(std::move(kept));
        return sorted.size();
    }
    for (const auto& run : runs) {
        Q_EMIT rows_about_to_be_removed(run.first, run.first + run.second - 1);
        items_.remove(run.first, run.second);
        ++generation_;
        Q_EMIT rows_removed();
    }
    return sorted.size();
}

void RenameSession::clear()
{
    replace_all({});
}

void RenameSession::update_item(int row, const FileItem& item)
{
    if (!valid_row(row)) {
        return;
    }
    items_[row] = item;
    changed(row, row);
}

FileItem* RenameSession::items_to_write()
{
    // A pass under way shares the list, and copying a long list for a tick would keep the window
    // waiting: the pass is stopped instead (only passes share the list while one is pending; a run
    // takes it only once every pass has landed), and another one starts from the event loop.
    if (preview_pending_ && worker_ && !run_under_way_ && !items_.isDetached()) {
        worker_->stop_reading();
        if (!resubmit_queued_) {
            resubmit_queued_ = true;
            QMetaObject::invokeMethod(
                this,
                [this] {
                    resubmit_queued_ = false;
                    if (preview_pending_ && !dropping_names_) {
                        submit_preview();
                    }
                },
                Qt::QueuedConnection);
        }
        // No pass reads the list any more; those that hold it only let go of it.
        return const_cast<FileItem*>(items_.constData());
    }
    return items_.data();
}

void RenameSession::set_selected(int row, bool selected)
{
    if (!valid_row(row)) {
        return;
    }
    items_to_write()[row].selected = selected;
    changed(row, row);
}

void RenameSession::set_all_selected(bool selected)
{
    FileItem* const items = items_to_write();
    for (int i = 0; i < items_.size(); ++i) {
        items[i].selected = selected;
    }
    changed(0, items_.size() - 1);
}

int RenameSession::toggle_selected(const QList<int>& rows)
{
    QList<int> valid;
    for (const int row : rows) {
        if (valid_row(row)) {
            valid.append(row);
        }
    }
    if (valid.isEmpty()) {
        return -1;
    }
    const bool tick = std::any_of(valid.cbegin(), valid.cend(), [this](int row) { return !items_.at(row).selected; });
    FileItem* const items = items_to_write();
    for (const int row : valid) {
        items[row].selected = tick;
    }
    const auto [low, high] = std::minmax_element(valid.cbegin(), valid.cend());
    changed(*low, *high);
    return *low;
}

bool RenameSession::set_new_name(int row, const QString& name)
{
    if (!valid_row(row) || name == items_.at(row).new_name) {
        return false;
    }
    FileItem& item = items_to_write()[row];
    item.new_name = name;
    item.name_edited = true;
    changed(row, row);
    return true;
}

void RenameSession::set_rules(const RenameRules& rules)
{
    engine_.rules = rules;
    ++generation_;
}

void RenameSession::set_destination(const RunDestination& destination)
{
    engine_.destination = destination;
    ++generation_;
}

QString RenameSession::replace_pattern_error()
{
    return engine_.replace_pattern_error(engine_.rules.replace);
}

void RenameSession::keep_mapping(const list_items::NameMapping& mapping)
{
    mapping_ = mapping;
}

int RenameSession::apply_mapping(const list_items::NameMapping& mapping)
{
    mapping_ = mapping;
    const int matched = list_items::apply_mapping(items_, mapping_);
    if (matched > 0) {
        changed(0, items_.size() - 1);
    }
    return matched;
}

void RenameSession::preview()
{
    PreviewSnapshot snapshot = preview_snapshot();
    compute_preview(engine_, snapshot);
    // No report follows a pass made here: the grouping of new names kept for one is let go.
    (void)engine_.take_pass_name_groups(snapshot.items);
    // The list is then the session's alone again, and takes the outcomes without being copied.
    snapshot.items = FileItemList();
    snapshot.outcomes.apply(items_);
    landed_ = false; // what the last pass of start_preview found may no longer hold
    if (!items_.isEmpty()) {
        Q_EMIT rows_changed(0, items_.size() - 1);
    }
}

RenameSession::PreviewSnapshot RenameSession::preview_snapshot() const
{
    PreviewSnapshot snapshot;
    snapshot.generation = generation_;
    snapshot.rules = engine_.rules;
    snapshot.destination = engine_.destination;
    snapshot.listings = engine_.folder_listings;
    // Shared with the snapshot: the pass only reads it, and keeps what it finds beside it.
    snapshot.items = items_;
    return snapshot;
}

bool RenameSession::compute_preview(RenameEngine& engine, PreviewSnapshot& snapshot, const std::function<bool()>& stop)
{
    engine.rules = snapshot.rules;
    engine.destination = snapshot.destination;
    engine.folder_listings = snapshot.listings;
    return engine.preview_outcomes(snapshot.items, snapshot.outcomes, stop);
}

void RenameSession::report_preview(PreviewSnapshot& computed, RenameEngine* engine)
{
    const PassOutcomes& outcomes = computed.outcomes;
    computed.summary = preview_summary(computed.items, &outcomes);
    const std::optional<RenameEngine::ChangedNames> changed =
        engine ? engine->take_pass_name_groups(computed.items) : std::nullopt;
    computed.duplicates = changed ? check_duplicate_names(computed.items, *changed, &outcomes)
                                  : check_duplicate_names(computed.items, computed.destination.copies, &outcomes);
    computed.requested = find_requested_rows(computed.items, &computed.runnable, &outcomes);
    computed.all_selected = every_item_selected(computed.items);
}

bool RenameSession::apply_preview(PreviewSnapshot&& computed)
{
    if (computed.generation != generation_ || computed.items.size() != items_.size() ||
        computed.outcomes.size() != items_.size()) {
        return false;
    }
    // Nothing changed since the snapshot, so its list is this one: let go of it first, and the list
    // takes the outcomes in place, without a copy.
    computed.items = FileItemList();
    computed.outcomes.apply(items_);
    dispose(std::move(computed.outcomes));
    landed_ = false; // land_preview takes what the pass found along with it
    if (!items_.isEmpty()) {
        Q_EMIT rows_changed(0, items_.size() - 1);
    }
    return true;
}

void RenameSession::start_worker()
{
    if (!worker_) {
        worker_ =
            std::make_unique<PreviewWorker>([this](PreviewSnapshot&& computed) { land_preview(std::move(computed)); });
    }
}

void RenameSession::start_preview()
{
    start_worker();
    preview_pending_ = true;
    if (dropping_names_) {
        return; // the pass starts once the names are let go of, from the list as it is then
    }
    // While the pass makes the new names again, a long list holds the names the last pass made only
    // for the rows to show, and those rows are named ahead of the pass wherever the rules allow it
    // (see preview_ahead): the list then lets go of them, and holds one set of new names, not two.
    // That takes a few turns of the event loop, a piece of the list each, and the pass starts after.
    if (items_.size() >= kDropNamesAt && engine_.names_stand_alone()) {
        begin_dropping_names();
        return;
    }
    submit_preview();
}

void RenameSession::let_go_of_computed_names()
{
    if (!dropping_names_ && !preview_pending_ && items_.size() >= kDropNamesAt) {
        begin_dropping_names();
    }
}

void RenameSession::begin_dropping_names()
{
    dropping_names_ = true;
    drop_from_ = 0;
    QMetaObject::invokeMethod(this, &RenameSession::drop_names_piece, Qt::QueuedConnection);
}

void RenameSession::drop_names_piece()
{
    // A list a pass still reads is left alone, as writing into it would copy it first; so is one
    // that the rules may no longer name ahead of a pass.
    const bool wanted = preview_pending_ ? engine_.names_stand_alone() : !run_under_way_;
    if (wanted && items_.isDetached() && drop_from_ < items_.size()) {
        const int end = std::min(items_.size(), drop_from_ + kDropPiece);
        QVector<QString> dropped;
        FileItem* const items = items_.data();
        for (int i = drop_from_; i < end; ++i) {
            FileItem& item = items[i];
            if (!item.new_name.isSharedWith(item.original_name) && name_is_computed(item)) {
                dropped.append(std::exchange(item.new_name, item.original_name));
            }
        }
        // Freeing the names takes longer than the window may keep its user waiting.
        dispose(std::move(dropped));
        drop_from_ = end;
        if (end < items_.size()) {
            QMetaObject::invokeMethod(this, &RenameSession::drop_names_piece, Qt::QueuedConnection);
            return;
        }
    }
    dropping_names_ = false;
    if (preview_pending_) {
        submit_preview();
    }
}

void RenameSession::submit_preview()
{
    if (!preview_listings_) {
        preview_listings_ = std::make_shared<platform_fs::FolderListings>();
    }
    PreviewSnapshot snapshot = preview_snapshot();
    snapshot.listings = preview_listings_;
    worker_->submit(std::move(snapshot));
}

bool RenameSession::preview_ahead(int first, int last)
{
    if (!preview_pending_ || !engine_.names_stand_alone()) {
        return false;
    }
    first = std::max(first, 0);
    last = std::min(last, items_.size() - 1);
    if (first > last) {
        return false;
    }
    ahead_ = engine_.named_alone(items_, first, last);
    ahead_first_ = first;
    ahead_generation_ = generation_;
    Q_EMIT rows_changed(first, last);
    return true;
}

bool RenameSession::named_ahead(int row) const
{
    return preview_pending_ && ahead_generation_ == generation_ && row >= ahead_first_ &&
           row - ahead_first_ < ahead_.size();
}

const FileItem* RenameSession::shown_item(int row) const
{
    return named_ahead(row) ? &ahead_.at(row - ahead_first_) : item(row);
}

void RenameSession::land_preview(PreviewSnapshot&& computed)
{
    preview_pending_ = false;
    ahead_ = FileItemList();
    QString summary = computed.summary;
    DuplicateReport duplicates = computed.duplicates;
    QVector<int> requested = std::move(computed.requested);
    const int runnable = computed.runnable;
    const bool all_selected = computed.all_selected;
    if (apply_preview(std::move(computed))) {
        summary_ = std::move(summary);
        duplicates_ = std::move(duplicates);
        landed_ = true;
        landed_generation_ = generation_;
        requested_ = std::move(requested);
        runnable_ = runnable;
        all_selected_ = all_selected;
        Q_EMIT preview_landed();
    } else {
        dispose(std::move(computed.items));
        dispose(std::move(computed.outcomes));
        Q_EMIT preview_dropped();
    }
}

void RenameSession::dispose(FileItemList items)
{
    if (worker_) {
        worker_->dispose(std::move(items));
    }
}

void RenameSession::dispose(PassOutcomes outcomes)
{
    if (worker_) {
        worker_->dispose(std::move(outcomes));
    }
}

void RenameSession::dispose(QVector<QString> names)
{
    if (worker_) {
        worker_->dispose(std::move(names));
    }
}

void RenameSession::release_memory()
{
    if (worker_) {
        worker_->release_memory();
    }
}

QVector<int> RenameSession::requested_rows(int* runnable) const
{
    if (landed_ && landed_generation_ == generation_) {
        if (runnable != nullptr) {
            *runnable = runnable_;
        }
        return requested_;
    }
    return find_requested_rows(items_, runnable);
}

bool RenameSession::every_item_selected(const FileItemList& items)
{
    return std::all_of(items.cbegin(), items.cend(), [](const FileItem& item) { return item.selected; });
}

QVector<int> RenameSession::find_requested_rows(const FileItemList& items, int* runnable, const PassOutcomes* outcomes)
{
    QVector<int> rows;
    int candidates = 0;
    for (int row = 0; row < items.size(); ++row) {
        const FileItem& item = items.at(row);
        if (!item.selected) {
            continue;
        }
        if (outcomes == nullptr ? item.has_change() : outcomes->has_change(items, row)) {
            rows.append(row);
            const ItemStatus status = outcomes == nullptr ? item.status : outcomes->status(row);
            candidates += status != ItemStatus::Error ? 1 : 0;
        }
    }
    if (runnable != nullptr) {
        *runnable = candidates;
    }
    return rows;
}

int RenameSession::runnable_count(const QVector<int>& rows) const
{
    return int(std::count_if(rows.cbegin(), rows.cend(),
                             [this](int row) { return valid_row(row) && BatchPlan::is_candidate(items_.at(row)); }));
}

RenameResult RenameSession::run(const QVector<int>& rows, const QString& target_dir,
                                const RenameEngine::ProgressCallback& progress, bool record_required)
{
    RunJob job = prepare_run(rows, target_dir, record_required);
    execute_run(job, progress);
    finish_run(job);
    return job.result;
}

RenameSession::RunJob RenameSession::prepare_run(const QVector<int>& rows, const QString& target_dir,
                                                 bool record_required)
{
    run_under_way_ = true;
    RunJob job;
    job.items = items_;
    job.rows = rows;
    job.target_dir = target_dir;
    job.record_required = record_required;
    return job;
}

bool RenameSession::takes_every_candidate(const FileItemList& items, const QVector<int>& rows)
{
    int k = 0;
    for (int row = 0; row < items.size(); ++row) {
        if (k < rows.size() && rows.at(k) == row) {
            ++k;
        } else if (BatchPlan::is_candidate(items.at(row))) {
            return false;
        }
    }
    return k == rows.size();
}

void RenameSession::execute_run(RunJob& job, const RenameEngine::ProgressCallback& progress)
{
    engine_.record_required = job.record_required;
    engine_.set_progress_callback(progress);
    if (takes_every_candidate(job.items, job.rows)) {
        // The plan of the whole list is the plan of these rows: the run reads the list it shares
        // with the owner, whose thread may go on showing it, and the outcomes wait for finish_run.
        const FileItemList& items = job.items;
        job.result = job.target_dir.isEmpty()
                         ? engine_.execute_rename(items, job.outcomes)
                         : engine_.execute_rename_to_directory(items, job.target_dir, job.outcomes);
    } else {
        // The run works on its own copy of the rows; their outcomes are written back afterwards.
        FileItemList& batch = job.batch;
        batch.reserve(job.rows.size());
        for (const int row : job.rows) {
            if (row >= 0 && row < job.items.size()) {
                batch.append(job.items.at(row));
            }
        }
        job.result = job.target_dir.isEmpty() ? engine_.execute_rename(batch)
                                              : engine_.execute_rename_to_directory(batch, job.target_dir);
    }
    // From here on the owner's list is its own again, and finish_run writes into it without a copy.
    job.items = FileItemList();
    // The callback may refer to a progress display that goes away after the run.
    engine_.set_progress_callback(nullptr);
    engine_.record_required = true;
}

void RenameSession::finish_run(RunJob& job)
{
    run_under_way_ = false;
    forget_preview_listings(); // the run has changed the folders
    bool whole_list = job.batch.size() == items_.size() && job.rows.size() == items_.size();
    for (int k = 0; whole_list && k < job.rows.size(); ++k) {
        whole_list = job.rows.at(k) == k;
    }
    RenameEngine::apply_outcomes(items_, job.outcomes);
    job.outcomes = RenameEngine::ItemOutcomes();
    if (whole_list) {
        // Every item in list order: the batch is the list with its outcomes.
        items_.swap(job.batch);
    } else {
        int k = 0;
        for (const int row : job.rows) {
            if (valid_row(row) && k < job.batch.size()) {
                items_[row] = std::move(job.batch[k++]);
            }
        }
    }
    // What the items held before is in the batch now; the run's plan has gone too.
    dispose(std::move(job.batch));
    release_memory();
    const QVector<int>& rows = job.rows;
    if (!rows.isEmpty()) {
        const auto [low, high] = std::minmax_element(rows.cbegin(), rows.cend());
        changed(std::max(*low, 0), std::min(*high, items_.size() - 1));
    }
}

void RenameSession::adopt_renamed(const QVector<int>& rows)
{
    for (const int row : rows) {
        const FileItem* done = item(row);
        if (done && done->status == ItemStatus::Success) {
            update_item(row, list_items::relocated(*done, done->get_full_new_path()));
        }
    }
}

UndoResult RenameSession::undo(bool keep_moves)
{
    return engine_.undo_last_batch(keep_moves);
}

void RenameSession::restore_undone(const UndoResult& result)
{
    const QHash<QString, QString> moved_back = list_items::reversed_moves(result.before, result.undone_now);
    for (int row = 0; row < items_.size() && !moved_back.isEmpty(); ++row) {
        const auto origin = moved_back.constFind(items_.at(row).original_path);
        if (origin != moved_back.cend()) {
            FileItem restored = list_items::relocated(items_.at(row), *origin);
            restored.set_status(ItemStatus::Pending);
            update_item(row, restored);
        }
    }
}
