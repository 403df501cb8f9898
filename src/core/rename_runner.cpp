#include "core/rename_engine.h"

// Runs and undo. Until they are written a run processes nothing.

RenameResult RenameEngine::execute_rename(FileItemList&)
{
    return {};
}
RenameResult RenameEngine::execute_rename_to_directory(FileItemList&, const QString&)
{
    return {};
}
UndoResult RenameEngine::undo_last_batch()
{
    UndoResult result;
    result.message = QStringLiteral("没有可撤销的操作");
    return result;
}
