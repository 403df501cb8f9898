/*
 * Implements the file operations of the platform layer: renames that refuse to replace an existing
 * entry, copies of files and folder trees that keep modes and times, moves to the trash, entry
 * identity checks, and a hashed folder listing that answers whether a target name is surely free.
 * Every public operation first asks take_fault, so an injected fault table can make chosen paths
 * fail a set number of times, and a planned kill can end the process at a chosen rename. Windows
 * builds use Win32 calls; other builds use POSIX calls, mostly relative to open folder
 * descriptors. BatchRenamer keeps one folder handle open across renames within that folder and
 * hands anything else to rename_no_replace.
 */
#include "utils/platform_fs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QStringList>

#include <algorithm>
#include <numeric>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <vector>
#endif

namespace platform_fs {

namespace {

// A fault to report for one exact path text, with how many more operations on that path should
// still receive it.
struct PendingFault
{
    Fault fault;
    int remaining;
};

// Function-local static, so the table is built on first use; keys are compared as exact path text.
QHash<QString, PendingFault>& pending_faults()
{
    static QHash<QString, PendingFault> faults;
    return faults;
}

// Read on every operation; kept apart from the table so that the common case costs one test.
bool g_faults_active = false;
int g_renames_before_kill = 0; // 0: no kill planned

/// Counts one rename towards a planned kill; the process ends here when its turn has come.
void count_rename_towards_kill()
{
    // The decrement happens only while a kill is planned. After kill_before_rename(3), the first
    // two renames go ahead and the third call ends the process before its rename is tried.
    if (g_renames_before_kill > 0 && --g_renames_before_kill == 0) {
#ifdef Q_OS_WIN
        TerminateProcess(GetCurrentProcess(), 9);
#else
        ::raise(SIGKILL);
#endif
    }
}

// Each platform branch below defines this, turning a fault into that platform's own error result.
FsResult fault_result(Fault fault);

// Consumes one count of the path's fault. With a count of 2, the first two calls fail and the
// third finds nothing. When the last count is used the entry is dropped, and the flag stays on
// only while faults remain or a kill is planned.
std::optional<FsResult> take_fault(const QString& path)
{
    if (!g_faults_active) {
        return std::nullopt;
    }
    auto it = pending_faults().find(path);
    if (it == pending_faults().end()) {
        return std::nullopt;
    }
    const FsResult result = fault_result(it->fault);
    if (--it->remaining <= 0) {
        pending_faults().erase(it);
        g_faults_active = !pending_faults().isEmpty() || g_renames_before_kill > 0;
    }
    return result;
}

// Only when `a` has no fault is `b` consulted, so one call uses up at most one count.
std::optional<FsResult> take_fault(const QString& a, const QString& b)
{
    if (auto fault = take_fault(a)) {
        return fault;
    }
    return take_fault(b);
}

// Success is the default FsResult (the `return {}` used throughout), so only failures are built
// here.
FsResult failure(FsStatus status, const QString& message)
{
    FsResult result;
    result.status = status;
    result.message = message;
    return result;
}

// A folder copy goes on past failing entries; the item then shows the first few of them.
QString summarise(const QStringList& errors)
{
    // With 7 errors, the first 5 are joined by "; " and a note with the total of 7 follows.
    const int shown = 5;
    QString text = errors.mid(0, shown).join(QStringLiteral("; "));
    if (errors.size() > shown) {
        text += QStringLiteral(" 等 %1 处错误").arg(errors.size());
    }
    return text;
}

FsResult raw_rename_no_replace(const QString& from, const QString& to);

// Some file systems resolve a case variant of a name to the entry itself, so the new spelling is
// reached through a temporary name; each step still refuses to replace anything.
FsResult rename_via_temporary(const QString& from, const QString& to, const QString& via)
{
    const QString dir = QFileInfo(from).path();
    // Eight attempts. Only the first may use `via`; later attempts use random names.
    for (int attempt = 0; attempt < 8; ++attempt) {
        // The caller's name first: its journal knows it.
        const QString temporary = attempt == 0 && !via.isEmpty()
                                      ? via
                                      : dir + QStringLiteral("/.kestrune-case-%1")
                                                  .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
        const FsResult first = raw_rename_no_replace(from, temporary);
        if (first.status == FsStatus::Exists) {
            continue;
        }
        if (!first.ok()) {
            return first;
        }
        const FsResult second = raw_rename_no_replace(temporary, to);
        if (!second.ok()) {
            raw_rename_no_replace(temporary, from);
        }
        return second;
    }
    // Reached only when all eight temporary names were taken.
    return failure(FsStatus::Failed, QStringLiteral("无法找到可用的临时名称"));
}

} // namespace

namespace {

constexpr size_t fnv_offset = 1469598103934665603ULL;
constexpr size_t fnv_prime = 1099511628211ULL;

/// Hashes of a name, as spelt and with every code point case-folded, made without building texts.
struct NameHashes
{
    size_t spelt = fnv_offset;
    size_t folded = fnv_offset;

