#include "core/rename_engine.h"

// Date, time and EXIF rule steps. Until they are written each step passes the name through unchanged.

std::pair<QString, QString> RenameEngine::_apply_datetime(const QString& name, const DateTimeRule&,
                                                          const FileItem&) const
{
    return {name, {}};
}
QString RenameEngine::_apply_exif(const QString& name, const ExifRule&, const FileItem&) const
{
    return name;
}
std::optional<QString> RenameEngine::_get_date_by_source(const QString&, const QVariantMap&, const ExifRule&,
                                                         const FileItem&) const
{
    return std::nullopt;
}
std::optional<QString> RenameEngine::_get_time_by_source(const QString&, const QVariantMap&, const ExifRule&,
                                                         const FileItem&) const
{
    return std::nullopt;
}
std::optional<QVariantMap> RenameEngine::_read_exif(const QString&)
{
    return std::nullopt;
}
