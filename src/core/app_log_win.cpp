/*
 * Windows versions of program_root() and log_directory(). The executable's own module path gives
 * the program folder. Logs always go to the per-user local data folder, whatever the program root
 * is.
 */
#include "core/app_log.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <windows.h>

namespace app_log {

QString program_root()
{
    // Long enough for a \\?\ path; GetModuleFileNameW truncates silently otherwise.
    wchar_t buffer[32768];
    const DWORD n = GetModuleFileNameW(nullptr, buffer, DWORD(sizeof(buffer) / sizeof(buffer[0])));
    // If n equals the buffer length, the path was truncated, so the code falls back.
    if (n > 0 && n < sizeof(buffer) / sizeof(buffer[0])) {
        return QFileInfo(QDir::fromNativeSeparators(QString::fromWCharArray(buffer, int(n)))).absolutePath();
    }
    if (QCoreApplication::instance()) {
        return QCoreApplication::applicationDirPath();
    }
    return QDir::currentPath();
}

// The program root is ignored, and an empty data location yields an empty directory.
QString log_directory(const QString&)
{
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    return data.isEmpty() ? QString() : QDir(data).filePath(QStringLiteral("logs"));
}

} // namespace app_log
