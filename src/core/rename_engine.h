#ifndef KESTRUNE_CORE_RENAME_ENGINE_H
#define KESTRUNE_CORE_RENAME_ENGINE_H

#include "core/batch_plan.h"
#include "core/local_clock.h"
#include "core/models.h"
#include "core/regex_template.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QString>
#include <QVector>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

using FileItemList = QVector<FileItem>;

struct RenameResult
{
    int success = 0;
    int error = 0;
    int skip = 0;
    int total = 0;
    QList<QPair<QString, QString>> errors; // (original_path, message), in processing order
    bool cancelled = false;
    /// The undo journal could not be written: the run stopped before its next step (or did not
    /// start), and the items it did not reach were skipped.
    bool unrecorded = false;
};

struct UndoResult
{
    enum class Outcome
    {
        Undone,       // a run was taken (success and error tell how it went)
        Nothing,      // no kept run has anything left to undo
        StillRunning, // the newest run is still under way in another process: nothing was touched
    };

    int success = 0;
    int error = 0;
    QList<QPair<QString, QString>> errors; // (path to move back, error text)
    QString message;
    Outcome outcome = Outcome::Nothing;
    /// The entries of the run taken, as they were before the undo (kept only when asked for).
    QVector<HistoryPair> before;
    /// For each of `before`: this undo has moved it back, or found it gone from where the run put it.
    std::vector<bool> undone_now;
};

class ExifCache;

/// What a preview pass found for each item of a list it only read: the new name, status and problem
/// it would write onto the item, kept beside the list so that the list may stay shared with readers
/// on other threads while the pass goes on, and no copy of its items is made.
class PassOutcomes
{
public:
    int size() const { return new_names_.size(); }
    /// One outcome for each of `items`, each leaving its item as it is.
    void reset(const FileItemList& items);
    /// Takes the new name, status and problem of `named`, the item at `index` as the pass named it.
    /// Items of one piece of the list may be taken from two threads at once, as long as no two
    /// threads take the same item.
    void take(int index, const FileItem& named);
    void set_status(int index, ItemStatus status, ItemProblem problem = ItemProblem::None, const QString& detail = {});

    const QString& new_name(int index) const { return new_names_.at(index); }
    const QString* new_names() const { return new_names_.constData(); }
    ItemStatus status(int index) const { return statuses_[size_t(index)]; }
    ItemProblem problem(int index) const { return problems_[size_t(index)]; }
    QString detail(int index) const;
    /// The item at `index` of the list that was read, as the pass would leave it.
    FileItem outcome_of(const FileItemList& items, int index) const;
    bool has_change(const FileItemList& items, int index) const
    {
        return new_names_.at(index) != items.at(index).original_name;
    }
    /// BatchPlan::is_candidate of the item as the pass would leave it.
    bool is_candidate(const FileItemList& items, int index) const
    {
        return items.at(index).selected && statuses_[size_t(index)] != ItemStatus::Error && has_change(items, index);
    }

    /// Writes every outcome onto its item of `items`, the list that was read (not shared with another,
    /// lest it be copied first). The names it replaces are left here, to be freed wherever that costs
    /// least.
    void apply(FileItemList& items);

private:
    QVector<QString> new_names_;
    std::vector<ItemStatus> statuses_;
    std::vector<ItemProblem> problems_;
    QHash<int, QString> details_; // the problems' texts, where they have one
    struct DetailsGuard
    {
        std::mutex mutex;             // taken by take and set_status when a detail comes or goes
        std::atomic<bool> any{false}; // a detail was ever kept; until then none is to be removed
    };
    // Held by pointer, so that outcomes move.
    std::unique_ptr<DetailsGuard> guard_ = std::make_unique<DetailsGuard>();
};

/// Turns the enabled rules into new names, validates them, runs the batch and undoes it.
class RenameEngine
{
public:
    using ProgressCallback = std::function<void(int current, int total)>;

    RenameEngine();
    ~RenameEngine();
    RenameEngine(const RenameEngine&) = delete;
    RenameEngine& operator=(const RenameEngine&) = delete;

    static const QString& ILLEGAL_CHARS();
    static const QStringList& RESERVED_NAMES();
    static bool is_illegal_char(QChar c);
    static const QString& DELETE_EXTENSION_MARKER();

    RenameRules rules;
    RenameHistory history;
    /// A run whose undo journal cannot be written is refused (every item skipped) or stopped; false
    /// lets it go on with its record kept in memory only.
    bool record_required = true;
    /// Where the next run puts the items; the preview judges the new names for it.
    RunDestination destination;
    /// Listings of folders that the target checks read instead of listing each folder again, kept
    /// from the scan to the run; none by default. An in-place run lets go of them once planned, as
    /// its renames change the folders.
    std::shared_ptr<platform_fs::FolderListings> folder_listings;

    void set_progress_callback(ProgressCallback callback) { progress_callback_ = std::move(callback); }
    /// Asks a running batch to stop after the item it is working on; may be called from any thread.
    void request_cancel() { cancel_requested_ = true; }

