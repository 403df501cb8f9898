/*
 * Tests of RenameEngine's preview and validation, all built from FileItems made by file_in. Each
 * test either sets new names and rules and calls preview_rename on a whole list, or calls
 * _validate_item on one item, then reads the result through status_key and error_message. The rows
 * cover illegal characters, reserved names, targets already on disk, names that clash within one
 * run, and the byte or UTF-16 limits on names and paths for each platform. Items marked
 * excel_mapped or name_edited keep the new_name they were given and are only validated. A target
 * held on disk is a warning, while a clash between items or a broken limit is an error.
 */
#include "core/rename_engine.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Builds a Pending item at dir/name, with is_dir marking a folder and the other constructor
// arguments left empty or zero. The folder need not exist; many tests use a path under
// /nonexistent so no target is ever found on disk.
FileItem file_in(const QString& dir, const QString& name, bool is_dir = false)
{
    return FileItem(QDir(dir).filePath(name), name, {}, 0, {}, {}, {}, true, ItemStatus::Pending, is_dir);
}

// Creates the file empty, or truncates it if it exists, and reports whether it could be opened;
// the file closes when f leaves scope.
bool touch(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly);
}

} // namespace

class TestEngineValidation : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void constants();
    void no_rule_keeps_names_data();
    void no_rule_keeps_names();
    void messages_data();
    void messages();
    void target_exists_is_a_warning();
    void target_exists_replaces_no_extension_remark();
    void mapped_item_is_only_validated();
    void preview_keeps_list_order();
    void preview_of_a_full_folder();
    void preview_of_a_long_list_without_rules();
    void clashing_new_names_data();
    void clashing_new_names();
    void names_beyond_the_limits_data();
    void names_beyond_the_limits();
    void undecodable_name_is_an_error();
};

void TestEngineValidation::constants()
{
    // Every character forbidden on Windows is listed, and each control character below 0x20 is
    // illegal through is_illegal_char. The two separators are absent because they get their own
    // message, as the slash and backslash rows of messages show.
    const QString& illegal = RenameEngine::ILLEGAL_CHARS();
    for (const char c : {'<', '>', ':', '"', '|', '?', '*'}) {
        QVERIFY(illegal.contains(QLatin1Char(c)));
    }
    for (ushort c = 0; c < 0x20; ++c) {
        QVERIFY(RenameEngine::is_illegal_char(QChar(c)));
    }
    QVERIFY(!illegal.contains(QLatin1Char('/')));
    QVERIFY(!illegal.contains(QLatin1Char('\\')));
    // Exactly 22 reserved names: COM0 is not among them, while LPT9 is.
    QCOMPARE(RenameEngine::RESERVED_NAMES().size(), 22);
    QVERIFY(!RenameEngine::RESERVED_NAMES().contains(QStringLiteral("COM0")));
    QVERIFY(RenameEngine::RESERVED_NAMES().contains(QStringLiteral("LPT9")));
}

void TestEngineValidation::no_rule_keeps_names_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("is_dir");
    QTest::addColumn<QString>("expected");
    // With no rules, only a file's last extension is lower-cased: "IMG_7.JPG" becomes "IMG_7.jpg"
    // and "report.final.pdf" stays as it is. A folder and a leading-dot name keep their spelling.
    QTest::newRow("plain file unchanged") << "photo.jpg" << false << "photo.jpg";
    QTest::newRow("extension lower-cased") << "IMG_7.JPG" << false << "IMG_7.jpg";
    QTest::newRow("second dot keeps the extension") << "report.final.pdf" << false << "report.final.pdf";
    QTest::newRow("folder keeps its name") << "backup.2023" << true << "backup.2023";
    QTest::newRow("no extension") << "README" << false << "README";
    QTest::newRow("hidden file") << ".gitignore" << false << ".gitignore";
    QTest::newRow("chinese name") << QStringLiteral("第三章 习题.DOCX") << false << QStringLiteral("第三章 习题.docx");
    // The marker that drops an extension works even when the name brought it along.
    QTest::newRow("marker in the name") << "x__DELETE_EXTENSION__.TXT" << false << "x";
}

