// The files a desktop installation gets besides the programs: the desktop entry, the AppStream
// metadata, the manual pages and the bash completion of kestrune-cli.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>

namespace {

// Resolves a path against the source tree, whose root is compiled in as KESTRUNE_SOURCE_DIR, so
// these checks read the data files from the sources and not from an installation.
QString source_file(const QString& relative)
{
    return QDir(QStringLiteral(KESTRUNE_SOURCE_DIR)).filePath(relative);
}

// The compiled-in application id names the desktop entry, the metainfo file and the icons, so one
// change of id moves every path checked below.
QString app_id()
{
    return QStringLiteral(KESTRUNE_APP_ID);
}

// Returns the whole file decoded as UTF-8, or an empty string when it cannot be opened; callers
// treat empty as a failure, so an existing but empty file fails too.
QString read_text(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// code stays -1 when the process could not start, did not finish or crashed; out and err hold its
// decoded standard output and error.
struct Outcome
{
    int code = -1;
    QString out;
    QString err;
};

// Runs the program synchronously with no time limit (waitForFinished(-1)), in directory when one
// is given. If it fails to start, err holds Qt's error string and out stays empty. After a crash
// the output is still collected, but code is -1.
Outcome run(const QString& program, const QStringList& arguments, const QString& directory = QString())
{
    QProcess process;
    if (!directory.isEmpty()) {
        process.setWorkingDirectory(directory);
    }
    process.start(program, arguments);
    Outcome outcome;
    if (!process.waitForStarted() || !process.waitForFinished(-1)) {
        outcome.err = process.errorString();
        return outcome;
    }
    outcome.code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    outcome.out = QString::fromUtf8(process.readAllStandardOutput());
    outcome.err = QString::fromUtf8(process.readAllStandardError());
    return outcome;
}

// The built command-line tool is found from the KESTRUNE_BUILD_DIR environment variable at run
// time, not from a compiled-in path; when that variable is unset, the path is relative.
QString cli_binary()
{
    return QDir(qEnvironmentVariable("KESTRUNE_BUILD_DIR")).filePath(QStringLiteral("cli/kestrune-cli"));
}

/// The options that `kestrune-cli --help` names, in their long or short spelling.
QStringList options_in_help()
{
    // Only standard output is scanned; if the binary cannot run, the list comes back empty.
    const QString help = run(cli_binary(), {QStringLiteral("--help")}).out;
    QSet<QString> options;
    // The lookarounds make an option stand alone: in "a--b" nothing matches, and in "--filter=all"
    // "--filter" is taken because "=" is neither a word character nor a hyphen. A spelling with a
    // digit or capital, such as "--foo2", is skipped entirely, and -0 is the only short option
    // collected.
    QRegularExpressionMatchIterator it =
        QRegularExpression(QStringLiteral("(?<![\\w-])(--[a-z][a-z-]*|-0)(?![\\w-])")).globalMatch(help);
    while (it.hasNext()) {
        options.insert(it.next().captured(1));
    }
    // The set drops repeats when help names an option more than once; sorting gives a fixed order
    // for comparisons.
    QStringList sorted(options.begin(), options.end());
    sorted.sort();
    return sorted;
}

/// What the completion offers for the command line `words`, the last word being the one completed.
QStringList complete(const QStringList& words, const QString& directory)
{
    // Run as bash -c with $0 set to "bash" and $1 to the completion file. After shift, the
    // remaining arguments are the words, and COMP_CWORD indexes the last of them. The script calls
    // _kestrune_cli, which the sourced file must define, and prints COMPREPLY one entry per line.
    // COMP_LINE and COMP_POINT are not set.
    QString script = QStringLiteral("source \"$1\"; shift; COMP_WORDS=(\"$@\"); COMP_CWORD=$(($# - 1)); "
                                    "_kestrune_cli; printf '%s\\n' \"${COMPREPLY[@]}\"");
    const Outcome outcome = run(QStringLiteral("bash"),
                                QStringList{QStringLiteral("-c"), script, QStringLiteral("bash"),
                                            source_file(QStringLiteral("data/completion/kestrune-cli"))} +
                                    words,
                                directory);
    // Empty lines are dropped, so an empty COMPREPLY gives an empty list; a reply that is itself
    // an empty string would vanish the same way.
    QStringList offered = outcome.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    offered.sort();
    return offered;
}

} // namespace

// Each data slot supplies the rows for the test slot of the same name.
class TestDesktopFiles : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void validators_accept_data();
    void validators_accept();
    void entry_and_metadata_name_the_program();
    void manual_pages_render_cleanly_data();
    void manual_pages_render_cleanly();
    void manual_page_documents_every_option();
    void completion_data();
    void completion();
    void completion_offers_what_each_command_accepts();
};

