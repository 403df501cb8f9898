/*
 * Runs the built command-line renamer as a child process against file trees made in temporary
 * directories, then checks its exit codes, standard output, standard error and the resulting tree.
 * init() gives each test a fresh tree and a fresh per-user data folder. cli() starts the program
 * in that tree with the data and config variables pointed at the test's folder, so an undo journal
 * is not carried from one test into the next. Trees are compared through tree(), which records
 * every entry together with its content, and JSON output is read through json_names(). On Windows
 * the real journal folder is moved aside in initTestCase and put back in cleanupTestCase.
 */
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <qplatformdefs.h>

#include "utils/excel_manager.h"

#ifdef Q_OS_UNIX
#include <csignal>
#include <fcntl.h>
#include <unistd.h>
#endif
#ifdef Q_OS_WIN
#include <windows.h>
#endif

// Drives the built kestrune-cli as a separate process over trees made in a temporary directory.
class TestCli : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanupTestCase();
    void usage_errors_data();
    void usage_errors();
    void help_documents_every_option();
    void rule_files_data();
    void rule_files();
    void list_building_data();
    void list_building();
    void scan_options_data();
    void scan_options();
    void output_formats();
    void names_that_are_not_utf8_from_a_list();
    void mapping_workbook_data();
    void mapping_workbook();
    void export_writes_the_list();
    void run_in_place_and_undo_in_another_process();
    void run_as_copies_and_undo();
    void run_outcomes_data();
    void run_outcomes();
    void undo_goes_back_run_by_run();
    void run_without_a_journal_data();
    void run_without_a_journal();
    void undo_of_a_live_run_is_refused();
    void undo_that_fails_exits_with_one();
    void clashing_new_names_data();
    void clashing_new_names();
    void undecodable_names();
    void undo_restores_the_tree_after_a_kill();

private:
    /// On Windows the undo journal is under %LOCALAPPDATA%, which a child process cannot be pointed
    /// away from: the tests use the real folder, and keep a journal found there aside until they end.
    QString windows_journal_;
    // Result of one run: exit code and both output streams; code stays -1 when the program could
    // not start or did not exit normally.
    struct Outcome
    {
        int code = -1;
        QByteArray out;
        QByteArray err;
    };

    /// Runs the program in the tree; `data_home` replaces the test's per-user data folder.
    Outcome cli(const QStringList& arguments, const QByteArray& input = {}, const QString& data_home = {});
    /// A path in the tree as the program writes it: with "\\" between names on Windows.
    QString path(const QString& relative) const { return QDir::toNativeSeparators(tree_->filePath(relative)); }
    // Creates any missing parent folders and writes the content, "x" unless another is given.
    void make_file(const QString& relative, const QByteArray& content = "x");
    // Reads standard output as a JSON array and collects one key's string from each object, in
    // array order.
    static QStringList json_names(const QByteArray& out, const QString& key);
    // A sorted list of "relative path=content" lines for every entry in the tree.
    QStringList tree() const;

    // Path of the program under test, set once in initTestCase.
    QString binary_;
    // Working directory of every run; it is replaced in init, so each test starts with an empty
    // tree.
    std::unique_ptr<QTemporaryDir> tree_;
    // Per-user data and config folder handed to child processes through the XDG variables.
    std::unique_ptr<QTemporaryDir> data_;
};

namespace {

#ifdef Q_OS_WIN
// True when ntdll exports wine_get_version, an export Wine's ntdll provides and Windows' does not.
bool under_wine()
{
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}
#endif

// Converts UTF-8 C strings so that tables of expected Chinese names can be written as plain
// literals.
QStringList utf8_list(std::initializer_list<const char*> texts)
{
    QStringList list;
    for (const char* text : texts) {
        list.append(QString::fromUtf8(text));
    }
    return list;
}

} // namespace

void TestCli::initTestCase()
{
    // The program is located through the build-directory variable; without it every test would
    // fail, so the whole case stops here.
    const QString build = qEnvironmentVariable("KESTRUNE_BUILD_DIR");
    QVERIFY2(!build.isEmpty(), "KESTRUNE_BUILD_DIR is not set");
#ifdef Q_OS_WIN
    binary_ = QDir(build).filePath(QStringLiteral("cli/kestrune-cli.exe"));
#else
    binary_ = QDir(build).filePath(QStringLiteral("cli/kestrune-cli"));
#endif
    QVERIFY2(QFileInfo(binary_).isExecutable(), qPrintable(binary_));
    // Registering the exit-status type lets QSignalSpy record the arguments of QProcess::finished,
    // which the kill test waits on.
    qRegisterMetaType<QProcess::ExitStatus>();
#ifdef Q_OS_WIN
    // A journal already in this folder belongs to the user, not to the tests, and is renamed to
    // the .before-test_cli name for the length of the run.
    windows_journal_ = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                       QStringLiteral("/Kestrune/Kestrune/undo_journal");
    const QString kept = windows_journal_ + QStringLiteral(".before-test_cli");
    // A leftover .before-test_cli folder means an earlier run did not put its saved journal back;
    // stopping here keeps that copy from being lost.
    QVERIFY2(!QFileInfo::exists(kept), qPrintable(kept + QStringLiteral(" is left from an earlier run")));
    if (QFileInfo::exists(windows_journal_)) {
        QVERIFY(QDir().rename(windows_journal_, kept));
    }
#endif
}

void TestCli::cleanupTestCase()
{
    // windows_journal_ is empty off Windows, so nothing happens there; on Windows the journal the
    // tests wrote is deleted before the saved one is renamed back.
    if (!windows_journal_.isEmpty()) {
        QDir(windows_journal_).removeRecursively();
        QDir().rename(windows_journal_ + QStringLiteral(".before-test_cli"), windows_journal_);
    }
}

void TestCli::init()
{
    // Clearing the journal before each test means undo sees only runs made by that test.
    if (!windows_journal_.isEmpty()) {
        QDir(windows_journal_).removeRecursively();
    }
    // Resetting the pointers deletes the previous test's directories, since QTemporaryDir removes
    // itself when destroyed, and makes new empty ones.
    tree_ = std::make_unique<QTemporaryDir>();
    data_ = std::make_unique<QTemporaryDir>();
    QVERIFY(tree_->isValid() && data_->isValid());
}

TestCli::Outcome TestCli::cli(const QStringList& arguments, const QByteArray& input, const QString& data_home)
{
    QProcess process;
    // Starting from the system environment keeps the rest of the caller's environment, such as
    // PATH, in the child.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
#ifndef Q_OS_WIN
    // The per-user data (the undo journal) of every test process lives in its own directory. (Windows
    // has no such variables; under Wine a Windows path in them would break Wine's own recycle bin.)
    env.insert(QStringLiteral("XDG_DATA_HOME"), data_home.isEmpty() ? data_->path() : data_home);
    // Config goes to a subfolder of the same data folder, so no user settings reach the child.
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), data_->filePath(QStringLiteral("config")));
#else
    Q_UNUSED(data_home)
#endif
    process.setProcessEnvironment(env);
    // Relative paths in arguments resolve against the tree, which is why path() can predict the
    // absolute paths the program prints.
    process.setWorkingDirectory(tree_->path());
    process.start(binary_, arguments);
    Outcome outcome;
    // If the start fails, the returned Outcome keeps code -1 and empty streams.
    if (!process.waitForStarted()) {
        return outcome;
    }
    // The whole input is written and the channel closed, so a program reading a list from standard
    // input reaches end of input; with no input it sees an empty stdin at once.
    process.write(input);
    process.closeWriteChannel();
    // -1 sets no time limit, so runs over thousands of files are not cut off.
    process.waitForFinished(-1);
    // A crash or kill is folded into -1 so it cannot match any exit code a test expects.
    outcome.code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    outcome.out = process.readAllStandardOutput();
    outcome.err = process.readAllStandardError();
    return outcome;
}

