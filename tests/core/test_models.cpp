#include "core/models.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

class TestModels : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void split_extension_data();
    void split_extension();
    void completion_data();
    void completion();
    void status_read_from_disk();
    void missing_path_keeps_passed_values();
    void has_change_counts_letter_case();
    void full_new_path();
    void enabled_rules_follow_pipeline_order();
    void enabled_rules_skip_disabled();
    void reset_restores_defaults();
    void last_batch_is_the_newest_run();
    void history_keeps_newest_runs();
    void empty_history_has_no_batch();
};

void TestModels::split_extension_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("extension");
    QTest::newRow("plain") << "photo.jpg"
                           << "photo"
                           << ".jpg";
    QTest::newRow("double extension splits at last dot") << "archive.tar.gz"
                                                         << "archive.tar"
                                                         << ".gz";
    QTest::newRow("trailing dot is an extension") << "draft."
                                                  << "draft"
                                                  << ".";
    QTest::newRow("leading dot only") << ".profile"
                                      << ".profile"
                                      << "";
    QTest::newRow("two leading dots") << "..notes"
                                      << "..notes"
                                      << "";
    QTest::newRow("leading dot then extension") << ".config.json"
                                                << ".config"
                                                << ".json";
    QTest::newRow("no dot") << "README"
                            << "README"
                            << "";
    QTest::newRow("chinese name") << QStringLiteral("课程资料.第一章.PDF") << QStringLiteral("课程资料.第一章")
                                  << ".PDF";
    QTest::newRow("dot alone") << "."
                               << "."
                               << "";
}

void TestModels::split_extension()
{
    QFETCH(QString, name);
    QFETCH(QString, base);
    QFETCH(QString, extension);
    const NameSplit split = ::split_extension(name);
    QCOMPARE(split.base, base);
    QCOMPARE(split.extension, extension);
}

void TestModels::completion_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("is_dir");
    QTest::addColumn<QString>("extension");
    QTest::addColumn<QString>("file_type");
    QTest::addColumn<QString>("base");
    QTest::newRow("upper-case extension lower-cased") << "IMG_01.JPG" << false << ".jpg"
                                                      << "file"
                                                      << "IMG_01";
    QTest::newRow("hidden file has no extension") << ".gitignore" << false << ""
                                                  << "file"
                                                  << ".gitignore";
    QTest::newRow("two dots") << "a.b.c" << false << ".c"
                              << "file"
                              << "a.b";
    QTest::newRow("folder with dot gets an extension") << "backup.2023" << true << ".2023"
                                                       << "folder"
                                                       << "backup.2023";
    QTest::newRow("unicode lower-casing")
        << QStringLiteral("照片.ÄÖ") << false << QStringLiteral(".äö") << "file" << QStringLiteral("照片");
}

void TestModels::completion()
{
    QFETCH(QString, name);
    QFETCH(bool, is_dir);
    QFETCH(QString, extension);
    QFETCH(QString, file_type);
    QFETCH(QString, base);
    FileItem item(QStringLiteral("/nonexistent/kestrune/") + name, name, {}, {}, {}, 0, {}, {}, {}, true,
                  ItemStatus::Pending, is_dir);
    QCOMPARE(item.new_name, name);
    QCOMPARE(item.extension, extension);
    QCOMPARE(item.file_type, file_type);
    QCOMPARE(item.name_without_extension(), base);
    QVERIFY(!item.has_change());
}

void TestModels::status_read_from_disk()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("数据.txt"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("12345");
    file.close();

    const QDateTime passed = QDateTime(QDate(2001, 2, 3), QTime(4, 5, 6));
    FileItem item(path, QStringLiteral("数据.txt"), {}, {}, {}, 999, {}, passed);
    QCOMPARE(item.size, qint64(5));       // the real size replaces the one passed in
    QCOMPARE(item.modified_time, passed); // passed-in times stay
    QVERIFY(item.created_time.isValid());
    QVERIFY(item.accessed_time.isValid());

    FileItem folder(dir.path(), QDir(dir.path()).dirName(), {}, {}, {}, 0, {}, {}, {}, true, ItemStatus::Pending, true);
    QCOMPARE(folder.size, qint64(0));
    QVERIFY(folder.modified_time.isValid());
}

void TestModels::missing_path_keeps_passed_values()
{
    FileItem item(QStringLiteral("/nonexistent/kestrune/x.txt"), QStringLiteral("x.txt"), {}, {}, {}, 42);
    QCOMPARE(item.size, qint64(42));
    QVERIFY(!item.created_time.isValid());
    QVERIFY(!item.modified_time.isValid());
    QVERIFY(!item.accessed_time.isValid());
}

void TestModels::has_change_counts_letter_case()
{
    FileItem item(QStringLiteral("/nonexistent/a.txt"), QStringLiteral("a.txt"));
    item.new_name = QStringLiteral("A.txt");
    QVERIFY(item.has_change());
    QCOMPARE(item.new_name_without_extension(), QStringLiteral("A"));
}

