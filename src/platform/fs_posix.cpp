/*
 * Implements the file system operations on POSIX through descriptors and *at calls. Every failure
 * becomes a Result through from_errno, which keeps the errno and sorts it into a status. Folder
 * wraps a directory stream whose descriptor stays available for relative status and open calls.
 * copy_folder walks the source through Folder while TreeCopy creates entries relative to
 * destination folder descriptors, and any entry that fails makes the whole new tree be removed.
 * FolderRenamer::rename and the copies consult the test fault hook before touching the system.
 */
#include "platform/fault.h"
#include "platform/fs.h"
#include "platform/rename_internal.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <vector>

namespace platform {

namespace {

std::string error_text(int code)
{
    char buffer[256];
    // The GNU strerror_r returns the text, which need not be in the buffer.
    return ::strerror_r(code, buffer, sizeof buffer);
}

// Keeps the errno in code along with its text. EEXIST and ENOTEMPTY become Exists, the permission
// and busy codes AccessDenied, and ENOENT NotFound. Anything else is Failed.
Result from_errno(int code)
{
    Result result;
    result.code = code;
    result.message = error_text(code);
    switch (code) {
    case EEXIST:
    case ENOTEMPTY:
        result.status = Status::Exists;
        break;
    case EACCES:
    case EPERM:
    case EBUSY:
    case ETXTBSY:
        result.status = Status::AccessDenied;
        break;
    case ENOENT:
        result.status = Status::NotFound;
        break;
    default:
        result.status = Status::Failed;
        break;
    }
    return result;
}

Result failed(const char* message)
{
    Result result;
    result.status = Status::Failed;
    result.message = message;
    return result;
}

#ifndef RENAME_NOREPLACE
#define RENAME_NOREPLACE (1 << 0)
#endif

/// renameat2 with RENAME_NOREPLACE, both names relative to the folder handle `dir` (or AT_FDCWD).
int rename_noreplace_call(const char* from, const char* to, int dir = AT_FDCWD)
{
#ifdef SYS_renameat2
    // Called through syscall() so that a C library without the wrapper still gets the flag.
    return static_cast<int>(::syscall(SYS_renameat2, dir, from, dir, to, RENAME_NOREPLACE));
#else
    (void)from;
    (void)to;
    (void)dir;
    // Without the system call number, the no-replace rename is reported as unsupported, which
    // lacks_noreplace recognises.
    errno = ENOSYS;
    return -1;
#endif
}

// True for errors meaning the call or its flag is unsupported here, as opposed to a failure of
// this particular rename.
bool lacks_noreplace(int code)
{
    // FUSE exFAT answers EINVAL for the flag.
    return code == EINVAL || code == ENOSYS || code == EOPNOTSUPP;
}

FileTime file_time(const struct timespec& ts)
{
    return {static_cast<std::int64_t>(ts.tv_sec), static_cast<std::int32_t>(ts.tv_nsec)};
}

EntryStatus entry_status(const struct stat& st)
{
    EntryStatus s;
    s.kind = S_ISREG(st.st_mode)   ? Kind::File
             : S_ISDIR(st.st_mode) ? Kind::Folder
             : S_ISLNK(st.st_mode) ? Kind::Link
                                   : Kind::Other;
    s.size = static_cast<std::uint64_t>(st.st_size);
    s.created = file_time(st.st_ctim);
    s.modified = file_time(st.st_mtim);
    s.accessed = file_time(st.st_atim);
    s.identity = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
    s.links = static_cast<std::uint64_t>(st.st_nlink);
    s.mode = static_cast<std::uint32_t>(st.st_mode & 07777);
    return s;
}

// Closes the descriptor on leaving scope; -1, as a failed open leaves it, closes nothing.
struct FdCloser
{
    int fd = -1;
    ~FdCloser()
    {
        if (fd >= 0) {
            ::close(fd);
        }
    }
};

} // namespace

// Builds the Result a real failure would give: AccessDenied through EACCES, InUse through EBUSY
// (both become AccessDenied), NotFound through ENOENT.
Result fault_result(Fault fault)
{
    switch (fault) {
    case Fault::AccessDenied:
        return from_errno(EACCES);
    case Fault::InUse:
        return from_errno(EBUSY);
    case Fault::NotFound:
        break;
    }
    return from_errno(ENOENT);
}

bool entry_exists(const NativeString& path)
{
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

std::optional<EntryStatus> status_of(const NativeString& path, bool follow_links, Result* error)
{
    struct stat st;
    if ((follow_links ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st)) != 0) {
        if (error) {
            *error = from_errno(errno);
        }
        return std::nullopt;
    }
    return entry_status(st);
}

// ---- Listing

struct Folder::State
{
    // The stream owns fd: closedir closes it, so fd is never closed on its own.
    DIR* dir = nullptr;
    int fd = -1;
    // The entry readdir last returned; the next readdir may reuse its storage.
    const dirent* current = nullptr;
};

Folder::Folder() = default;

Folder::~Folder()
{
    if (state_ && state_->dir) {
        ::closedir(state_->dir);
    }
}

// Takes over fd as the new listing after dropping any earlier one. It must follow the open call
// directly, since a negative fd is reported from errno. A descriptor that fdopendir refuses is
// closed here.
bool Folder::adopt(int fd)
{
    if (state_ && state_->dir) {
        ::closedir(state_->dir);
    }
    state_.reset();
    if (fd < 0) {
        error_ = from_errno(errno);
        return false;
    }
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        error_ = from_errno(errno);
        ::close(fd);
        return false;
    }
    state_ = std::make_unique<State>();
    state_->dir = dir;
    state_->fd = fd;
    error_ = {};
    return true;
}

