#include "core/app_log.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace app_log {

QString program_root()
{
    const QFileInfo self(QStringLiteral("/proc/self/exe"));
    const QString target = self.canonicalFilePath();
    if (!target.isEmpty()) {
        return QFileInfo(target).absolutePath();
    }
    if (QCoreApplication::instance()) {
        return QCoreApplication::applicationDirPath();
    }
    return QDir::currentPath();
}

QString log_directory(const QString& program_root)
{
    // The folder of the installed programs is shared by every user and owned by the package manager:
    // no log goes there, even for a user (root) who could write it.
    const QString installed = QFileInfo(installed_program_root()).canonicalFilePath();
    if (!installed.isEmpty() && QFileInfo(program_root).canonicalFilePath() == installed) {
        return QString();
    }
    return QDir(program_root).filePath(QStringLiteral("src/logs"));
}

} // namespace app_log