void TestCli::make_file(const QString& relative, const QByteArray& content)
{
    const QString full = path(relative);
    // mkpath creates every missing level, so nested names such as 相册/子目录/深层/d.jpg need no separate
    // folder setup.
    QDir().mkpath(QFileInfo(full).path());
    QFile file(full);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

QStringList TestCli::tree() const
{
    QStringList entries;
    // Hidden and system entries are included and subfolders are walked, so no entry escapes a
    // before-and-after comparison.
    QDirIterator it(tree_->path(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString entry = it.next();
        QFile file(entry);
        // A folder is marked "/" and a file that cannot be read "?", so a folder, an empty file
        // and a failed read all differ from real content.
        const QByteArray content = QFileInfo(entry).isDir()         ? QByteArray("/")
                                   : file.open(QIODevice::ReadOnly) ? file.readAll()
                                                                    : QByteArray("?");
        // Paths are made relative to the tree, so a snapshot does not depend on where the
        // temporary directory lies.
        entries.append(QDir(tree_->path()).relativeFilePath(entry) + QLatin1Char('=') + QString::fromUtf8(content));
    }
    // QDirIterator gives no fixed order, so sorting lets two snapshots of the same tree compare
    // equal.
    entries.sort();
    return entries;
}

QStringList TestCli::json_names(const QByteArray& out, const QString& key)
{
    QStringList names;
    // Output that is not a JSON array gives an empty array and so an empty list.
    const QJsonArray array = QJsonDocument::fromJson(out).array();
    for (const QJsonValue& value : array) {
        // An object without the key contributes an empty string, keeping the list aligned with the
        // items.
        names.append(value.toObject().value(key).toString());
    }
    return names;
}

void TestCli::usage_errors_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("named");

    // The test creates 报告.txt before each row, so only the part the row is about is wrong.
    const QString present = QStringLiteral("报告.txt");
    QTest::newRow("没有命令") << QStringList{} << QStringLiteral("preview");
    QTest::newRow("未知命令") << QStringList{QStringLiteral("rename"), present} << QStringLiteral("rename");
    QTest::newRow("未知选项") << QStringList{QStringLiteral("preview"), QStringLiteral("--fast"), present}
                              << QStringLiteral("--fast");
    // preview with no path at all names --from as the way to give a list.
    QTest::newRow("缺少路径") << QStringList{QStringLiteral("preview")} << QStringLiteral("--from");
    QTest::newRow("路径不存在") << QStringList{QStringLiteral("preview"), present, QStringLiteral("不存在.txt")}
                                << QStringLiteral("不存在.txt");
    QTest::newRow("选项缺值") << QStringList{QStringLiteral("preview"), present, QStringLiteral("--rules")}
                              << QStringLiteral("--rules");
    QTest::newRow("规则文件不存在") << QStringList{QStringLiteral("preview"), QStringLiteral("--rules"),
                                                   QStringLiteral("无此规则.json"), present}
                                    << QStringLiteral("无此规则.json");
    // --filter and --ext only apply with --scan; given without it, the error names --scan.
    QTest::newRow("filter没有scan") << QStringList{QStringLiteral("preview"), QStringLiteral("--filter"),
                                                   QStringLiteral("files_only"), present}
                                    << QStringLiteral("--scan");
    QTest::newRow("ext没有scan") << QStringList{QStringLiteral("preview"), QStringLiteral("--ext=.jpg"), present}
                                 << QStringLiteral("--scan");
    QTest::newRow("filter取值无效") << QStringList{QStringLiteral("preview"), QStringLiteral("--scan"),
                                                   QStringLiteral("--filter"), QStringLiteral("images"), present}
                                    << QStringLiteral("images");
    // The row's label limits mapping columns to J, so K must be named in the error.
    QTest::newRow("列超出J") << QStringList{QStringLiteral("preview"), QStringLiteral("--mapping"),
                                            QStringLiteral("表.xlsx"), QStringLiteral("--target-column"),
                                            QStringLiteral("K"),       present}
                             << QStringLiteral("K");
    QTest::newRow("-0没有from") << QStringList{QStringLiteral("preview"), QStringLiteral("-0"), present}
                                << QStringLiteral("--from");
    QTest::newRow("列表文件不存在") << QStringList{QStringLiteral("preview"), QStringLiteral("--from"),
                                                   QStringLiteral("无此列表.txt")}
                                    << QStringLiteral("无此列表.txt");
    // run needs exactly one of --in-place and --copy-to: with neither the error names --in-place,
    // with both it names --copy-to.
    QTest::newRow("run缺少方式") << QStringList{QStringLiteral("run"), present} << QStringLiteral("--in-place");
    QTest::newRow("run两种方式") << QStringList{QStringLiteral("run"), QStringLiteral("--in-place"),
                                                QStringLiteral("--copy-to"), QStringLiteral("out"), present}
                                 << QStringLiteral("--copy-to");
    QTest::newRow("目标目录不存在") << QStringList{QStringLiteral("run"), QStringLiteral("--copy-to"),
                                                   QStringLiteral("无此目录"), present}
                                    << QStringLiteral("无此目录");
    // preview refuses both modes together as well.
    QTest::newRow("preview两种方式") << QStringList{QStringLiteral("preview"), QStringLiteral("--in-place"),
                                                    QStringLiteral("--copy-to"), QStringLiteral("out"), present}
                                     << QStringLiteral("--copy-to");
    // A flag such as --json takes no "=value".
    QTest::newRow("标志带值") << QStringList{QStringLiteral("preview"), QStringLiteral("--json=yes"), present}
                              << QStringLiteral("--json");
    // An option given twice is an error, not a case where the last value wins.
    QTest::newRow("选项重复") << QStringList{QStringLiteral("preview"), QStringLiteral("--rules=a.json"),
                                             QStringLiteral("--rules=b.json"), present}
                              << QStringLiteral("--rules");
    // undo takes no paths, so the error names the command itself.
    QTest::newRow("undo不接受路径") << QStringList{QStringLiteral("undo"), present} << QStringLiteral("undo");
    QTest::newRow("export缺少output") << QStringList{QStringLiteral("export"), present} << QStringLiteral("--output");
}

void TestCli::usage_errors()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, named);

    make_file(QStringLiteral("报告.txt"));
    const Outcome outcome = cli(arguments);
    // Every usage error exits with 2, prints nothing on standard output and exactly one line on
    // standard error.
    QCOMPARE(outcome.code, 2);
    QVERIFY(outcome.out.isEmpty());
    const QString err = QString::fromUtf8(outcome.err);
    QCOMPARE(err.count(QLatin1Char('\n')), 1);
    QVERIFY2(err.contains(named), qPrintable(err));
    // 报告.txt must still exist, so a usage error renames nothing even when the rest of the line
    // names a valid file.
    QVERIFY(QFileInfo::exists(path(QStringLiteral("报告.txt"))));
}

void TestCli::help_documents_every_option()
{
    const Outcome outcome = cli({QStringLiteral("--help")});
    QCOMPARE(outcome.code, 0);
    const QString help = QString::fromUtf8(outcome.out);
    // Every command, option and accepted value must appear in the help, along with the JSON keys
    // original_path and excel_mapped and the summary word 总计.
    for (const char* word : {"preview",         "run",         "undo",          "export",       "--scan",
                             "--no-subdirs",    "--filter",    "files_only",    "folders_only", "--ext",
                             "--from",          "-0",          "--rules",       "--mapping",    "--source-column",
                             "--target-column", "--no-header", "--in-place",    "--copy-to",    "--output",
                             "--json",          "--no-undo",   "original_path", "excel_mapped", "总计"}) {
        QVERIFY2(help.contains(QString::fromUtf8(word)), word);
    }
    // Help given anywhere on the line wins over the rest.
    QCOMPARE(cli({QStringLiteral("run"), QStringLiteral("--bogus"), QStringLiteral("-h")}).out, outcome.out);
}

void TestCli::rule_files_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<int>("code");
    // When the expected code is 0 this column holds the new name; otherwise it holds the key the
    // error message must name.
    QTest::addColumn<QString>("expected"); // the new name, or the key the message names

    // With keep_extension false the expected name has no extension at all.
    QTest::newRow("删除扩展名的规则") << QByteArray(R"({"delete": {"enabled": true, "keep_extension": false}})") << 0
                                      << QStringLiteral("年度报告");
    // padding 4 turns the first number into 0001, "-" separates it from the name, and .TXT still
    // becomes .txt.
    QTest::newRow("编号规则的字段") << QByteArray(R"({"numbering": {"enabled": true, "padding": 4, "separator": "-"}})")
                                    << 0 << QStringLiteral("0001-年度报告.txt");
    // The regex captures the two characters before 报告, so \1总结 turns 年度报告 into 年度总结; the prefix
    // rule then puts 2024_ in front.
    QTest::newRow("正则替换与前缀") << QByteArray(
                                           R"({"replace": {"enabled": true, "use_regex": true, "find_text": "(..)报告",
                                                       "replace_text": "\\1总结"},
                                          "prefix_suffix": {"enabled": true, "prefix": "2024_"}})")
                                    << 0 << QStringLiteral("2024_年度总结.txt");
    // A rule without "enabled": true changes nothing even when its other fields are set; only the
    // lower-cased extension remains.
    QTest::newRow("规则未启用") << QByteArray(R"({"delete": {"keep_extension": false}})") << 0
                                << QStringLiteral("年度报告.txt");
    // {} leaves every rule at its defaults, which still lower-case the extension.
    QTest::newRow("空对象全用默认") << QByteArray("{}") << 0 << QStringLiteral("年度报告.txt");
    // An unknown rule exits with 2 and is named; an unknown field is named as "rule.field".
    QTest::newRow("未知的规则") << QByteArray(R"({"remove": {"enabled": true}})") << 2 << QStringLiteral("remove");
    QTest::newRow("未知的字段") << QByteArray(R"({"delete": {"keep_ext": false}})") << 2
                                << QStringLiteral("delete.keep_ext");
    // A wrong type, a value outside the allowed set and text that is not JSON also exit with 2.
    QTest::newRow("类型错误") << QByteArray(R"({"delete": {"enabled": "yes"}})") << 2
                              << QStringLiteral("delete.enabled");
    QTest::newRow("不允许的值") << QByteArray(R"({"case": {"case_type": "shout"}})") << 2
                                << QStringLiteral("case.case_type");
    QTest::newRow("不是JSON") << QByteArray("{\"delete\": {") << 2 << QStringLiteral("JSON");
}

