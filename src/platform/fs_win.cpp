/*
 * Implements the platform file-system layer on Win32: status reads, folder listing, renames, file
 * and folder-tree copies and flushing, with paths passed through extended_path before they reach
 * the system. Folder wraps a FindFirstFileExW search whose first entry is fetched by open and
 * handed out by the first call to next; name, listed_kind and status then describe the current
 * entry until the listing is done. TreeCopy walks a Folder recursively and collects problems
 * instead of stopping, and copy_folder removes the partial copy when any problem arose. System
 * errors become Result values through from_system.
 */
#include "platform/fault.h"
#include "platform/fs.h"
#include "platform/rename_internal.h"
#include "platform/win_path.h"

#include <windows.h>

#include <io.h>

namespace platform {

namespace {

// Handles opened here share read, write and delete access, so holding one briefly does not block
// other users of the same entry.
constexpr DWORD share_all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Builds a Result with Status::Failed and the given text; code stays 0.
Result failed(const char* message)
{
    Result result;
    result.status = Status::Failed;
    result.message = message;
    return result;
}

FileTime file_time(const FILETIME& ft)
{
    // FILETIME counts 100 ns ticks since 1601-01-01.
    const std::int64_t ticks =
        static_cast<std::int64_t>((static_cast<std::uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime) -
        INT64_C(116444736000000000);
    // Division truncates toward zero, so before 1970 the remainder is negative; moving one second
    // down keeps nanoseconds in 0..999999999 as FileTime requires. Example: ticks -5 gives seconds
    // 0 and rest -5, then seconds -1 and rest 9999995, which is 999999500 ns.
    std::int64_t seconds = ticks / 10000000;
    std::int64_t rest = ticks % 10000000;
    if (rest < 0) {
        rest += 10000000;
        --seconds;
    }
    return {seconds, static_cast<std::int32_t>(rest * 100)};
}

Kind kind_of(DWORD attributes)
{
    // A reparse point counts as a link even when it also carries the directory attribute, so this
    // check comes first.
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        return Kind::Link;
    }
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? Kind::Folder : Kind::File;
}

// Opens the entry with no access rights, just enough to query it, and fills an EntryStatus from
// GetFileInformationByHandle. On failure the system code goes to *error when error is not null,
// and nullopt is returned.
std::optional<EntryStatus> status_by_handle(const NativeString& path, bool follow_links, Result* error)
{
    // FILE_FLAG_BACKUP_SEMANTICS opens folders too; FILE_FLAG_OPEN_REPARSE_POINT keeps links unresolved.
    const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (follow_links ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
    HANDLE h = CreateFileW(extended_path(path).c_str(), 0, share_all, nullptr, OPEN_EXISTING, flags, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        if (error) {
            *error = from_system(GetLastError());
        }
        return std::nullopt;
    }
    BY_HANDLE_FILE_INFORMATION info;
    const BOOL ok = GetFileInformationByHandle(h, &info);
    // The error code is read before CloseHandle, which could overwrite the last error.
    const DWORD code = GetLastError();
    CloseHandle(h);
    if (!ok) {
        if (error) {
            *error = from_system(code);
        }
        return std::nullopt;
    }
    EntryStatus s;
    // When links are followed the handle refers to the target, so only the directory bit decides;
    // otherwise a reparse point is reported as Kind::Link.
    s.kind = follow_links ? ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? Kind::Folder : Kind::File)
                          : kind_of(info.dwFileAttributes);
    s.size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    s.created = file_time(info.ftCreationTime);
    s.modified = file_time(info.ftLastWriteTime);
    s.accessed = file_time(info.ftLastAccessTime);
    // Volume serial plus the 64-bit file index form the identity that TreeCopy compares to
    // recognise its own destination.
    s.identity.device = info.dwVolumeSerialNumber;
    s.identity.inode = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    s.links = info.nNumberOfLinks;
    s.mode = info.dwFileAttributes;
    return s;
}

// Reads the last access and last write times; creation time is passed as null and not read.
// FILE_FLAG_BACKUP_SEMANTICS lets this work on folders. Returns false when the entry can't be
// opened or queried.
bool read_times(const NativeString& path, FILETIME& accessed, FILETIME& modified)
{
    HANDLE h = CreateFileW(extended_path(path).c_str(), FILE_READ_ATTRIBUTES, share_all, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        return false;
    }
    const BOOL ok = GetFileTime(h, nullptr, &accessed, &modified);
    CloseHandle(h);
    return ok;
}

// Sets only the access and write times, leaving the creation time unchanged; returns false when
// the entry can't be opened or set.
bool write_times(const NativeString& path, const FILETIME& accessed, const FILETIME& modified)
{
    HANDLE h = CreateFileW(extended_path(path).c_str(), FILE_WRITE_ATTRIBUTES, share_all, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        return false;
    }
    const BOOL ok = SetFileTime(h, nullptr, &accessed, &modified);
    CloseHandle(h);
    return ok;
}

NativeString joined(const NativeString& folder, NativeView name)
{
    NativeString path = folder;
    if (!path.empty() && path.back() != L'\\' && path.back() != L'/') {
        path += L'\\';
    }
    path.append(name);
    return path;
}

} // namespace

// Turns a Fault into the Result that from_system gives for the matching Win32 error; NotFound, and
// any value not listed, ends at ERROR_FILE_NOT_FOUND.
Result fault_result(Fault fault)
{
    switch (fault) {
    case Fault::AccessDenied:
        return from_system(ERROR_ACCESS_DENIED);
    case Fault::InUse:
        return from_system(ERROR_SHARING_VIOLATION);
    case Fault::NotFound:
        break;
    }
    return from_system(ERROR_FILE_NOT_FOUND);
}

bool entry_exists(const NativeString& path)
{
    // Any entry whose attributes can be read counts, whatever its kind; a read that fails for any
    // reason reports false.
    return GetFileAttributesW(extended_path(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::optional<EntryStatus> status_of(const NativeString& path, bool follow_links, Result* error)
{
    return status_by_handle(path, follow_links, error);
}

// ---- Listing

struct Folder::State
{
    NativeString path;
    // Search handle from FindFirstFileExW; it stays INVALID_HANDLE_VALUE when the folder matched
    // nothing.
    HANDLE find = INVALID_HANDLE_VALUE;
    WIN32_FIND_DATAW data;
    bool first = true; // data holds the first entry, not yet handed out
    // Set once the listing is exhausted or has failed; name, listed_kind and status give nothing
    // for the entry after that.
    bool done = false;
};

Folder::Folder() = default;

Folder::~Folder()
{
    // Only a live search handle is closed; an empty listing or a failed open holds none.
    if (state_ && state_->find != INVALID_HANDLE_VALUE) {
        FindClose(state_->find);
    }
}

// Lists path by searching for path\* with basic data and large fetches. On success it replaces any
// earlier state and clears error_; on failure it keeps the system error in error_ and drops the
// state, so next then returns false.
bool Folder::open(const NativeString& path)
{
    auto state = std::make_unique<State>();
    state->path = path;
    const NativeString pattern = extended_path(joined(path, L"*"));
    state->find = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &state->data, FindExSearchNameMatch, nullptr,
                                   FIND_FIRST_EX_LARGE_FETCH);
    if (state->find == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        // ERROR_FILE_NOT_FOUND means the search matched nothing, which still counts as a
        // successful, empty listing.
        if (code != ERROR_FILE_NOT_FOUND) {
            // ERROR_DIRECTORY, the code for a path that is not a folder, is reported as a missing
            // path.
            error_ = from_system(code == ERROR_DIRECTORY ? ERROR_PATH_NOT_FOUND : code);
            state_.reset();
            return false;
        }
        state->done = true; // a volume root without entries
    }
    state_ = std::move(state);
    error_ = {};
    return true;
}

// Opens name inside the parent's path. With follow_links false a child that is a reparse point is
// refused with ERROR_CANT_ACCESS_FILE; if its attributes can't be read the check is skipped and
// open reports the error.
bool Folder::open_child(const Folder& parent, const NativeString& name, bool follow_links)
{
    if (!parent.state_) {
        error_ = from_system(ERROR_INVALID_HANDLE);
        return false;
    }
    const NativeString path = joined(parent.state_->path, name);
    if (!follow_links) {
        const DWORD attributes = GetFileAttributesW(extended_path(path).c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
            error_ = from_system(ERROR_CANT_ACCESS_FILE);
            return false;
        }
    }
    return open(path);
}

std::optional<FileIdentity> Folder::identity() const
{
    if (!state_) {
        return std::nullopt;
    }
    // The folder is read again by path, following links, so the identity is that of whatever the
    // path leads to now; nullopt when not open or when the read fails.
    const auto s = status_by_handle(state_->path, true, nullptr);
    return s ? std::optional<FileIdentity>(s->identity) : std::nullopt;
}

// Advances to the next entry other than . and ..; the first call hands out the entry fetched by
// open. Returns false at the end or on a search error, the latter also kept in error_, and done
// stays set from then on.
bool Folder::next()
{
    if (!state_) {
        return false;
    }
    while (!state_->done) {
        if (state_->first) {
            state_->first = false;
        } else if (!FindNextFileW(state_->find, &state_->data)) {
            const DWORD code = GetLastError();
            state_->done = true;
            if (code != ERROR_NO_MORE_FILES) {
                error_ = from_system(code);
            }
            return false;
        }
        const wchar_t* n = state_->data.cFileName;
        if (n[0] == L'.' && (n[1] == L'\0' || (n[1] == L'.' && n[2] == L'\0'))) {
            continue;
        }
        return true;
    }
    return false;
}

NativeView Folder::name() const
{
    // The view points into the state's find data, so it is valid only until the next call to next
    // or open.
    return state_ && !state_->done ? NativeView(state_->data.cFileName) : NativeView();
}

std::optional<Kind> Folder::listed_kind() const
{
    // Reparse points give nullopt because the listing alone doesn't tell what they lead to; a
    // status read is needed instead.
    if (!state_ || state_->done || (state_->data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        return std::nullopt;
    }
    return kind_of(state_->data.dwFileAttributes);
}

std::optional<EntryStatus> Folder::status(bool follow_links, Result* error) const
{
    if (!state_ || state_->done) {
        if (error) {
            *error = from_system(ERROR_INVALID_HANDLE);
        }
        return std::nullopt;
    }
    const WIN32_FIND_DATAW& d = state_->data;
    if (d.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        // The listing describes the link itself; its target needs a status read of its own.
        return status_by_handle(joined(state_->path, d.cFileName), follow_links, error);
    }
    // A plain entry is described from the listing data without opening it, so identity and links
    // keep their defaults.
    EntryStatus s;
    s.kind = kind_of(d.dwFileAttributes);
    s.size = (static_cast<std::uint64_t>(d.nFileSizeHigh) << 32) | d.nFileSizeLow;
    s.created = file_time(d.ftCreationTime);
    s.modified = file_time(d.ftLastWriteTime);
    s.accessed = file_time(d.ftLastAccessTime);
    s.mode = d.dwFileAttributes;
    return s;
}

int Folder::native_handle() const
{
    // A Windows listing has no descriptor, so -1 is returned here and adopt returns false for any
    // fd.
    return -1;
}

bool Folder::adopt(int fd)
{
    (void)fd;
    return false;
}

// ---- Renames

Result raw_rename_no_replace(const NativeString& from, const NativeString& to)
{
    // Without MOVEFILE_REPLACE_EXISTING the call fails with ERROR_ALREADY_EXISTS for a taken name, in
    // any letter case; a case-only change of the entry's own name is carried out.
    if (MoveFileExW(extended_path(from).c_str(), extended_path(to).c_str(), 0)) {
        return {};
    }
    return from_system(GetLastError());
}

struct FolderRenamer::State
{
    NativeString folder;
};

FolderRenamer::FolderRenamer() = default;

FolderRenamer::~FolderRenamer() = default;

bool FolderRenamer::open(const NativeString& folder)
{
    // Windows renames by path only; the folder is kept to join the names.
    state_ = std::make_unique<State>();
    state_->folder = folder;
    return true;
}

void FolderRenamer::close()
{
    state_.reset();
}

bool FolderRenamer::is_open() const
{
    return state_ != nullptr;
}

Result FolderRenamer::rename(const NativeString& from_name, const NativeString& to_name)
{
    // Both names are joined to the folder kept by open; without it ERROR_INVALID_HANDLE is
    // returned.
    if (!state_) {
        return from_system(ERROR_INVALID_HANDLE);
    }
    return rename_no_replace(joined(state_->folder, from_name), joined(state_->folder, to_name));
}

// ---- Copies

Result copy_file(const NativeString& from, const NativeString& to)
{
    // When take_fault yields a result for these paths, that result is returned before anything is
    // touched.
    if (auto fault = take_fault(from, to)) {
        return *fault;
    }
    FILETIME accessed;
    FILETIME modified;
    // If the times can't be read the copy still goes ahead; only the time restore at the end is
    // skipped.
    const bool have_times = read_times(from, accessed, modified);
    // CopyFileW keeps the attributes and the modification time; bFailIfExists refuses a taken name.
    if (!CopyFileW(extended_path(from).c_str(), extended_path(to).c_str(), TRUE)) {
        return from_system(GetLastError());
    }
    if (have_times) {
        // Reapplies the source's access and write times; the outcome of write_times is ignored.
        write_times(to, accessed, modified);
    }
    return {};
}

namespace {

// root holds the identity of the destination folder, so a copy placed inside its own source is not
// copied into itself. problems gathers one entry per failed path, and copying goes on past each
// one.
struct TreeCopy
{
    FileIdentity root;
    std::vector<CopyProblem> problems;

    void fail(const NativeString& path, const std::string& message) { problems.push_back({path, message}); }

    // Copies every entry of src into dst_path, recursing into subfolders; links are never followed
    // or copied. A folder's times are set only after its contents are written, since adding
    // entries changes its last write time.
    void copy(Folder& src, const NativeString& src_path, const NativeString& dst_path)
    {
        while (src.next()) {
            const NativeString name(src.name());
            const NativeString path = joined(src_path, name);
            const NativeString target = joined(dst_path, name);
            Result error;
            // Links are not followed, so a link is seen as Kind::Link here and skipped below.
            const std::optional<EntryStatus> status = src.status(false, &error);
            if (!status) {
                fail(path, error.message);
                continue;
            }
            if (status->kind == Kind::Link) {
                fail(path, "链接未复制");
                continue;
            }
            if (status->kind != Kind::Folder) {
                const Result copied = copy_file(path, target);
                if (!copied.ok()) {
                    fail(path, copied.message);
                }
                continue;
            }
            // A read by handle is needed because status built from listing data carries no
            // identity.
            const auto id = status_of(path, false);
            if (id && id->identity == root) {
                continue; // the copy itself, when it lies inside its source
            }
            if (auto fault = take_fault(path)) {
                fail(path, fault->message);
                continue;
            }
            if (!CreateDirectoryW(extended_path(target).c_str(), nullptr)) {
                fail(path, from_system(GetLastError()).message);
                continue;
            }
            Folder child;
            // With follow_links false, open_child refuses the folder if it is a reparse point by
            // the time it is opened.
            if (!child.open_child(src, name, false)) {
                fail(path, child.error().message);
                continue;
            }
            copy(child, path, target);
            FILETIME accessed;
            FILETIME modified;
            if (read_times(path, accessed, modified)) {
                write_times(target, accessed, modified);
            }
        }
        // A listing that ended on an error is recorded against the folder itself.
        if (!src.error().ok()) {
            fail(src_path, src.error().message);
        }
    }
};

// Removes the folder `path` with everything in it, never following a link.
void remove_tree(const NativeString& path)
{
    Folder folder;
    if (folder.open(path)) {
        // Entries are gathered before any is deleted, so the listing isn't changed while it is
        // read. Links and entries whose status can't be read count as non-folders and are deleted
        // as entries, not walked.
        std::vector<std::pair<NativeString, bool>> entries;
        while (folder.next()) {
            const auto s = folder.status(false);
            entries.emplace_back(NativeString(folder.name()), s && s->kind == Kind::Folder);
        }
        for (const auto& [name, is_folder] : entries) {
            const NativeString child = joined(path, name);
            if (is_folder) {
                remove_tree(child);
            } else {
                // Clearing the attributes first lets a read-only file be deleted; errors from both
                // calls are ignored.
                SetFileAttributesW(extended_path(child).c_str(), FILE_ATTRIBUTE_NORMAL);
                DeleteFileW(extended_path(child).c_str());
            }
        }
    }
    // Runs even when the listing could not be opened; its result is ignored.
    RemoveDirectoryW(extended_path(path).c_str());
}

// Creates the missing folders above `path`.
DWORD make_parents(const NativeString& path)
{
    const size_t last = path.find_last_of(L"\\/");
    // No separator, or only a leading one, leaves no parent to create.
    if (last == NativeString::npos || last == 0) {
        return ERROR_SUCCESS;
    }
    const NativeString parent = path.substr(0, last);
    if (parent.size() <= 3 && parent.size() >= 2 && parent[1] == L':') {
        return ERROR_SUCCESS; // a drive root
    }
    const DWORD attributes = GetFileAttributesW(extended_path(parent).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        // An existing ancestor that is not a folder stops the walk with ERROR_DIRECTORY.
        return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? ERROR_SUCCESS : ERROR_DIRECTORY;
    }
    if (const DWORD code = make_parents(parent)) {
        return code;
    }
    // ERROR_ALREADY_EXISTS is accepted, so a folder that appeared after the attribute check does
    // not count as a failure.
    if (!CreateDirectoryW(extended_path(parent).c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
        return GetLastError();
    }
    return ERROR_SUCCESS;
}

} // namespace

// Copies the tree at from into a new folder to; to must not exist yet, since CreateDirectoryW
// fails when it does. Missing parents of to are created and stay in place on failure. Any problem
// in the tree removes the whole copy and returns Status::Failed with the list of problems.
FolderCopyResult copy_folder(const NativeString& from, const NativeString& to)
{
    FolderCopyResult out;
    if (auto fault = take_fault(from, to)) {
        out.result = *fault;
        return out;
    }
    Folder source;
    if (!source.open(from)) {
        out.result = source.error();
        return out;
    }
    if (const DWORD code = make_parents(to)) {
        out.result = from_system(code);
        return out;
    }
    if (!CreateDirectoryW(extended_path(to).c_str(), nullptr)) {
        out.result = from_system(GetLastError());
        return out;
    }
    TreeCopy tree;
    // The identity of the new folder, read before copying, lets TreeCopy skip it when to lies
    // inside from; if the read fails the default identity is used.
    const auto root = status_of(to, false);
    tree.root = root ? root->identity : FileIdentity();
    tree.copy(source, from, to);
    if (!tree.problems.empty()) {
        remove_tree(to);
        out.result = failed("");
        out.problems = std::move(tree.problems);
        return out;
    }
    FILETIME accessed;
    FILETIME modified;
    // The root's times are set last, after all its contents are written.
    if (read_times(from, accessed, modified)) {
        write_times(to, accessed, modified);
    }
    return out;
}

// ---- Durability

bool flush_file(int fd)
{
    // Maps the C runtime descriptor to its Win32 handle; -1 means fd is not an open descriptor.
    const intptr_t handle = _get_osfhandle(fd);
    return handle != -1 && FlushFileBuffers(reinterpret_cast<HANDLE>(handle)) != 0;
}

// Does nothing on Windows; folder entries are not flushed.
void flush_folder(const NativeString& path)
{
    (void)path;
}

} // namespace platform