    void add(uint code_point)
    {
        spelt = (spelt ^ code_point) * fnv_prime;
        // Folding per code point gives "ABC" and "abc" one folded hash while their spelt hashes
        // differ.
        folded = (folded ^ QChar::toCaseFolded(code_point)) * fnv_prime;
    }
};

NameHashes hashes_of(QStringView name)
{
    NameHashes h;
    for (qsizetype i = 0; i < name.size(); ++i) {
        uint c = name.at(i).unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < name.size() && name.at(i + 1).isLowSurrogate()) {
            // A surrogate pair is joined into one code point. An unpaired surrogate is hashed as
            // it stands.
            c = QChar::surrogateToUcs4(ushort(c), name.at(++i).unicode());
        }
        h.add(c);
    }
    return h;
}

/// The same hashes for a name as the file system spells it (plain ASCII needs no decoding).
NameHashes hashes_of(const char* native)
{
    NameHashes h;
    const char* p = native;
    for (; *p; ++p) {
        if (static_cast<unsigned char>(*p) >= 0x80) {
            return hashes_of(QFile::decodeName(native));
        }
    }
    for (p = native; *p; ++p) {
        h.add(static_cast<unsigned char>(*p));
    }
    return h;
}

// Needs `sorted` in ascending order, which the FolderListing constructor ensures by sorting both
// hash lists.
bool holds(const std::vector<size_t>& sorted, size_t value)
{
    return std::binary_search(sorted.begin(), sorted.end(), value);
}

} // namespace

// Hash collisions can only make this answer false, never wrongly true. A missing folded hash
// proves that no entry matches the target apart from case.
bool FolderListing::target_is_free(QStringView source_name, QStringView target_name) const
{
    // An unfinished listing, or a target that is not a single plain name, cannot be vouched for,
    // so the answer is "not surely free".
    if (!listed_ || target_name.contains(QLatin1Char('/')) || target_name == QLatin1String(".") ||
        target_name == QLatin1String("..")) {
        return false;
    }
    const NameHashes target = hashes_of(target_name);
    if (holds(names_, target.spelt)) {
        return false;
    }
    // folded_ is sorted, so this range spans every listed entry that folds to the target's hash.
    const auto variants = std::equal_range(folded_.begin(), folded_.end(), target.folded);
    if (variants.first == variants.second) {
        return true;
    }
    // The only case variant is the source itself: the target is free where case matters, and is the
    // source itself where it does not; either way no other entry is met.
    return variants.second - variants.first == 1 && holds(names_, hashes_of(source_name).spelt) &&
           source_name.compare(target_name, Qt::CaseInsensitive) == 0;
}

// Groups queries by runs of equal consecutive folder text, not by sorting. A run shorter than
// min_per_folder, or one with an empty folder, stays false and no listing is made. With min 3 and
// folders A,A,B,A,A,A, only the last run of three gets one listing.
std::vector<bool> surely_free_targets(const std::vector<NameQuery>& queries, size_t min_per_folder)
{
    std::vector<bool> result(queries.size(), false);
    for (size_t begin = 0; begin < queries.size();) {
        const QStringView folder = queries[begin].folder;
        size_t end = begin + 1;
        while (end < queries.size() && queries[end].folder == folder) {
            ++end;
        }
        if (end - begin >= min_per_folder && !folder.isEmpty()) {
            const FolderListing listing(folder.toString());
            for (size_t i = begin; i < end; ++i) {
                result[i] = listing.target_is_free(queries[i].source_name, queries[i].target_name);
            }
        }
        begin = end;
    }
    return result;
}

#ifdef Q_OS_WIN

