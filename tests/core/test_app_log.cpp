/*
 * Tests the app_log module: the shape of each log line, which messages reach app.log, where the
 * log folder lies on each platform, and where HistoryJournal keeps its undo journal. Each test
 * calls app_log::setup on a root folder, logs through the test category, and calls
 * app_log::shutdown before reading the file back. cleanup also calls shutdown after every test, so
 * a test that fails midway leaves no log open for the next. The non-Windows tests steer the
 * per-user data folder through XDG_DATA_HOME and the application names.
 */
#include "core/app_log.h"
#include "core/history_journal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// The category name is what format_line writes into each line, which is why the expected lines
// contain "src.core.test_module".
Q_LOGGING_CATEGORY(lc_test, "src.core.test_module")

QString read_all(const QString& path)
{
    QFile f(path);
    // An unreadable or missing file reads as an empty string, so later checks fail on content
    // rather than crash.
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}
} // namespace

class TestAppLog : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Test mode redirects QStandardPaths to test locations for the whole run.
    void initTestCase()
    {
#ifdef Q_OS_WIN
        // The log of a Windows program is always the user's: the tests keep theirs apart from it.
        QStandardPaths::setTestModeEnabled(true);
#endif
    }
    void cleanup()
    {
        // Runs after every test, so a log left open by a failed test is closed before the next one
        // starts.
        app_log::shutdown();
    }
    void line_format_data();
    void line_format();
    void writes_info_and_above_to_file();
    void log_directory_of_an_unpacked_program();
    void undo_journal_is_in_the_local_data_folder();
    void falls_back_to_user_data_directory();
    void installed_program_logs_per_user();
};

void TestAppLog::line_format_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("level");
    // Each row pairs a Qt message type with the level word expected in the line.
    QTest::newRow("info") << int(QtInfoMsg) << "INFO";
    QTest::newRow("warning") << int(QtWarningMsg) << "WARNING";
    // Critical messages are written with the word ERROR.
    QTest::newRow("critical is ERROR") << int(QtCriticalMsg) << "ERROR";
}

void TestAppLog::line_format()
{
    QFETCH(int, type);
    QFETCH(QString, level);
    // 7 ms must appear as ",007", a comma and three digits.
    const QDateTime t(QDate(2026, 1, 2), QTime(3, 4, 5, 7));
    QCOMPARE(app_log::format_line(t, QStringLiteral("src.utils.file_loader"), QtMsgType(type),
                                  QStringLiteral("加载目录: /x")),
             QStringLiteral("2026-01-02 03:04:05,007 - src.utils.file_loader - ") + level +
                 QStringLiteral(" - 加载目录: /x"));
}

void TestAppLog::writes_info_and_above_to_file()
{
    QTemporaryDir root;
    // Removes a log left by an earlier run, since on Windows the log folder does not depend on
    // root.
    QDir(app_log::log_directory(root.path())).removeRecursively(); // a shared folder on Windows
    const QString file = app_log::setup(root.path());
    QCOMPARE(file, QDir(app_log::log_directory(root.path())).filePath(QStringLiteral("app.log")));
    // Debug output sits below INFO and must not reach the file, which is why exactly two lines are
    // expected.
    qCDebug(lc_test) << "hidden debug";
    qCInfo(lc_test, "%s", qUtf8Printable(QStringLiteral("信息")));
    qCWarning(lc_test, "careful");
    app_log::shutdown();

    const QStringList lines = read_all(file).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 2);
    const QRegularExpression shape(
        QStringLiteral(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d,\d{3} - src\.core\.test_module - (INFO|WARNING) - .+$)"));
    for (const QString& line : lines) {
        QVERIFY2(shape.match(line).hasMatch(), qPrintable(line));
    }
    QVERIFY(lines[0].endsWith(QStringLiteral("INFO - 信息")));

    // Appended, not replaced, on the next start.
    app_log::setup(root.path());
    qCInfo(lc_test, "second start");
    app_log::shutdown();
    // The two earlier lines plus the one from the second start make three newline characters.
    QCOMPARE(read_all(file).count(QLatin1Char('\n')), 3);
}