void TestCli::rule_files()
{
    QFETCH(QByteArray, json);
    QFETCH(int, code);
    QFETCH(QString, expected);

    make_file(QStringLiteral("年度报告.TXT"));
    make_file(QStringLiteral("规则.json"), json);
    const Outcome outcome = cli({QStringLiteral("preview"), QStringLiteral("--json"),
                                 QStringLiteral("--rules=规则.json"), QStringLiteral("年度报告.TXT")});
    QCOMPARE(outcome.code, code);
    if (code == 0) {
        QCOMPARE(json_names(outcome.out, QStringLiteral("new_name")), QStringList{expected});
    } else {
        // On a rule error nothing is printed as a result, and the message names both the bad key
        // and the rule file.
        QVERIFY(outcome.out.isEmpty());
        QVERIFY2(outcome.err.contains(expected.toUtf8()), outcome.err.constData());
        QVERIFY2(outcome.err.contains("规则.json"), outcome.err.constData());
    }
}

void TestCli::list_building_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QStringList>("listed"); // original paths relative to the tree, in list order

    // Items keep command-line order and are not sorted.
    QTest::newRow("参数顺序") << QStringList{QStringLiteral("乙.txt"), QStringLiteral("相册"), QStringLiteral("甲.txt")}
                              << QByteArray() << utf8_list({"乙.txt", "相册", "甲.txt"});
    // "相册/", "./相册" and "相册/../甲.txt" resolve to paths already listed, so only the first spelling
    // of each path counts.
    QTest::newRow("同一路径的不同写法只列一次")
        << QStringList{QStringLiteral("相册/"), QStringLiteral("甲.txt"), QStringLiteral("./相册"),
                       QStringLiteral("相册/../甲.txt")}
        << QByteArray() << utf8_list({"相册", "甲.txt"});
    // A folder given as a path is one item; without --scan its contents are not added.
    QTest::newRow("文件夹是一项不展开") << QStringList{QStringLiteral("相册")} << QByteArray() << utf8_list({"相册"});
    QTest::newRow("文件夹内的文件单独列出") << QStringList{QStringLiteral("相册"), QStringLiteral("相册/IMG_0001.JPG")}
                                            << QByteArray() << utf8_list({"相册", "相册/IMG_0001.JPG"});
    // --from - reads standard input at its place among the arguments: 甲 first, then the input
    // lines, then 乙. CRLF endings are stripped, blank lines skipped, and 甲.txt in the input is not
    // listed a second time.
    QTest::newRow("标准输入按行读取") << QStringList{QStringLiteral("甲.txt"), QStringLiteral("--from"),
                                                     QStringLiteral("-"), QStringLiteral("乙.txt")}
                                      << QByteArray("相册/IMG_0001.JPG\r\n\n甲.txt\n相册\n")
                                      << utf8_list({"甲.txt", "相册/IMG_0001.JPG", "相册", "乙.txt"});
#ifndef Q_OS_WIN // Windows allows no line break in a file name
    // The explicit length is needed because the literal contains NULs; 25 bytes end right after
    // 甲.txt, so the last name has no terminating NUL and must still be listed.
    QTest::newRow("NUL分隔的名称可含换行")
        << QStringList{QStringLiteral("-0"), QStringLiteral("--from"), QStringLiteral("-")}
        << QByteArray("两行\n名称.txt\0甲.txt\0\0", 25) << utf8_list({"两行\n名称.txt", "甲.txt"});
#endif
    // The list file's last line has no newline and is still read.
    QTest::newRow("列表文件") << QStringList{QStringLiteral("--from=列表.txt")} << QByteArray()
                              << utf8_list({"乙.txt", "甲.txt"});
    // After -- a name that begins with "-" is a path, not an option.
    QTest::newRow("双横线之后都是路径") << QStringList{QStringLiteral("--"), QStringLiteral("-横线开头.txt")}
                                        << QByteArray() << utf8_list({"-横线开头.txt"});
}

void TestCli::list_building()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, input);
    QFETCH(QStringList, listed);

    make_file(QStringLiteral("甲.txt"));
    make_file(QStringLiteral("乙.txt"));
    make_file(QStringLiteral("-横线开头.txt"));
#ifndef Q_OS_WIN
    make_file(QStringLiteral("两行\n名称.txt"));
#endif
    make_file(QStringLiteral("相册/IMG_0001.JPG"));
    make_file(QStringLiteral("列表.txt"), "乙.txt\n甲.txt");

    const Outcome outcome = cli(QStringList{QStringLiteral("preview"), QStringLiteral("--json")} + arguments, input);
    QVERIFY2(outcome.code == 0, outcome.err.constData());
    QStringList expected;
    for (const QString& relative : listed) {
        expected.append(path(relative));
    }
    QCOMPARE(json_names(outcome.out, QStringLiteral("original_path")), expected);
    const QJsonArray items = QJsonDocument::fromJson(outcome.out).array();
    for (const QJsonValue& item : items) {
        // A folder keeps its name; a file gets its extension lower-cased.
        const QString name = item.toObject().value(QStringLiteral("original_name")).toString();
        // Only the JPG changes: the other files already have lower-case extensions and folders
        // keep their names.
        const QString expected_new = name == QLatin1String("IMG_0001.JPG") ? QStringLiteral("IMG_0001.jpg") : name;
        QCOMPARE(item.toObject().value(QStringLiteral("new_name")).toString(), expected_new);
    }
}

void TestCli::scan_options_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("listed");

    const QString album = QStringLiteral("相册");
    // A scan lists the folder's contents but not the folder itself; the expected order takes each
    // level in turn, a folder ahead of files at the same level.
    QTest::newRow("扫描全部层级") << QStringList{QStringLiteral("--scan"), album}
                                  << utf8_list({"相册/子目录", "相册/a.jpg", "相册/B.JPG", "相册/说明.txt",
                                                "相册/子目录/深层", "相册/子目录/c.png", "相册/子目录/深层/d.jpg"});
    // --no-subdirs still lists 子目录 as an entry but nothing inside it.
    QTest::newRow("不含子文件夹") << QStringList{QStringLiteral("--scan"), QStringLiteral("--no-subdirs"), album}
                                  << utf8_list({"相册/子目录", "相册/a.jpg", "相册/B.JPG", "相册/说明.txt"});
    // files_only drops folders from the list yet still descends into them.
    QTest::newRow("仅文件也进入子文件夹")
        << QStringList{QStringLiteral("--scan"), QStringLiteral("--filter=files_only"), album}
        << utf8_list({"相册/a.jpg", "相册/B.JPG", "相册/说明.txt", "相册/子目录/c.png", "相册/子目录/深层/d.jpg"});
    QTest::newRow("仅文件夹") << QStringList{QStringLiteral("--scan"), QStringLiteral("--filter"),
                                             QStringLiteral("folders_only"), album}
                              << utf8_list({"相册/子目录", "相册/子目录/深层"});
    // .JPG matches a.jpg and B.JPG alike; the extension filter leaves folders listed and drops
    // c.png and 说明.txt.
    QTest::newRow("扩展名不分大小写且保留文件夹")
        << QStringList{QStringLiteral("--scan"), QStringLiteral("--ext"), QStringLiteral(".JPG"), album}
        << utf8_list({"相册/子目录", "相册/a.jpg", "相册/B.JPG", "相册/子目录/深层", "相册/子目录/深层/d.jpg"});
    // Several extensions separated by a comma and a space, written without dots, all match.
    QTest::newRow("多个扩展名可省略点") << QStringList{QStringLiteral("--scan"), QStringLiteral("--ext=png, jpg"),
                                                       QStringLiteral("--filter=files_only"), album}
                                        << utf8_list({"相册/a.jpg", "相册/B.JPG", "相册/子目录/c.png",
                                                      "相册/子目录/深层/d.jpg"});
    // Options may follow the paths; 单独.txt is listed as given, because the filter applies only to
    // what the scan finds.
    QTest::newRow("文件参数照常列出") << QStringList{QStringLiteral("--scan"), QStringLiteral("单独.txt"), album,
                                                     QStringLiteral("--no-subdirs"),
                                                     QStringLiteral("--filter=folders_only")}
                                      << utf8_list({"单独.txt", "相册/子目录"});
    // A file listed before the scan keeps its place and is not repeated by the scan.
    QTest::newRow("已列出的文件不重复") << QStringList{QStringLiteral("相册/a.jpg"), QStringLiteral("--scan"),
                                                       QStringLiteral("--no-subdirs"), album}
                                        << utf8_list({"相册/a.jpg", "相册/子目录", "相册/B.JPG", "相册/说明.txt"});
    // A file the scan has already produced is dropped when it is named again later.
    QTest::newRow("扫描之后的文件不重复")
        << QStringList{QStringLiteral("--scan"), QStringLiteral("--no-subdirs"), album, QStringLiteral("相册/说明.txt"),
                       QStringLiteral("单独.txt")}
        << utf8_list({"相册/子目录", "相册/a.jpg", "相册/B.JPG", "相册/说明.txt", "单独.txt"});
    // "./相册" is the same folder, so it is scanned only once.
    QTest::newRow("同一文件夹扫描两次只列一次")
        << QStringList{QStringLiteral("--scan"), QStringLiteral("--filter=files_only"), album, QStringLiteral("./相册")}
        << utf8_list({"相册/a.jpg", "相册/B.JPG", "相册/说明.txt", "相册/子目录/c.png", "相册/子目录/深层/d.jpg"});
}

