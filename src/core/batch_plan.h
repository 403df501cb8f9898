#ifndef KESTRUNE_CORE_BATCH_PLAN_H
#define KESTRUNE_CORE_BATCH_PLAN_H

#include "core/models.h"

#include <QString>
#include <QVector>

#include <vector>

namespace platform_fs {
class FolderListings;
}

/// Where a run puts its items: renamed in their own folders, or copied side by side into one folder.
struct RunDestination
{
    bool copies = false;
    QString target_dir; // where copies go; may still be unchosen (empty)

    static RunDestination in_place() { return {}; }
    static RunDestination copy_to(const QString& dir) { return {true, dir}; }
};

/// Decides, before anything is touched, which candidates of a run move, which are skipped, and in
/// which order the moves happen, so that no move ever needs a name that is still taken. The preview
/// asks the same plan, so that it predicts what the run will do.
class BatchPlan
{
public:
    enum class Verdict : quint8
    {
        Go,        // will be renamed or copied
        Clash,     // its target is held by an entry that stays where it is
        Duplicate, // another candidate gets an equal new name in the same folder: none of them moves
        BadName,   // the listed name is not valid UTF-8: the entry is never touched
    };

    enum class StepKind
    {
        Skip, // the candidate's turn comes, and it is left alone
        Park, // moves the candidate to its temporary name, to break a cycle of names
        Move, // renames (from the temporary name, if parked) or copies to the target
    };

    /// One item of a run. A run of a million items holds a million of them, so the paths that few
    /// candidates need share one place.
    struct Candidate
    {
        int item = -1;   // position in the item list
        int holder = -1; // the candidate whose entry holds the target now and moves away first
        Verdict verdict = Verdict::Go;
        bool folder = false;

    private:
        bool parks_ = false; // detour_ is a temporary name (else the name of a change of case)

    public:
        // Paths share their folder's text and the item's names (see ItemPath).
        ItemPath source;
        ItemPath target;

        /// The name the candidate moves to first when it breaks a cycle; empty otherwise.
        const ItemPath& temporary() const { return parks_ ? detour_ : no_path(); }
        void set_temporary(const ItemPath& name)
        {
            detour_ = name;
            parks_ = !name.isEmpty();
        }
        /// For a change of letter case only: the name it passes through where the file system
        /// takes both spellings for one entry; empty otherwise.
        const ItemPath& via() const { return parks_ ? no_path() : detour_; }
        void set_via(const ItemPath& name)
        {
            detour_ = name;
            parks_ = false;
        }

    private:
        static const ItemPath& no_path();
        // Only a candidate that does not park passes through a name on the way (see in_place), so
        // one path serves as either.
        ItemPath detour_;
    };

    struct Step
    {
        StepKind kind;
        int candidate;
    };

    /// How a planner learns whether a target is taken.
    enum class TargetCheck
    {
        FileSystem, // asks the file system for every target
        ItemStatus, // believes validation: only items it flagged as "target exists" are looked at
    };

    /// The items a run takes: ticked, changed and not in error.
    static bool is_candidate(const FileItem& item);

    /// The items of an array with their new names: their own, or those a preview pass keeps beside
    /// the list it read (one for each item, in list order).
    struct NamedItems
    {
        NamedItems(const FileItem* items) : items(items) {} // NOLINT(google-explicit-constructor)
        NamedItems(const FileItem* items, const QString* new_names) : items(items), new_names(new_names) {}
        const FileItem& item(int index) const { return items[index]; }
        const QString& new_name(int index) const { return new_names ? new_names[index] : items[index].new_name; }

        const FileItem* items;
        const QString* new_names = nullptr;
    };

    /// Groups of items whose new names are equal under full lower-casing and land in the same folder:
    /// the item's own folder in place, the target folder for copies.
    struct NameGroups
    {
        std::vector<int> group_of;   // for each index given, its group
        std::vector<int> sizes;      // members of each group; groups in order of first occurrence
        std::vector<int> first_item; // the item of each group's first member (the name it shares)
    };
    static NameGroups group_new_names(NamedItems items, const std::vector<int>& indices, bool copies);
    /// For each index given, true where its new name is shared as group_new_names groups names (a
    /// group of more than one); takes a sixth of the memory of the groups.
    static std::vector<bool> shared_new_names(NamedItems items, const std::vector<int>& indices, bool copies);
    /// The items of `indices` whose new name another of them shares (see shared_new_names), in the
    /// order given, and their groups: group_new_names over them alone, so that the table of groups
    /// holds the clashing names only. Groups of one member are the only ones left out.
    struct SharedNames
    {
        std::vector<int> items;
        NameGroups groups; // indexed as `items`
    };
    static SharedNames group_shared_new_names(NamedItems items, const std::vector<int>& indices, bool copies);

    /// For the items at `indices` (in list order, so that a folder's items lie together): true where
    /// one listing of the item's folder shows that its new name meets no other entry there; false
    /// means "look the target up".
    /// A long list is shared out between two threads. With `listings`, folders listed before are not
    /// listed again (see platform_fs::FolderListings).
    static std::vector<bool> cleared_targets(const QVector<FileItem>& items, const std::vector<int>& indices,
                                             platform_fs::FolderListings* listings = nullptr);
    /// The same in the calling thread alone, for the items of an array.
    static std::vector<bool> cleared_targets(const FileItem* items, const std::vector<int>& indices,
                                             platform_fs::FolderListings* listings = nullptr);

    /// Plans renaming the candidates in place: chains are ordered, cycles go through a temporary
    /// name in their folder, and entries inside a folder move before the folder. With `listings`,
    /// the targets are checked against the folders' listings kept there.
    static BatchPlan in_place(const QVector<FileItem>& items, TargetCheck check = TargetCheck::FileSystem,
                              platform_fs::FolderListings* listings = nullptr);

    /// Plans copying the candidates into `target_dir`, in list order.
    static BatchPlan to_directory(const QVector<FileItem>& items, const QString& target_dir);

    /// Every step that will touch the file system, in order, temporary names included.
    std::vector<PlannedStep> planned_steps(HistoryKind kind) const;
    /// The same steps, each made from its candidate when it is read: for a journal to hold while the
    /// run goes, without a copy of every path. The plan must outlive the reader and its copies.
    PlannedSteps planned_step_reader(HistoryKind kind) const;

    std::vector<Candidate> candidates; // in list order
    std::vector<Step> steps;           // each candidate once as Skip or Move, a parked one before that as Park
};
#if defined(Q_OS_LINUX) && QT_POINTER_SIZE == 8
// A run of a million items pays each byte of a candidate a million times.
static_assert(sizeof(BatchPlan::Candidate) == 64, "BatchPlan::Candidate grew: a long run grows with it");
#endif

#endif
