#include "utils/file_loader.h"

#include "core/local_time.h"
#include "core/native_name.h"
#include "core/text_order.h"

#include <QDir>
#include <QFile>
#include <QLoggingCategory>

#include <algorithm>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

Q_LOGGING_CATEGORY(lc_file_loader, "src.utils.file_loader")

namespace {

QString join_prefix(const QString& directory_path)
{
    if (directory_path.endsWith(QLatin1Char('/')) || directory_path.endsWith(QLatin1Char('\\'))) {
        return directory_path;
    }
    return directory_path + QLatin1Char('/');
}

QString extension_of(const QString& name)
{
    return split_extension(name).extension.toLower();
}

#ifdef Q_OS_WIN

std::wstring native(const QString& path)
{
    return QDir::toNativeSeparators(path).toStdWString();
}

QString os_error(DWORD code, const QString& path)
{
    return QStringLiteral("[WinError %1] %2: '%3'").arg(code).arg(qt_error_string(int(code)).trimmed(), path);
}

qint64 filetime_msecs(const FILETIME& ft)
{
    // FILETIME counts 100 ns ticks since 1601-01-01.
    const quint64 ticks = (quint64(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
    return qint64(ticks / 10000) - Q_INT64_C(11644473600000);
}

struct PathStatus
{
    bool ok = false;
    bool is_dir = false;
};

PathStatus status_of(const QString& path)
{
    PathStatus s;
    HANDLE h = CreateFileW(native(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        return s;
    }
    BY_HANDLE_FILE_INFORMATION info;
    if (GetFileInformationByHandle(h, &info)) {
        s.ok = true;
        s.is_dir = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    }
    CloseHandle(h);
    return s;
}

#else

QString os_error(int code, const QString& path)
{
    return QStringLiteral("[Errno %1] %2: '%3'").arg(code).arg(QString::fromLocal8Bit(std::strerror(code)), path);
}

qint64 timespec_msecs(const struct timespec& ts)
{
    return qint64(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

QString decode_name(const char* name, size_t length)
{
    for (size_t i = 0; i < length; ++i) {
        if (static_cast<unsigned char>(name[i]) >= 0x80) {
            // Exact: two names that differ in their bytes never share a text.
            return native_name::decode(name, qsizetype(length));
        }
    }
    return QString::fromLatin1(name, int(length));
}

#endif

} // namespace

const RuleChoices& file_filter::choices()
{
    static const RuleChoices table = {{QLatin1String(all), QStringLiteral("所有文件")},
                                      {QLatin1String(files_only), QStringLiteral("仅文件")},
                                      {QLatin1String(folders_only), QStringLiteral("仅文件夹")}};
    return table;
}

void FileLoader::set_progress_callback(ProgressCallback callback)
{
    progress_callback_ = std::move(callback);
}

void FileLoader::request_cancel()
{
    cancel_requested_ = true;
}

#ifdef Q_OS_WIN

FileLoader::Listing FileLoader::list_directory(const QString& directory_path, const QByteArray& native_path)
{
    Q_UNUSED(native_path)
    Listing listing;
    const std::wstring dir = native(directory_path);
    HANDLE dir_handle = CreateFileW(dir.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (dir_handle != INVALID_HANDLE_VALUE) {
        BY_HANDLE_FILE_INFORMATION info;
        if (GetFileInformationByHandle(dir_handle, &info)) {
            platform_fs::FileIdentity id;
            id.device = info.dwVolumeSerialNumber;
            id.inode = (quint64(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
            listing.identity = id;
        }
        CloseHandle(dir_handle);
    }

    const std::wstring pattern = (dir.empty() || dir.back() == L'\\') ? dir + L"*" : dir + L"\\*";
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr,
                                   FIND_FIRST_EX_LARGE_FETCH);
    if (find == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        if (code == ERROR_FILE_NOT_FOUND) {
            return listing; // a volume root without entries
        }
        listing.ok = false;
        listing.access_denied = code == ERROR_ACCESS_DENIED;
        listing.error = os_error(code, directory_path);
        return listing;
    }
    const QString prefix = join_prefix(directory_path);
    do {
        const QString name = QString::fromWCharArray(data.cFileName);
        if (name == QLatin1String(".") || name == QLatin1String("..")) {
            continue;
        }
        ScanEntry entry;
        entry.name = name;
        entry.path = prefix + name;
        DWORD attributes = data.dwFileAttributes;
        FILETIME created = data.ftCreationTime;
        FILETIME written = data.ftLastWriteTime;
        FILETIME accessed = data.ftLastAccessTime;
        quint64 size = (quint64(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
        entry.status_ok = true;
        if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
            // The listing describes the link itself; the scan reports what it leads to.
            HANDLE h =
                CreateFileW(native(entry.path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
            BY_HANDLE_FILE_INFORMATION info;
            if (h != INVALID_HANDLE_VALUE && GetFileInformationByHandle(h, &info)) {
                attributes = info.dwFileAttributes;
                created = info.ftCreationTime;
                written = info.ftLastWriteTime;
                accessed = info.ftLastAccessTime;
                size = (quint64(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
            } else {
                entry.status_ok = false;
                entry.status_error = os_error(GetLastError(), entry.path);
            }
            if (h != INVALID_HANDLE_VALUE) {
                CloseHandle(h);
            }
        }
        if (entry.status_ok) {
            entry.is_dir = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
            entry.size = qint64(size);
            entry.ctime_ms = filetime_msecs(created);
            entry.mtime_ms = filetime_msecs(written);
            entry.atime_ms = filetime_msecs(accessed);
        }
        listing.entries.push_back(std::move(entry));
    } while (FindNextFileW(find, &data));
    const DWORD code = GetLastError();
    FindClose(find);
    if (code != ERROR_NO_MORE_FILES) {
        listing.ok = false;
        listing.access_denied = code == ERROR_ACCESS_DENIED;
        listing.error = os_error(code, directory_path);
    }
    return listing;
}

#else

FileLoader::Listing FileLoader::list_directory(const QString& directory_path, const QByteArray& native_path)
{
    Listing listing;
    const int fd = ::open(native_path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat st;
    if (fd >= 0 && ::fstat(fd, &st) == 0) {
        listing.identity = platform_fs::FileIdentity{quint64(st.st_dev), quint64(st.st_ino)};
    }
    DIR* dir = fd >= 0 ? ::fdopendir(fd) : nullptr;
    if (dir == nullptr) {
        const int code = errno;
        if (fd >= 0) {
            ::close(fd);
        }
        listing.ok = false;
        listing.access_denied = code == EACCES || code == EPERM;
        listing.error = os_error(code, directory_path);
        return listing;
    }
    const int dir_fd = ::dirfd(dir);
    listing.entries.reserve(256);
    const QString prefix = join_prefix(directory_path);
    const QByteArray native_prefix = native_path.endsWith('/') ? native_path : native_path + '/';
    for (;;) {
        errno = 0;
        const struct dirent* de = ::readdir(dir);
        if (de == nullptr) {
            if (errno != 0) {
                listing.ok = false;
                listing.access_denied = errno == EACCES || errno == EPERM;
                listing.error = os_error(errno, directory_path);
            }
            break;
        }
        const char* raw = de->d_name;
        if (raw[0] == '.' && (raw[1] == '\0' || (raw[1] == '.' && raw[2] == '\0'))) {
            continue;
        }
        ScanEntry entry;
        entry.name = decode_name(raw, std::strlen(raw));
        entry.path.reserve(prefix.size() + entry.name.size());
        entry.path.append(prefix).append(entry.name);
        if (::fstatat(dir_fd, raw, &st, 0) == 0) {
            entry.status_ok = true;
            entry.is_dir = S_ISDIR(st.st_mode);
            entry.size = qint64(st.st_size);
            entry.ctime_ms = timespec_msecs(st.st_ctim);
            entry.mtime_ms = timespec_msecs(st.st_mtim);
            entry.atime_ms = timespec_msecs(st.st_atim);
            if (entry.is_dir) {
                // Kept as bytes so that a name the locale cannot decode is still entered.
                entry.native_path = native_prefix + raw;
            }
        } else {
            entry.status_error = os_error(errno, entry.path);
        }
        listing.entries.push_back(std::move(entry));
    }
    ::closedir(dir);
    return listing;
}

#endif

void FileLoader::_sort_entries(std::vector<ScanEntry>& entries)
{
    for (ScanEntry& entry : entries) {
        entry.sort_key = entry.name.toLower();
    }
    std::stable_sort(entries.begin(), entries.end(), [](const ScanEntry& a, const ScanEntry& b) {
        if (a.is_dir != b.is_dir) {
            return a.is_dir;
        }
        return compare_code_points(a.sort_key, b.sort_key) < 0;
    });
}

bool FileLoader::_passes_filter(const ScanEntry& entry, KindFilter kind, const QSet<QString>& extensions)
{
    if (kind == KindFilter::FilesOnly && entry.is_dir) {
        return false;
    }
    if (kind == KindFilter::FoldersOnly && !entry.is_dir) {
        return false;
    }
    if (!extensions.isEmpty() && !entry.is_dir) {
        return extensions.contains(extension_of(entry.name));
    }
    return true;
}

std::optional<FileItem> FileLoader::_create_file_item(const ScanEntry& entry, LocalTimeConverter& times)
{
    if (!entry.status_ok) {
        qCWarning(lc_file_loader).noquote()
            << QStringLiteral("无法读取文件信息 %1: %2").arg(entry.path, entry.status_error);
        return std::nullopt;
    }
    const QDateTime modified = times.from_msecs(entry.mtime_ms);
    const QDateTime created = entry.ctime_ms == entry.mtime_ms ? modified : times.from_msecs(entry.ctime_ms);
    const QDateTime accessed = entry.atime_ms == entry.mtime_ms ? modified : times.from_msecs(entry.atime_ms);
    return FileItem::with_status(entry.path, entry.name, entry.is_dir, entry.is_dir ? 0 : entry.size, created, modified,
                                 accessed, entry.is_dir ? QString() : entry.name);
}

QVector<FileItem> FileLoader::load_directory(const QString& directory_path, bool include_subdirs,
                                             const QString& file_filter, const QStringList& extensions_filter)
{
    cancel_requested_ = false;
    QVector<FileItem> result;

#ifdef Q_OS_WIN
    const QByteArray native_path;
    const auto status = status_of(directory_path);
    const bool exists = status.ok;
    const bool is_dir = status.is_dir;
#else
    const QByteArray native_path = QFile::encodeName(directory_path);
    struct stat st;
    const bool exists = !directory_path.isEmpty() && ::stat(native_path.constData(), &st) == 0;
    const bool is_dir = exists && S_ISDIR(st.st_mode);
#endif
    if (!exists) {
        qCCritical(lc_file_loader).noquote() << QStringLiteral("目录不存在: %1").arg(directory_path);
        return result;
    }
    if (!is_dir) {
        qCCritical(lc_file_loader).noquote() << QStringLiteral("不是有效目录: %1").arg(directory_path);
        return result;
    }

    LocalTimeConverter times;
    ScanState state;
    if (file_filter == QLatin1String(file_filter::files_only)) {
        state.kind = KindFilter::FilesOnly;
    } else if (file_filter == QLatin1String(file_filter::folders_only)) {
        state.kind = KindFilter::FoldersOnly;
    }
    for (const QString& extension : extensions_filter) {
        state.extensions.insert(extension.toLower());
    }
    state.include_subdirs = include_subdirs;
    state.times = &times;
    state.result = &result;
    scan_level(directory_path, native_path, state);
    return result;
}

void FileLoader::scan_level(const QString& directory_path, const QByteArray& native_path, ScanState& state)
{
    cancel_requested_ = false;

    Listing listing = list_directory(directory_path, native_path);
    if (!listing.ok) {
        if (listing.access_denied) {
            qCCritical(lc_file_loader).noquote() << QStringLiteral("权限错误: %1").arg(listing.error);
        } else {
            qCCritical(lc_file_loader).noquote() << QStringLiteral("加载目录失败: %1").arg(listing.error);
        }
        return;
    }
    if (listing.identity) {
        const QPair<quint64, quint64> key(listing.identity->device, listing.identity->inode);
        if (state.visited.contains(key)) {
            // Reached again through a link: entering it once more could loop forever.
            qCInfo(lc_file_loader).noquote() << QStringLiteral("跳过已扫描的目录: %1").arg(directory_path);
            return;
        }
        state.visited.insert(key);
    }

    std::vector<ScanEntry>& entries = listing.entries;
    _sort_entries(entries);
    const int total = int(entries.size());
    for (int idx = 0; idx < total; ++idx) {
        if (cancel_requested_) {
            qCInfo(lc_file_loader).noquote() << QStringLiteral("用户取消了加载");
            break;
        }
        const ScanEntry& entry = entries[size_t(idx)];
        if (!_passes_filter(entry, state.kind, state.extensions)) {
            continue;
        }
        if (auto item = _create_file_item(entry, *state.times)) {
            state.result->append(std::move(*item));
        }
        if (progress_callback_) {
            progress_callback_(idx + 1, total, entry.name);
        }
    }

    if (!state.include_subdirs) {
        return;
    }
    std::vector<std::pair<QString, QByteArray>> subdirs;
    for (ScanEntry& entry : entries) {
        if (entry.is_dir) {
            subdirs.emplace_back(std::move(entry.path), std::move(entry.native_path));
        }
    }
    entries.clear();
    entries.shrink_to_fit();
    for (const auto& subdir : subdirs) {
        if (cancel_requested_) {
            break;
        }
        scan_level(subdir.first, subdir.second, state);
    }
}

DirectoryStats FileLoader::get_directory_stats(const QString& path) const
{
    DirectoryStats stats;
#ifdef Q_OS_WIN
    const Listing listing = list_directory(path, QByteArray());
#else
    const Listing listing = list_directory(path, QFile::encodeName(path));
#endif
    for (const ScanEntry& entry : listing.entries) {
        if (entry.is_dir) {
            ++stats.total_folders;
            continue;
        }
        ++stats.total_files;
        if (entry.status_ok) {
            stats.total_size += entry.size;
            ++stats.file_types[extension_of(entry.name)];
        }
    }
    if (!listing.ok) {
        qCCritical(lc_file_loader).noquote() << QStringLiteral("获取目录统计失败: %1").arg(listing.error);
    }
    return stats;
}