void TestCli::scan_options()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, listed);

    // make_file creates the parent folders, so 相册/子目录/深层 exists only because d.jpg is placed in
    // it.
    for (const char* name :
         {"相册/a.jpg", "相册/B.JPG", "相册/说明.txt", "相册/子目录/c.png", "相册/子目录/深层/d.jpg", "单独.txt"}) {
        make_file(QString::fromUtf8(name));
    }
    const Outcome outcome = cli(QStringList{QStringLiteral("preview"), QStringLiteral("--json")} + arguments);
    QVERIFY2(outcome.code == 0, outcome.err.constData());
    QStringList expected;
    for (const QString& relative : listed) {
        expected.append(path(relative));
    }
    QCOMPARE(json_names(outcome.out, QStringLiteral("original_path")), expected);
}

void TestCli::output_formats()
{
#ifdef Q_OS_WIN
    QSKIP("Windows allows no tab in a file name");
#endif
    make_file(QStringLiteral("合同.PDF"));
    make_file(QStringLiteral("说明"));
    make_file(QStringLiteral("制表\t符.txt"));
    QDir(tree_->path()).mkdir(QStringLiteral("文档"));
    const QStringList paths = {QStringLiteral("合同.PDF"), QStringLiteral("说明"), QStringLiteral("制表\t符.txt"),
                               QStringLiteral("文档")};

    const Outcome tsv = cli(QStringList{QStringLiteral("preview")} + paths);
    QCOMPARE(tsv.code, 0);
    const QByteArray root = tree_->path().toUtf8();
    // Each line holds original path, new name, status and message, separated by tabs; a tab inside
    // a name is written as backslash-t so the columns stay apart. 说明 has no extension, which is a
    // warning; the tab name is an error; the folder stays pending with no change.
    QCOMPARE(tsv.out,
             QByteArray(root + "/合同.PDF\t合同.pdf\tpending\t\n" + root + "/说明\t说明\twarning\t原文件无扩展名\n" +
                        root + "/制表\\t符.txt\t制表\\t符.txt\terror\t包含非法字符\n" + root +
                        "/文档\t文档\tpending\t\n"));
    // The summary goes to standard error: 4 items, 1 to rename (only 合同.PDF changes), and 2 with
    // problems (the warning and the error).
    QCOMPARE(tsv.err, QByteArray("总计: 4 | 将重命名: 1 | 有问题: 2\n"));

    const Outcome json = cli(QStringList{QStringLiteral("preview"), QStringLiteral("--json")} + paths);
    QCOMPARE(json.code, 0);
    // JSON mode prints the same summary and changes only standard output.
    QCOMPARE(json.err, tsv.err);
    QJsonParseError error;
    const QJsonArray items = QJsonDocument::fromJson(json.out, &error).array();
    QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(error.errorString()));
    QCOMPARE(items.size(), 4);
    // Item 2 is the tab name; in JSON its tab is kept as a real tab, not escaped.
    const QJsonObject tab = items.at(2).toObject();
    QStringList keys = tab.keys();
    keys.sort();
    // Each object carries exactly these six keys.
    QCOMPARE(keys,
             (utf8_list({"error_message", "excel_mapped", "new_name", "original_name", "original_path", "status"})));
    QCOMPARE(tab.value(QStringLiteral("original_path")).toString(), path(QStringLiteral("制表\t符.txt")));
    QCOMPARE(tab.value(QStringLiteral("original_name")).toString(), QStringLiteral("制表\t符.txt"));
    QCOMPARE(tab.value(QStringLiteral("status")).toString(), QStringLiteral("error"));
    QCOMPARE(tab.value(QStringLiteral("excel_mapped")), QJsonValue(false));
    QCOMPARE(items.at(1).toObject().value(QStringLiteral("error_message")).toString(),
             QStringLiteral("原文件无扩展名"));

    // An empty list is no error: the summary counts nothing.
    const Outcome empty =
        cli({QStringLiteral("preview"), QStringLiteral("--json"), QStringLiteral("--from"), QStringLiteral("-")});
    // --from - with no input gives an empty array, a summary of zeros and exit 0.
    QCOMPARE(empty.code, 0);
    QCOMPARE(QJsonDocument::fromJson(empty.out).array().size(), 0);
    // isArray tells "[]" apart from output that is not JSON, which would also give size 0.
    QVERIFY(QJsonDocument::fromJson(empty.out).isArray());
    QCOMPARE(empty.err, QByteArray("总计: 0 | 将重命名: 0 | 有问题: 0\n"));

    // Scanned items of one folder share its text; each line still gives the item's whole path, with
    // the folder's tab escaped as well as the name's.
    make_file(QStringLiteral("制表\t夹/甲.txt"));
    // A newline and a carriage return in a name are escaped as \n and \r in the same way as a tab.
    make_file(QStringLiteral("制表\t夹/乙\n\r.txt"));
    make_file(QStringLiteral("普通/丙\t.txt"));
    const Outcome scanned =
        cli({QStringLiteral("preview"), QStringLiteral("--scan"), QStringLiteral("制表\t夹"), QStringLiteral("普通")});
    QCOMPARE(scanned.code, 0);
    QByteArrayList listed;
    // Keeps only the first column of each non-empty line and sorts it, since the order between the
    // two scanned folders is not what is checked.
    for (const QByteArray& line : scanned.out.split('\n')) {
        if (!line.isEmpty()) {
            listed.append(line.left(line.indexOf('\t')));
        }
    }
    std::sort(listed.begin(), listed.end());
    QByteArrayList expected = {root + "/制表\\t夹/甲.txt", root + "/制表\\t夹/乙\\n\\r.txt", root + "/普通/丙\\t.txt"};
    std::sort(expected.begin(), expected.end());
    QCOMPARE(listed, expected);
}