void TestDesktopFiles::validators_accept_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("desktop entry") << QStringLiteral("desktop-file-validate")
                                   << QStringList{source_file(QStringLiteral("data/%1.desktop").arg(app_id()))};
    // --no-net keeps appstreamcli from making its network checks, so the result depends only on
    // the file.
    QTest::newRow("metainfo") << QStringLiteral("appstreamcli")
                              << QStringList{QStringLiteral("validate"), QStringLiteral("--no-net"),
                                             source_file(QStringLiteral("data/%1.metainfo.xml").arg(app_id()))};
}

void TestDesktopFiles::validators_accept()
{
    QFETCH(QString, program);
    QFETCH(QStringList, arguments);
    // A missing validator makes the row a skip, not a failure.
    if (QStandardPaths::findExecutable(program).isEmpty()) {
        QSKIP("the validator is not installed (scripts/setup.sh test installs it)");
    }
    const Outcome outcome = run(program, arguments);
    // The validator's output and error are both attached, so a failure shows its complaints.
    QVERIFY2(outcome.code == 0, qPrintable(outcome.out + outcome.err));
    // desktop-file-validate reports problems it does not count as errors on its output, with a zero exit.
    if (program == QLatin1String("desktop-file-validate")) {
        QVERIFY2(outcome.out.trimmed().isEmpty(), qPrintable(outcome.out));
    }
}

void TestDesktopFiles::entry_and_metadata_name_the_program()
{
    const QString entry = read_text(source_file(QStringLiteral("data/%1.desktop").arg(app_id())));
    QVERIFY(!entry.isEmpty());
    // The newlines on both sides force a whole-line match, so "Icon=<id>.png" would fail. This
    // also means the line cannot be the first one in the file.
    QVERIFY(entry.contains(QStringLiteral("\nIcon=%1\n").arg(app_id())));
    QVERIFY(entry.contains(QStringLiteral("\nExec=kestrune %F\n")));

    const QString metainfo = read_text(source_file(QStringLiteral("data/%1.metainfo.xml").arg(app_id())));
    QVERIFY(metainfo.contains(QStringLiteral("<id>%1</id>").arg(app_id())));
    QVERIFY(metainfo.contains(QStringLiteral("<launchable type=\"desktop-id\">%1.desktop</launchable>").arg(app_id())));
    // Every version gets its entry among the releases, newest first.
    const QRegularExpressionMatch release =
        QRegularExpression(QStringLiteral("<release version=\"([^\"]+)\"")).match(metainfo);
    QVERIFY(release.hasMatch());
    QCOMPARE(release.captured(1), QStringLiteral(KESTRUNE_VERSION));

    QVERIFY(QFile::exists(source_file(QStringLiteral("data/icons/%1.svg").arg(app_id()))));
    // Every listed size must exist, and a missing one is named in the failure message.
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        const QString png = source_file(QStringLiteral("data/icons/hicolor/%1x%1/apps/%2.png").arg(size).arg(app_id()));
        QVERIFY2(QFile::exists(png), qPrintable(png));
    }
}

void TestDesktopFiles::manual_pages_render_cleanly_data()
{
    QTest::addColumn<QString>("page");
    QTest::newRow("kestrune") << QStringLiteral("kestrune");
    QTest::newRow("kestrune-cli") << QStringLiteral("kestrune-cli");
}