namespace {

// A long path that starts with a drive letter, such as "C:\x", becomes "\\?\C:\x". A long UNC path
// "\\srv\share" becomes "\\?\UNC\srv\share". Relative paths are left as they are.
std::wstring native(const QString& path)
{
    QString p = QDir::toNativeSeparators(path);
    // Paths past MAX_PATH need the \\?\ prefix (CreateDirectoryW stops 12 characters earlier).
    if (p.size() >= MAX_PATH - 12) {
        if (p.startsWith(QLatin1String("\\\\")) && !p.startsWith(QLatin1String("\\\\?\\"))) {
            p = QStringLiteral("\\\\?\\UNC\\") + p.mid(2);
        } else if (p.size() > 2 && p.at(1) == QLatin1Char(':')) {
            p.prepend(QStringLiteral("\\\\?\\"));
        }
    }
    return p.toStdWString();
}

// The system text has its trailing line break trimmed. When FormatMessageW yields nothing, the
// bare code number is used instead.
QString system_message(DWORD code)
{
    LPWSTR buffer = nullptr;
    const DWORD length =
        FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_ALLOCATE_BUFFER,
                       nullptr, code, 0, reinterpret_cast<LPWSTR>(&buffer), 0, nullptr);
    QString text = length ? QString::fromWCharArray(buffer, int(length)).trimmed() : QString::number(code);
    LocalFree(buffer);
    return text;
}

// Folds Windows codes into the few statuses that callers test. Sharing and lock violations count
// as access denied, and any other code is a plain failure carrying the system text.
FsResult from_system(DWORD code)
{
    FsStatus status = FsStatus::Failed;
    switch (code) {
    case ERROR_ALREADY_EXISTS:
    case ERROR_FILE_EXISTS:
        status = FsStatus::Exists;
        break;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        status = FsStatus::AccessDenied;
        break;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
        status = FsStatus::NotFound;
        break;
    default:
        break;
    }
    return failure(status, system_message(code));
}

// InUse is reported as a sharing violation. NotFound, and any value not listed, falls through to
// file-not-found.
FsResult fault_result(Fault fault)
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

// The kill is counted before the attempt, so the rename on which the process ends never takes
// place.
FsResult raw_rename_no_replace(const QString& from, const QString& to)
{
    count_rename_towards_kill();
    // Without MOVEFILE_REPLACE_EXISTING the call fails with ERROR_ALREADY_EXISTS for a taken name.
    if (MoveFileExW(native(from).c_str(), native(to).c_str(), 0)) {
        return {};
    }
    return from_system(GetLastError());
}

// Attribute-read access with full sharing is enough for this, and backup semantics let folders be
// opened. Creation time is not read, so only access and modification times travel.
bool read_times(const QString& path, FILETIME& accessed, FILETIME& modified)
{
    HANDLE h =
        CreateFileW(native(path).c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        return false;
    }
    const BOOL ok = GetFileTime(h, nullptr, &accessed, &modified);
    CloseHandle(h);
    return ok;
}

// Best effort: a failure to open the handle or to set the times is ignored.
void write_times(const QString& path, const FILETIME& accessed, const FILETIME& modified)
{
    HANDLE h =
        CreateFileW(native(path).c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
        SetFileTime(h, nullptr, &accessed, &modified);
        CloseHandle(h);
    }
}

// Recurses through folders. Links and junctions are reported as errors instead of being copied.
// Each sub-folder may receive an injected fault, and files go through copy_file, which checks
// faults on its own.
void copy_tree(const QString& from, const QString& to, const FileIdentity& root, QStringList& errors)
{
    // Hidden and system entries are listed too; only the dot entries are left out.
    const QFileInfoList entries =
        QDir(from).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        const QString source = entry.filePath();
        const QString target = to + QLatin1Char('/') + entry.fileName();
        if (entry.isSymLink() || entry.isJunction()) {
            errors.append(source + QStringLiteral(": 链接未复制"));
            continue;
        }
        if (entry.isDir()) {
            if (file_identity(source) == root) {
                continue; // the copy itself, when it lies inside its source
            }
            if (auto fault = take_fault(source)) {
                errors.append(source + QStringLiteral(": ") + fault->message);
                continue;
            }
            // A folder that fails to be created is reported, and its whole subtree is skipped.
            if (!CreateDirectoryW(native(target).c_str(), nullptr)) {
                errors.append(source + QStringLiteral(": ") + system_message(GetLastError()));
                continue;
            }
            copy_tree(source, target, root, errors);
            continue;
        }
        const FsResult copied = copy_file(source, target);
        if (!copied.ok()) {
            errors.append(source + QStringLiteral(": ") + copied.message);
        }
    }
}

} // namespace