void TestCli::names_that_are_not_utf8_from_a_list()
{
#ifdef Q_OS_WIN
    QSKIP("Windows names are UTF-16: there are no undecodable bytes to list");
#endif
    // "bad\xff.txt" is no valid UTF-8; read the usual lossy way it would become "bad\uFFFD.txt", a
    // name that does not exist here.
    const QByteArray bad = QFile::encodeName(tree_->path()) + "/bad\xff.txt";
    // The file is created with its raw bytes through POSIX open, since a QString path would be
    // decoded; O_EXCL makes the call fail rather than reuse an existing file.
    const int fd = ::open(bad.constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    QVERIFY(fd >= 0);
    ::close(fd);
    // The list on standard input is NUL-separated and carries the raw bytes of the name.
    const Outcome listed = cli({QStringLiteral("preview"), QStringLiteral("--json"), QStringLiteral("-0"),
                                QStringLiteral("--from"), QStringLiteral("-")},
                               bad + '\0');
    ::unlink(bad.constData());
    QVERIFY2(listed.code == 0, listed.err.constData());
    // Exit 0 with exactly one item shows the name was accepted as listed.
    QCOMPARE(QJsonDocument::fromJson(listed.out).array().size(), 1);
}

void TestCli::mapping_workbook_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QStringList>("new_names"); // of image_001.JPG, image_002.png, image_003.jpg, 照片001.txt
    // With no options column A is the source and B the target after a header row: image_001.JPG
    // becomes 照片001.JPG with its own extension, image_003 gets its extension lowered, and
    // 照片001.txt matches nothing in A.
    QTest::addColumn<QString>("report");

    // The template holds the header row and image_001 → 照片001, image_002 → 照片002.
    QTest::newRow("默认列与表头") << QStringList{}
                                  << utf8_list({"照片001.JPG", "照片002.png", "image_003.jpg", "照片001.txt"})
                                  << QStringLiteral("找到 2 个映射，已匹配 2 个文件");
    // Columns swapped, and the lower-case letter a is accepted: 照片001 now maps to image_001, so
    // 照片001.txt becomes image_001.txt, and image_001.JPG is no longer mapped, so the rules lower
    // its extension; only 1 file is matched.
    QTest::newRow("交换两列") << QStringList{QStringLiteral("--source-column=B"), QStringLiteral("--target-column"),
                                             QStringLiteral("a")}
                              << utf8_list({"image_001.jpg", "image_002.png", "image_003.jpg", "image_001.txt"})
                              << QStringLiteral("找到 2 个映射，已匹配 1 个文件");
    // With --no-header the header row counts as a third mapping, but no file has that name, so the
    // matched count stays 2.
    QTest::newRow("没有表头时第一行也是数据")
        << QStringList{QStringLiteral("--no-header")}
        << utf8_list({"照片001.JPG", "照片002.png", "image_003.jpg", "照片001.txt"})
        << QStringLiteral("找到 3 个映射，已匹配 2 个文件");
    // Mapping column A to itself leaves names unchanged, and image_001.JPG keeps .JPG because
    // mapped items skip the rules.
    QTest::newRow("同一列映射到自身") << QStringList{QStringLiteral("--target-column=A")}
                                      << utf8_list({"image_001.JPG", "image_002.png", "image_003.jpg", "照片001.txt"})
                                      << QStringLiteral("找到 2 个映射，已匹配 2 个文件");
}

void TestCli::mapping_workbook()
{
    QFETCH(QStringList, options);
    QFETCH(QStringList, new_names);
    QFETCH(QString, report);

    // ExcelManager writes the template workbook into the tree, so the test does not depend on a
    // stored file.
    QVERIFY(ExcelManager().write_template(path(QStringLiteral("映射.xlsx"))).success);
    const QStringList files = utf8_list({"image_001.JPG", "image_002.png", "image_003.jpg", "照片001.txt"});
    for (const QString& file : files) {
        make_file(file);
    }
    const Outcome outcome = cli(QStringList{QStringLiteral("preview"), QStringLiteral("--json"),
                                            QStringLiteral("--mapping"), QStringLiteral("映射.xlsx")} +
                                options + files);
    QVERIFY2(outcome.code == 0, outcome.err.constData());
    QCOMPARE(json_names(outcome.out, QStringLiteral("new_name")), new_names);
    QVERIFY2(outcome.err.startsWith(report.toUtf8() + '\n'), outcome.err.constData());
    // A mapped name keeps the item's own extension; the rules leave mapped items alone.
    const QJsonArray items = QJsonDocument::fromJson(outcome.out).array();
    // Item 0 is mapped in every row except the swapped one, where its new name is image_001.jpg.
    QCOMPARE(items.at(0).toObject().value(QStringLiteral("excel_mapped")).toBool(),
             new_names.at(0) != QLatin1String("image_001.jpg"));
    // image_003 appears in no mapping, so it is never marked as mapped.
    QCOMPARE(items.at(2).toObject().value(QStringLiteral("excel_mapped")).toBool(), false);

    // Not a workbook: unreadable input.
    make_file(QStringLiteral("坏的.xlsx"), "not a workbook");
    const Outcome bad = cli({QStringLiteral("preview"), QStringLiteral("--mapping=坏的.xlsx"), files.at(0)});
    // A file that is not a workbook exits with 2 and reports that loading Excel failed.
    QCOMPARE(bad.code, 2);
    QVERIFY2(bad.err.contains("加载Excel失败"), bad.err.constData());
}

void TestCli::export_writes_the_list()
{
    make_file(QStringLiteral("合同 V1.PDF"), "12345");
    make_file(QStringLiteral("无后缀"));
    QDir(tree_->path()).mkdir(QStringLiteral("档案.2023"));
    // The output folder is made separately, and the workbook is written inside it.
    const QString book = path(QStringLiteral("导出/文件列表.xlsx"));
    QDir(tree_->path()).mkdir(QStringLiteral("导出"));

    const Outcome outcome = cli({QStringLiteral("export"), QStringLiteral("--output"), book,
                                 QStringLiteral("合同 V1.PDF"), QStringLiteral("无后缀"), QStringLiteral("档案.2023")});
    QVERIFY2(outcome.code == 0, outcome.err.constData());
    // export prints nothing on standard output; the summary and the success line with the output
    // path go to standard error.
    QVERIFY(outcome.out.isEmpty());
    // 1 to rename is 合同 V1.PDF with its extension lowered; 1 problem is 无后缀, which has no
    // extension.
    QCOMPARE(QString::fromUtf8(outcome.err),
             QStringLiteral("总计: 3 | 将重命名: 1 | 有问题: 1\n导出成功: %1\n").arg(book));

    ExcelManager reader;
    const ExcelLoadResult read = reader.load_excel(book);
    QVERIFY2(read.success, qPrintable(read.message));
    QCOMPARE(read.rows.size(), 6); // header, three items, an empty row, statistics
    // Row 1 is the first item: two name cells that both read 合同 V1, then its path and the type
    // "file".
    QCOMPARE(read.rows.at(1).mid(0, 4), (QStringList{QStringLiteral("合同 V1"), QStringLiteral("合同 V1"),
                                                     path(QStringLiteral("合同 V1.PDF")), QStringLiteral("file")}));
    // Row 3 is the third item, the 档案.2023 folder.
    QCOMPARE(read.rows.at(3).at(3), QStringLiteral("folder"));
    // Row 5, after the empty row, holds the statistics label and the three counts.
    QCOMPARE(read.rows.at(5).mid(0, 4), utf8_list({"统计信息", "总文件数: 3", "将重命名: 1", "有问题: 1"}));

    // A file that cannot be written fails the export.
    const Outcome failed = cli({QStringLiteral("export"), QStringLiteral("--output"),
                                path(QStringLiteral("无此目录/列表.xlsx")), QStringLiteral("无后缀")});
    // A valid command line whose file cannot be written exits with 1, not the usage code 2.
    QCOMPARE(failed.code, 1);
    QVERIFY2(failed.err.contains("导出Excel失败"), failed.err.constData());
}

void TestCli::run_in_place_and_undo_in_another_process()
{
    make_file(QStringLiteral("会议记录.TXT"), "1");
    make_file(QStringLiteral("合同.pdf"), "2");
    make_file(QStringLiteral("已是小写.txt"), "3");
    QDir(tree_->path()).mkpath(QStringLiteral("旧相册/子目录"));
    make_file(QStringLiteral("规则.json"), R"({"prefix_suffix": {"enabled": true, "prefix": "2024_"}})");
    // The snapshot holds names and contents, so the comparison after undo is exact.
    const QStringList before = tree();

    const Outcome run = cli({QStringLiteral("run"), QStringLiteral("--in-place"), QStringLiteral("--rules"),
                             QStringLiteral("规则.json"), QStringLiteral("会议记录.TXT"), QStringLiteral("旧相册"),
                             QStringLiteral("合同.pdf")});
    QVERIFY2(run.code == 0, run.err.constData());
    // One tab-separated line per item with status success: the prefix is added, .TXT is lowered,
    // and the folder is renamed as well.
    QCOMPARE(run.out, QByteArray(path(QStringLiteral("会议记录.TXT")).toUtf8() + "\t2024_会议记录.txt\tsuccess\t\n" +
                                 path(QStringLiteral("旧相册")).toUtf8() + "\t2024_旧相册\tsuccess\t\n" +
                                 path(QStringLiteral("合同.pdf")).toUtf8() + "\t2024_合同.pdf\tsuccess\t\n"));
    // Standard error gets two lines: the preview summary, then the run's result counts.
    QCOMPARE(run.err,
             QByteArray("总计: 3 | 将重命名: 3 | 有问题: 0\n已覆盖原文件 | 成功: 3 个 | 失败: 0 个 | 跳过: 0 个\n"));
    // The subfolder moves with its renamed parent.
    QVERIFY(QFileInfo::exists(path(QStringLiteral("2024_旧相册/子目录"))));
    QVERIFY(QFileInfo::exists(path(QStringLiteral("2024_会议记录.txt"))));

    // A second program undoes the run of the first.
    const Outcome undo = cli({QStringLiteral("undo")});
    // This undo runs in a new process and finds the first run only through the journal in the
    // test's data folder.
    QCOMPARE(undo.code, 0);
    QCOMPARE(undo.out, QByteArray("成功撤销 3 个文件，失败 0 个\n"));
    QCOMPARE(tree(), before);

    // Nothing is left: said so, and not as a success.
    const Outcome again = cli({QStringLiteral("undo")});
    // An empty journal makes undo exit with 1 and leave the tree alone.
    QCOMPARE(again.code, 1);
    QCOMPARE(again.out, QByteArray("没有可撤销的操作\n"));
    QCOMPARE(tree(), before);
}