void TestEngineValidation::no_rule_keeps_names()
{
    QFETCH(QString, name);
    QFETCH(bool, is_dir);
    QFETCH(QString, expected);
    RenameEngine engine;
    FileItemList items{file_in(QStringLiteral("/nonexistent/kestrune"), name, is_dir)};
    engine.preview_rename(items);
    QCOMPARE(items[0].new_name, expected);
    // README has no extension, so its row may end with the no-extension remark instead of Pending.
    QVERIFY(items[0].status == ItemStatus::Pending || items[0].error_message() == QStringLiteral("原文件无扩展名"));
}

void TestEngineValidation::messages_data()
{
    QTest::addColumn<QString>("original");
    QTest::addColumn<QString>("new_name");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("message");
    // Each row validates one item directly, and status holds status_key's spelling. The rows fix
    // the order of checks: an illegal character is reported before a missing extension and before
    // a separator ("a/b*.txt").
    QTest::newRow("empty") << "a.txt"
                           << ""
                           << "error" << QStringLiteral("文件名不能为空");
    QTest::newRow("spaces only") << "a.txt"
                                 << "   "
                                 << "error" << QStringLiteral("文件名不能为空");
    // Whitespace-only names count as empty, including the ideographic space U+3000.
    QTest::newRow("ideographic space only")
        << "a.txt" << QStringLiteral("\u3000") << "error" << QStringLiteral("文件名不能为空");
    QTest::newRow("illegal colon") << "a.txt"
                                   << "a:b.txt"
                                   << "error" << QStringLiteral("包含非法字符");
    QTest::newRow("control character") << "a.txt" << QStringLiteral("a\tb.txt") << "error"
                                       << QStringLiteral("包含非法字符");
    QTest::newRow("illegal wins over missing extension") << "README"
                                                         << "a?b"
                                                         << "error" << QStringLiteral("包含非法字符");
    QTest::newRow("slash") << "a.txt"
                           << "../x.txt"
                           << "error" << QStringLiteral("文件名不能包含路径分隔符");
    QTest::newRow("backslash") << "a.txt"
                               << "sub\\x.txt"
                               << "error" << QStringLiteral("文件名不能包含路径分隔符");
    QTest::newRow("illegal before separator") << "a.txt"
                                              << "a/b*.txt"
                                              << "error" << QStringLiteral("包含非法字符");
    QTest::newRow("single dot") << "a.txt"
                                << "."
                                << "error" << QStringLiteral("文件名无效");
    QTest::newRow("two dots") << "a.txt"
                              << ".."
                              << "error" << QStringLiteral("文件名无效");
    // A reserved name is matched case-insensitively on the part before the first dot, and the
    // message quotes it in capitals: "con.tar.gz" reports 'CON'. Names that merely start with one,
    // such as CON1 or NUL_, pass.
    QTest::newRow("reserved lower case") << "a.txt"
                                         << "con.txt"
                                         << "error" << QStringLiteral("'CON' 是Windows保留名称");
    QTest::newRow("reserved before first dot") << "a.txt"
                                               << "con.tar.gz"
                                               << "error" << QStringLiteral("'CON' 是Windows保留名称");
    QTest::newRow("reserved com9") << "a.txt"
                                   << "Com9"
                                   << "error" << QStringLiteral("'COM9' 是Windows保留名称");
    QTest::newRow("not reserved CON1") << "a.txt"
                                       << "CON1.txt"
                                       << "pending"
                                       << "";
    QTest::newRow("not reserved NUL_") << "a.txt"
                                       << "NUL_.txt"
                                       << "pending"
                                       << "";
    QTest::newRow("not reserved COM0") << "a.txt"
                                       << "COM0.txt"
                                       << "pending"
                                       << "";
    QTest::newRow("no extension remark") << "README"
                                         << "README2"
                                         << "warning" << QStringLiteral("原文件无扩展名");
    QTest::newRow("unchanged name") << QStringLiteral("照片.jpg") << QStringLiteral("照片.jpg") << "pending"
                                    << "";
}

