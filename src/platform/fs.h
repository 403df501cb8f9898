#ifndef KESTRUNE_PLATFORM_FS_H
#define KESTRUNE_PLATFORM_FS_H

#include "platform/native.h"

#include <memory>
#include <optional>
#include <vector>

namespace platform {

/// True when any entry (also a dangling link) exists at the path.
bool entry_exists(const NativeString& path);

/// The status of the entry at `path`; links are followed when `follow_links` is set. On failure
/// nothing, with the reason in `error` when given.
std::optional<EntryStatus> status_of(const NativeString& path, bool follow_links, Result* error = nullptr);

/// One open folder, listed entry by entry. This is the one listing primitive of the program: the
/// scanner, the target checks and folder copies all read folders through it.
class Folder
{
public:
    Folder();
    ~Folder();
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;

    /// Opens the folder at `path` for listing.
    bool open(const NativeString& path);
    /// Opens the sub-folder `name` of the open folder `parent`. On POSIX it is opened relative to the
    /// parent's handle, so folders nested deeper than the system's path limit are still reached. A
    /// link is followed only when `follow_links` is set.
    bool open_child(const Folder& parent, const NativeString& name, bool follow_links = true);

    /// Why the last open or listing step failed; Ok when it did not.
    const Result& error() const { return error_; }

    /// Identity of the open folder itself.
    std::optional<FileIdentity> identity() const;

    /// Moves to the next entry, skipping the entries for the folder itself and its parent. False at
    /// the end and on a failure (then error() says why).
    bool next();
    /// The current entry's name; valid until the next call of next().
    NativeView name() const;
    /// The kind of the current entry as the listing itself gives it, without a status read; nothing
    /// for a link (whose target's kind needs a status read) and where the listing does not say.
    std::optional<Kind> listed_kind() const;
    /// Status of the current entry, links followed when `follow_links` is set.
    std::optional<EntryStatus> status(bool follow_links, Result* error = nullptr) const;

    /// The open folder's descriptor on POSIX (for calls relative to it); -1 on Windows.
    int native_handle() const;

private:
    bool adopt(int fd); // POSIX: takes over an open folder descriptor

    struct State;
    std::unique_ptr<State> state_;
    Result error_;
};

/// Renames `from` to `to` in one step without ever replacing an existing entry (renameat2 with
/// RENAME_NOREPLACE, or a status check then rename where a file system lacks it; MoveFileExW without
/// MOVEFILE_REPLACE_EXISTING on Windows). Another spelling of an existing name counts as taken.
Result rename_no_replace(const NativeString& from, const NativeString& to);

/// Renames within one folder through a handle of that folder kept open, which spares the system
/// walking the whole path twice per rename. Never replaces an existing entry.
class FolderRenamer
{
public:
    FolderRenamer();
    ~FolderRenamer();
    FolderRenamer(const FolderRenamer&) = delete;
    FolderRenamer& operator=(const FolderRenamer&) = delete;

    /// Opens `folder`; false when it cannot be opened.
    bool open(const NativeString& folder);
    void close();
    bool is_open() const;
    /// False once the file system refused the no-replace flag through a handle; callers then rename
    /// by whole paths.
    bool usable() const { return usable_; }

    /// Renames the entry `from_name` of the open folder to `to_name`.
    Result rename(const NativeString& from_name, const NativeString& to_name);

private:
    struct State;
    std::unique_ptr<State> state_;
    bool usable_ = true;
};

/// Copies one file to the new entry `to`, refusing an existing one; keeps content, modification and
/// access times and permission bits. A partial copy is removed again.
Result copy_file(const NativeString& from, const NativeString& to);

/// One entry that a folder copy could not copy.
struct CopyProblem
{
    NativeString path; // the source entry
    std::string message;
};

struct FolderCopyResult
{
    Result result;
    std::vector<CopyProblem> problems; // when result is not ok because of single entries
};

/// Copies a folder with everything in it to the new folder `to`; missing parents are created and an
/// existing `to` is refused. Links inside are copied as links (on Windows they are left out and
/// reported). When any entry fails, the copy made so far is removed again, so that a failed folder
/// copy leaves nothing behind; the failing entries are listed.
FolderCopyResult copy_folder(const NativeString& from, const NativeString& to);

/// Moves a file or folder into the user's trash (the freedesktop.org trash on POSIX, the recycle bin
/// on Windows).
Result move_to_trash(const NativeString& path);

/// Makes an open file's content durable (fsync, FlushFileBuffers); `fd` is a C runtime descriptor.
bool flush_file(int fd);

/// Makes the entries of a folder durable, so that a new name in it survives a crash. Windows has no
/// such call; there it does nothing.
void flush_folder(const NativeString& path);

} // namespace platform

#endif