void TestCli::undo_goes_back_run_by_run()
{
    make_file(QStringLiteral("甲.txt"), "1");
    make_file(QStringLiteral("规则一.json"), R"({"prefix_suffix": {"enabled": true, "prefix": "一_"}})");
    make_file(QStringLiteral("规则二.json"), R"({"prefix_suffix": {"enabled": true, "prefix": "二_"}})");
    // The first run turns 甲.txt into 一_甲.txt.
    QCOMPARE(cli({QStringLiteral("run"), QStringLiteral("--in-place"), QStringLiteral("--rules=规则一.json"),
                  QStringLiteral("甲.txt")})
                 .code,
             0);
    // The second run turns 一_甲.txt into 二_一_甲.txt.
    QCOMPARE(cli({QStringLiteral("run"), QStringLiteral("--in-place"), QStringLiteral("--rules=规则二.json"),
                  QStringLiteral("一_甲.txt")})
                 .code,
             0);
    // A run that only skips (its target is taken) leaves nothing for undo and hides nothing.
    make_file(QStringLiteral("二_二_一_甲.txt"), "taken");
    // The target already exists, so the run skips its only item and still exits with 0.
    QCOMPARE(cli({QStringLiteral("run"), QStringLiteral("--in-place"), QStringLiteral("--rules=规则二.json"),
                  QStringLiteral("二_一_甲.txt")})
                 .code,
             0);
    // Removing the blocking file leaves only the result of the second run in the tree.
    QVERIFY(QFile::remove(path(QStringLiteral("二_二_一_甲.txt"))));

    // The first undo reverts the second run, not the skip-only one, and the second undo reverts
    // the first run; each restores one file.
    for (const char* name : {"一_甲.txt", "甲.txt"}) {
        const Outcome undo = cli({QStringLiteral("undo")});
        QCOMPARE(undo.code, 0);
        QCOMPARE(undo.out, QByteArray("成功撤销 1 个文件，失败 0 个\n"));
        QVERIFY2(QFileInfo::exists(path(QString::fromUtf8(name))), name);
    }
    // Once both runs are undone, undo reports nothing left and exits with 1.
    const Outcome nothing = cli({QStringLiteral("undo")});
    QCOMPARE(nothing.code, 1);
    QCOMPARE(nothing.out, QByteArray("没有可撤销的操作\n"));
}

void TestCli::run_without_a_journal_data()
{
    QTest::addColumn<bool>("no_undo");
    // Without --no-undo a journal that cannot be written stops the run; with it the run goes ahead
    // unrecorded.
    QTest::newRow("拒绝运行") << false;
    QTest::newRow("--no-undo") << true;
}

void TestCli::run_without_a_journal()
{
    QFETCH(bool, no_undo);
    make_file(QStringLiteral("甲.txt"), "1");
    make_file(QStringLiteral("规则.json"), R"({"prefix_suffix": {"enabled": true, "prefix": "新_"}})");
    // The per-user data folder is a file, so the journal's folder cannot be made (not even by root).
    make_file(QStringLiteral("数据"), "not a folder");
    // The data folder passed below is the file 数据, so XDG_DATA_HOME points at something that is
    // not a folder.
    QStringList arguments = {QStringLiteral("run"), QStringLiteral("--in-place"), QStringLiteral("--rules=规则.json"),
                             QStringLiteral("甲.txt")};
    if (no_undo) {
        arguments.append(QStringLiteral("--no-undo"));
    }
#ifdef Q_OS_WIN
    if (!no_undo) {
        QSKIP("the journal is under %LOCALAPPDATA%, which a test cannot point elsewhere on Windows");
    }
#endif
    const Outcome run = cli(arguments, {}, path(QStringLiteral("数据")));
    if (!no_undo) {
        // Exit 2 with one line naming a path below 数据, nothing on standard output, and 甲.txt
        // untouched, so the run stops before renaming anything.
        QCOMPARE(run.code, 2);
        QCOMPARE(run.err.count('\n'), 1);
        QVERIFY2(run.err.startsWith("kestrune-cli: 无法写入撤销记录: " +
                                    QDir::toNativeSeparators(path(QStringLiteral("数据"))).toUtf8() + '/'),
                 run.err.constData());
        QVERIFY(run.out.isEmpty());
        QVERIFY(QFileInfo::exists(path(QStringLiteral("甲.txt"))));
        return;
    }
    // With --no-undo the same broken data folder does not stop the rename.
    QVERIFY2(run.code == 0, run.err.constData());
    QVERIFY(QFileInfo::exists(path(QStringLiteral("新_甲.txt"))));
    // This undo uses the test's normal data folder, where no run was recorded, and the renamed
    // file stays.
    const Outcome undo = cli({QStringLiteral("undo")});
    QCOMPARE(undo.out, QByteArray("没有可撤销的操作\n"));
    QVERIFY(QFileInfo::exists(path(QStringLiteral("新_甲.txt"))));
}

void TestCli::undo_of_a_live_run_is_refused()
{
#ifndef Q_OS_UNIX
    QSKIP("the run is held with SIGSTOP");
#else
    // 3000 files make the run long enough to be held partway through.
    constexpr int count = 3000;
    QByteArray list;
    for (int i = 0; i < count; ++i) {
        const QString name = QStringLiteral("照片_%1.JPG").arg(i, 5, 10, QLatin1Char('0'));
        make_file(name, QByteArray::number(i));
        list += name.toUtf8() + '\0';
    }
    make_file(QStringLiteral("规则.json"), R"({"case": {"enabled": true, "case_type": "lower"}})");
    // The lower-case rule turns the first name's .JPG into .jpg, so that file appearing marks the
    // first rename as done.
    const QString first_target = path(QStringLiteral("照片_00000.jpg"));

    QProcess run;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // XDG_DATA_HOME points at the same data folder cli() uses, so the later undo reads this run's
    // journal.
    env.insert(QStringLiteral("XDG_DATA_HOME"), data_->path());
    run.setProcessEnvironment(env);
    run.setWorkingDirectory(tree_->path());
    // Held still as soon as the first rename shows in the tree, while most of the run is ahead.
    QFileSystemWatcher watcher({tree_->path()});
    // stopped makes the handler send SIGSTOP only once, though directoryChanged keeps firing as
    // more files change.
    bool stopped = false;
    connect(&watcher, &QFileSystemWatcher::directoryChanged, &run, [&] {
        // The state check avoids signalling a process that has already ended.
        if (!stopped && run.state() == QProcess::Running && QFileInfo::exists(first_target)) {
            stopped = ::kill(pid_t(run.processId()), SIGSTOP) == 0;
        }
    });
    // The list is NUL-separated on standard input, which is written and closed right after the
    // start.
    run.start(binary_, {QStringLiteral("run"), QStringLiteral("--in-place"), QStringLiteral("--rules=规则.json"),
                        QStringLiteral("-0"), QStringLiteral("--from"), QStringLiteral("-")});
    QVERIFY(run.waitForStarted());
    run.write(list);
    run.closeWriteChannel();
    // Waits up to 300000 ms, five minutes, for the hold or for the run to end; QTRY runs the event
    // loop, which delivers the watcher's signal.
    QTRY_VERIFY_WITH_TIMEOUT(stopped || run.state() != QProcess::Running, 300000);
    QVERIFY2(stopped, "the run ended before it could be held");
    const QStringList held = tree();

    // While the run is held, undo exits with 1, says the last operation is still in progress, and
    // leaves the tree as it was.
    const Outcome undo = cli({QStringLiteral("undo")});
    QCOMPARE(undo.code, 1);
    QCOMPARE(undo.err, QByteArray("上次操作仍在进行，无法撤销\n"));
    QVERIFY(undo.out.isEmpty());
    QCOMPARE(tree(), held);

    ::kill(pid_t(run.processId()), SIGCONT);
    // After SIGCONT the run must finish on its own with exit 0.
    QVERIFY(run.waitForFinished(300000));
    QCOMPARE(run.exitCode(), 0);
    // Now the whole run, all 3000 renames, is undone.
    const Outcome after = cli({QStringLiteral("undo")});
    QCOMPARE(after.code, 0);
    QCOMPARE(after.out, QByteArray("成功撤销 3000 个文件，失败 0 个\n"));
#endif
}