void TestEngineValidation::messages()
{
    QFETCH(QString, original);
    QFETCH(QString, new_name);
    QFETCH(QString, status);
    QFETCH(QString, message);
    // A fresh temporary folder means no target exists, so only the name itself is judged;
    // _validate_item is called directly, bypassing any rules of preview_rename.
    QTemporaryDir dir;
    FileItem item = file_in(dir.path(), original);
    item.new_name = new_name;
    RenameEngine engine;
    engine._validate_item(item);
    QCOMPARE(status_key(item.status), status);
    QCOMPARE(item.error_message(), message);
}

void TestEngineValidation::target_exists_is_a_warning()
{
    QTemporaryDir dir;
    QVERIFY(touch(dir.filePath(QStringLiteral("a.txt"))));
    QVERIFY(touch(dir.filePath(QStringLiteral("b.txt"))));
    FileItem item = file_in(dir.path(), QStringLiteral("a.txt"));
    // b.txt exists on disk, so renaming onto it is a warning and not an error.
    item.new_name = QStringLiteral("b.txt");
    RenameEngine engine;
    engine._validate_item(item);
    QCOMPARE(status_key(item.status), QStringLiteral("warning"));
    QCOMPARE(item.error_message(), QStringLiteral("目标文件名已存在"));
}

void TestEngineValidation::target_exists_replaces_no_extension_remark()
{
    QTemporaryDir dir;
    QVERIFY(touch(dir.filePath(QStringLiteral("notes"))));
    QVERIFY(touch(dir.filePath(QStringLiteral("taken"))));
    FileItem item = file_in(dir.path(), QStringLiteral("notes"));
    item.new_name = QStringLiteral("taken");
    RenameEngine engine;
    // Neither name has an extension, yet only the exists warning is reported: it takes the place
    // of the no-extension remark rather than joining it.
    engine._validate_item(item);
    QCOMPARE(status_key(item.status), QStringLiteral("warning"));
    QCOMPARE(item.error_message(), QStringLiteral("目标文件名已存在"));

    // Nothing is ever overwritten, so a mapped item meets the same clash.
    item.excel_mapped = true;
    engine._validate_item(item, true);
    QCOMPARE(item.error_message(), QStringLiteral("目标文件名已存在"));
}

void TestEngineValidation::mapped_item_is_only_validated()
{
    RenameEngine engine;
    // The enabled rules would change both names, but the mapped item and the edited item keep
    // their given names; the mapped one still fails validation for its ':'.
    engine.rules.case_.enabled = true;
    engine.rules.prefix_suffix.enabled = true;
    engine.rules.prefix_suffix.prefix = QStringLiteral("x_");
    FileItemList items{file_in(QStringLiteral("/nonexistent/kestrune"), QStringLiteral("旧名.txt")),
                       file_in(QStringLiteral("/nonexistent/kestrune"), QStringLiteral("b.txt"))};
    items[0].new_name = QStringLiteral("新名:.txt");
    items[0].excel_mapped = true;
    items[1].new_name = QStringLiteral("typed.txt");
    items[1].name_edited = true;
    engine.preview_rename(items);
    QCOMPARE(items[0].new_name, QStringLiteral("新名:.txt"));
    QCOMPARE(items[0].error_message(), QStringLiteral("包含非法字符"));
    QCOMPARE(items[1].new_name, QStringLiteral("typed.txt"));
    QCOMPARE(status_key(items[1].status), QStringLiteral("pending"));
}

void TestEngineValidation::preview_keeps_list_order()
{
    RenameEngine engine;
    FileItemList items;
    for (const QString& name : {QStringLiteral("c.TXT"), QStringLiteral("a.txt"), QStringLiteral("b.Txt")}) {
        items.append(file_in(QStringLiteral("/nonexistent/kestrune"), name));
    }
    // Results are written back in place, in the list's own order, not sorted by name.
    engine.preview_rename(items);
    QCOMPARE(items[0].new_name, QStringLiteral("c.txt"));
    QCOMPARE(items[1].new_name, QStringLiteral("a.txt"));
    QCOMPARE(items[2].new_name, QStringLiteral("b.txt"));
    // has_change is true only where the new name differs from the original: "c.TXT" becomes
    // "c.txt", while "a.txt" stays unchanged.
    QVERIFY(items[0].has_change());
    QVERIFY(!items[1].has_change());
}