bool Folder::open(const NativeString& path)
{
    return adopt(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

std::optional<FileIdentity> Folder::identity() const
{
    struct stat st;
    if (!state_ || ::fstat(state_->fd, &st) != 0) {
        return std::nullopt;
    }
    return FileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

bool Folder::next()
{
    if (!state_) {
        return false;
    }
    for (;;) {
        // readdir returns null both at the end and on an error; only a cleared errno tells them
        // apart.
        errno = 0;
        const dirent* e = ::readdir(state_->dir);
        state_->current = e;
        if (!e) {
            if (errno != 0) {
                error_ = from_errno(errno); // a listing cut short
            }
            return false;
        }
        const char* n = e->d_name;
        if (n[0] == '.' && (n[1] == '\0' || (n[1] == '.' && n[2] == '\0'))) {
            continue;
        }
        return true;
    }
}

NativeView Folder::name() const
{
    return state_ && state_->current ? NativeView(state_->current->d_name) : NativeView();
}

std::optional<Kind> Folder::listed_kind() const
{
    if (!state_ || !state_->current) {
        return std::nullopt;
    }
    switch (state_->current->d_type) {
    case DT_REG:
        return Kind::File;
    case DT_DIR:
        return Kind::Folder;
    case DT_LNK:
    case DT_UNKNOWN: // some file systems leave the kind to a status read
        return std::nullopt;
    default:
        return Kind::Other;
    }
}

std::optional<EntryStatus> Folder::status(bool follow_links, Result* error) const
{
    struct stat st;
    if (!state_ || !state_->current ||
        ::fstatat(state_->fd, state_->current->d_name, &st, follow_links ? 0 : AT_SYMLINK_NOFOLLOW) != 0) {
        // With nothing open or no current entry the error is EBADF; otherwise it is the errno from
        // fstatat.
        if (error) {
            *error = from_errno(state_ && state_->current ? errno : EBADF);
        }
        return std::nullopt;
    }
    return entry_status(st);
}

// ---- Renames

Result raw_rename_no_replace(const NativeString& from, const NativeString& to)
{
    // Tries the no-replace rename first. Only when the kernel or file system lacks it does it
    // check the target with lstat and then call plain rename.
    if (rename_noreplace_call(from.c_str(), to.c_str()) == 0) {
        return {};
    }
    int code = errno;
    if (lacks_noreplace(code)) {
        // The file system lacks the flag: test, then rename.
        struct stat st;
        // lstat, so a dangling link at the target counts as taken.
        if (::lstat(to.c_str(), &st) == 0) {
            return from_errno(EEXIST);
        }
        if (errno != ENOENT) {
            return from_errno(errno);
        }
        if (::rename(from.c_str(), to.c_str()) == 0) {
            return {};
        }
        code = errno;
    }
    return from_errno(code);
}

struct FolderRenamer::State
{
    NativeString folder;
    int fd = -1;
};

FolderRenamer::FolderRenamer() = default;

FolderRenamer::~FolderRenamer()
{
    close();
}

#ifdef O_PATH
// O_PATH gives a handle usable for *at calls without needing read permission on the folder.
constexpr int folder_handle_flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
#else
constexpr int folder_handle_flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif

bool FolderRenamer::open(const NativeString& folder)
{
    close();
    const int fd = ::open(folder.c_str(), folder_handle_flags);
    if (fd < 0) {
        return false;
    }
    state_ = std::make_unique<State>();
    state_->folder = folder;
    state_->fd = fd;
    return true;
}

void FolderRenamer::close()
{
    if (state_) {
        ::close(state_->fd);
        state_.reset();
    }
}

bool FolderRenamer::is_open() const
{
    return state_ != nullptr;
}

Result FolderRenamer::rename(const NativeString& from_name, const NativeString& to_name)
{
    if (!state_) {
        return from_errno(EBADF);
    }
    if (fault_hook_installed()) {
        if (auto fault = take_fault(state_->folder + '/' + from_name, state_->folder + '/' + to_name)) {
            return *fault;
        }
    }
    announce_rename();
    if (rename_noreplace_call(from_name.c_str(), to_name.c_str(), state_->fd) == 0) {
        return {};
    }
    const int code = errno;
    if (lacks_noreplace(code)) {
        // Once the flag is refused, usable stays false for this object; this rename still returns
        // that code rather than falling back.
        usable_ = false;
    }
    return from_errno(code);
}

// ---- Copies

namespace {

// Copies up to size bytes with copy_file_range, whose null offsets advance both descriptors'
// positions. When no in-kernel copy is possible, read and write finish from the position reached.
// An empty source returns at once.
Result copy_data(int src, int dst, off_t size)
{
    off_t copied = 0;
    while (copied < size) {
        const ssize_t n = ::copy_file_range(src, nullptr, dst, nullptr, static_cast<size_t>(size - copied), 0);
        if (n > 0) {
            copied += n;
            continue;
        }
        if (n == 0) {
            return {}; // the file shrank meanwhile
        }
        if (errno == EINTR) {
            continue;
        }
        if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP && errno != EBADF) {
            return from_errno(errno);
        }
        break; // no in-kernel copy here; the offsets stand where it stopped
    }
    if (copied >= size) {
        return {};
    }
    // One 128 KiB buffer per thread, allocated on first use and kept.
    thread_local std::vector<char> buffer(1 << 17);
    for (;;) {
        // Reads until end of file, so data beyond size is copied too if the file grew.
        const ssize_t n = ::read(src, buffer.data(), buffer.size());
        if (n == 0) {
            return {};
        }
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return from_errno(errno);
        }
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::write(dst, buffer.data() + done, static_cast<size_t>(n - done));
            if (w < 0) {
                if (errno == EINTR) {
                    continue;
                }
                return from_errno(errno);
            }
            done += w;
        }
    }
}

// The umask can only be read by setting it, so it is set to 0 and restored once. The value is then
// cached for the process, and a later umask change is not seen.
mode_t process_umask()
{
    static const mode_t mask = [] {
        const mode_t m = ::umask(0);
        ::umask(m);
        return m;
    }();
    return mask;
}

// Copies the open regular file `src` to the new entry `name` in the folder `dir_fd`.
Result copy_open_file(int src, int dir_fd, const char* name)
{
    struct stat st;
    if (::fstat(src, &st) != 0) {
        return from_errno(errno);
    }
    if (!S_ISREG(st.st_mode)) {
        return S_ISDIR(st.st_mode) ? from_errno(EISDIR) : failed("不是普通文件");
    }
    // The new file is writable through this descriptor whatever its mode; only bits that the umask
    // took away need a chmod.
    const mode_t mode = st.st_mode & 0777;
    // O_EXCL refuses any existing entry, a link included, so the unlink below removes only a file
    // this call created.
    const int dst = ::openat(dir_fd, name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, mode);
    if (dst < 0) {
        return from_errno(errno);
    }
    Result result = copy_data(src, dst, st.st_size);
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    // chmod runs only when the umask cut bits off. Mode 0664 under umask 022 is created as 0644,
    // which differs, so fchmod restores 0664; under umask 002 the call is skipped.
    if (result.ok() && (mode & ~process_umask()) != mode && ::fchmod(dst, mode) != 0) {
        result = from_errno(errno);
    }
    // Times are set after the data, since writing changes the modification time.
    if (result.ok() && ::futimens(dst, times) != 0) {
        result = from_errno(errno);
    }
    // A failing close counts as an error too, since it can report a write that did not reach the
    // file.
    if (::close(dst) != 0 && result.ok()) {
        result = from_errno(errno);
    }
    if (!result.ok()) {
        ::unlinkat(dir_fd, name, 0); // our own unfinished copy
    }
    return result;
}

struct timespec timespec_of(const FileTime& t)
{
    struct timespec ts;
    ts.tv_sec = static_cast<time_t>(t.seconds);
    ts.tv_nsec = t.nanoseconds;
    return ts;
}

// Applied once a folder's contents are in: adding entries would change its modification time, and
// the source mode replaces the 0700 used while filling it. Failures are ignored.
void finish_folder(int dst, const EntryStatus& st)
{
    const struct timespec times[2] = {timespec_of(st.accessed), timespec_of(st.modified)};
    ::fchmod(dst, static_cast<mode_t>(st.mode));
    ::futimens(dst, times);
}

struct TreeCopy
{
    FileIdentity root; // the new folder, which is skipped when it lies inside its source
    std::vector<CopyProblem> problems;

    void fail(const NativeString& path, const std::string& message) { problems.push_back({path, message}); }

    // Each entry is offered to the fault hook first and read without following links. A failing
    // entry is recorded and skipped, so the rest are still copied. A listing cut short is recorded
    // against the folder itself.
    void copy(Folder& src, int dst, const NativeString& src_path)
    {
        while (src.next()) {
            const NativeView view = src.name();
            const NativeString name(view);
            const NativeString path = src_path + '/' + name;
            if (auto fault = take_fault(path)) {
                fail(path, fault->message);
                continue;
            }
            Result error;
            const std::optional<EntryStatus> status = src.status(false, &error);
            if (!status) {
                fail(path, error.message);
                continue;
            }
            copy_entry(src, dst, name, path, *status);
        }
        if (!src.error().ok()) {
            fail(src_path, src.error().message);
        }
    }

    void copy_entry(Folder& src, int dst, const NativeString& name, const NativeString& path, const EntryStatus& st)
    {
        const char* n = name.c_str();
        if (st.kind == Kind::Folder) {
            // Without this skip, copying a folder into one of its own sub-folders would descend
            // into the growing copy.
            if (st.identity == root) {
                return; // the copy itself, when it lies inside its source
            }
            if (::mkdirat(dst, n, 0700) != 0) {
                fail(path, error_text(errno));
                return;
            }
            Folder child;
            FdCloser child_dst{::openat(dst, n, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)};
            // open_child does not follow links here, so a folder replaced by a link after the
            // status read fails instead of being entered.
            if (!child.open_child(src, name, false) || child_dst.fd < 0) {
                fail(path, child.error().ok() ? error_text(errno) : child.error().message);
                return;
            }
            copy(child, child_dst.fd, path);
            finish_folder(child_dst.fd, st);
        } else if (st.kind == Kind::File) {
            // O_NOFOLLOW refuses a link put in place of the file, and O_NONBLOCK keeps the open
            // from waiting on a FIFO; copy_open_file then accepts only a regular file.
            FdCloser file{::openat(src.native_handle(), n, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY)};
            const Result copied = file.fd >= 0 ? copy_open_file(file.fd, dst, n) : from_errno(errno);
            if (!copied.ok()) {
                fail(path, copied.message);
            }
        } else if (st.kind == Kind::Link) {
            // Sized from the link's reported length plus a terminator, or PATH_MAX when that
            // length is 0. A result that fills the buffer may have been cut, so it is refused as
            // too long.
            std::vector<char> link(static_cast<size_t>(st.size > 0 ? st.size : PATH_MAX) + 1, '\0');
            const ssize_t len = ::readlinkat(src.native_handle(), n, link.data(), link.size());
            if (len < 0 || static_cast<size_t>(len) >= link.size()) {
                fail(path, error_text(len < 0 ? errno : ENAMETOOLONG));
                return;
            }
            link[static_cast<size_t>(len)] = '\0';
            if (::symlinkat(link.data(), dst, n) != 0) {
                fail(path, error_text(errno));
                return;
            }
            // Times go on the new link itself, not on its target; a failure here is ignored.
            const struct timespec times[2] = {timespec_of(st.accessed), timespec_of(st.modified)};
            ::utimensat(dst, n, times, AT_SYMLINK_NOFOLLOW);
        } else {
            fail(path, "不支持的文件类型");
        }
    }
};

// Removes everything inside the open folder `dir`, never following a link.
void remove_contents(int dir)
{
    // The listing gets its own descriptor, since closedir closes the one it is given and dir must
    // stay usable for the removals.
    const int list_fd = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* d = list_fd >= 0 ? ::fdopendir(list_fd) : nullptr;
    if (!d) {
        if (list_fd >= 0) {
            ::close(list_fd);
        }
        return;
    }
    // Names are all read first and removed after the stream is closed, so the removals do not
    // disturb the listing.
    std::vector<std::string> names;
    while (const dirent* e = ::readdir(d)) {
        const char* n = e->d_name;
        if (!(n[0] == '.' && (n[1] == '\0' || (n[1] == '.' && n[2] == '\0')))) {
            names.emplace_back(n);
        }
    }
    ::closedir(d);
    for (const std::string& name : names) {
        struct stat st;
        if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            continue;
        }
        // Folders are emptied through a no-follow descriptor and then removed; every failure is
        // skipped without a report.
        if (S_ISDIR(st.st_mode)) {
            FdCloser child{::openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)};
            if (child.fd >= 0) {
                remove_contents(child.fd);
            }
            ::unlinkat(dir, name.c_str(), AT_REMOVEDIR);
        } else {
            ::unlinkat(dir, name.c_str(), 0);
        }
    }
}

