#ifndef KESTRUNE_CLI_ITEM_LIST_H
#define KESTRUNE_CLI_ITEM_LIST_H

#include "cli/cli_options.h"
#include "core/rename_engine.h"

namespace cli {

struct ListResult
{
    bool success = false;
    QString message; // the unreadable input, when success is false
    FileItemList items;
};

/// Builds the item list from the path sources in argument order, as the window builds it: a folder
/// becomes one folder item, a file one file item, and with `scan` each folder is replaced by what the
/// scanner finds in it. A path that is already listed is skipped. With `read_status` false, scanned
/// items whose kind the folder listing gives are not read for their size and times. The listing of
/// each folder scanned whole is kept in `listings` when given.
ListResult build_item_list(const Options& options, bool read_status = true,
                           platform_fs::FolderListings* listings = nullptr);

/// Splits the text of a path list file: one path a line (a carriage return before the line break is
/// dropped), or NUL-separated. Empty entries are skipped.
QStringList split_path_list(const QByteArray& data, bool nul_separated);

} // namespace cli

#endif
