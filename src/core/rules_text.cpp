#include "core/rename_engine.h"

// Text rule steps. Until they are written each step passes the name through unchanged.

QString RenameEngine::_apply_replace(const QString& name, const ReplaceRule&, const FileItem&)
{
    return name;
}
QString RenameEngine::_apply_delete(const QString& name, const DeleteRule&) const
{
    return name;
}
QString RenameEngine::_apply_case(const QString& name, const CaseRule&) const
{
    return name;
}
QString RenameEngine::_apply_prefix_suffix(const QString& name, const PrefixSuffixRule&, const FileItem&) const
{
    return name;
}
QString RenameEngine::_apply_char_clean(const QString& name, const CharCleanRule&) const
{
    return name;
}
QString RenameEngine::_apply_swap(const QString& name, const SwapRule&) const
{
    return name;
}
QString RenameEngine::_clean_illegal_chars(const QString& name, const QString&) const
{
    return name;
}
