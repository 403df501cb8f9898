#ifndef KESTRUNE_CORE_RENAME_SESSION_H
#define KESTRUNE_CORE_RENAME_SESSION_H

#include "core/list_items.h"
#include "core/preview_report.h"
#include "core/rename_engine.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QVector>

#include <functional>
#include <memory>
#include <optional>

class PreviewWorker;

/// The one owner of the item list, the rules, the spreadsheet mapping and the engine, shared by the
/// window and kestrune-cli. Every change of the list goes through its operations, which say which
/// rows changed, so that a table model can follow it without holding items of its own.
///
/// A preview pass works on a snapshot (rules, destination, items and a generation number) and its
/// results are taken only while the generation is still current, so the computing part never reads
/// the live list; start_preview computes it on a worker thread. A run is prepared, carried out and
/// finished in three steps, so that the middle one may run on another thread.
class RenameSession : public QObject
{
    Q_OBJECT

public:
    /// Everything a preview pass reads, taken at one moment. While a pass of start_preview is pending,
    /// ticks and typed names are written into the list it shares with its snapshot (see
    /// items_to_write), so a snapshot kept by anyone else is to be taken when none is.
    struct PreviewSnapshot
    {
        quint64 generation = 0;
        RenameRules rules;
        RunDestination destination;
        /// The list as it was, which the pass only reads.
        FileItemList items;
        /// What the pass found for each item: filled by compute_preview, written onto the list by
        /// apply_preview.
        PassOutcomes outcomes;
        /// Folder listings the pass's target checks read and add to (see RenameEngine::folder_listings).
        std::shared_ptr<platform_fs::FolderListings> listings;
        /// Filled by report_preview: the status line's summary and the duplicate check.
        QString summary;
        DuplicateReport duplicates;
        /// Also filled by report_preview: what requested_rows and all_selected find in the computed
        /// list, so that the owner's thread need not go through a long list for them.
        QVector<int> requested;
        int runnable = 0;
        bool all_selected = true;
    };

    /// A run between prepare_run and finish_run.
    struct RunJob
    {
        FileItemList items; // the list as prepared, shared with it, which the run only reads
        QVector<int> rows;
        QString target_dir; // empty: in place
        bool record_required = true;
        /// A run of the list's own candidates (see takes_every_candidate) leaves the list as it is and
        /// gives each row its outcome here; any other run takes a copy of its rows into `batch`, which
        /// then holds the items with their outcomes.
        RenameEngine::ItemOutcomes outcomes;
        FileItemList batch;
        RenameResult result;
    };

    explicit RenameSession(QObject* parent = nullptr);
    ~RenameSession() override;

    // The list.
    const FileItemList& items() const { return items_; }
    /// The item at a row, or nullptr outside the list.
    const FileItem* item(int row) const;
    int size() const { return items_.size(); }
    bool is_empty() const { return items_.isEmpty(); }
    bool all_selected() const;
    FileItemList selected_items() const;
    /// The original paths of all items, for skipping paths already listed.
    QSet<QString> original_paths() const;