// Creates the missing folders above `path`, like mkdir -p for its parent.
int make_parents(const NativeString& path)
{
    // Makes each prefix that ends before a slash, searching from 1 so the root is skipped. For
    // /a/b/c it makes /a and /a/b but never c itself, and existing ones are accepted.
    for (size_t slash = path.find('/', 1); slash != NativeString::npos; slash = path.find('/', slash + 1)) {
        const NativeString prefix = path.substr(0, slash);
        if (::mkdir(prefix.c_str(), 0777) != 0 && errno != EEXIST) {
            return errno;
        }
    }
    return 0;
}

} // namespace

int Folder::native_handle() const
{
    return state_ ? state_->fd : -1;
}

bool Folder::open_child(const Folder& parent, const NativeString& name, bool follow_links)
{
    if (!parent.state_) {
        error_ = from_errno(EBADF);
        return false;
    }
    const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (follow_links ? 0 : O_NOFOLLOW);
    return adopt(::openat(parent.state_->fd, name.c_str(), flags));
}

Result copy_file(const NativeString& from, const NativeString& to)
{
    if (auto fault = take_fault(from, to)) {
        return *fault;
    }
    // O_NONBLOCK keeps a FIFO at `from` from blocking the open.
    FdCloser src{::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK)};
    if (src.fd < 0) {
        return from_errno(errno);
    }
    return copy_open_file(src.fd, AT_FDCWD, to.c_str());
}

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
    struct stat source_st;
    // Status comes from the opened descriptor, so the mode and times applied at the end belong to
    // the folder actually listed.
    if (::fstat(source.native_handle(), &source_st) != 0) {
        out.result = from_errno(errno);
        return out;
    }
    const EntryStatus st = entry_status(source_st);
    // The new folder stays private to this user (0700) until it is complete, so nobody else can put
    // an entry into it that a clean-up would then remove.
    if (::mkdir(to.c_str(), 0700) != 0) {
        // Only a missing parent leads to creating parents and retrying; any other failure,
        // including an existing `to`, is returned.
        if (errno != ENOENT) {
            out.result = from_errno(errno);
            return out;
        }
        if (const int code = make_parents(to)) {
            out.result = from_errno(code);
            return out;
        }
        if (::mkdir(to.c_str(), 0700) != 0) {
            out.result = from_errno(errno);
            return out;
        }
    }
    FdCloser dst{::open(to.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)};
    TreeCopy tree;
    struct stat root;
    if (dst.fd < 0 || ::fstat(dst.fd, &root) != 0) {
        out.result = from_errno(errno);
        return out;
    }
    // Identity of the new folder, so TreeCopy can skip it when `to` lies inside `from`.
    tree.root = entry_status(root).identity;
    tree.copy(source, dst.fd, from);
    // Any recorded problem undoes the whole copy. The result is a failure with an empty message,
    // and the failing entries are listed in problems.
    if (!tree.problems.empty()) {
        remove_contents(dst.fd);
        ::rmdir(to.c_str());
        out.result = failed("");
        out.problems = std::move(tree.problems);
        return out;
    }
    finish_folder(dst.fd, st);
    return out;
}

// ---- Durability

bool flush_file(int fd)
{
    return ::fsync(fd) == 0;
}

void flush_folder(const NativeString& path)
{
    FdCloser fd{::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    if (fd.fd >= 0) {
        ::fsync(fd.fd);
    }
}

} // namespace platform