    /// The new name of one item under the enabled rules; `index` is its position in the list.
    QString apply_rules_to_file(const FileItem& file_item, int index = 0);
    /// True when the enabled rules read the items' times (size and times taken by a scan serve them).
    bool reads_file_times() const { return rules.datetime.enabled || rules.exif.enabled; }
    /// Computes new_name, status and error_message of every item, in place.
    FileItemList& preview_rename(FileItemList& file_items);
    /// preview_rename that asks `stop` every few thousand items and gives up when it says so, leaving
    /// the items as they were. Returns whether the pass went through.
    bool preview_rename_until(FileItemList& file_items, const std::function<bool()>& stop);
    /// The same pass over a list it only reads: each item's outcome goes to `outcomes` (see
    /// PassOutcomes::apply). Returns whether the pass went through.
    bool preview_outcomes(const FileItemList& file_items, PassOutcomes& outcomes, const std::function<bool()>& stop);
    void _validate_item(FileItem& item, bool allow_overwrite = false) const;
    /// True when every enabled rule makes an item's name from that item and its position in the list
    /// alone. The date/time and EXIF rules also read the clock and the files, through caches that
    /// live for one pass, so a name they make on its own may differ from the one its pass makes.
    bool names_stand_alone() const { return !rules.datetime.enabled && !rules.exif.enabled; }
    /// The items from `first` to `last` with the new names a pass gives them and the checks of those
    /// names alone; the checks against other items and the disk are the pass's. The names are the
    /// pass's where names_stand_alone holds.
    FileItemList named_alone(const FileItemList& items, int first, int last);

    // Runs and undo.
    RenameResult execute_rename(FileItemList& file_items);
    RenameResult execute_rename_to_directory(FileItemList& file_items, const QString& target_dir);
    /// What a run did to one item of a list it only read: eight bytes, since a run over a long list
    /// keeps one for every item it takes.
    struct ItemOutcome
    {
        int item = -1; // position in the list run
        ItemStatus status = ItemStatus::Pending;
        ItemProblem problem = ItemProblem::None;
        bool detailed = false; // the problem's text is the next of ItemOutcomes::details
    };
    struct ItemOutcomes
    {
        std::vector<ItemOutcome> items;
        QStringList details; // the texts of the outcomes that carry one, in their order
    };
    /// The runs above over a list they leave as it is, so that it may stay shared with readers on
    /// other threads: each item's outcome is appended to `outcomes` instead, for apply_outcomes.
    RenameResult execute_rename(const FileItemList& file_items, ItemOutcomes& outcomes);
    RenameResult execute_rename_to_directory(const FileItemList& file_items, const QString& target_dir,
                                             ItemOutcomes& outcomes);
    /// Writes an outcome onto its item as the runs that write into their list do.
    static void apply_outcome(FileItem& item, ItemStatus status, ItemProblem problem, const QString& detail);
    /// Writes each of `outcomes` onto its item of `items`, the list that was run.
    static void apply_outcomes(FileItemList& items, const ItemOutcomes& outcomes);
    /// The changed items of the last preview pass whose new name another changed item shares
    /// (positions in list order), and their groups of equal new names (BatchPlan::group_shared_new_names,
    /// for the pass's destination): every group of more than one member, and nothing else.
    struct ChangedNames
    {
        std::vector<int> items;
        BatchPlan::NameGroups groups;
        int list_size = -1;
    };
    /// Takes the grouping the last completed pass made, when `items` is the list it went over (as
    /// many items, names unchanged since); nothing otherwise, or when it was taken before.
    std::optional<ChangedNames> take_pass_name_groups(const FileItemList& items);

    /// Undoes the newest kept run that has completed steps not yet undone, newest step first.
    /// Without `keep_moves` the result leaves `before` and `undone_now` empty: a long run's entries
    /// are then read where the history keeps them, never copied.
    UndoResult undo_last_batch(bool keep_moves = true);

    // Text rules.
    QString _apply_replace(const QString& name, const ReplaceRule& rule, const FileItem& file_item);
    /// Why the replace rule's regular expression (pattern or replacement template) cannot be used,
    /// in which case the rule replaces the pattern as plain text; empty when it can be used or the
    /// rule uses no regular expression.
    QString replace_pattern_error(const ReplaceRule& rule);
    QString _apply_delete(const QString& name, const DeleteRule& rule) const;
    QString _apply_case(const QString& name, const CaseRule& rule) const;
    QString _apply_prefix_suffix(const QString& name, const PrefixSuffixRule& rule, const FileItem& file_item) const;
    QString _apply_char_clean(const QString& name, const CharCleanRule& rule) const;
    QString _apply_swap(const QString& name, const SwapRule& rule) const;
    QString _clean_illegal_chars(const QString& name, const QString& replacement = QStringLiteral("_")) const;

    // Counters.
    QString _apply_numbering(const QString& name, const NumberingRule& rule, int index) const;
    QString _apply_new_name(const QString& name, const NewNameRule& rule, const FileItem& file_item, int index) const;
    static QString _num_to_letters(qint64 num);