// Enough items in one folder for the preview to check their targets against one listing of it.
void TestEngineValidation::preview_of_a_full_folder()
{
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("相册")));
    for (const char* name : {"a.JPG", "b.txt", "c.txt", "d.TXT", "D.txt", "e.txt", "占用.txt", "f.txt", "g.txt",
                             "h.txt", "i.txt", "j.txt", "k.txt"}) {
        QVERIFY(touch(dir.filePath(QString::fromUtf8(name))));
    }
    const QString exists = QStringLiteral("目标文件名已存在");
    struct Case
    {
        const char* name;
        const char* new_name;
        const char* status;
        QString message;
    };
    // Each item is marked mapped, so its new name is taken as given and only validated. Its status
    // depends on the folder's contents and on the other items' moves in the same run; the
    // comparison is case-sensitive, as the d.TXT and i.txt rows show.
    const Case cases[] = {
        {"a.JPG", "a.jpg", "pending", {}},        // only its own spelling differs
        {"b.txt", "占用.txt", "warning", exists}, // held by an unrelated file
        {"c.txt", "新c.txt", "pending", {}},      // free
        {"d.TXT", "d.txt", "pending", {}},        // another spelling exists, but not this one
        {"e.txt", "k.txt", "warning", exists},    // held, in exactly this spelling
        {"f.txt", "g.txt", "pending", {}},        // freed by g.txt in the same run
        {"g.txt", "新g.txt", "pending", {}},      //
        {"h.txt", "相册", "warning", exists},     // held by a folder
        {"i.txt", "J.TXT", "pending", {}},        // a case variant of another file, absent here
        {"j.txt", "i.txt", "pending", {}},        // freed by i.txt, which moves on
    };
    FileItemList items;
    for (const Case& c : cases) {
        FileItem item = file_in(dir.path(), QString::fromUtf8(c.name));
        item.new_name = QString::fromUtf8(c.new_name);
        item.excel_mapped = true;
        items.append(item);
    }
    RenameEngine engine;
    engine.preview_rename(items);
    // The expectations are read by index, which relies on preview_rename keeping the list order.
    for (int i = 0; i < items.size(); ++i) {
        QCOMPARE(status_key(items[i].status), QString::fromLatin1(cases[i].status));
        QCOMPARE(items[i].error_message(), cases[i].message);
    }
}

void TestEngineValidation::preview_of_a_long_list_without_rules()
{
    // A list long enough to be shared out between threads, in two folders, with targets held by
    // files on disk at its start, in its middle and at its end.
    QTemporaryDir dir;
    const QStringList folders = {dir.filePath(QStringLiteral("上")), dir.filePath(QStringLiteral("下"))};
    // 24000 items. The held indices are the first and last items of the first folder, the eighth
    // item of the second folder (12007 - 12000 = 7) and the last item overall.
    const int per_folder = 12000;
    const QList<int> held = {0, per_folder - 1, per_folder + 7, 2 * per_folder - 1};
    for (const QString& folder : folders) {
        QVERIFY(QDir().mkpath(folder));
    }
    FileItemList items;
    for (int i = 0; i < 2 * per_folder; ++i) {
        const QString folder = folders.at(i / per_folder);
        const QString name = QStringLiteral("IMG_%1.JPG").arg(i, 5, 10, QLatin1Char('0'));
        items.append(file_in(folder, name));
        if (held.contains(i)) {
            // The held target is the lower-case spelling, e.g. "IMG_00000.jpg", which is exactly
            // the name the preview proposes for that item.
            QVERIFY(touch(QDir(folder).filePath(name.left(name.size() - 3) + QStringLiteral("jpg"))));
        }
    }
    // One bad name after all the others must still come out as an error, whatever way the work is
    // shared out.
    items.append(file_in(folders.at(0), QStringLiteral("坏名|.txt")));
    RenameEngine engine;
    engine.preview_rename(items);
#ifdef Q_OS_WIN
    // Names that differ only in case are one file on Windows: a held target is the item itself.
    const bool warned = false;
#else
    const bool warned = true;
#endif
    for (int i = 0; i < 2 * per_folder; ++i) {
        // On Windows the held target is the item's own file, so no index is expected to warn
        // there.
        const bool taken = warned && held.contains(i);
        QCOMPARE(items[i].new_name, items[i].original_name.left(9) + QStringLiteral(".jpg"));
        QCOMPARE(status_key(items[i].status), taken ? QStringLiteral("warning") : QStringLiteral("pending"));
        QCOMPARE(items[i].error_message(), taken ? QStringLiteral("目标文件名已存在") : QString());
    }
    QCOMPARE(status_key(items.last().status), QStringLiteral("error"));
}

