#ifndef KESTRUNE_CORE_LIST_ITEMS_H
#define KESTRUNE_CORE_LIST_ITEMS_H

#include "core/models.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QVector>

#include <vector>

/// Making listed items, giving them mapped names, and keeping them in step with the disk after a run in place and an
/// undo.
namespace list_items {

/// A folder chosen in the folder dialog, listed as one item.
FileItem folder_item(const QString& path);
/// A single chosen file.
FileItem file_item(const QString& path);
/// A folder item for a directory, a file item for anything else.
FileItem path_item(const QString& path);
/// A spreadsheet mapping: original base name to new base name, compared as exact text.
using NameMapping = QHash<QString, QString>;

/// Splits a name or a cell text into base and extension; only the last component of a text that
/// holds a slash or backslash can carry the extension (a.b/c has none).
NameSplit split_name(const QString& text);
/// When the mapping holds the item's base name, gives the item the mapped base followed by its own
/// extension as written and marks it mapped. Returns whether it matched.
bool map_name(FileItem& item, const NameMapping& mapping);
/// map_name for every item, in list order. Returns the number of items matched.
int apply_mapping(QVector<FileItem>& items, const NameMapping& mapping);

/// The item as it now stands at `path`: that path's name is both its original and its new name,
/// its extension and times are read afresh; the tick, status and message carry over.
FileItem relocated(const FileItem& item, const QString& path);

/// The moves that an undo has just reversed, as (path after the run, path before it), given the
/// entries of the run it took and which of them it undid (see UndoResult). Chains of moves through a
/// temporary name are followed to their start.
QHash<QString, QString> reversed_moves(const QList<HistoryPair>& entries, const std::vector<bool>& undone_now);

} // namespace list_items

#endif