    /// Replaces the list by freshly loaded items; the kept mapping is applied to them first.
    void load_items(FileItemList items);
    /// Starts a load that arrives in batches: the list becomes empty, and the list from before is
    /// kept aside until end_load.
    void begin_load();
    /// Appends the next batch of a load (the kept mapping applied), as one block of rows. Where the
    /// list has no room left for the batch and `room` (an empty list) has, the items move into
    /// `room` first: a loading thread can make that room beforehand, so that a long list does not
    /// grow by copying it on the owner's thread.
    void append_loaded(FileItemList batch, FileItemList room = {});
    /// How many items the list holds without growing.
    int capacity() const { return items_.capacity(); }
    /// Ends a load: a completed one keeps what arrived; otherwise the list from before comes back.
    void end_load(bool completed);
    /// Lends the list that a load under way replaces (kept aside by begin_load) to the loader for
    /// the time of its scan, which may give its items back their own names (see
    /// drop_computed_name); it must come back through take_back_kept_aside before end_load.
    FileItemList lend_kept_aside() { return std::move(before_load_); }
    void take_back_kept_aside(FileItemList items) { before_load_ = std::move(items); }
    /// Lets go of the new name that a pass computed for `item`: the item is named as it is until
    /// a pass names it again. A name typed, mapped or given by a successful run stays.
    static void drop_computed_name(FileItem& item);
    /// The item's new name is one a pass made: not typed, mapped or given by a successful run.
    static bool name_is_computed(const FileItem& item);
    /// Appends the items whose original path is not listed yet (each path once). Returns the number
    /// appended.
    int add_items(const FileItemList& items);
    /// Adds an item made by `make` (such as list_items::folder_item) for each of `paths` that is not
    /// listed yet (exact text). Returns the number added.
    int add_paths(const QStringList& paths, FileItem (*make)(const QString&));
    /// Removes the items at the given rows (any order, duplicates allowed); rows outside are skipped.
    /// Returns the number removed.
    int remove_rows(const QList<int>& rows);
    void clear();
    /// Replaces the item at a row; ignored outside the list.
    void update_item(int row, const FileItem& item);

    // Ticks and typed names.
    void set_selected(int row, bool selected);
    void set_all_selected(bool selected);
    /// Ticks all the given rows when any of them is unticked, else unticks them all. Returns the
    /// lowest row changed, or -1 when none of the rows is listed.
    int toggle_selected(const QList<int>& rows);
    /// A name typed by the user: it stays through later previews. False when the text is the name the
    /// item already has, which then stays free to follow the rules.
    bool set_new_name(int row, const QString& name);

    // Rules and destination.
    const RenameRules& rules() const { return engine_.rules; }
    void set_rules(const RenameRules& rules);
    const RunDestination& destination() const { return engine_.destination; }
    void set_destination(const RunDestination& destination);
    /// Why the replace rule's regular expression cannot be used; empty when it can.
    QString replace_pattern_error();
    /// The engine, for what formats values exactly as the rules do.
    const RenameEngine& engine() const { return engine_; }
    /// Folder listings for the target checks of the previews and the run that follow (see
    /// RenameEngine::folder_listings), such as those of the scan that made the list.
    void share_folder_listings(std::shared_ptr<platform_fs::FolderListings> listings)
    {
        engine_.folder_listings = std::move(listings);
    }

    /// Listings kept for the passes of start_preview, so that a pass does not list every folder
    /// again: those of the scan that made the list, and those the passes make. A listing shows its
    /// folder as it was then; forget them whenever the folders may have changed.
    void keep_preview_listings(std::shared_ptr<platform_fs::FolderListings> listings)
    {
        preview_listings_ = std::move(listings);
    }
    void forget_preview_listings() { preview_listings_.reset(); }

    // The spreadsheet mapping.
    /// The last mapping kept; empty until one is.
    const list_items::NameMapping& mapping() const { return mapping_; }
    /// Keeps a mapping for the lists loaded from now on, without touching the listed items.
    void keep_mapping(const list_items::NameMapping& mapping);
    /// Keeps the mapping and gives every matching listed item its mapped name. Returns the number
    /// matched; unmatched items keep what an earlier mapping gave them.
    int apply_mapping(const list_items::NameMapping& mapping);

