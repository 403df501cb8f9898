#include "core/rename_engine.h"

// Chinese numeral conversion. Until it is written the step passes the name through unchanged.

QString RenameEngine::_apply_chinese_number(const QString& name, const ChineseNumberRule&) const
{
    return name;
}
QString RenameEngine::_convert_cn_number(const QString& text)
{
    return text;
}
