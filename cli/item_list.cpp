#include "cli/item_list.h"

#include "core/native_name.h"
#include "core/platform_fs.h"
#include "utils/file_loader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <qplatformdefs.h>

#include <cstdio>

namespace cli {

namespace {

QString absolute_clean(const QString& path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

class ListBuilder
{
public:
    explicit ListBuilder(const Options& options) : options_(options) {}

    bool add(const QString& argument)
    {
        const QString path = absolute_clean(argument);
        if (native_name::has_undecodable(path)) {
            return add_undecodable(argument, path);
        }
        const QFileInfo info(path);
        if (!info.exists()) {
            error_ = platform_fs::entry_exists(path) ? QStringLiteral("无法访问路径: %1").arg(argument)
                                                     : QStringLiteral("路径不存在: %1").arg(argument);
            return false;
        }
        if (info.isDir()) {
            if (options_.scan) {
                return scan(path);
            }
            append(FileItem(path, info.fileName(), {}, QStringLiteral("folder"), {}, 0, {}, {}, {}, true,
                            ItemStatus::Pending, true));
        } else {
            append(FileItem(path, info.fileName(), {}, QStringLiteral("file"),
                            split_extension(info.fileName()).extension.toLower()));
        }
        return true;
    }

    FileItemList take_items() { return std::move(items_); }

    // A path that is not valid UTF-8 is looked up by its exact bytes only; its item is listed with no
    // further reads, and the engine never lets a run touch it.
    bool add_undecodable(const QString& argument, const QString& path)
    {
        QT_STATBUF st;
        if (QT_STAT(native_name::encode(path).constData(), &st) != 0) {
            error_ = QStringLiteral("路径不存在: %1").arg(argument);
            return false;
        }
        const bool is_dir = (st.st_mode & S_IFMT) == S_IFDIR;
        const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
        append(FileItem::with_status(path, name, is_dir, is_dir ? 0 : qint64(st.st_size), {}, {}, {}));
        return true;
    }
    const QString& error() const { return error_; }

private:
    void append(FileItem item)
    {
        if (listed_.contains(item.original_path)) {
            return;
        }
        listed_.insert(item.original_path);
        items_.append(std::move(item));
    }

    bool scan(const QString& path)
    {
        const QVector<FileItem> found = loader_.load_directory(path, options_.include_subdirs, options_.file_filter,
                                                               options_.extensions.value_or(QStringList()));
        for (const FileItem& item : found) {
            append(item);
        }
        return true;
    }

    const Options& options_;
    FileLoader loader_;
    FileItemList items_;
    QSet<QString> listed_;
    QString error_;
};

bool read_source_file(const QString& name, QByteArray& data, QString& error)
{
    QFile file;
    bool opened = false;
    if (name == QLatin1String("-")) {
        opened = file.open(stdin, QIODevice::ReadOnly);
    } else {
        file.setFileName(name);
        opened = file.open(QIODevice::ReadOnly);
    }
    if (!opened) {
        error = QStringLiteral("无法读取路径列表 %1: %2").arg(name, file.errorString());
        return false;
    }
    data = file.readAll();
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
    const char separator = nul_separated ? '\0' : '\n';
    int start = 0;
    while (start < data.size()) {
        int end = data.indexOf(separator, start);
        if (end < 0) {
            end = data.size();
        }
        int length = end - start;
        if (!nul_separated && length > 0 && data.at(end - 1) == '\r') {
            --length;
        }
        if (length > 0) {
            paths.append(native_name::decode(data.constData() + start, length));
        }
        start = end + 1;
    }
    return paths;
}

ListResult build_item_list(const Options& options)
{
    ListResult result;
    ListBuilder builder(options);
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
    result.items = builder.take_items();
    result.success = true;
    return result;
}

} // namespace cli
