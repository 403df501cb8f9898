/*
 * Makes file items from chosen paths, gives items new names from a spreadsheet mapping keyed by
 * base name, and rebuilds an item for the path it now stands at. reversed_moves replays the
 * renames an undo has just reversed to pair each path after the run with where its entry started.
 */
#include "core/list_items.h"

#include <QFileInfo>

#include <algorithm>

namespace list_items {

FileItem folder_item(const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    return FileItem(path, name, name, 0, {}, {}, {}, true, ItemStatus::Pending, true);
}

FileItem file_item(const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    return FileItem(path, name, name);
}

FileItem path_item(const QString& path)
{
    return QFileInfo(path).isDir() ? folder_item(path) : file_item(path);
}

NameSplit split_name(const QString& text)
{
    // Whichever separator comes last wins, so for "x.y\a.b" only "a.b" goes to split_extension,
    // and "x.y\" is put back in front of its base.
    const int separator = std::max(text.lastIndexOf(QLatin1Char('/')), text.lastIndexOf(QLatin1Char('\\')));
    if (separator < 0) {
        return split_extension(text);
    }
    const NameSplit last = split_extension(text.mid(separator + 1));
    return {text.left(separator + 1) + last.base, last.extension};
}

bool map_name(FileItem& item, const NameMapping& mapping)
{
    const NameSplit split = split_name(item.original_name);
    const auto mapped = mapping.constFind(split.base);
    // An item whose base is not in the mapping is left untouched, keeping any new name it already
    // had.
    if (mapped == mapping.cend()) {
        return false;
    }
    item.new_name = *mapped + split.extension;
    item.excel_mapped = true;
    return true;
}

int apply_mapping(QVector<FileItem>& items, const NameMapping& mapping)
{
    if (mapping.isEmpty()) {
        return 0;
    }
    int matched = 0;
    for (FileItem& item : items) {
        matched += map_name(item, mapping) ? 1 : 0;
    }
    return matched;
}

FileItem relocated(const FileItem& item, const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    FileItem moved(path, name, name, item.size, {}, {}, {}, item.selected, item.status, item.is_dir,
                   item.is_dir ? QString() : name);
    // set_status carries the old item's problem and its detail over to the moved item.
    moved.set_status(moved.status, item.problem, item.problem_detail());
    return moved;
}

QHash<QString, QString> reversed_moves(const QVector<HistoryPair>& entries, const std::vector<bool>& undone_now)
{
    // When the flags do not match the entries one for one, nothing is reported rather than a wrong
    // pairing.
    if (size_t(entries.size()) != undone_now.size()) {
        return {};
    }
    // Replays the reversed moves in recording order: where does the entry now at a path come from?
    QHash<QString, QString> origin_at;
    for (int i = 0; i < entries.size(); ++i) {
        const HistoryPair& entry = entries.at(i);
        // Only rename entries that this undo reversed count; other kinds, entries undone earlier
        // and entries left alone are skipped.
        if (entry.kind != HistoryKind::Rename || entry.undone || !undone_now[size_t(i)]) {
            continue;
        }
        // After a→t and then t→b, the second step finds t, takes it out and maps b to a, so the
        // temporary name t drops out of the result.
        const QString origin = origin_at.contains(entry.old) ? origin_at.take(entry.old) : entry.old.text();
        origin_at.insert(entry.new_, origin);
    }
    QHash<QString, QString> reversed;
    for (auto it = origin_at.cbegin(); it != origin_at.cend(); ++it) {
        // A chain that ends where it began, such as a→b then b→a, maps a path to itself and is
        // left out, since nothing moved.
        if (it.key() != it.value()) {
            reversed.insert(it.key(), it.value());
        }
    }
    return reversed;
}

} // namespace list_items