void TestCli::run_as_copies_and_undo()
{
    make_file(QStringLiteral("甲/报告.DOC"), "a");
    make_file(QStringLiteral("乙/报告.xls"), "b");
    QDir(tree_->path()).mkdir(QStringLiteral("输出"));
    const QStringList before = tree();

    // Both sources are named 报告, from different folders, and the copies go to 输出.
    const Outcome run = cli({QStringLiteral("run"), QStringLiteral("--json"), QStringLiteral("--copy-to"),
                             QStringLiteral("输出"), QStringLiteral("甲/报告.DOC"), QStringLiteral("乙/报告.xls")});
    QVERIFY2(run.code == 0, run.err.constData());
    // Only the changed item is copied; copies from several folders land side by side.
    QCOMPARE(json_names(run.out, QStringLiteral("status")),
             (QStringList{QStringLiteral("success"), QStringLiteral("pending")}));
    // Standard error ends with the line for copies, naming the output folder.
    QVERIFY(run.err.endsWith(QStringLiteral("另存到: %1 | 成功: 1 个 | 失败: 0 个 | 跳过: 0 个\n")
                                 .arg(path(QStringLiteral("输出")))
                                 .toUtf8()));
    // The copy has the lowered extension and the source's content.
    QFile copy(path(QStringLiteral("输出/报告.doc")));
    QVERIFY(copy.open(QIODevice::ReadOnly));
    QCOMPARE(copy.readAll(), QByteArray("a"));
    // Copying leaves the source where it was.
    QVERIFY(QFileInfo::exists(path(QStringLiteral("甲/报告.DOC"))));

#ifdef Q_OS_WIN
    // Undo sends the copy to the recycle bin. Wine's recycle bin refuses entries of a program that
    // another Windows program started, and the shell then asks before deleting for good.
    if (under_wine()) {
        QSKIP("Wine's recycle bin refuses the copy here, where Windows' takes it");
    }
#endif
    // After undo the tree, 输出 included, matches the snapshot: the copy is gone and the sources are
    // untouched.
    const Outcome undo = cli({QStringLiteral("undo")});
    QVERIFY2(undo.code == 0, undo.err.constData());
    QCOMPARE(undo.out, QByteArray("成功撤销 1 个文件，失败 0 个\n"));
    QCOMPARE(tree(), before);
}

void TestCli::run_outcomes_data()
{
    QTest::addColumn<QByteArray>("rules");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("counts");

    // {} changes nothing, so the item stays pending and the run reports that no file needs
    // renaming.
    QTest::newRow("没有需要改名的项目") << QByteArray("{}") << 0 << QStringLiteral("pending")
                                        << QStringLiteral("没有需要重命名的文件");
    // A name longer than the file system allows is found by the preview; the run leaves it out.
    QTest::newRow("名称过长不执行") << QByteArray(R"({"prefix_suffix": {"enabled": true, "prefix": ")" +
                                                  QByteArray(300, 'x') + "\"}}")
                                    << 0 << QStringLiteral("error") << QStringLiteral("成功: 0 个 | 失败: 0 个");
    // 定稿.txt already exists, so the item is a warning and the run counts it as skipped.
    QTest::newRow("目标已存在而跳过") << QByteArray(R"({"replace": {"enabled": true, "find_text": "草稿",
                                                    "replace_text": "定稿"}})")
                                      << 0 << QStringLiteral("warning") << QStringLiteral("跳过: 1 个");
}

void TestCli::run_outcomes()
{
    QFETCH(QByteArray, rules);
    QFETCH(int, code);
    QFETCH(QString, status);
    QFETCH(QString, counts);

    make_file(QStringLiteral("草稿.txt"), "draft");
    make_file(QStringLiteral("定稿.txt"), "final");
    make_file(QStringLiteral("规则.json"), rules);
    const Outcome run = cli({QStringLiteral("run"), QStringLiteral("--in-place"), QStringLiteral("--json"),
                             QStringLiteral("--rules=规则.json"), QStringLiteral("草稿.txt")});
    // All three rows exit with 0: none of these outcomes is an error of the run itself.
    QCOMPARE(run.code, code);
    QCOMPARE(json_names(run.out, QStringLiteral("status")), QStringList{status});
    QVERIFY2(QString::fromUtf8(run.err).contains(counts), run.err.constData());
    QFile draft(path(QStringLiteral("草稿.txt")));
    QVERIFY(draft.open(QIODevice::ReadOnly));
    // In every row 草稿.txt keeps its content.
    QCOMPARE(draft.readAll(), QByteArray("draft"));
}

void TestCli::clashing_new_names_data()
{
    QTest::addColumn<QStringList>("mode");
    QTest::addColumn<QStringList>("statuses"); // of 甲/a.txt, 甲/b.txt, 乙/a.txt

    const QString e = QStringLiteral("error");
    const QString p = QStringLiteral("pending");
    // In place only names in the same folder clash: the two in 甲 are errors and 乙/a.txt stands
    // alone.
    QTest::newRow("原地改名") << QStringList{QStringLiteral("--in-place")} << QStringList{e, e, p};
    // With no mode the preview judges clashes as for an in-place run.
    QTest::newRow("不指定方式按原地预览") << QStringList() << QStringList{e, e, p};
    // Copying into one folder brings all three together, so all three clash.
    QTest::newRow("复制到同一目录") << QStringList{QStringLiteral("--copy-to=目标")} << QStringList{e, e, e};
}

void TestCli::clashing_new_names()
{
    QFETCH(QStringList, mode);
    QFETCH(QStringList, statuses);

    make_file(QStringLiteral("甲/a.txt"), "1");
    make_file(QStringLiteral("甲/b.txt"), "2");
    make_file(QStringLiteral("乙/a.txt"), "3");
    QVERIFY(QDir(tree_->path()).mkdir(QStringLiteral("目标")));
    // The new_name rule without numbering gives every item 同 with its own extension, .txt here.
    make_file(QStringLiteral("规则.json"),
              R"({"new_name": {"enabled": true, "new_name_text": "同", "use_numbering": false}})");
    const QStringList items = {QStringLiteral("甲/a.txt"), QStringLiteral("甲/b.txt"), QStringLiteral("乙/a.txt")};
    const Outcome preview =
        cli(QStringList{QStringLiteral("preview"), QStringLiteral("--json"), QStringLiteral("--rules=规则.json")} +
            mode + items);
    QCOMPARE(preview.code, 0);
    QCOMPARE(json_names(preview.out, QStringLiteral("new_name")),
             (QStringList{QStringLiteral("同.txt"), QStringLiteral("同.txt"), QStringLiteral("同.txt")}));
    QCOMPARE(json_names(preview.out, QStringLiteral("status")), statuses);
    QStringList messages;
    for (const QString& status : statuses) {
        messages.append(status == QLatin1String("error") ? QStringLiteral("与其他项目的新文件名重复") : QString());
    }
    QCOMPARE(json_names(preview.out, QStringLiteral("error_message")), messages);
    // Problems are counted as items with status error: 2 in place, 3 for the copy.
    const int problems = statuses.count(QStringLiteral("error"));
    QVERIFY2(QString::fromUtf8(preview.err).contains(QStringLiteral("有问题: %1").arg(problems)),
             preview.err.constData());

    // The row with no mode only previews, since run needs a mode.
    if (mode.isEmpty()) {
        return;
    }
    // The run exits with 0 even though the clashing items are left out.
    const Outcome run = cli(QStringList{QStringLiteral("run"), QStringLiteral("--rules=规则.json")} + mode + items);
    QCOMPARE(run.code, 0);
    // No item of a clashing group is renamed or copied; the others are.
    QCOMPARE(tree().filter(QStringLiteral("同.txt=")),
             problems == 3 ? QStringList() : QStringList{QStringLiteral("乙/同.txt=3")});
    // In place only 乙/a.txt becomes 乙/同.txt with content "3"; when copying no 同.txt appears
    // anywhere, 目标 included; the clashing originals stay either way.
    QVERIFY(QFileInfo::exists(path(QStringLiteral("甲/a.txt"))));
    QVERIFY(QFileInfo::exists(path(QStringLiteral("甲/b.txt"))));
}