void TestDesktopFiles::manual_pages_render_cleanly()
{
    QFETCH(QString, page);
    if (QStandardPaths::findExecutable(QStringLiteral("groff")).isEmpty()) {
        QSKIP("groff is not installed (scripts/setup.sh test installs it)");
    }
    // The pages are read from the build directory, where they are generated; the option check
    // below reads the .in template from the sources instead.
    const QString path =
        QDir(qEnvironmentVariable("KESTRUNE_BUILD_DIR")).filePath(QStringLiteral("data/man/%1.1").arg(page));
    const QString text = read_text(path);
    QVERIFY2(!text.isEmpty(), qPrintable(path));
    // Any '@' fails this check, including a literal one written in the page text.
    QVERIFY2(!text.contains(QLatin1Char('@')), "a placeholder was left unfilled");
    // The .TH line must name the page in capitals and section 1, e.g. ".TH KESTRUNE-CLI 1 ".
    QVERIFY(text.startsWith(QStringLiteral(".TH %1 1 ").arg(page.toUpper())));
    QVERIFY(text.contains(QStringLiteral("\"Kestrune %1\"").arg(QStringLiteral(KESTRUNE_VERSION))));

    // -ww: every warning groff knows, such as an unknown macro or a bad escape.
    const Outcome outcome =
        run(QStringLiteral("groff"), {QStringLiteral("-man"), QStringLiteral("-Tutf8"), QStringLiteral("-ww"),
                                      QStringLiteral("-z"), QStringLiteral("-K"), QStringLiteral("utf-8"), path});
    QCOMPARE(outcome.code, 0);
    QVERIFY2(outcome.err.isEmpty(), qPrintable(outcome.err));
}

void TestDesktopFiles::manual_page_documents_every_option()
{
    const QStringList options = options_in_help();
    // Requiring --scan keeps the loop from passing vacuously when the binary failed to run and the
    // list came back empty.
    QVERIFY(options.contains(QStringLiteral("--scan")));
    // Hyphens in a manual page are written as "\-".
    const QString page = read_text(source_file(QStringLiteral("data/man/kestrune-cli.1.in")))
                             .replace(QStringLiteral("\\-"), QStringLiteral("-"));
    for (const QString& option : options) {
        QVERIFY2(page.contains(option), qPrintable(option));
    }
}

