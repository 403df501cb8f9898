#include "core/rename_engine.h"

// Counter rule steps. Until they are written each step passes the name through unchanged.

QString RenameEngine::_apply_numbering(const QString& name, const NumberingRule&, int) const
{
    return name;
}
QString RenameEngine::_apply_new_name(const QString& name, const NewNameRule&, const FileItem&, int) const
{
    return name;
}
QString RenameEngine::_num_to_letters(qint64)
{
    return {};
}