// Names whose bytes are not valid UTF-8, beside the valid name that such bytes would decode to.
void TestCli::undecodable_names()
{
#ifdef Q_OS_WIN
    QSKIP("Windows names are UTF-16: there are no undecodable bytes to list");
#endif
    // The folder path as raw bytes, which the raw names below are joined to.
    const QByteArray dir = QFile::encodeName(path(QStringLiteral("坏名")));
    QVERIFY(QDir(tree_->path()).mkdir(QStringLiteral("坏名")));
    // The first name is valid UTF-8 for the replacement character; the second has a lone 0xff
    // byte; the third ends partway through a multi-byte sequence.
    const QList<QByteArray> names = {QByteArray("bad\xef\xbf\xbd.TXT"), QByteArray("bad\xff.TXT"),
                                     QByteArray("half\xe4\xb8.TXT")};
    for (const QByteArray& name : names) {
        // Each file is written under a plain name through QFile, which takes a QString, and then
        // given its raw name with ::rename.
        QFile file(QFile::decodeName(dir + '/' + "tmp"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(name);
        file.close();
        QCOMPARE(::rename((dir + "/tmp").constData(), (dir + '/' + name).constData()), 0);
    }
    // The list puts the undecodable names first and the valid one last, in a different order from
    // the scan.
    const QByteArray nul_list = dir + '/' + names[1] + '\0' + dir + '/' + names[2] + '\0' + dir + '/' + names[0] + '\0';
    const QStringList bad = {QStringLiteral("error"), QStringLiteral("文件名编码无效")};

    // Both ways of building the list, a scan and a NUL-separated list, must give the same outcome.
    for (const bool scan : {true, false}) {
        const Outcome preview = scan ? cli({QStringLiteral("preview"), QStringLiteral("--json"),
                                            QStringLiteral("--scan"), QStringLiteral("坏名")})
                                     : cli({QStringLiteral("preview"), QStringLiteral("--json"),
                                            QStringLiteral("--from=-"), QStringLiteral("-0")},
                                           nul_list);
        QCOMPARE(preview.code, 0);
        const QJsonArray array = QJsonDocument::fromJson(preview.out).array();
        QCOMPARE(array.size(), 3);
        QSet<QString> paths;
        int errors = 0;
        // The two undecodable names must be errors with the invalid-encoding message; the valid
        // one gets its extension lowered.
        for (const QJsonValue& value : array) {
            const QJsonObject item = value.toObject();
            paths.insert(item.value(QStringLiteral("original_path")).toString());
            if (item.value(QStringLiteral("status")).toString() == bad[0]) {
                QCOMPARE(item.value(QStringLiteral("error_message")).toString(), bad[1]);
                ++errors;
            } else {
                QCOMPARE(item.value(QStringLiteral("new_name")).toString(), QStringLiteral("bad\uFFFD.txt"));
            }
        }
        // Three distinct paths show that the undecodable names were not turned into the valid
        // name's text.
        QCOMPARE(paths.size(), 3);
        QCOMPARE(errors, 2);
        // The tab-separated list gives every path as its exact bytes.
        const Outcome tsv = cli({QStringLiteral("preview"), QStringLiteral("--scan"), QStringLiteral("坏名")});
        // Every name must appear byte for byte, followed by the tab that ends the path column.
        for (const QByteArray& name : names) {
            QVERIFY2(tsv.out.contains(dir + '/' + name + '\t'), tsv.out.constData());
        }
    }

    const Outcome run =
        cli({QStringLiteral("run"), QStringLiteral("--in-place"), QStringLiteral("--scan"), QStringLiteral("坏名")});
    // Undecodable names do not make the run fail.
    QCOMPARE(run.code, 0);
    // The valid name was renamed; the others are where they were.
    for (const QByteArray& name : {QByteArray("bad\xef\xbf\xbd.txt"), names[1], names[2]}) {
        // The valid name now ends in .txt, and the two undecodable names are still in place.
        QT_STATBUF st;
        QVERIFY2(QT_STAT((dir + '/' + name).constData(), &st) == 0, name.constData());
    }
    QT_STATBUF st;
    // The valid name's old spelling with .TXT is gone, so it was renamed rather than copied.
    QVERIFY(QT_STAT((dir + '/' + names[0]).constData(), &st) != 0);
}

void TestCli::undo_that_fails_exits_with_one()
{
    // With an empty journal undo only reports that there is nothing to undo.
    QCOMPARE(cli({QStringLiteral("undo")}).out, QByteArray("没有可撤销的操作\n"));

    make_file(QStringLiteral("一.txt"), "1");
    make_file(QStringLiteral("二.txt"), "2");
    make_file(QStringLiteral("规则.json"), R"({"prefix_suffix": {"enabled": true, "suffix": "_新"}})");
    // The suffix goes before the extension: 一.txt becomes 一_新.txt and 二.txt becomes 二_新.txt.
    QCOMPARE(cli({QStringLiteral("run"), QStringLiteral("--in-place"), QStringLiteral("--rules=规则.json"),
                  QStringLiteral("一.txt"), QStringLiteral("二.txt")})
                 .code,
             0);
    make_file(QStringLiteral("一.txt"), "someone else's"); // the old name is taken again meanwhile

    // One failed item makes undo exit with 1, while the other item is still restored.
    const Outcome undo = cli({QStringLiteral("undo")});
    QCOMPARE(undo.code, 1);
    QCOMPARE(undo.out, QByteArray("成功撤销 1 个文件，失败 1 个\n"));
    // Each failure gets one line on standard error, starting with the file's current path and a
    // tab.
    QVERIFY2(undo.err.startsWith(path(QStringLiteral("一_新.txt")).toUtf8() + '\t'), undo.err.constData());
    QCOMPARE(undo.err.count('\n'), 1);
    // 二.txt is back, and 一_新.txt stays where it is, since its old name is taken.
    QVERIFY(QFileInfo::exists(path(QStringLiteral("二.txt"))));
    QVERIFY(QFileInfo::exists(path(QStringLiteral("一_新.txt"))));
}

void TestCli::undo_restores_the_tree_after_a_kill()
{
#ifndef Q_OS_UNIX
    QSKIP("the run is killed with SIGKILL");
#else
    // 4000 files make the run long enough to be killed partway through.
    constexpr int count = 4000;
    QByteArray list;
    for (int i = 0; i < count; ++i) {
        // File i goes into folder i % 10; for example i = 3999 gives 文件夹9/照片_03999.JPG, the last
        // name in the list.
        const QString name = QStringLiteral("文件夹%1/照片_%2.JPG").arg(i % 10).arg(i, 5, 10, QLatin1Char('0'));
        make_file(name, QByteArray::number(i));
        list += name.toUtf8() + '\0';
    }
    // Numbering with padding 5 plus lower case gives the first item, 文件夹0/照片_00000.JPG, the name
    // 00001_照片_00000.jpg.
    make_file(QStringLiteral("规则.json"),
              R"({"numbering": {"enabled": true, "padding": 5}, "case": {"enabled": true, "case_type": "lower"}})");
    const QStringList before = tree();
    // The first item's renamed path is the first change the watcher waits for.
    const QString first_target = path(QStringLiteral("文件夹0/00001_照片_00000.jpg"));

    QProcess run;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), data_->path());
    run.setProcessEnvironment(env);
    run.setWorkingDirectory(tree_->path());
    // Killed as soon as the first rename shows in the tree, while most of the run is still ahead.
    QFileSystemWatcher watcher({path(QStringLiteral("文件夹0"))});
    // Only 文件夹0 is watched, since the first item lives there.
    connect(&watcher, &QFileSystemWatcher::directoryChanged, &run, [&run, &first_target] {
        // SIGKILL ends the run at once, leaving its journal as it stood at that moment.
        if (run.state() == QProcess::Running && QFileInfo::exists(first_target)) {
            ::kill(pid_t(run.processId()), SIGKILL);
        }
    });
    run.start(binary_, {QStringLiteral("run"), QStringLiteral("--in-place"), QStringLiteral("--rules=规则.json"),
                        QStringLiteral("-0"), QStringLiteral("--from"), QStringLiteral("-")});
    QVERIFY(run.waitForStarted());
    run.write(list);
    run.closeWriteChannel();
    // The spy needs the exit-status type registered in initTestCase; it waits up to five minutes.
    QSignalSpy finished(&run, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished));
    QVERIFY(finished.wait(300000));
    // CrashExit confirms that the kill, not a normal end, stopped the run.
    QCOMPARE(run.exitStatus(), QProcess::CrashExit);

    // Part of the tree has changed while the last file is still untouched, so the run stopped
    // partway.
    const QStringList cut_short = tree();
    QVERIFY(cut_short != before);
    QVERIFY(QFileInfo::exists(path(QStringLiteral("文件夹9/照片_03999.JPG")))); // never reached

    // Undo works from the journal of the interrupted run.
    const Outcome undo = cli({QStringLiteral("undo")});
    QVERIFY2(undo.code == 0, undo.err.constData());
    QVERIFY(undo.out.startsWith("成功撤销 "));
    // The tree, names and contents alike, is exactly as before the run.
    QCOMPARE(tree(), before);
#endif
}

QTEST_GUILESS_MAIN(TestCli)
#include "test_cli.moc"
