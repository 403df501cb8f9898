#include "core/rename_engine.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

FileItem file_in(const QString& dir, const QString& name, bool is_dir = false)
{
    return FileItem(QDir(dir).filePath(name), name, {}, {}, {}, 0, {}, {}, {}, true, ItemStatus::Pending, is_dir);
}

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
};

void TestEngineValidation::constants()
{
    const QString& illegal = RenameEngine::ILLEGAL_CHARS();
    for (const char c : {'<', '>', ':', '"', '|', '?', '*'}) {
        QVERIFY(illegal.contains(QLatin1Char(c)));
    }
    for (ushort c = 0; c < 0x20; ++c) {
        QVERIFY(RenameEngine::is_illegal_char(QChar(c)));
    }
    QVERIFY(!illegal.contains(QLatin1Char('/')));
    QVERIFY(!illegal.contains(QLatin1Char('\\')));
    QCOMPARE(RenameEngine::RESERVED_NAMES().size(), 22);
    QVERIFY(!RenameEngine::RESERVED_NAMES().contains(QStringLiteral("COM0")));
    QVERIFY(RenameEngine::RESERVED_NAMES().contains(QStringLiteral("LPT9")));
}

void TestEngineValidation::no_rule_keeps_names_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("is_dir");
    QTest::addColumn<QString>("expected");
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
    QVERIFY(items[0].status == ItemStatus::Pending || items[0].error_message() == QStringLiteral("原文件无扩展名"));
}

void TestEngineValidation::messages_data()
{
    QTest::addColumn<QString>("original");
    QTest::addColumn<QString>("new_name");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("message");
    QTest::newRow("empty") << "a.txt"
                           << ""
                           << "error" << QStringLiteral("文件名不能为空");
    QTest::newRow("spaces only") << "a.txt"
                                 << "   "
                                 << "error" << QStringLiteral("文件名不能为空");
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
    engine.preview_rename(items);
    QCOMPARE(items[0].new_name, QStringLiteral("c.txt"));
    QCOMPARE(items[1].new_name, QStringLiteral("a.txt"));
    QCOMPARE(items[2].new_name, QStringLiteral("b.txt"));
    QVERIFY(items[0].has_change());
    QVERIFY(!items[1].has_change());
}

// Enough items in one folder for the preview to check their targets against one listing of it.
void TestEngineValidation::preview_of_a_full_folder()
{
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("相册")));
    for (const char* name : {"a.JPG", "b.txt", "c.txt", "d.TXT", "D.txt", "e.txt", "占用.txt", "f.txt", "g.txt",
                             "h.txt", "i.txt", "j.txt"}) {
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
    const Case cases[] = {
        {"a.JPG", "a.jpg", "pending", {}},        // only its own spelling differs
        {"b.txt", "占用.txt", "warning", exists}, // held by an unrelated file
        {"c.txt", "新c.txt", "pending", {}},      // free
        {"d.TXT", "d.txt", "pending", {}},        // another spelling exists, but not this one
        {"e.txt", "D.txt", "warning", exists},    // held, in exactly this spelling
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
            QVERIFY(touch(QDir(folder).filePath(name.left(name.size() - 3) + QStringLiteral("jpg"))));
        }
    }
    items.append(file_in(folders.at(0), QStringLiteral("坏名|.txt")));
    RenameEngine engine;
    engine.preview_rename(items);
    for (int i = 0; i < 2 * per_folder; ++i) {
        QCOMPARE(items[i].new_name, items[i].original_name.left(9) + QStringLiteral(".jpg"));
        QCOMPARE(status_key(items[i].status), held.contains(i) ? QStringLiteral("warning") : QStringLiteral("pending"));
        QCOMPARE(items[i].error_message(), held.contains(i) ? QStringLiteral("目标文件名已存在") : QString());
    }
    QCOMPARE(status_key(items.last().status), QStringLiteral("error"));
}

QTEST_GUILESS_MAIN(TestEngineValidation)
#include "test_engine_validation.moc"
