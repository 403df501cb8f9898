#ifndef KESTRUNE_UI_LIST_ITEMS_H
#define KESTRUNE_UI_LIST_ITEMS_H

#include "core/models.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QVector>

/// Making listed items, and keeping them in step with the disk after a run in place and an undo.
namespace list_items {

/// A folder chosen in the folder dialog, listed as one item.
FileItem folder_item(const QString& path);
/// A single chosen file.
FileItem file_item(const QString& path);
/// A folder item for a directory, a file item for anything else.
FileItem path_item(const QString& path);
/// Gives every item whose base name the mapping holds (exact text) the mapped base with the item's
/// own extension as written, and marks it mapped.
void apply_mapping(QVector<FileItem>& items, const QHash<QString, QString>& mapping);

/// The item as it now stands at `path`: that path's name is both its original and its new name,
/// its extension and times are read afresh; the tick, status and message carry over.
FileItem relocated(const FileItem& item, const QString& path);

/// The moves that an undo has just reversed, as (path after the run, path before it), given the
/// newest run of the history before and after the undo. Chains of moves through a temporary name
/// are followed to their start.
QHash<QString, QString> reversed_moves(const QList<HistoryPair>& before, const QList<HistoryPair>& after);

} // namespace list_items

#endif
