#ifndef KESTRUNE_CORE_APP_LOG_H
#define KESTRUNE_CORE_APP_LOG_H

#include <QDateTime>
#include <QString>
#include <QtGlobal>

/// The program's one log: records of level INFO and above go to app.log and to standard error,
/// one line each: "time - logger - LEVEL - message".
namespace app_log {

/// Directory that holds the running program.
QString program_root();

/// Where `cmake --install` puts the programs (/usr/bin in the Debian package).
QString installed_program_root();

/// The folder the log of a program in `program_root` belongs in: src/logs below it on POSIX systems,
/// except for the installed programs (empty: the per-user data directory); the per-user local data
/// folder (%LOCALAPPDATA%\Kestrune\Kestrune\logs) on Windows, where programs are unpacked anywhere,
/// also into folders shared by every user of the machine.
QString log_directory(const QString& program_root);

/// Sets up the log in `log_directory(program_root)` (app.log). When that is empty, or cannot be created
/// or written, the log goes to logs/app.log in the per-user data directory instead; when neither works, to the console
/// only. Returns the path of the log file in use (empty for console only). With `console` false the records go to the
/// file only (a program whose standard error is its output).
QString setup(const QString& program_root, bool console = true);

/// Stops writing to the file and restores Qt's default message handler.
void shutdown();

/// One log line (without the line break).
QString format_line(const QDateTime& time, const QString& logger, QtMsgType type, const QString& message);

} // namespace app_log

#endif