    // The preview.
    /// New names and statuses of every item under the current rules and destination.
    void preview();
    PreviewSnapshot preview_snapshot() const;
    /// Computes the outcomes of a snapshot's items, with `engine` (whose rules and destination are
    /// set from the snapshot). Reads nothing of any session. False when `stop` ended it early.
    static bool compute_preview(RenameEngine& engine, PreviewSnapshot& snapshot,
                                const std::function<bool()>& stop = {});
    /// Fills the summary and the duplicate check of a computed snapshot; `engine`, when it computed
    /// the snapshot, hands over the grouping of new names it made on the way.
    static void report_preview(PreviewSnapshot& computed, RenameEngine* engine = nullptr);
    /// Takes the results of a pass when nothing changed since its snapshot. Returns whether it did.
    bool apply_preview(PreviewSnapshot&& computed);
    /// Starts a pass over the list, rules and destination as they are now, on the session's worker
    /// thread; it supersedes a pass started before. preview_landed or preview_dropped follows, from
    /// the event loop.
    void start_preview();
    /// A pass started by start_preview has neither landed nor been dropped yet.
    bool preview_pending() const { return preview_pending_; }
    /// Ahead of the pass under way, gives the rows from `first` to `last` the names that the pass
    /// will give them, when every enabled rule makes an item's name from that item and its position
    /// alone (RenameEngine::names_stand_alone): a few rows on screen need not wait for the whole
    /// list. The checks against other items and the disk still come with the pass. Returns whether
    /// it did; shown_item then gives those rows until the pass lands or anything changes.
    bool preview_ahead(int first, int last);
    /// The item at a row as it is to be shown: named ahead of the pass under way (see
    /// preview_ahead), else as listed; nullptr outside the list.
    const FileItem* shown_item(int row) const;
    /// The row shows a name made ahead of the pass under way.
    bool named_ahead(int row) const;
    /// The summary and duplicate check of the last pass that landed.
    const QString& preview_summary_text() const { return summary_; }
    const DuplicateReport& duplicate_report() const { return duplicates_; }
    /// Starts the worker thread that computes the passes of start_preview and frees long lists
    /// (see dispose); the first start_preview starts it too.
    void start_worker();
    /// Lets go of a list on the worker thread when there is one (freeing a long list takes a while).
    void dispose(FileItemList items);
    /// The same for the outcomes of a pass, which hold as many names.
    void dispose(PassOutcomes outcomes);
    void dispose(QVector<QString> names);
    /// Before a long list is replaced (loaded again after an undo): lets go of the names that passes
    /// made (see drop_computed_name), a piece at a time from the event loop, so that they are not held
    /// beside what replaces them. The rows show their original names until a pass names them again.
    void let_go_of_computed_names();
    /// Lists of at least this many items let go of the names of the last pass while the next pass
    /// makes them again (see start_preview), this many items in each turn of the event loop.
    static constexpr int kDropNamesAt = 50000;
    static constexpr int kDropPiece = 131072;
    /// Gives memory freed since (a run's plan, an undo's record) back to the system, on the worker
    /// thread when there is one.
    void release_memory();
    /// Counts every change of the list, the rules or the destination.
    quint64 generation() const { return generation_; }

