#ifndef KESTRUNE_CORE_PLATFORM_FS_H
#define KESTRUNE_CORE_PLATFORM_FS_H

#include "core/item_path.h"
#include "platform/fs.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

/// The file-system services of the platform layer for paths held as QString. Every path goes to the
/// system through to_native, which on POSIX gives back the exact bytes of a name that is not valid
/// UTF-8 (see native_name), so each call reaches the very entry that was listed.
namespace platform_fs {

using platform::FileIdentity;

/// The system's spelling of a path: its bytes on POSIX, UTF-16 with backslashes on Windows.
platform::NativeString to_native(QStringView path);
/// The same, written into `out`, whose room is reused.
void to_native(QStringView path, platform::NativeString& out);
/// The text of a native path or name, exact on the way back through to_native.
QString from_native(platform::NativeView path);

/// The program's command-line arguments, the program itself first, with paths exact as to_native
/// needs them (QCoreApplication::arguments() decodes POSIX bytes that are not UTF-8 lossily). Call
/// after the application object exists.
QStringList program_arguments(int argc, char* argv[]);

/// True when any entry (also a dangling link) exists at the path.
bool entry_exists(const QString& path);

/// The identity of the entry at the path itself (links are not followed), or nothing.
std::optional<FileIdentity> file_identity(const QString& path);

/// True when both paths lead to the same file (same identity). Two hard links of one file count as
/// the same; use names_own_entry to tell a name from another link.
bool same_entry(const QString& a, const QString& b);

/// True when `target` names the very directory entry at `source`: the same path, or, on a file
/// system that ignores letter case, a name in the same folder that differs only in case. Another
/// hard link of the same file is a different entry.
bool names_own_entry(const QString& source, const QString& target);

/// Answers, for many names of one folder, whether a name is surely free, from one listing of the
/// folder instead of one status read per name. A large list with its items spread over a few folders
/// is checked with a listing per folder.
class FolderListing
{
public:
    /// Lists `dir`. Where it cannot be listed, or the listing breaks off, no name is surely free,
    /// and callers check each name on its own.
    explicit FolderListing(const QString& dir);
    /// Takes the names of a complete listing that another reader of the folder (the scanner) made,
    /// all of them as the system gave them; answers as a listing of its own would.
    explicit FolderListing(const std::vector<QStringView>& names);

    /// True when renaming the entry `source_name` of this folder to `target_name` surely meets no
    /// other entry: nothing is listed under the target's name in any letter case, except the source
    /// itself. False means "look the target up".
    bool target_is_free(QStringView source_name, QStringView target_name) const;

private:
    bool listed_ = false;
    // Sorted hashes of the listed names as they are spelt and case-folded. Two names may share a
    // hash; that only ever sends a target to be looked up.
    std::vector<quint32> names_;
    std::vector<quint32> folded_;
};

/// The listings of the folders of one run, each folder listed once: the scanner hands over the
/// listings it makes anyway, and the target checks of the preview and of the plan read them instead
/// of listing the folder again. A listing is the folder as it was then; since an answer "surely free"
/// only ever leads to a rename that refuses to replace anything, a name taken since is still refused
/// by the system, but whoever changes the folders (a run) must stop using them. Safe to share
/// between threads.
class FolderListings
{
public:
    /// The listing of `dir`, made now when none is kept yet.
    std::shared_ptr<const FolderListing> listing(const QString& dir);
    /// The kept listing of `dir`, or none.
    std::shared_ptr<const FolderListing> kept(const QString& dir);
    /// Keeps the names of a complete listing of `dir` made elsewhere (all the names the system gave);
    /// they are read into a listing when first asked for. An earlier listing stays.
    void keep(const QString& dir, QStringList names);

private:
    std::mutex mutex_;
    QHash<QString, std::shared_ptr<const FolderListing>> by_folder_;
    QHash<QString, QStringList> unread_; // names kept, not yet asked for
};

/// A rename of the entry `source_name` to `target_name`, both in `folder`.
struct NameQuery
{
    QStringView folder; // the texts stay the caller's; they must outlive the call
    QStringView source_name;
    QStringView target_name;
};

/// FolderListing::target_is_free for many renames at once: a run of at least `min_per_folder`
/// queries in a row for one folder is answered from one listing of it; the others are answered
/// false ("look the target up"). Queries in list order keep a folder's items together. With
/// `listings`, a folder kept there is answered from its kept listing (whatever the number of
/// queries), and the listings made are kept there.
std::vector<bool> surely_free_targets(const std::vector<NameQuery>& queries, size_t min_per_folder = 8,
                                      FolderListings* listings = nullptr);

using FsStatus = platform::Status;

struct FsResult
{
    FsStatus status = FsStatus::Ok;
    QString message; // the operating system's text, or the collected texts of a folder copy
    bool ok() const { return status == FsStatus::Ok; }
};

/// Renames `from` to `to` in one step without ever replacing an existing entry; a case-only change
/// of a name on a file system that ignores case is carried out, through the temporary name `via`
/// where given (else one made up).
FsResult rename_no_replace(const QString& from, const QString& to, const QString& via = {});

/// rename_no_replace for the many renames of one batch. A rename within one folder goes through a
/// handle of that folder kept open from the previous call, which spares the system walking the whole
/// path twice per rename. The handle is dropped when this object renames the folder or one above it,
/// so the object is meant for one batch at a time: a folder moved by someone else while it runs keeps
/// its handle. Results are those of rename_no_replace.
class BatchRenamer
{
public:
    FsResult rename(const QString& from, const QString& to, const QString& via = {});
    /// The same for paths kept as folder and name: a rename within one kept folder joins no path.
    FsResult rename(const ItemPath& from, const ItemPath& to, const ItemPath& via = {});

private:
    /// Renames `from_name` to `to_name` in `folder` through the folder's handle; nothing where the
    /// handle cannot (the full routine then takes the paths), or where the target is taken.
    std::optional<platform::Result> rename_in_folder(QStringView folder, QStringView from_name, QStringView to_name);
    void forget();
    void forget_if_moved(const QString& from);

    QString folder_; // the folder whose handle is open
    platform::FolderRenamer handle_;
    platform::NativeString from_name_; // the names of the current rename, their room kept
    platform::NativeString to_name_;
};

/// Copies one file to a new entry `to`, refusing an existing one; keeps content, modification and
/// access times and permission bits. A partial copy is removed again.
FsResult copy_file(const QString& from, const QString& to);

/// Copies a folder with everything in it to the new folder `to` (missing parents are created; an
/// existing `to` is refused). Links inside are copied as links. When an entry fails, the partial
/// copy is removed again and the failing entries are collected into the message.
FsResult copy_folder(const QString& from, const QString& to);

/// Moves a file or folder into the user's trash.
FsResult move_to_trash(const QString& path);

} // namespace platform_fs

#endif
