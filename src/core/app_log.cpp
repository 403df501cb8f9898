/*
 * Sends Qt messages of level INFO and above to app.log, to standard error, or both, with each
 * message written as one formatted line. setup() chooses the folder: the preferred one from
 * log_directory(), or else the per-user data "logs" folder, and opens app.log there for appending.
 * It swaps the file into the mutex-guarded global and only then installs the handler. shutdown()
 * removes the handler before deleting the file.
 */
#include "core/app_log.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QMutex>
#include <QStandardPaths>

#include <cstdio>

namespace app_log {

namespace {

// Guards log_file and keeps lines from different threads from interleaving.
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
    // A null category and Qt's "default" category are both reported as "root".
    const char* category = context.category;
    const QString logger =
        (!category || qstrcmp(category, "default") == 0) ? QStringLiteral("root") : QString::fromUtf8(category);
    // The line is formatted before locking, so the lock covers only the writes.
    const QByteArray line = format_line(QDateTime::currentDateTime(), logger, type, message).toUtf8() + '\n';
    QMutexLocker lock(&log_mutex);
    if (log_file) {
        log_file->write(line);
        // Flushing each record means a line is on disk as soon as the call returns.
        log_file->flush();
    }
    if (echo_to_console) {
        std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stderr);
        std::fflush(stderr);
    }
}

QFile* open_in(const QString& dir_path)
{
    // If the folder cannot be created, nullptr lets setup() fall back to the next location.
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

QString installed_program_root()
{
    return QStringLiteral(KESTRUNE_INSTALL_BINDIR);
}

QString setup(const QString& root, bool console)
{
    echo_to_console = console;
    // Debug output is filtered at the source, and handler() drops QtDebugMsg as well.
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    const QString preferred = log_directory(root);
    QFile* file = preferred.isEmpty() ? nullptr : open_in(preferred);
    if (!file) {
        // An installed program, or one under a read-only prefix: the per-user data directory.
        const QString data = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
        if (!data.isEmpty()) {
            file = open_in(QDir(data).filePath(QStringLiteral("logs")));
        }
    }
    {
        // The swap happens under the lock so that a handler in another thread never writes to a
        // deleted file.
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
    // For example, a warning from the default category reads "… - root - WARNING - message", with
    // milliseconds after the comma.
    return time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss,zzz")) + QStringLiteral(" - ") + logger +
           QStringLiteral(" - ") + QLatin1String(level_name(type)) + QStringLiteral(" - ") + message;
}

} // namespace app_log