void TestModels::full_new_path()
{
    FileItem item(QStringLiteral("/data/课程/第1讲.mp4"), QStringLiteral("第1讲.mp4"));
    item.new_name = QStringLiteral("01.mp4");
    QCOMPARE(item.get_full_new_path(), QStringLiteral("/data/课程/01.mp4"));
    FileItem at_root(QStringLiteral("/x.txt"), QStringLiteral("x.txt"));
    at_root.new_name = QStringLiteral("y.txt");
    QCOMPARE(at_root.get_full_new_path(), QStringLiteral("/y.txt"));
    // Relative and untidy paths keep their folder as written, as QFileInfo::path() gives it.
    for (const auto& [path, expected] : {std::pair<const char*, const char*>{"x.txt", "y.txt"},
                                         {"./x.txt", "y.txt"},
                                         {"a//x.txt", "a/y.txt"},
                                         {"相册/./x.txt", "相册/./y.txt"}}) {
        FileItem other(QString::fromUtf8(path), QStringLiteral("x.txt"));
        other.new_name = QStringLiteral("y.txt");
        QCOMPARE(other.get_full_new_path(), QString::fromUtf8(expected));
    }
}

void TestModels::enabled_rules_follow_pipeline_order()
{
    RenameRules rules;
    for (const QString& member : RenameRules::pipeline_order()) {
        rules.rule(member)->enabled = true;
    }
    QStringList order;
    for (const auto& pair : rules.get_enabled_rules()) {
        order << pair.first;
        QCOMPARE(pair.second, rules.rule(pair.first));
    }
    const QStringList expected =
        QStringLiteral("case char_clean chinese_number datetime delete excel_import exif new_name "
                       "numbering prefix_suffix replace swap")
            .split(QLatin1Char(' '));
    QCOMPARE(order, expected);
}

void TestModels::enabled_rules_skip_disabled()
{
    RenameRules rules;
    QVERIFY(rules.get_enabled_rules().isEmpty());
    rules.replace.enabled = true;
    rules.case_.enabled = true;
    const auto enabled = rules.get_enabled_rules();
    QCOMPARE(enabled.size(), 2);
    QCOMPARE(enabled.at(0).first, QStringLiteral("case"));
    QCOMPARE(enabled.at(1).first, QStringLiteral("replace"));
    QCOMPARE(rules.rule(QStringLiteral("delete")), &rules.delete_);
    QCOMPARE(rules.rule(QStringLiteral("nonsense")), nullptr);
}

void TestModels::reset_restores_defaults()
{
    RenameRules rules;
    rules.numbering.enabled = true;
    rules.numbering.padding = 7;
    rules.exif.field_order = QStringList{QStringLiteral("camera")};
    rules.reset();
    QVERIFY(!rules.numbering.enabled);
    QCOMPARE(rules.numbering.padding, 3);
    QCOMPARE(rules.exif.field_order, QStringList({QStringLiteral("date"), QStringLiteral("original")}));
    QCOMPARE(rules.case_.rule_type, QStringLiteral("case"));
    QCOMPARE(rules.char_clean.illegal_char_replacement, QStringLiteral("_"));
}

void TestModels::last_batch_is_the_newest_run()
{
    RenameHistory history;
    history.begin_batch();
    history.add_operation(QStringLiteral("/a1"), QStringLiteral("/b1"));
    history.begin_batch();
    for (int i = 0; i < 500; ++i) { // a long run is undone as a whole
        history.add_operation(QStringLiteral("/o%1").arg(i), QStringLiteral("/n%1").arg(i), i != 3, HistoryKind::Copy);
    }
    const auto batch = history.get_last_batch();
    QCOMPARE(batch.size(), 500);
    QCOMPARE(batch.first().old, QStringLiteral("/o0"));
    QCOMPARE(batch.last().new_, QStringLiteral("/n499"));
    QVERIFY(!batch.at(3).success);
    QCOMPARE(batch.at(0).kind, HistoryKind::Copy);
}

void TestModels::history_keeps_newest_runs()
{
    RenameHistory history;
    for (int run = 0; run < 101; ++run) {
        history.begin_batch();
        history.add_operation(QStringLiteral("/old%1").arg(run), QStringLiteral("/new%1").arg(run));
        history.add_operation(QStringLiteral("/old%1b").arg(run), QStringLiteral("/new%1b").arg(run));
    }
    QCOMPARE(int(history.operations.size()), 200); // the 101st run drops the first
    QCOMPARE(history.operations.front().old_path, QStringLiteral("/old1"));
    QCOMPARE(history.get_last_batch().size(), 2);
}

void TestModels::empty_history_has_no_batch()
{
    RenameHistory history;
    QVERIFY(history.get_last_batch().isEmpty());
    history.add_operation(QStringLiteral("/a"), QStringLiteral("/b"));
    history.clear();
    QVERIFY(history.get_last_batch().isEmpty());
}

QTEST_GUILESS_MAIN(TestModels)
#include "test_models.moc"