void TestEngineValidation::clashing_new_names_data()
{
    // Each entry is "folder/name>new name"; a leading "!" leaves the item unticked.
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<bool>("copies");
    QTest::addColumn<QStringList>("expected");

    // Only pending and error occur here; every error must carry the duplicate-name message,
    // checked below.
    const QString p = QStringLiteral("pending");
    const QString e = QStringLiteral("error");
    // The rows cover an exact clash, a case-only clash, a group of three with one unrelated item,
    // the same name in different folders (a clash only when copying to one target), a folder
    // against a file, an unticked item and case folding beyond Latin letters.
    QTest::newRow("同一目录同名") << QStringList{QStringLiteral("甲/a.txt>同.txt"), QStringLiteral("甲/b.txt>同.txt")}
                                  << false << QStringList{e, e};
    QTest::newRow("只差大小写") << QStringList{QStringLiteral("甲/a.txt>Report.txt"),
                                               QStringLiteral("甲/b.txt>report.TXT")}
                                << false << QStringList{e, e};
    QTest::newRow("三个一组与一个无关") << QStringList{QStringLiteral("甲/1.txt>n.txt"),
                                                       QStringLiteral("甲/2.txt>N.TXT"),
                                                       QStringLiteral("甲/3.txt>别的.txt"),
                                                       QStringLiteral("甲/4.txt>n.Txt")}
                                        << false << QStringList{e, e, p, e};
    QTest::newRow("原地改名时不同目录不冲突")
        << QStringList{QStringLiteral("甲/a.txt>同.txt"), QStringLiteral("乙/a.txt>同.txt")} << false
        << QStringList{p, p};
    QTest::newRow("复制时不同目录也冲突")
        << QStringList{QStringLiteral("甲/a.txt>同.txt"), QStringLiteral("乙/a.txt>同.TXT")} << true
        << QStringList{e, e};
    QTest::newRow("文件夹与文件同名") << QStringList{QStringLiteral("甲/资料/>同"), QStringLiteral("甲/b.txt>同")}
                                      << false << QStringList{e, e};
    QTest::newRow("未勾选的项目留在原处")
        << QStringList{QStringLiteral("甲/a.txt>同.txt"), QStringLiteral("!甲/b.txt>同.txt")} << false
        << QStringList{p, p};
    QTest::newRow("非拉丁字母的大小写") << QStringList{QStringLiteral("甲/a.txt>Привет.txt"),
                                                       QStringLiteral("甲/b.txt>пРИВЕТ.TXT")}
                                        << false << QStringList{e, e};
}

void TestEngineValidation::clashing_new_names()
{
    QFETCH(QStringList, entries);
    QFETCH(bool, copies);
    QFETCH(QStringList, expected);

    QTemporaryDir dir;
    FileItemList items;
    for (QString entry : entries) {
        // A leading "!" is stripped and the item is left unticked. The text before ">" is the old
        // path under the temporary folder, where a trailing "/" marks a folder created by mkpath.
        // Otherwise the parent is created and the file touched.
        const bool unticked = entry.startsWith(QLatin1Char('!'));
        entry.remove(0, unticked ? 1 : 0);
        const QString old_path = entry.section(QLatin1Char('>'), 0, 0);
        const bool folder = old_path.endsWith(QLatin1Char('/'));
        const QString path = dir.filePath(folder ? old_path.chopped(1) : old_path);
        QVERIFY(QDir().mkpath(folder ? path : QFileInfo(path).path()));
        // The short-circuit touches the path only for a file; a folder already exists from mkpath.
        QVERIFY(folder || touch(path));
        FileItem item = file_in(QFileInfo(path).path(), QFileInfo(path).fileName(), folder);
        item.new_name = entry.section(QLatin1Char('>'), 1);
        // name_edited makes the engine keep the given new name and only validate it.
        item.name_edited = true;
        item.selected = !unticked;
        items.append(item);
    }
    RenameEngine engine;
    engine.destination =
        copies ? RunDestination::copy_to(dir.filePath(QStringLiteral("目标"))) : RunDestination::in_place();
    engine.preview_rename(items);
    int problems = 0;
    for (int i = 0; i < items.size(); ++i) {
        QCOMPARE(status_key(items[i].status), expected.at(i));
        if (items[i].status == ItemStatus::Error) {
            QCOMPARE(items[i].error_message(), QStringLiteral("与其他项目的新文件名重复"));
            ++problems;
        }
    }
    // The summary must end with the number of error items, e.g. 3 for the row expecting {e, e, p,
    // e}.
    QVERIFY(preview_summary(items).endsWith(QStringLiteral("有问题: %1").arg(problems)));
}

