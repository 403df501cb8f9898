/*
 * Moves a file system entry into the user's trash in the freedesktop.org layout. move_to_trash
 * makes the path absolute and picks the home trash or, when the entry lies on another device, a
 * trash at the top of that volume. It then reserves a free name by creating NAME.trashinfo
 * exclusively and renames the entry into files/ under that same name. Failures come back as a
 * Result built by from_code.
 */
#include "platform/fault.h"
#include "platform/fs.h"
#include "platform/rename_internal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

// The freedesktop.org trash layout: a "files" folder holding the trashed
// entries and an "info" folder with one NAME.trashinfo per entry telling where it came from.
namespace platform {

namespace {

Result no_trash()
{
    Result result;
    result.status = Status::NoTrash;
    return result;
}

Result from_code(int code)
{
    Result result;
    result.code = code;
    char buffer[256];
    result.message = ::strerror_r(code, buffer, sizeof buffer);
    // Permission and busy errors read as AccessDenied, a missing entry as NotFound, anything else
    // as Failed; the raw code and its text stay in the result either way.
    result.status = code == EACCES || code == EPERM || code == EBUSY ? Status::AccessDenied
                    : code == ENOENT                                 ? Status::NotFound
                                                                     : Status::Failed;
    return result;
}

bool make_folder(const std::string& path, mode_t mode)
{
    // An existing entry counts as success even when it is not a folder, so callers check the type
    // afterwards.
    return ::mkdir(path.c_str(), mode) == 0 || errno == EEXIST;
}

// mkdir -p with the given mode for every folder it creates.
bool make_path(const std::string& path, mode_t mode)
{
    // Creates each prefix up to a slash, skipping the leading one: "/a/b/c" makes "/a", then
    // "/a/b", then the whole path once find gives npos and substr takes the rest.
    for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        if (!make_folder(path.substr(0, slash), mode)) {
            return false;
        }
        if (slash == std::string::npos) {
            break;
        }
    }
    struct stat st;
    // The final stat catches a prefix that already existed as a file, which make_folder let
    // through.
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool is_folder(const std::string& path, bool follow)
{
    struct stat st;
    return (follow ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st)) == 0 && S_ISDIR(st.st_mode);
}

std::string parent_of(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == 0 || slash == std::string::npos ? std::string("/") : path.substr(0, slash);
}

// The mount point above `path`: the highest folder on the same device.
std::string top_of(const std::string& path, dev_t device)
{
    std::string top = path;
    while (top != "/") {
        const std::string up = parent_of(top);
        struct stat st;
        // Stops at the first parent on another device or that cannot be read, so "/mnt/usb/a/b" on
        // a drive mounted at /mnt/usb gives "/mnt/usb".
        if (::stat(up.c_str(), &st) != 0 || st.st_dev != device) {
            break;
        }
        top = up;
    }
    return top;
}

std::string percent_encoded(const std::string& path)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (const unsigned char c : path) {
        // Letters, digits and /-_.~ stay; every other byte, each byte of a multibyte character
        // included, becomes %XX, so a space turns into %20.
        if (std::isalnum(c) || std::strchr("/-_.~", c)) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

struct Trash
{
    std::string root; // holds files/ and info/
    std::string top;  // for a trash on another volume: the volume's top, which paths are relative to
};

std::optional<Trash> home_trash()
{
    std::string data;
    // Only an absolute XDG_DATA_HOME is taken; otherwise HOME, which must be absolute too, gives
    // ~/.local/share.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg == '/') {
        data = xdg;
    } else if (const char* home = std::getenv("HOME"); home && *home == '/') {
        data = std::string(home) + "/.local/share";
    } else {
        return std::nullopt;
    }
    const std::string root = data + "/Trash";
    if (!make_path(data, 0700) || !make_path(root + "/files", 0700) || !make_path(root + "/info", 0700)) {
        return std::nullopt;
    }
    return Trash{root, {}};
}

// $top/.Trash/$uid where $top/.Trash is a real, sticky folder; otherwise $top/.Trash-$uid.
std::optional<Trash> volume_trash(const std::string& top)
{
    const std::string uid = std::to_string(::getuid());
    const std::string base = top == "/" ? std::string() : top;
    const std::string shared = base + "/.Trash";
    struct stat st;
    // lstat passes over a symlinked .Trash, and the sticky bit is required before a per-user
    // folder is made inside it.
    if (::lstat(shared.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX)) {
        const std::string root = shared + "/" + uid;
        if (make_folder(root, 0700) && make_folder(root + "/files", 0700) && make_folder(root + "/info", 0700) &&
            is_folder(root + "/files", false) && is_folder(root + "/info", false)) {
            return Trash{root, top};
        }
    }
    // The fallback also checks its root with lstat, so a symlink under that name is refused.
    const std::string root = base + "/.Trash-" + uid;
    if (make_folder(root, 0700) && make_folder(root + "/files", 0700) && make_folder(root + "/info", 0700) &&
        is_folder(root, false) && is_folder(root + "/files", false) && is_folder(root + "/info", false)) {
        return Trash{root, top};
    }
    return std::nullopt;
}

std::string deletion_date()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    return text;
}

} // namespace