    // Chinese numerals.
    QString _apply_chinese_number(const QString& name, const ChineseNumberRule& rule) const;
    static QString _convert_cn_number(const QString& text);

    // Date, time and EXIF.
    std::pair<QString, QString> _apply_datetime(const QString& name, const DateTimeRule& rule,
                                                const FileItem& file_item) const;
    QString _apply_exif(const QString& name, const ExifRule& rule, const FileItem& file_item) const;
    std::optional<QString> _get_date_by_source(const QString& date_source, const QVariantMap& exif_data,
                                               const ExifRule& rule, const FileItem& file_item) const;
    std::optional<QString> _get_time_by_source(const QString& date_source, const QVariantMap& exif_data,
                                               const ExifRule& rule, const FileItem& file_item) const;
    /// EXIF values by tag name, or nothing when the file has no readable EXIF data.
    std::optional<QVariantMap> _read_exif(const QString& file_path);

private:
    RenameResult run_in_place(const FileItemList& file_items, FileItemList* written, ItemOutcomes* outcomes);
    RenameResult run_to_directory(const FileItemList& file_items, FileItemList* written, ItemOutcomes* outcomes,
                                  const QString& target_dir);
    QString apply_step(const QString& member, const RenameRule* record, QString name, const FileItem& item, int index,
                       bool& extension_attached);
    /// The positions of the list's items by code points of their names, equal names by position: the
    /// order in which a pass with rules makes the names. Sorted again only when the names changed.
    const std::vector<int>& name_order(const FileItemList& items);
    /// Starts a preview pass: caches that live for one pass (compiled patterns) are reset.
    void begin_pass();
    /// Marks the item when its target is held by another entry (its name is valid and changed), and
    /// then returns false.
    static bool check_target(FileItem& item);
    /// check_target for the items at `indices` as the pass named them, with one folder listing where a
    /// folder holds many. Returns how many targets are held.
    int check_targets(const FileItemList& items, PassOutcomes& outcomes, std::vector<int> indices) const;
    /// check_target for the items at `indices` that a folder listing did not clear. Returns how
    /// many targets are held.
    static int check_uncleared(FileItem* items, const std::vector<int>& indices, const std::vector<bool>& cleared);
    /// Makes the item's new name (a mapped or typed name stays) and validates it. True when the
    /// name is valid and changed, so that its target is to be looked up.
    bool make_name(FileItem& item, int index, const QList<QPair<QString, const RenameRule*>>& enabled);
    /// The names, validation and target checks of a pass without the date/time and EXIF rules, on
    /// two threads. Returns how many targets are held, or -1 when `stop` (asked from both threads)
    /// ended it.
    int names_in_pieces(const FileItemList& file_items, PassOutcomes& outcomes,
                        const QList<QPair<QString, const RenameRule*>>& enabled, const std::function<bool()>& stop);
    /// The rules as apply_rules_to_file applies them, with the enabled steps looked up once per pass.
    QString apply_enabled_rules(const FileItem& file_item, int index,
                                const QList<QPair<QString, const RenameRule*>>& enabled);
    /// The checks of the new name itself; false when they ended validation.
    bool validate_name(FileItem& item) const;
    /// True when the item's new path stays within the platform's limit.
    bool new_path_fits(const FileItem& item) const;
    /// Marks every candidate whose new name another candidate shares in the same folder, and keeps
    /// the grouping of the changed items (see take_pass_name_groups).
    void mark_clashes(const FileItemList& file_items, PassOutcomes& outcomes);
    /// Validates again the candidates whose target another candidate of the same run moves away from
    /// first: that target is no obstacle to the run.
    void clear_targets_moved_away(const FileItemList& file_items, PassOutcomes& outcomes) const;

    ProgressCallback progress_callback_;
    std::atomic<bool> cancel_requested_{false};
    std::vector<int> name_order_; // the order of the last pass with rules
    ChangedNames pass_groups_;    // made by mark_clashes

    // Compiled replace pattern of the current pass, keyed on the pattern, its options and the template.
    struct CompiledReplace
    {
        bool filled = false;
        QString key; // the pattern
        bool case_sensitive = true;
        QString template_text;
        QRegularExpression regex;
        RegexTemplate replacement;
        bool valid = false;
        QString error;
    };
    CompiledReplace compiled_replace_;

    // Text rule helpers.
    /// The compiled pattern and template of `rule`, compiled (and a fault logged) once per pass.
    const CompiledReplace& compiled_replace_for(const ReplaceRule& rule);

    std::unique_ptr<ExifCache> exif_cache_;

    // Date, time and EXIF steps (rules_datetime.cpp).
    void begin_datetime_pass();
    mutable LocalClock local_clock_; // offsets kept for one pass
};

/// "总计: … | 将重命名: … | 有问题: …": how many items a preview lists, changes and finds a problem with.
/// With `outcomes`, the items are counted as that pass over them would leave them.
QString preview_summary(const FileItemList& items, const PassOutcomes* outcomes = nullptr);

#endif