namespace {

/// An absolute folder path of exactly `bytes` ASCII bytes, in components of at most 200 bytes.
QString folder_of_length(int bytes)
{
    QString path = QStringLiteral("/nowhere");
    while (bytes - path.size() > 201) {
        path += QLatin1Char('/') + QString(200, QLatin1Char('d'));
    }
    int rest = bytes - path.size();
    if (rest == 1) {
        path.chop(1);
        rest = 2;
    }
    if (rest >= 2) {
        path += QLatin1Char('/') + QString(rest - 1, QLatin1Char('d'));
    }
    return path;
}

} // namespace

void TestEngineValidation::names_beyond_the_limits_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("new_name");
    QTest::addColumn<QString>("target_dir"); // copies go there when not empty
    QTest::addColumn<QString>("message");

    // Each limit row pairs a passing case with one just past the limit. The path rows pass
    // folder_of_length(n - 11) because "/" plus a 10-character name adds 11: 4084 + 11 = 4095
    // bytes passes, and 4096 fails.
    const QString x = QStringLiteral("x");
    const QString folder = QStringLiteral("/nowhere");
    const QString han(1, QChar(0x4E2D));                // three bytes in UTF-8
    const QString emoji = QStringLiteral("\U0001F600"); // four bytes, two UTF-16 units
    const QString too_long = QStringLiteral("文件名过长");
#ifdef Q_OS_WIN
    // Windows counts UTF-16 units: 255 in a name, 32,766 in a path (its long form).
    QTest::newRow("255个单元") << folder << x.repeated(251) + QStringLiteral(".txt") << QString() << QString();
    QTest::newRow("256个单元") << folder << x.repeated(252) + QStringLiteral(".txt") << QString() << too_long;
    // A Han character is one UTF-16 unit, so 255 of them fit; an emoji is two, so 127 × 2 + 1 =
    // 255 fits and 128 × 2 = 256 does not.
    QTest::newRow("255个汉字") << folder << han.repeated(255) << QString() << QString();
    QTest::newRow("256个汉字") << folder << han.repeated(256) << QString() << too_long;
    QTest::newRow("127个表情加1个字母") << folder << emoji.repeated(127) + x << QString() << QString();
    QTest::newRow("128个表情") << folder << emoji.repeated(128) << QString() << too_long;
    QTest::newRow("路径32766个单元") << folder_of_length(32766 - 11) << x.repeated(10) << QString() << QString();
    QTest::newRow("路径32767个单元") << folder_of_length(32767 - 11) << x.repeated(10) << QString()
                                     << QStringLiteral("路径过长");
    QTest::newRow("路径中的汉字按单元计")
        << folder_of_length(32766 - 11) << han + x.repeated(9) << QString() << QString();
    QTest::newRow("复制到过长的目标路径")
        << folder << x.repeated(10) << folder_of_length(32767 - 11) << QStringLiteral("路径过长");
    QTest::newRow("复制到目标路径刚好") << folder_of_length(4000) << x.repeated(10) << folder_of_length(32766 - 11)
                                        << QString();