void TestAppLog::log_directory_of_an_unpacked_program()
{
    QTemporaryDir root;
    const QString directory = app_log::log_directory(root.path());
#ifdef Q_OS_WIN
    // On Windows the log is the user's, under %LOCALAPPDATA%, wherever the program was unpacked.
    QCOMPARE(
        directory,
        QDir(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation)).filePath(QStringLiteral("logs")));
    QVERIFY(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation)
                .startsWith(QDir::fromNativeSeparators(QString::fromLocal8Bit(qgetenv("LOCALAPPDATA")))));
#else
    // Elsewhere, an unpacked program logs in src/logs below its own root.
    QCOMPARE(directory, QDir(root.path()).filePath(QStringLiteral("src/logs")));
#endif
}

void TestAppLog::undo_journal_is_in_the_local_data_folder()
{
    // Next to the log, and on Windows never in the roaming profile: the journal names this machine's paths.
    QCoreApplication::setOrganizationName(QStringLiteral("Kestrune"));
    QCoreApplication::setApplicationName(QStringLiteral("Kestrune"));
    QCOMPARE(HistoryJournal::default_path(),
             QDir(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation))
                 .filePath(QStringLiteral("undo_journal")));
}

void TestAppLog::falls_back_to_user_data_directory()
{
#ifdef Q_OS_WIN
    QSKIP("a Windows program never logs beside itself");
#endif
    // A plain file named "src" makes the log directory impossible to create, as a read-only prefix would.
    QTemporaryDir root;
    QTemporaryDir data_home;
    QFile blocker(QDir(root.path()).filePath(QStringLiteral("src")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // On Linux, XDG_DATA_HOME decides where QStandardPaths puts per-user data, so the fallback log
    // lands in this temporary folder.
    qputenv("XDG_DATA_HOME", data_home.path().toUtf8());
    QCoreApplication::setOrganizationName(QStringLiteral("Kestrune"));
    QCoreApplication::setApplicationName(QStringLiteral("Kestrune"));

    const QString file = app_log::setup(root.path());
    QVERIFY2(file.startsWith(data_home.path()), qPrintable(file));
    // The fallback still ends in logs/app.log, below the user data folder.
    QVERIFY(file.endsWith(QStringLiteral("/logs/app.log")));
    qCWarning(lc_test, "still logging");
    app_log::shutdown();
    QVERIFY(read_all(file).contains(QStringLiteral("WARNING - still logging")));
}

void TestAppLog::installed_program_logs_per_user()
{
#ifdef Q_OS_WIN
    QSKIP("a Windows program never logs beside itself");
#endif
    // The installed programs' folder gets no log even for a user who may write to it (root).
    const QString installed = app_log::installed_program_root();
    // Without that folder on this machine there is nothing to check.
    if (!QFileInfo(installed).isDir()) {
        QSKIP("the install folder does not exist on this machine");
    }
    const QString src = QDir(installed).filePath(QStringLiteral("src"));
    // Recorded so that only a src folder this test's setup call may have created is removed
    // afterwards.
    const bool src_existed = QFileInfo::exists(src);
    QTemporaryDir data_home;
    qputenv("XDG_DATA_HOME", data_home.path().toUtf8());
    QCoreApplication::setOrganizationName(QStringLiteral("Kestrune"));
    QCoreApplication::setApplicationName(QStringLiteral("Kestrune"));

    const QString file = app_log::setup(installed);
    app_log::shutdown();
    if (!src_existed) {
        QDir(src).removeRecursively();
    }
    // The log must land under the user data folder, not in the install folder.
    QVERIFY2(file.startsWith(data_home.path()), qPrintable(file));
}

QTEST_GUILESS_MAIN(TestAppLog)
#include "test_app_log.moc"