bool entry_exists(const QString& path)
{
    // True whenever the attributes can be read.
    return GetFileAttributesW(native(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The identity is the volume serial number together with the 64-bit file index.
std::optional<FileIdentity> file_identity(const QString& path)
{
    // FILE_FLAG_BACKUP_SEMANTICS opens directories too; FILE_FLAG_OPEN_REPARSE_POINT keeps links unresolved.
    HANDLE h = CreateFileW(native(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        return std::nullopt;
    }
    BY_HANDLE_FILE_INFORMATION info;
    const BOOL ok = GetFileInformationByHandle(h, &info);
    CloseHandle(h);
    if (!ok) {
        return std::nullopt;
    }
    FileIdentity id;
    id.device = info.dwVolumeSerialNumber;
    // A high part of 1 and a low part of 2 give 0x100000002.
    id.inode = (std::uint64_t(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    return id;
}

// True when the target differs from the source only in letter case within the same folder text,
// and both names open the same file, so that the system takes the target to be the source itself.
bool names_own_entry(const QString& source, const QString& target)
{
    if (source == target) {
        return true;
    }
    const QFileInfo s(source);
    const QFileInfo t(target);
    if (s.path() != t.path() || s.fileName().compare(t.fileName(), Qt::CaseInsensitive) != 0) {
        return false;
    }
    const auto a = file_identity(source);
    const auto b = file_identity(target);
    return a && b && *a == *b;
}

// The times are read from the source before the copy and written onto the new file afterwards. If
// they cannot be read, the copy still succeeds without them.
FsResult copy_file(const QString& from, const QString& to)
{
    if (auto fault = take_fault(from, to)) {
        return *fault;
    }
    FILETIME accessed;
    FILETIME modified;
    const bool have_times = read_times(from, accessed, modified);
    // CopyFileW keeps the attributes and the modification time; bFailIfExists refuses a taken name.
    if (!CopyFileW(native(from).c_str(), native(to).c_str(), TRUE)) {
        return from_system(GetLastError());
    }
    if (have_times) {
        write_times(to, accessed, modified);
    }
    return {};
}

// Any missing parents are made first; that result is ignored. CreateDirectoryW then refuses an
// existing target. Entries that fail are gathered into one summarised failure, while everything
// copied stays in place.
FsResult copy_folder(const QString& from, const QString& to)
{
    if (auto fault = take_fault(from, to)) {
        return *fault;
    }
    if (!QFileInfo(from).isDir()) {
        return from_system(ERROR_DIRECTORY);
    }
    QDir().mkpath(QFileInfo(to).path());
    if (!CreateDirectoryW(native(to).c_str(), nullptr)) {
        return from_system(GetLastError());
    }
    const auto root = file_identity(to);
    QStringList errors;
    copy_tree(from, to, root.value_or(FileIdentity()), errors);
    FILETIME accessed;
    FILETIME modified;
    if (read_times(from, accessed, modified)) {
        write_times(to, accessed, modified);
    }
    return errors.isEmpty() ? FsResult() : failure(FsStatus::Failed, summarise(errors));
}

// No listing is built here and `dir` is ignored, so both hash lists stay empty.
FolderListing::FolderListing(const QString& dir)
{
    Q_UNUSED(dir)
}
#else

namespace {

// ENOTEMPTY counts as Exists, since renaming onto a non-empty folder means the name is taken.
// EBUSY and ETXTBSY count as access denied.
FsResult from_errno(int code)
{
    FsStatus status = FsStatus::Failed;
    switch (code) {
    case EEXIST:
    case ENOTEMPTY:
        status = FsStatus::Exists;
        break;
    case EACCES:
    case EPERM:
    case EBUSY:
    case ETXTBSY:
        status = FsStatus::AccessDenied;
        break;
    case ENOENT:
        status = FsStatus::NotFound;
        break;
    default:
        break;
    }
    return failure(status, qt_error_string(code));
}

FsResult fault_result(Fault fault)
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

#ifndef RENAME_NOREPLACE
// Defined only when the headers lack it, so that the call below still builds.
#define RENAME_NOREPLACE (1 << 0)
#endif

/// renameat2 with RENAME_NOREPLACE, both names relative to the folder handle `dir` (or AT_FDCWD).
int rename_noreplace_call(const char* from, const char* to, int dir = AT_FDCWD)
{
#ifdef SYS_renameat2
    // Called through syscall() so that a C library without the wrapper still gets the flag.
    return static_cast<int>(::syscall(SYS_renameat2, dir, from, dir, to, RENAME_NOREPLACE));
#else
    Q_UNUSED(from)
    Q_UNUSED(to)
    Q_UNUSED(dir)
    errno = ENOSYS;
    return -1;
#endif
}

// When the file system refuses the no-replace flag, the target is tested with lstat and then
// renamed plainly. lstat does not follow links, so even a dangling link makes the name count as
// taken.
FsResult raw_rename_no_replace(const QString& from, const QString& to)
{
    count_rename_towards_kill();
    const QByteArray f = QFile::encodeName(from);
    const QByteArray t = QFile::encodeName(to);
    if (rename_noreplace_call(f.constData(), t.constData()) == 0) {
        return {};
    }
    int code = errno;
    if (code == EINVAL || code == ENOSYS || code == EOPNOTSUPP) {
        // The file system lacks RENAME_NOREPLACE (FUSE exFAT answers EINVAL): test, then rename.
        struct stat st;
        if (::lstat(t.constData(), &st) == 0) {
            return from_errno(EEXIST);
        }
        // Any lstat error other than absence is returned as it stands, instead of renaming.
        if (errno != ENOENT) {
            return from_errno(errno);
        }
        if (::rename(f.constData(), t.constData()) == 0) {
            return {};
        }
        code = errno;
    }
    return from_errno(code);
}

// Compares modification times down to the nanosecond; other fields are compared by the caller.
bool same_times(const struct stat& a, const struct stat& b)
{
    return a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

// Tells from the folder listing whether a case variant `target_name` can only be `source_name`:
// no entry is spelt exactly `target_name`, and no other entry matches it apart from case.
bool listing_confirms(const QString& dir, const QString& source_name, const QString& target_name)
{
    DIR* d = ::opendir(QFile::encodeName(dir).constData());
    if (!d) {
        return false;
    }
    bool seen_source = false;
    bool other = false;
    while (const dirent* e = ::readdir(d)) {
        const QString name = QFile::decodeName(e->d_name);
        if (name == source_name) {
            seen_source = true;
        } else if (name.compare(target_name, Qt::CaseInsensitive) == 0) {
            other = true;
            break;
        }
    }
    ::closedir(d);
    return seen_source && !other;
}

// Closes its descriptor on scope exit; -1 means there is nothing to close.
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

// copy_file_range is called with null offsets, so it advances both file offsets. When it is
// unsupported, the read/write loop carries on from where it stopped. That loop runs until end of
// file, not until `size`, so a file that grew meanwhile is copied whole.
FsResult copy_data(int src, int dst, off_t size)
{
    off_t copied = 0;
    while (copied < size) {
        const ssize_t n = ::copy_file_range(src, nullptr, dst, nullptr, static_cast<size_t>(size - copied), 0);
        if (n > 0) {
            copied += n;
            continue;
        }
        // An end of file before `size` means the source shrank; what was copied stands as a
        // success.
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
    // A 128 KiB buffer (1 << 17 bytes) per thread, reused by every copy made on that thread.
    thread_local std::vector<char> buffer(1 << 17);
    for (;;) {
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
        // Short writes are continued until the whole chunk is written.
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

// The umask can only be read by setting it, so it is set to 0 and then restored at once. The value
// is cached, so later changes to the umask go unseen.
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
FsResult copy_open_file(int src, int dir_fd, const char* name)
{
    struct stat st;
    if (::fstat(src, &st) != 0) {
        return from_errno(errno);
    }
    if (!S_ISREG(st.st_mode)) {
        return S_ISDIR(st.st_mode) ? from_errno(EISDIR) : failure(FsStatus::Failed, QStringLiteral("不是普通文件"));
    }
    // The new file is writable through this descriptor whatever its mode; only bits that the umask
    // took away need a chmod.
    const mode_t mode = st.st_mode & 0777;
    const int dst = ::openat(dir_fd, name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, mode);
    if (dst < 0) {
        return from_errno(errno);
    }
    FsResult result = copy_data(src, dst, st.st_size);
    // The times are set after the data is written, since writing would change the modification
    // time.
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    if (result.ok() && (mode & ~process_umask()) != mode && ::fchmod(dst, mode) != 0) {
        result = from_errno(errno);
    }
    if (result.ok() && ::futimens(dst, times) != 0) {
        result = from_errno(errno);
    }
    // Closing can report a failed write that was delayed. Only the first error found is kept.
    if (::close(dst) != 0 && result.ok()) {
        result = from_errno(errno);
    }
    if (!result.ok()) {
        ::unlinkat(dir_fd, name, 0); // our own unfinished copy
    }
    return result;
}

// Called after the contents are copied, because adding entries changes the folder's times. The
// folder was created as 0700 so it could be filled, and here it takes the source's mode, including
// the setgid and sticky bits. Failures are ignored.
void finish_folder(int dst, const struct stat& st)
{
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    ::fchmod(dst, st.st_mode & 07777);
    ::futimens(dst, times);
}

// "." is reopened through `src` because fdopendir takes ownership of its descriptor and closedir
// closes it, while `src` belongs to the caller. Every entry is reached relative to its parent's
// descriptor, and a failing entry is recorded before the loop moves on.
void copy_tree(int src, int dst, const QString& src_path, const struct stat& root, QStringList& errors)
{
    const int list_fd = ::openat(src, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* d = list_fd >= 0 ? ::fdopendir(list_fd) : nullptr;
    if (!d) {
        if (list_fd >= 0) {
            ::close(list_fd);
        }
        errors.append(src_path + QStringLiteral(": ") + qt_error_string(errno));
        return;
    }
    while (const dirent* e = ::readdir(d)) {
        const char* name = e->d_name;
        if (qstrcmp(name, ".") == 0 || qstrcmp(name, "..") == 0) {
            continue;
        }
        const QString path = src_path + QLatin1Char('/') + QFile::decodeName(name);
        auto fail = [&errors, &path](const QString& message) { errors.append(path + QStringLiteral(": ") + message); };
        if (auto fault = take_fault(path)) {
            fail(fault->message);
            continue;
        }
        struct stat st;
        // With AT_SYMLINK_NOFOLLOW, links are seen as links and copied as links.
        if (::fstatat(src, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            fail(qt_error_string(errno));
            continue;
        }
        if (S_ISDIR(st.st_mode)) {
            // `root` is the stat of the new top folder, so a copy made inside its own source is
            // not copied into itself.
            if (st.st_dev == root.st_dev && st.st_ino == root.st_ino) {
                continue; // the copy itself, when it lies inside its source
            }
            // Created as 0700 so that it can be filled whatever the source's mode; finish_folder
            // sets the real mode afterwards.
            if (::mkdirat(dst, name, 0700) != 0) {
                fail(qt_error_string(errno));
                continue;
            }
            FdCloser child_src{::openat(src, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)};
            FdCloser child_dst{::openat(dst, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)};
            if (child_src.fd < 0 || child_dst.fd < 0) {
                fail(qt_error_string(errno));
                continue;
            }
            copy_tree(child_src.fd, child_dst.fd, path, root, errors);
            finish_folder(child_dst.fd, st);
        } else if (S_ISREG(st.st_mode)) {
            // O_NONBLOCK keeps the open from hanging if the name now leads to a FIFO;
            // copy_open_file then refuses anything that is not a regular file.
            FdCloser file{::openat(src, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY)};
            const FsResult copied = file.fd >= 0 ? copy_open_file(file.fd, dst, name) : from_errno(errno);
            if (!copied.ok()) {
                fail(copied.message);
            }
        } else if (S_ISLNK(st.st_mode)) {
            // The buffer is one byte longer than the link's size, or PATH_MAX + 1 bytes when the
            // size reads as 0. A result that fills the whole buffer may be cut short, so it is
            // reported as ENAMETOOLONG.
            QByteArray link(static_cast<int>(st.st_size > 0 ? st.st_size : PATH_MAX) + 1, '\0');
            const ssize_t n = ::readlinkat(src, name, link.data(), static_cast<size_t>(link.size()));
            if (n < 0 || n >= link.size()) {
                fail(qt_error_string(n < 0 ? errno : ENAMETOOLONG));
                continue;
            }
            link.truncate(static_cast<int>(n));
            if (::symlinkat(link.constData(), dst, name) != 0) {
                fail(qt_error_string(errno));
                continue;
            }
            // The times are set on the link itself; the result is ignored.
            const struct timespec times[2] = {st.st_atim, st.st_mtim};
            ::utimensat(dst, name, times, AT_SYMLINK_NOFOLLOW);
        } else {
            // Device files, FIFOs and sockets are reported instead of being copied.
            fail(QStringLiteral("不支持的文件类型"));
        }
    }
    ::closedir(d);
}

// Creates the missing folders above `path`, like mkdir -p for its parent.
int make_parents(const QByteArray& path)
{
    for (int slash = path.indexOf('/', 1); slash > 0; slash = path.indexOf('/', slash + 1)) {
        const QByteArray prefix = path.left(slash);
        if (::mkdir(prefix.constData(), 0777) != 0 && errno != EEXIST) {
            return errno;
        }
    }
    return 0;
}

} // namespace

// Uses lstat, so a dangling link counts as an existing entry.
bool entry_exists(const QString& path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

// errno is cleared before each readdir so that the end of the folder can be told apart from an
// error. The hash lists are sorted at the end for the binary searches in target_is_free.
FolderListing::FolderListing(const QString& dir)
{
    DIR* d = ::opendir(QFile::encodeName(dir).constData());
    if (!d) {
        return;
    }
    for (;;) {
        errno = 0;
        const dirent* e = ::readdir(d);
        if (!e) {
            listed_ = errno == 0; // a listing cut short by an error proves nothing
            break;
        }
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) {
            continue;
        }
        const NameHashes h = hashes_of(e->d_name);
        names_.push_back(h.spelt);
        folded_.push_back(h.folded);
    }
    ::closedir(d);
    std::sort(names_.begin(), names_.end());
    std::sort(folded_.begin(), folded_.end());
}

// Uses lstat, so a link has its own identity, distinct from its target's.
std::optional<FileIdentity> file_identity(const QString& path)
{
    struct stat st;
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) {
        return std::nullopt;
    }
    FileIdentity id;
    id.device = static_cast<std::uint64_t>(st.st_dev);
    id.inode = static_cast<std::uint64_t>(st.st_ino);
    return id;
}

// The paths are split at their last slash, and the folder texts must match exactly. A shared inode
// is proof enough for a folder or a file with a single link. Otherwise, matching mode, size and
// modification time must be confirmed by the folder listing.
bool names_own_entry(const QString& source, const QString& target)
{
    if (source == target) {
        return true;
    }
    const int s_slash = source.lastIndexOf(QLatin1Char('/'));
    const int t_slash = target.lastIndexOf(QLatin1Char('/'));
    if (s_slash != t_slash || source.leftRef(s_slash) != target.leftRef(t_slash)) {
        return false;
    }
    const QString source_name = source.mid(s_slash + 1);
    const QString target_name = target.mid(t_slash + 1);
    if (source_name.compare(target_name, Qt::CaseInsensitive) != 0) {
        return false;
    }
    struct stat s;
    struct stat t;
    if (::lstat(QFile::encodeName(source).constData(), &s) != 0 ||
        ::lstat(QFile::encodeName(target).constData(), &t) != 0 || s.st_dev != t.st_dev) {
        return false;
    }
    // For a source with no slash the folder is "."; for "/x" it is "/"; for "/a/x" it is "/a".
    const QString dir = s_slash < 0 ? QStringLiteral(".") : s_slash == 0 ? QStringLiteral("/") : source.left(s_slash);
    if (s.st_ino == t.st_ino) {
        // One identity, but a file with several hard links may be reached through another name.
        return S_ISDIR(s.st_mode) || s.st_nlink <= 1 || listing_confirms(dir, source_name, target_name);
    }
    // FUSE file systems may hand out a fresh inode number for every spelling of one name.
    if (s.st_mode == t.st_mode && s.st_size == t.st_size && same_times(s, t)) {
        return listing_confirms(dir, source_name, target_name);
    }
    return false;
}

FsResult copy_file(const QString& from, const QString& to)
{
    if (auto fault = take_fault(from, to)) {
        return *fault;
    }
    FdCloser src{::open(QFile::encodeName(from).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK)};
    if (src.fd < 0) {
        return from_errno(errno);
    }
    // The target is resolved against the working directory, like an ordinary path.
    return copy_open_file(src.fd, AT_FDCWD, QFile::encodeName(to).constData());
}

// Parents are made only when mkdir reports ENOENT, and then mkdir is tried again. An existing
// target fails with EEXIST. The stat of the new folder becomes `root`, so the copy is never copied
// into itself. The top folder's mode and times are applied last.
FsResult copy_folder(const QString& from, const QString& to)
{
    if (auto fault = take_fault(from, to)) {
        return *fault;
    }
    const QByteArray t = QFile::encodeName(to);
    FdCloser src{::open(QFile::encodeName(from).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    struct stat st;
    if (src.fd < 0 || ::fstat(src.fd, &st) != 0) {
        return from_errno(errno);
    }
    if (::mkdir(t.constData(), 0700) != 0) {
        if (errno != ENOENT) {
            return from_errno(errno);
        }
        if (const int code = make_parents(t)) {
            return from_errno(code);
        }
        if (::mkdir(t.constData(), 0700) != 0) {
            return from_errno(errno);
        }
    }
    FdCloser dst{::open(t.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)};
    struct stat root;
    if (dst.fd < 0 || ::fstat(dst.fd, &root) != 0) {
        return from_errno(errno);
    }
    QStringList errors;
    copy_tree(src.fd, dst.fd, from, root, errors);
    finish_folder(dst.fd, st);
    return errors.isEmpty() ? FsResult() : failure(FsStatus::Failed, summarise(errors));
}

#endif

// Identical text is true without touching the disk. Otherwise both identities must be readable and
// equal.
bool same_entry(const QString& a, const QString& b)
{
    if (a == b) {
        return true;
    }
    const auto ia = file_identity(a);
    const auto ib = file_identity(b);
    return ia && ib && *ia == *ib;
}

// A refusal because the name is taken goes through a temporary name only when the target is the
// source itself spelt in another case. Every other result is returned as it is.
FsResult rename_no_replace(const QString& from, const QString& to, const QString& via)
{
    if (auto fault = take_fault(from, to)) {
        return *fault;
    }
    FsResult result = raw_rename_no_replace(from, to);
    if (result.status == FsStatus::Exists && from != to && names_own_entry(from, to)) {
        return rename_via_temporary(from, to, via);
    }
    return result;
}

#ifndef Q_OS_WIN
#ifdef O_PATH
// An O_PATH handle is enough to act as the folder of the *at calls, and it does not need read
// permission on the folder.
constexpr int folder_handle_flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
#else
constexpr int folder_handle_flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif
#endif

BatchRenamer::~BatchRenamer()
{
    // Closes any cached folder handle.
    forget();
}

void BatchRenamer::forget()
{
#ifndef Q_OS_WIN
    if (folder_fd_ >= 0) {
        ::close(folder_fd_);
    }
#endif
    folder_fd_ = -1;
    folder_.clear();
}

// Drops the cached handle when `from` is that folder or one of its ancestors. With a cached
// "/a/b", renaming "/a" drops it, but renaming "/a/b" while "/a/bc" is cached keeps it, because
// the next character is not '/'.
void BatchRenamer::forget_if_moved(const QString& from)
{
    if (!folder_.isEmpty() && folder_.startsWith(from) &&
        (folder_.size() == from.size() || folder_.at(from.size()) == QLatin1Char('/'))) {
        forget();
    }
}

// The handle path applies only to renames within one folder that is not the root, and only while
// no faults are active. Injected faults and kill counting therefore always pass through
// rename_no_replace. Any refusal on the handle path is tried again in full. On the handle path,
// `from` lies inside the cached folder, so there is nothing to forget.
FsResult BatchRenamer::rename(const QString& from, const QString& to, const QString& via)
{
#ifndef Q_OS_WIN
    const int slash = from.lastIndexOf(QLatin1Char('/'));
    if (use_handles_ && slash > 0 && to.lastIndexOf(QLatin1Char('/')) == slash &&
        QStringView(from).left(slash) == QStringView(to).left(slash) && !g_faults_active) {
        const QStringView folder = QStringView(from).left(slash);
        // The handle is reused while consecutive renames stay in the same folder text; a new
        // folder replaces it.
        if (folder_fd_ < 0 || QStringView(folder_) != folder) {
            forget();
            folder_ = folder.toString();
            folder_fd_ = ::open(QFile::encodeName(folder_).constData(), folder_handle_flags);
        }
        if (folder_fd_ >= 0) {
            // As QFile::encodeName does, without copying the names first.
            const QByteArray f = QStringView(from).mid(slash + 1).toLocal8Bit();
            const QByteArray t = QStringView(to).mid(slash + 1).toLocal8Bit();
            if (rename_noreplace_call(f.constData(), t.constData(), folder_fd_) == 0) {
                return {};
            }
            // Missing support for the flag turns handles off for the rest of this renamer's life.
            if (errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP) {
                use_handles_ = false;
            }
            // Any refusal is looked at again by the full routine, which knows the special cases.
        } else {
            // Clearing the folder text makes the next rename try to open the handle again.
            forget();
        }
    }
#endif
    const FsResult result = rename_no_replace(from, to, via);
    if (result.ok()) {
        forget_if_moved(from);
    }
    return result;
}

// Reports any injected fault first. The message of a failed move carries QFile's own error text.
FsResult move_to_trash(const QString& path)
{
    if (auto fault = take_fault(path)) {
        return *fault;
    }
    // Qt 5.15 reports success but moves the entry below the working directory when the per-user
    // data folder is missing, so that folder must exist first.
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (data.isEmpty() || !QDir().mkpath(data)) {
        return failure(FsStatus::Failed, QStringLiteral("没有可用的回收站"));
    }
    QFile file(path);
    if (file.moveToTrash()) {
        return {};
    }
    return failure(FsStatus::Failed, QStringLiteral("无法移到回收站：%1").arg(file.errorString()));
}

// A count of zero or less is ignored. A new fault replaces any fault still pending for the same
// path.
void inject_fault(const QString& path, Fault fault, int count)
{
    if (count <= 0) {
        return;
    }
    pending_faults().insert(path, {fault, count});
    g_faults_active = true;
}

// Any planned kill count is left as it is.
void clear_faults()
{
    pending_faults().clear();
    g_faults_active = false;
}

// A negative count is treated as 0, which cancels the planned kill.
void kill_before_rename(int count)
{
    g_renames_before_kill = std::max(count, 0);
    // The counted renames must all pass the routine that counts them.
    g_faults_active = g_faults_active || count > 0;
}

} // namespace platform_fs
