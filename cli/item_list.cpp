/*
 * Turns the command's path sources into one item list with no repeated path. build_item_list walks
 * the sources in order, reads each list file (or standard input for "-") and splits it with
 * split_path_list, then hands every path to a ListBuilder. The builder makes each path absolute,
 * reads its status, and appends a file item, a folder item, or with scan the items the scanner
 * finds in the folder. Repeats are dropped through a set of listed paths that is filled lazily, so
 * a lone scan's result is taken whole without hashing its paths. The first path that cannot be
 * read stops the whole build with its message.
 */
#include "cli/item_list.h"

#include "core/native_name.h"
#include "core/platform_fs.h"
#include "utils/file_loader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace cli {

namespace {

// QFileInfo resolves a relative argument against the current folder, and cleanPath folds ".", ".."
// and doubled separators, so two spellings of one path compare equal in the listed set.
QString absolute_clean(const QString& path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

class ListBuilder
{
public:
    ListBuilder(const Options& options, bool read_status, platform_fs::FolderListings* listings) : options_(options)
    {
        loader_.set_read_status(read_status);
        loader_.set_folder_listings(listings);
    }

    bool add(const QString& argument)
    {
        const QString path = absolute_clean(argument);
        // The status is read through the platform layer, which reaches a name that is not valid
        // UTF-8 by its exact bytes.
        const auto status = platform::status_of(platform_fs::to_native(path), true);
        if (!status) {
            // The message tells an existing but unreadable path from a missing one, as
            // entry_exists reports it; the text names the argument as the user gave it, not the
            // absolute path.
            error_ = platform_fs::entry_exists(path) ? QStringLiteral("无法访问路径: %1").arg(argument)
                                                     : QStringLiteral("路径不存在: %1").arg(argument);
            return false;
        }
        // For "/a/b.txt" lastIndexOf gives 2 and the name is "b.txt".
        const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
        const bool is_dir = status->kind == platform::Kind::Folder;
        if (native_name::has_undecodable(path)) {
            // Listed with no further reads; the engine never lets a run touch it.
            append(FileItem::with_status(path, name, is_dir, is_dir ? 0 : qint64(status->size), {}, {}, {}));
            return true;
        }
        if (is_dir) {
            if (options_.scan) {
                return scan(path);
            }
            // Without scan the folder itself becomes one item, and its contents are not read.
            append(FileItem(path, name, {}, 0, {}, {}, {}, true, ItemStatus::Pending, true));
        } else {
            append(FileItem(path, name));
        }
        return true;
    }

    FileItemList take_items() { return std::move(items_); }

    const QString& error() const { return error_; }

private:
    void append(FileItem item)
    {
        // index_listed runs first, so that items a scan took in whole are in listed_ before the
        // check; the first occurrence of a path is kept and later ones are dropped.
        index_listed();
        if (listed_.contains(item.original_path)) {
            return;
        }
        listed_.insert(item.original_path);
        items_.append(std::move(item));
        // The item just appended is already in listed_, so the index moves past it and indexed_
        // stays equal to the list size.
        ++indexed_;
    }

    bool scan(const QString& path)
    {
        QVector<FileItem> found = loader_.load_directory(path, options_.include_subdirs, options_.file_filter,
                                                         options_.extensions.value_or(QStringList()));
        if (items_.isEmpty()) {
            // One scan never lists a path twice: its items are taken as they are, and indexed only
            // when another path is added.
            items_ = std::move(found);
            return true;
        }
        // With items already listed, each found item goes through append, so a file that was named
        // directly or found by an earlier scan is kept once.
        for (FileItem& item : found) {
            append(std::move(item));
        }
        return true;
    }

    /// Puts the paths of items not yet indexed into the set of listed paths.
    void index_listed()
    {
        // Example: a first scan takes 500 items with indexed_ at 0; the next append indexes all
        // 500 here once, and later appends find indexed_ equal to the size and add nothing.
        for (; indexed_ < items_.size(); ++indexed_) {
            listed_.insert(items_.at(indexed_).original_path);
        }
    }

    // options_ is a reference, so the Options passed in must outlive the builder, as it does in
    // build_item_list.
    const Options& options_;
    FileLoader loader_;
    FileItemList items_;
    QSet<QString> listed_;
    int indexed_ = 0; // items_ before this position are in listed_
    QString error_;
};

// Reads a whole list file into data, "-" meaning standard input; on failure error is set to a
// message naming the file and the reason, and false is returned.
bool read_source_file(const QString& name, QByteArray& data, QString& error)
{
    if (name == QLatin1String("-")) {
        // Read with the C library: Qt's file engine cannot read a Windows pipe through a FILE*.
        char buffer[65536];
        std::size_t got = 0;
        while ((got = std::fread(buffer, 1, sizeof buffer, stdin)) > 0) {
            data.append(buffer, static_cast<int>(got));
        }
        // fread returns 0 both at the end of the input and on an error, so ferror tells the two
        // apart.
        if (std::ferror(stdin)) {
            error = QStringLiteral("无法读取路径列表 %1: %2").arg(name, QString::fromLocal8Bit(std::strerror(errno)));
            return false;
        }
        return true;
    }
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("无法读取路径列表 %1: %2").arg(name, file.errorString());
        return false;
    }
    data = file.readAll();
    // readAll reports no failure through its result, so the file's error state is checked after
    // it.
    if (file.error() != QFileDevice::NoError) {
        error = QStringLiteral("无法读取路径列表 %1: %2").arg(name, file.errorString());
        return false;
    }
    return true;
}

} // namespace

QStringList split_path_list(const QByteArray& data, bool nul_separated)
{
    QStringList paths;
    // Line mode example: "a\r\nb\n\n" gives start 0, end 2, length 2 less the '\r', so "a"; then
    // "b"; then an empty entry, which is skipped. A last entry with no separator ends at
    // data.size().
    const char separator = nul_separated ? '\0' : '\n';
    int start = 0;
    while (start < data.size()) {
        int end = data.indexOf(separator, start);
        if (end < 0) {
            end = data.size();
        }
        int length = end - start;
        // Only in line mode is a trailing '\r' dropped; with NUL separation it stays part of the
        // name.
        if (!nul_separated && length > 0 && data.at(end - 1) == '\r') {
            --length;
        }
        if (length > 0) {
            // The entry's bytes are decoded with native_name::decode rather than as UTF-8, in
            // keeping with the names read elsewhere through native_name.
            paths.append(native_name::decode(data.constData() + start, length));
        }
        start = end + 1;
    }
    return paths;
}

// Each source is either a path given directly or a file of paths. The first failure returns
// success false with its message, and the items built so far are dropped.
ListResult build_item_list(const Options& options, bool read_status, platform_fs::FolderListings* listings)
{
    ListResult result;
    ListBuilder builder(options, read_status, listings);
    for (const PathSource& source : options.sources) {
        if (!source.from_file) {
            if (!builder.add(source.text)) {
                result.message = builder.error();
                return result;
            }
            continue;
        }
        QByteArray data;
        if (!read_source_file(source.text, data, result.message)) {
            return result;
        }
        for (const QString& path : split_path_list(data, options.nul_separated)) {
            if (!builder.add(path)) {
                result.message = builder.error();
                return result;
            }
        }
    }
    // take_items moves the list out of the builder, which is not used after this.
    result.items = builder.take_items();
    result.success = true;
    return result;
}

} // namespace cli