Result move_to_trash(const NativeString& path)
{
    if (auto fault = take_fault(path)) {
        return *fault;
    }
    std::string absolute = path;
    // A relative path is joined to the working folder; an empty path becomes that folder plus a
    // slash, which the loop below trims.
    if (absolute.empty() || absolute[0] != '/') {
        char cwd[PATH_MAX];
        if (!::getcwd(cwd, sizeof cwd)) {
            return from_code(errno);
        }
        absolute = std::string(cwd) + "/" + absolute;
    }
    while (absolute.size() > 1 && absolute.back() == '/') {
        absolute.pop_back();
    }
    struct stat st;
    if (::lstat(absolute.c_str(), &st) != 0) {
        return from_code(errno);
    }
    std::optional<Trash> trash = home_trash();
    struct stat trash_st;
    // The home trash is kept when it cannot be stat'ed or shares the entry's device; otherwise the
    // volume trash replaces it, and may come back empty.
    if (trash && ::stat(trash->root.c_str(), &trash_st) == 0 && trash_st.st_dev != st.st_dev) {
        trash = volume_trash(top_of(parent_of(absolute), st.st_dev));
    }
    if (!trash) {
        return no_trash();
    }
    if (absolute.rfind(trash->root + "/", 0) == 0) {
        return from_code(EINVAL); // the trash itself
    }

    const std::string name = absolute.substr(absolute.find_last_of('/') + 1);
    const std::string original =
        trash->top.empty() ? absolute : absolute.substr(trash->top == "/" ? 1 : trash->top.size() + 1);
    const std::string info =
        "[Trash Info]\nPath=" + percent_encoded(original) + "\nDeletionDate=" + deletion_date() + "\n";
    // Searching from index 1 keeps a leading dot out of the extension, so ".bashrc" gets " (2)" at
    // its end while "report.tar.gz" becomes "report (2).tar.gz".
    const size_t dot = name.find('.', 1);
    for (int attempt = 1; attempt < 10000; ++attempt) {
        // The info file is made first and exclusively: it reserves the name in the trash.
        std::string trashed = name;
        if (attempt > 1) {
            trashed = dot == std::string::npos
                          ? name + " (" + std::to_string(attempt) + ")"
                          : name.substr(0, dot) + " (" + std::to_string(attempt) + ")" + name.substr(dot);
        }
        const std::string info_path = trash->root + "/info/" + trashed + ".trashinfo";
        const int fd = ::open(info_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST) {
                continue;
            }
            return from_code(errno);
        }
        const bool written = ::write(fd, info.data(), info.size()) == static_cast<ssize_t>(info.size());
        const bool closed = ::close(fd) == 0;
        if (!written || !closed) {
            // errno is saved before unlink can change it; a short write may leave it zero, which
            // becomes EIO.
            const int code = errno;
            ::unlink(info_path.c_str());
            return from_code(code ? code : EIO);
        }
        // The raw rename skips the fault hook, which this call asked already, and never replaces
        // an entry already in files/.
        const Result moved = raw_rename_no_replace(absolute, trash->root + "/files/" + trashed);
        if (moved.ok()) {
            return {};
        }
        ::unlink(info_path.c_str());
        // Only a clash in files/ moves on to the next name; any other failure returns once the
        // info file is removed.
        if (moved.status != Status::Exists) {
            return moved;
        }
    }
    return from_code(EEXIST);
}

} // namespace platform
