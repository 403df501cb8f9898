#include "core/app_log.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QMutex>
#include <QStandardPaths>

#include <cstdio>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace app_log {

namespace {

QMutex log_mutex;
QFile* log_file = nullptr;
bool echo_to_console = true;

const char* level_name(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg:
        return "DEBUG";
    case QtInfoMsg:
        return "INFO";
    case QtWarningMsg:
        return "WARNING";
    case QtCriticalMsg:
    case QtFatalMsg:
        return "ERROR";
    }
    return "INFO";
}

void handler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtDebugMsg) {
        return; // the log runs at level INFO
    }
    const char* category = context.category;
    const QString logger =
        (!category || qstrcmp(category, "default") == 0) ? QStringLiteral("root") : QString::fromUtf8(category);
    const QByteArray line = format_line(QDateTime::currentDateTime(), logger, type, message).toUtf8() + '\n';
    QMutexLocker lock(&log_mutex);
    if (log_file) {
        log_file->write(line);
        log_file->flush();
    }
    if (echo_to_console) {
        std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stderr);
        std::fflush(stderr);
    }
}

QFile* open_in(const QString& dir_path)
{
    if (!QDir().mkpath(dir_path)) {
        return nullptr;
    }
    auto* file = new QFile(QDir(dir_path).filePath(QStringLiteral("app.log")));
    if (!file->open(QIODevice::WriteOnly | QIODevice::Append)) {
        delete file;
        return nullptr;
    }
    return file;
}

} // namespace

QString program_root()
{
#ifdef Q_OS_WIN
    wchar_t buffer[32768];
    const DWORD n = GetModuleFileNameW(nullptr, buffer, DWORD(sizeof(buffer) / sizeof(buffer[0])));
    if (n > 0) {
        return QFileInfo(QDir::fromNativeSeparators(QString::fromWCharArray(buffer, int(n)))).absolutePath();
    }
#else
    const QFileInfo self(QStringLiteral("/proc/self/exe"));
    const QString target = self.canonicalFilePath();
    if (!target.isEmpty()) {
        return QFileInfo(target).absolutePath();
    }
#endif
    if (QCoreApplication::instance()) {
        return QCoreApplication::applicationDirPath();
    }
    return QDir::currentPath();
}

QString installed_program_root()
{
    return QStringLiteral(KESTRUNE_INSTALL_BINDIR);
}

QString setup(const QString& root, bool console)
{
    echo_to_console = console;
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    // The folder of the installed programs is shared by every user and owned by the package manager:
    // no log goes there, even for a user (root) who could write it.
    const QString installed = QFileInfo(installed_program_root()).canonicalFilePath();
    const bool is_installed = !installed.isEmpty() && QFileInfo(root).canonicalFilePath() == installed;
    QFile* file = is_installed ? nullptr : open_in(QDir(root).filePath(QStringLiteral("src/logs")));
    if (!file) {
        // An installed program, or one under a read-only prefix: the per-user data directory.
        const QString data = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
        if (!data.isEmpty()) {
            file = open_in(QDir(data).filePath(QStringLiteral("logs")));
        }
    }
    {
        QMutexLocker lock(&log_mutex);
        delete log_file;
        log_file = file;
    }
    qInstallMessageHandler(handler);
    return file ? file->fileName() : QString();
}

void shutdown()
{
    qInstallMessageHandler(nullptr);
    QMutexLocker lock(&log_mutex);
    delete log_file;
    log_file = nullptr;
}

QString format_line(const QDateTime& time, const QString& logger, QtMsgType type, const QString& message)
{
    return time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss,zzz")) + QStringLiteral(" - ") + logger +
           QStringLiteral(" - ") + QLatin1String(level_name(type)) + QStringLiteral(" - ") + message;
}

} // namespace app_log