#else
    QTest::newRow("255字节") << folder << x.repeated(251) + QStringLiteral(".txt") << QString() << QString();
    QTest::newRow("256字节") << folder << x.repeated(252) + QStringLiteral(".txt") << QString() << too_long;
    // UTF-8 sizes: 85 × 3 = 255 bytes passes and 86 × 3 = 258 fails; 63 × 4 + 3 = 255 passes and
    // 64 × 4 = 256 fails.
    QTest::newRow("85个汉字") << folder << han.repeated(85) << QString() << QString();
    QTest::newRow("86个汉字") << folder << han.repeated(86) << QString() << too_long;
    QTest::newRow("63个表情加3字节") << folder << emoji.repeated(63) + QStringLiteral("abc") << QString() << QString();
    QTest::newRow("64个表情") << folder << emoji.repeated(64) << QString() << too_long;
    QTest::newRow("路径4095字节") << folder_of_length(4095 - 11) << x.repeated(10) << QString() << QString();
    QTest::newRow("路径4096字节") << folder_of_length(4096 - 11) << x.repeated(10) << QString()
                                  << QStringLiteral("路径过长");
    // The Han character plus seven "x" make 3 + 7 = 10 bytes, as long as ten "x", so the path
    // reaches 4096 bytes and is refused.
    QTest::newRow("路径中的汉字按字节计")
        << folder_of_length(4096 - 11) << han + x.repeated(7) << QString() << QStringLiteral("路径过长");
    QTest::newRow("复制到过长的目标路径")
        << folder << x.repeated(10) << folder_of_length(4096 - 11) << QStringLiteral("路径过长");
    // When copying, the target folder's length is what fails the check: 4084 + 11 = 4095 passes.
    QTest::newRow("复制到目标路径刚好") << folder_of_length(4000) << x.repeated(10) << folder_of_length(4095 - 11)
                                        << QString();
#endif
}

void TestEngineValidation::names_beyond_the_limits()
{
    QFETCH(QString, folder);
    QFETCH(QString, new_name);
    QFETCH(QString, target_dir);
    QFETCH(QString, message);

    FileItem item = file_in(folder, QStringLiteral("a.txt"));
    item.new_name = new_name;
    // name_edited keeps the given new name, so only the length checks decide the result; an empty
    // message means the item stays Pending.
    item.name_edited = true;
    RenameEngine engine;
    engine.destination = target_dir.isEmpty() ? RunDestination::in_place() : RunDestination::copy_to(target_dir);
    FileItemList items{item};
    engine.preview_rename(items);
    QCOMPARE(items[0].error_message(), message);
    QCOMPARE(status_key(items[0].status), message.isEmpty() ? QStringLiteral("pending") : QStringLiteral("error"));
}

void TestEngineValidation::undecodable_name_is_an_error()
{
    // The lone surrogate stands for the byte 0xFF of the name on disk.
    const QString name = QStringLiteral("bad") + QChar(0xDCFF) + QStringLiteral(".TXT");
    FileItem item = FileItem::with_status(QStringLiteral("/nowhere/") + name, name, false, 0, {}, {}, {});
    // The neighbour's name reads like the bad name with U+FFFD in place of the surrogate, and it
    // still previews as pending, so the undecodable item causes no duplicate error there.
    FileItem neighbour = FileItem::with_status(QStringLiteral("/nowhere/bad\uFFFD.TXT"),
                                               QStringLiteral("bad\uFFFD.TXT"), false, 0, {}, {}, {});
    FileItemList items{item, neighbour};
    RenameEngine engine;
    engine.rules.case_.enabled = true;
    // Lower-casing is on so the neighbour's ".TXT" becomes ".txt", while the undecodable item is
    // refused rather than renamed.
    engine.rules.case_.case_type = QStringLiteral("lower");
    engine.preview_rename(items);
    QCOMPARE(status_key(items[0].status), QStringLiteral("error"));
    QCOMPARE(items[0].error_message(), QStringLiteral("文件名编码无效"));
    QCOMPARE(status_key(items[1].status), QStringLiteral("pending"));
    QCOMPARE(items[1].new_name, QStringLiteral("bad\uFFFD.txt"));
}

// Runs the tests under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestEngineValidation)
#include "test_engine_validation.moc"