void TestDesktopFiles::completion_data()
{
    QTest::addColumn<QStringList>("words");
    QTest::addColumn<QStringList>("expected");
    // Words are split on single spaces, so no row may hold a name with a space. "<empty>" becomes
    // a real empty word: "kestrune-cli <empty>" is two words, the second one empty and being
    // completed.
    const auto words = [](const char* line) {
        QStringList list = QString::fromUtf8(line).split(QLatin1Char(' '));
        list.replaceInStrings(QStringLiteral("<empty>"), QString());
        return list;
    };
    // Expected lists are sorted because complete() sorts what it returns.
    const auto sorted = [](QStringList list) {
        list.sort();
        return list;
    };
    // The folder holds: 相册/ (a folder), a.json, b.XLSX, c.xls, 笔记.txt.
    QTest::newRow("commands") << words("kestrune-cli <empty>")
                              << sorted({QStringLiteral("preview"), QStringLiteral("run"), QStringLiteral("undo"),
                                         QStringLiteral("export"), QStringLiteral("help"), QStringLiteral("--help"),
                                         QStringLiteral("--version")});
    QTest::newRow("command prefix") << words("kestrune-cli ex") << QStringList{QStringLiteral("export")};
    QTest::newRow("export options") << words("kestrune-cli export --o") << QStringList{QStringLiteral("--output")};
    QTest::newRow("export has no --in-place") << words("kestrune-cli export --in") << QStringList{};
    QTest::newRow("run options") << words("kestrune-cli run --in") << QStringList{QStringLiteral("--in-place")};
    QTest::newRow("filter values") << words("kestrune-cli preview --scan --filter <empty>")
                                   << sorted({QStringLiteral("all"), QStringLiteral("files_only"),
                                              QStringLiteral("folders_only")});
    // "=" is passed as a word of its own, the way bash splits "--filter=fo" into "--filter", "=",
    // "fo" before completion.
    QTest::newRow("filter value after =")
        << words("kestrune-cli preview --scan --filter = fo") << QStringList{QStringLiteral("folders_only")};
    QTest::newRow("filter value right after =")
        << words("kestrune-cli preview --filter =")
        << sorted({QStringLiteral("all"), QStringLiteral("files_only"), QStringLiteral("folders_only")});
    QTest::newRow("column letters") << words("kestrune-cli preview --source-column c")
                                    << QStringList{QStringLiteral("C")};
    QTest::newRow("workbooks and folders")
        << words("kestrune-cli preview --mapping <empty>")
        << sorted({QStringLiteral("b.XLSX"), QStringLiteral("c.xls"), QStringLiteral("相册")});
    QTest::newRow("rules files and folders")
        << words("kestrune-cli run --rules <empty>") << sorted({QStringLiteral("a.json"), QStringLiteral("相册")});
    QTest::newRow("target folders") << words("kestrune-cli run --copy-to <empty>")
                                    << QStringList{QStringLiteral("相册")};
    QTest::newRow("path list or standard input")
        << words("kestrune-cli preview --from <empty>")
        << sorted({QStringLiteral("-"), QStringLiteral("a.json"), QStringLiteral("b.XLSX"), QStringLiteral("c.xls"),
                   QStringLiteral("笔记.txt"), QStringLiteral("相册")});
    QTest::newRow("paths") << words("kestrune-cli preview --scan 笔") << QStringList{QStringLiteral("笔记.txt")};
    // After "--" even a word starting with "--" is completed as a path, and no entry in the folder
    // matches it.
    QTest::newRow("only paths after --") << words("kestrune-cli preview -- --") << QStringList{};
    QTest::newRow("undo takes nothing") << words("kestrune-cli undo <empty>") << QStringList{};
}

void TestDesktopFiles::completion()
{
    QFETCH(QStringList, words);
    QFETCH(QStringList, expected);
    // Each row gets a fresh folder holding empty files; complete() runs with that folder as its
    // working directory, so path completion lists exactly these entries.
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("相册")));
    for (const char* name : {"a.json", "b.XLSX", "c.xls", "笔记.txt"}) {
        QFile file(dir.filePath(QString::fromUtf8(name)));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    QCOMPARE(complete(words, dir.path()), expected);
}

void TestDesktopFiles::completion_offers_what_each_command_accepts()
{
    const QStringList options = options_in_help();
    // Requiring --json guards against an empty option list when the binary cannot run.
    QVERIFY(options.contains(QStringLiteral("--json")));
    for (const char* command : {"preview", "run", "export"}) {
        const QString name = QString::fromLatin1(command);
        QStringList accepted;
        for (const QString& option : options) {
            // Neither option is probed; --help is removed from the offered list below, so
            // --version must not be offered after a command at all.
            if (option == QLatin1String("--help") || option == QLatin1String("--version")) {
                continue;
            }
            // Each option is tried alone after the command. It counts as accepted unless standard
            // error carries one of the two rejection messages; any other failure, such as a
            // missing value, still counts as accepted.
            const Outcome outcome = run(cli_binary(), {name, option});
            if (!outcome.err.contains(QStringLiteral("未知的选项")) &&
                !outcome.err.contains(QStringLiteral("不接受选项"))) {
                accepted.append(option);
            }
        }
        accepted.sort();
        // Completing "-" offers the command's options. The temporary folder is the working
        // directory, though paths beginning with "-" are not expected there.
        QStringList offered = complete({QStringLiteral("kestrune-cli"), name, QStringLiteral("-")}, QDir::tempPath());
        offered.removeAll(QStringLiteral("--help"));
        // --help and the bare separator are offered but never probed, so they are dropped before
        // the comparison.
        offered.removeAll(QStringLiteral("--"));
        QCOMPARE(offered, accepted);
    }
}

// Runs the tests under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestDesktopFiles)
#include "test_desktop_files.moc"