    // Running and undoing.
    /// The rows a run is asked to do: ticked items whose new name differs. With `runnable`, also
    /// how many of them the run would carry out after the last preview (see runnable_count), found
    /// on the same way through the list.
    QVector<int> requested_rows(int* runnable = nullptr) const;
    /// How many of `rows` the run would carry out after the last preview.
    int runnable_count(const QVector<int>& rows) const;
    /// Runs the items at `rows`: in place when `target_dir` is empty, else as copies into it. Each
    /// item's outcome is written back to its row. With `record_required` false a run whose journal
    /// cannot be written goes on with its record in memory only.
    RenameResult run(const QVector<int>& rows, const QString& target_dir,
                     const RenameEngine::ProgressCallback& progress = {}, bool record_required = true);
    /// The first step of run, on the owner's thread: takes the list as it is now.
    RunJob prepare_run(const QVector<int>& rows, const QString& target_dir, bool record_required = true);
    /// The second step: carries out the job with the engine and its history, reading and writing
    /// nothing else of the session, so that it may run on another thread while the owner's thread
    /// leaves the list, the rules, the engine and the history alone (see run_under_way).
    void execute_run(RunJob& job, const RenameEngine::ProgressCallback& progress = {});
    /// The last step, on the owner's thread: writes each item's outcome back to its row.
    void finish_run(RunJob& job);
    /// Between prepare_run and finish_run.
    bool run_under_way() const { return run_under_way_; }
    /// Asks a running batch to stop after the item it is working on.
    void request_cancel() { engine_.request_cancel(); }
    /// After a run in place: the items of `rows` renamed now stand at their new paths.
    void adopt_renamed(const QVector<int>& rows);
    /// Undoes the newest kept run that can be undone. Without `keep_moves` the result does not say
    /// which entries moved back (see RenameEngine::undo_last_batch), and restore_undone finds none.
    UndoResult undo(bool keep_moves = true);
    /// After an undo: the listed items that it moved back stand at their old paths again, pending.
    void restore_undone(const UndoResult& result);
    RenameHistory& history() { return engine_.history; }
    const RenameHistory& history() const { return engine_.history; }

Q_SIGNALS:
    void rows_about_to_be_inserted(int first, int last);
    void rows_inserted();
    void rows_about_to_be_removed(int first, int last);
    void rows_removed();
    void about_to_reset();
    void reset();
    /// Rows `first` to `last` may show new names, ticks or statuses.
    void rows_changed(int first, int last);
    /// The pass of start_preview landed: every row shows its result.
    void preview_landed();
    /// The list, rules or destination changed after the pass of start_preview began: its result was
    /// not taken.
    void preview_dropped();

private:
    void replace_all(FileItemList items);
    /// Starts drop_names_piece from the first item, from the event loop.
    void begin_dropping_names();
    /// drop_computed_name for the next piece of the list, the names let go of freed on the worker
    /// thread; the pass of start_preview starts after the last piece.
    void drop_names_piece();
    /// Hands a snapshot of the list as it is now to the worker.
    void submit_preview();
    /// The list's items, to be written in place (ticks and typed names): a list that a pass under way
    /// shares is not copied, the pass is stopped and a new one submitted.
    FileItem* items_to_write();
    /// Puts `items` in the list's place, telling the views, and returns the list it replaces.
    FileItemList exchange_all(FileItemList items);
    /// `rows` are in list order, each once, and hold every item of `items` that a run takes.
    static bool takes_every_candidate(const FileItemList& items, const QVector<int>& rows);
    /// requested_rows of `items`, by going through them.
    /// With `outcomes`, the items are read as that pass over them would leave them.
    static QVector<int> find_requested_rows(const FileItemList& items, int* runnable,
                                            const PassOutcomes* outcomes = nullptr);
    static bool every_item_selected(const FileItemList& items);
    void changed(int first, int last);
    bool valid_row(int row) const { return row >= 0 && row < items_.size(); }

    /// A computed pass of start_preview has arrived.
    void land_preview(PreviewSnapshot&& computed);

    FileItemList items_;
    RenameEngine engine_;
    list_items::NameMapping mapping_;
    quint64 generation_ = 0;
    bool preview_pending_ = false;
    bool run_under_way_ = false;
    bool load_under_way_ = false;
    FileItemList before_load_; // the list a load replaces, back if it does not complete
    QString summary_;
    DuplicateReport duplicates_;
    std::shared_ptr<platform_fs::FolderListings> preview_listings_; // see keep_preview_listings
    // What the last pass that landed found, while the generation is still its own (see report_preview).
    quint64 landed_generation_ = 0;
    bool landed_ = false;
    QVector<int> requested_;
    int runnable_ = 0;
    bool all_selected_ = true;
    // Rows named ahead of the pass under way, from ahead_first_ on, while the generation is theirs.
    FileItemList ahead_;
    int ahead_first_ = 0;
    quint64 ahead_generation_ = 0;
    bool dropping_names_ = false;  // drop_names_piece is on its way; start_preview's pass waits for it
    bool resubmit_queued_ = false; // items_to_write stopped the passes; a new one is on its way
    int drop_from_ = 0;
    std::unique_ptr<PreviewWorker> worker_; // made by the first start_preview
};

#endif
