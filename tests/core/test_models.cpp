/*
 * Qt Test cases for the model types: splitting a name at its extension, the name parts and change
 * check that FileItem derives, what FileItem reads from disk, copies that keep their own details,
 * ItemPath given whole or as folder plus name, ItemTime keeping instant and offset, RenameRules
 * order and reset, and RenameHistory batches and their cap. Each table-driven case pairs a `_data`
 * slot that adds named rows with a body that fetches one row's columns by name. Qt Test runs the
 * body once per row. Paths under /nonexistent are used so that nothing on disk overrides the
 * values passed in.
 */
#include "core/models.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QtTest>

#include <optional>

// Qt Test finds every private slot by reflection and runs it as a test. A slot whose name ends in
// `_data` fills the row table for the slot of the same name without that suffix.
class TestModels : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void split_extension_data();
    void split_extension();
    void completion_data();
    void completion();
    void extension_data();
    void extension();
    void status_read_from_disk();
    void missing_path_keeps_passed_values();
    void has_change_counts_letter_case();
    void details_are_each_copy_s_own();
    void full_new_path_data();
    void full_new_path();
    void path_in_two_parts_reads_as_whole();
    void times_keep_their_meaning_data();
    void times_keep_their_meaning();
    void time_at_epoch_is_not_absent();
    void enabled_rules_follow_pipeline_order();
    void enabled_rules_skip_disabled();
    void reset_restores_defaults();
    void last_batch_is_the_newest_run();
    void history_keeps_newest_runs();
    void empty_history_has_no_batch();
};

// The split happens at the last dot, and the case of the letters is kept here. Names made only of
// leading dots and text are not split.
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
    // The last dot is at index 1, yet the row expects no split, because leading dots never begin
    // an extension.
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
    // A lone dot is a hidden-style name rather than an empty base with an extension.
    QTest::newRow("dot alone") << "."
                               << "."
                               << "";
}

void TestModels::split_extension()
{
    QFETCH(QString, name);
    QFETCH(QString, base);
    QFETCH(QString, extension);
    // The `::` prefix reaches the free function, which the slot of the same name would otherwise
    // hide.
    const NameSplit split = ::split_extension(name);
    QCOMPARE(split.base, base);
    QCOMPARE(split.extension, extension);
}

// These rows check what FileItem derives from its original name. Unlike split_extension, the
// extension comes back in lower case while the base keeps its case.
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
    // A folder still reports the part after its last dot as its extension, yet its base is the
    // whole name.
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
    // The fourth argument is the size and the tenth marks a folder. Because the path does not
    // exist, the size and times passed in are kept.
    FileItem item(QStringLiteral("/nonexistent/kestrune/") + name, name, {}, 0, {}, {}, {}, true, ItemStatus::Pending,
                  is_dir);
    // new_name starts as the original name, so a fresh item reports no change.
    QCOMPARE(item.new_name, name);
    QCOMPARE(item.extension(), extension);
    QCOMPARE(item.file_type(), file_type);
    QCOMPARE(item.name_without_extension(), base);
    QVERIFY(!item.has_change());
}

// is_lower says whether the extension as written in the original name is already lower case. A
// name with no extension counts as lower.
void TestModels::extension_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("extension");
    QTest::addColumn<bool>("is_lower");

    QTest::newRow("小写扩展名") << QStringLiteral("照片.jpg") << QStringLiteral(".jpg") << true;
    QTest::newRow("大写扩展名") << QStringLiteral("IMG_01.JPG") << QStringLiteral(".jpg") << false;
    QTest::newRow("大小写混合") << QStringLiteral("报告.PdF") << QStringLiteral(".pdf") << false;
    QTest::newRow("only the last part") << QStringLiteral("ARCHIVE.TAR.GZ") << QStringLiteral(".gz") << false;
    // Digits and a dash have no case, so they count as lower.
    QTest::newRow("digits and a dash") << QStringLiteral("备份.2023-01") << QStringLiteral(".2023-01") << true;
    QTest::newRow("no extension") << QStringLiteral("README") << QString() << true;
    QTest::newRow("hidden file") << QStringLiteral(".GITIGNORE") << QString() << true;
    QTest::newRow("trailing dot") << QStringLiteral("名字.") << QStringLiteral(".") << true;
    QTest::newRow("non-ASCII upper case") << QStringLiteral("照片.ÄÖ") << QStringLiteral(".äö") << false;
    QTest::newRow("non-ASCII lower case") << QStringLiteral("照片.äö") << QStringLiteral(".äö") << true;
    QTest::newRow("full-width letters") << QStringLiteral("文件.ＴＸＴ") << QStringLiteral(".ｔｘｔ") << false;
    // U+0130 lowers to two code units, 'i' and a combining dot above.
    QTest::newRow("lowers to a longer text") << QStringLiteral("x.İ") << QStringLiteral(".i\u0307") << false;
}

// The extension is read from the original name whenever it is asked for; appending it lowers only
// what it appends.
void TestModels::extension()
{
    QFETCH(QString, name);
    QFETCH(QString, extension);
    QFETCH(bool, is_lower);

    // The item is const, so extension() and append_extension() can both be called on a const item.
    const FileItem item(QStringLiteral("/nonexistent/kestrune/") + name, name);
    QCOMPARE(item.extension(), extension);
    QCOMPARE(item.has_extension(), !extension.isEmpty());
    QCOMPARE(item.extension_is_lower(), is_lower);

    // Only the appended extension is lowered; the upper-case prefix stays as written.
    QString appended = QStringLiteral("新NAME");
    item.append_extension(appended);
    QCOMPARE(appended, QStringLiteral("新NAME") + extension);

    const QString shared = QStringLiteral("BASE");
    // onto begins as an implicitly shared copy of shared, so appending to it must detach before
    // writing.
    QString onto = shared;
    item.append_extension(onto);
    QCOMPARE(onto, QStringLiteral("BASE") + extension);
    QCOMPARE(shared, QStringLiteral("BASE")); // a text shared with another is never written into
}

// A real 5-byte file checks which constructor values the disk replaces. The size always comes from
// the disk. A time passed in is kept, and a time left empty is filled from the file.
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
    // Position four passes a size of 999 and position six passes the modified time; positions five
    // and seven are left empty.
    FileItem item(path, QStringLiteral("数据.txt"), {}, 999, {}, passed);
    QCOMPARE(item.size, qint64(5));       // the real size replaces the one passed in
    QCOMPARE(item.modified_time, passed); // passed-in times stay
    QVERIFY(item.created_time.isValid());
    QVERIFY(item.accessed_time.isValid());

    // A folder is read from disk too. Its size comes out as 0 and its modified time is filled in.
    FileItem folder(dir.path(), QDir(dir.path()).dirName(), {}, 0, {}, {}, {}, true, ItemStatus::Pending, true);
    QCOMPARE(folder.size, qint64(0));
    QVERIFY(folder.modified_time.isValid());
}

// With nothing to read, each value passed in survives: a size of 42 stays 42, and the empty times
// stay invalid.
void TestModels::missing_path_keeps_passed_values()
{
    FileItem item(QStringLiteral("/nonexistent/kestrune/x.txt"), QStringLiteral("x.txt"), {}, 42);
    QCOMPARE(item.size, qint64(42));
    QVERIFY(!item.created_time.isValid());
    QVERIFY(!item.modified_time.isValid());
    QVERIFY(!item.accessed_time.isValid());
}

// has_change compares case-sensitively, so a rename from "a.txt" to "A.txt" counts. The new base
// is the new name less ".txt".
void TestModels::has_change_counts_letter_case()
{
    FileItem item(QStringLiteral("/nonexistent/a.txt"), QStringLiteral("a.txt"));
    item.new_name = QStringLiteral("A.txt");
    QVERIFY(item.has_change());
    QCOMPARE(item.new_name_without_extension(), QStringLiteral("A"));
}

// The rarely filled fields read back what was given, and a copy changed later leaves the item it
// was copied from as it was.
void TestModels::details_are_each_copy_s_own()
{
    // The eleventh argument is the relative path.
    FileItem item(QStringLiteral("/不存在/相册/照片.jpg"), QStringLiteral("照片.jpg"), QString(), 0, {}, {}, {}, true,
                  ItemStatus::Pending, false, QStringLiteral("相册/照片.jpg"));
    QCOMPARE(item.relative_path(), QStringLiteral("相册/照片.jpg"));
    QCOMPARE(item.problem_detail(), QString());
    QVERIFY(item.exif_data().isEmpty());

    // The status carries a problem and a detail. error_message() is then the same text that
    // problem_text() builds from that pair.
    item.set_status(ItemStatus::Error, ItemProblem::ReservedName, QStringLiteral("CON"));
    item.set_exif_data({{QStringLiteral("Model"), QStringLiteral("相机")}});
    FileItem copy = item;
    // Setting only a status on the copy leaves it with no problem detail, while the original keeps
    // "CON".
    copy.set_status(ItemStatus::Success);
    copy.set_exif_data({});
    copy.set_relative_path(copy.original_name);
    QCOMPARE(copy.problem_detail(), QString());
    QVERIFY(copy.exif_data().isEmpty());
    QCOMPARE(copy.relative_path(), QStringLiteral("照片.jpg"));
    QCOMPARE(item.problem_detail(), QStringLiteral("CON"));
    QCOMPARE(item.error_message(), problem_text(ItemProblem::ReservedName, QStringLiteral("CON")));
    QCOMPARE(item.exif_data().value(QStringLiteral("Model")).toString(), QStringLiteral("相机"));
    QCOMPARE(item.relative_path(), QStringLiteral("相册/照片.jpg"));

    // Clearing the relative path leaves the problem detail alone, so these details are stored
    // apart from each other.
    item.set_relative_path(QString());
    QCOMPARE(item.relative_path(), QString());
    QCOMPARE(item.problem_detail(), QStringLiteral("CON"));
}

// The expected new path is the original path's folder joined with the new name "01.mp4".
void TestModels::full_new_path_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected");
    QTest::newRow("folder") << QStringLiteral("/data/课程/第1讲.mp4") << QStringLiteral("/data/课程/01.mp4");
    QTest::newRow("root") << QStringLiteral("/第1讲.mp4") << QStringLiteral("/01.mp4");
    // Relative and untidy paths keep their folder as written, as QFileInfo::path() gives it.
    QTest::newRow("bare name") << QStringLiteral("第1讲.mp4") << QStringLiteral("01.mp4");
    // A "." folder is left off rather than joined, and a doubled slash comes out single.
    QTest::newRow("dot folder") << QStringLiteral("./第1讲.mp4") << QStringLiteral("01.mp4");
    QTest::newRow("double slash") << QStringLiteral("a//第1讲.mp4") << QStringLiteral("a/01.mp4");
    QTest::newRow("dot inside") << QStringLiteral("相册/./第1讲.mp4") << QStringLiteral("相册/./01.mp4");
    // This row expects the folder to vanish, so backslashes are not taken as separators here.
    QTest::newRow("backslash folder") << QStringLiteral("C:\\相册\\第1讲.mp4") << QStringLiteral("01.mp4");
}

void TestModels::full_new_path()
{
    QFETCH(QString, path);
    QFETCH(QString, expected);
    const QString name = QStringLiteral("第1讲.mp4");
    // The same path given whole, and in two parts as a scan keeps it, makes the same new path.
    const int cut = path.size() - name.size();
    for (const ItemPath& given : {ItemPath(path), ItemPath(path.left(cut), path.mid(cut))}) {
        FileItem item(given, name);
        item.new_name = QStringLiteral("01.mp4");
        QCOMPARE(item.original_path.text(), path);
        QCOMPARE(item.get_full_new_path(), expected);
    }
}

// Two items built from one folder string plus their own names must convert, compare and measure as
// the joined text. They must also stay distinct from each other.
void TestModels::path_in_two_parts_reads_as_whole()
{
    const QString folder = QStringLiteral("/data/相册 1/");
    FileItem first(ItemPath(folder, QStringLiteral("a.jpg")), QStringLiteral("a.jpg"));
    FileItem second(ItemPath(folder, QStringLiteral("b.jpg")), QStringLiteral("b.jpg"));
    QCOMPARE(QString(first.original_path), QStringLiteral("/data/相册 1/a.jpg"));
    QVERIFY(first.original_path == QStringLiteral("/data/相册 1/a.jpg"));
    QVERIFY(first.original_path == ItemPath(QStringLiteral("/data/相册 1/a.jpg")));
    QVERIFY(first.original_path != QStringLiteral("/data/相册 1/a.jp"));
    QVERIFY(first.original_path != second.original_path);
    QCOMPARE(first.original_path.size(), QStringLiteral("/data/相册 1/a.jpg").size());
    // With 5, the length of "a.jpg", folder_before gives the text before the name without its
    // trailing slash. A whole path gives the same answer.
    QCOMPARE(first.original_path.folder_before(5).toString(), QStringLiteral("/data/相册 1"));
    QCOMPARE(ItemPath(QStringLiteral("/data/相册 1/a.jpg")).folder_before(5).toString(),
             QStringLiteral("/data/相册 1"));

    // A path assigned to one item leaves the other items of its folder as they were.
    first.original_path = QStringLiteral("/elsewhere/a.jpg");
    QCOMPARE(QString(first.original_path), QStringLiteral("/elsewhere/a.jpg"));
    QCOMPARE(QString(second.original_path), QStringLiteral("/data/相册 1/b.jpg"));
    // The shared folder string itself is untouched by the assignment.
    QCOMPARE(folder, QStringLiteral("/data/相册 1/"));
}

// kind holds a Qt::TimeSpec as an int. In the absent row, kind and own_clock are never checked,
// because the body skips invalid times.
void TestModels::times_keep_their_meaning_data()
{
    QTest::addColumn<QDateTime>("given");
    QTest::addColumn<int>("kind");       // the kind the time reads back as
    QTest::addColumn<bool>("own_clock"); // shown at its own offset, else at the system's
    const QDateTime local(QDate(2023, 1, 2), QTime(3, 4, 5, 678));
    // Offset rows reuse this instant, so each row is the same moment seen at a different offset.
    const qint64 instant = local.toMSecsSinceEpoch();
    QTest::newRow("absent") << QDateTime() << int(Qt::LocalTime) << true;
    QTest::newRow("local time") << local << int(Qt::LocalTime) << true;
    QTest::newRow("UTC") << QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9), Qt::UTC) << int(Qt::UTC) << true;
    QTest::newRow("epoch in UTC") << QDateTime::fromMSecsSinceEpoch(0, Qt::UTC) << int(Qt::UTC) << true;
    QTest::newRow("before the epoch") << QDateTime(QDate(1900, 3, 4), QTime(5, 6, 7), Qt::UTC) << int(Qt::UTC) << true;
    // The scanner's kind: a fixed offset, kept whatever the system's zone is when it is read.
    const QDateTime at_system = QDateTime::fromMSecsSinceEpoch(instant, Qt::OffsetFromUTC, local.offsetFromUtc());
    QTest::newRow("system offset") << at_system << int(at_system.timeSpec()) << true; // UTC when the offset is 0
    // Nepal's offset is 5*3600 + 45*60 = 20700 seconds: whole minutes, though not whole hours, and
    // it is still kept.
    QTest::newRow("Nepal offset") << QDateTime::fromMSecsSinceEpoch(instant, Qt::OffsetFromUTC, 5 * 3600 + 45 * 60)
                                  << int(Qt::OffsetFromUTC) << true;
    QTest::newRow("negative offset, before the epoch")
        << QDateTime(QDate(1960, 7, 8), QTime(9, 10, 11), Qt::OffsetFromUTC, -(3 * 3600 + 30 * 60))
        << int(Qt::OffsetFromUTC) << true;
    // A time with a named zone reads back as a fixed offset, not as a zone.
    QTest::newRow("time zone") << QDateTime(QDate(2023, 7, 1), QTime(12, 0), QTimeZone("Asia/Kathmandu"))
                               << int(Qt::OffsetFromUTC) << true;
    // An offset of seconds (a local mean time of old) packs only as the instant.
    QTest::newRow("offset in seconds") << QDateTime::fromMSecsSinceEpoch(instant, Qt::OffsetFromUTC, 8 * 3600 + 343)
                                       << int(Qt::OffsetFromUTC) << false;
    // A date in the year 30000 is likewise expected to keep only its instant.
    QTest::newRow("far future") << QDateTime(QDate(30000, 1, 1), QTime(0, 0), Qt::OffsetFromUTC, 3600)
                                << int(Qt::OffsetFromUTC) << false;
}

// The same time is passed for all three slots, and each is checked both as an ItemTime and as the
// QDateTime it converts to. Validity must match in both forms. For valid times, the instant and
// utc_msecs() must match, and so must either the kind, offset and text or, when the own-clock flag
// is off, the text at local time.
void TestModels::times_keep_their_meaning()
{
    QFETCH(QDateTime, given);
    QFETCH(int, kind);
    QFETCH(bool, own_clock);
    FileItem item(QStringLiteral("/nonexistent/kestrune/x.txt"), QStringLiteral("x.txt"), {}, 0, given, given, given);
    const QString format = QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz");
    for (const ItemTime& time : {item.created_time, item.modified_time, item.accessed_time}) {
        const QDateTime read = time;
        QCOMPARE(time.isValid(), given.isValid());
        QCOMPARE(read.isValid(), given.isValid());
        if (!given.isValid()) {
            continue;
        }
        QCOMPARE(read, given); // the same instant
        QCOMPARE(time, given);
        QCOMPARE(read.toMSecsSinceEpoch(), given.toMSecsSinceEpoch());
        QCOMPARE(time.utc_msecs(), std::optional<qint64>(given.toMSecsSinceEpoch()));
        if (own_clock) {
            QCOMPARE(int(read.timeSpec()), kind);
            QCOMPARE(read.offsetFromUtc(), given.offsetFromUtc());
            QCOMPARE(time.toString(format), given.toString(format));
        } else {
            QCOMPARE(time.toString(format), given.toLocalTime().toString(format));
        }
    }
}

// A file stamped at exactly the epoch must read back as valid, so a zero instant cannot serve as
// the mark for a missing time.
void TestModels::time_at_epoch_is_not_absent()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("旧.txt"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // setFileTime works on an open file, so it comes before close().
    QVERIFY(file.setFileTime(QDateTime::fromMSecsSinceEpoch(0, Qt::UTC), QFileDevice::FileModificationTime));
    file.close();

    const FileItem item(path, QStringLiteral("旧.txt"));
    QVERIFY(item.modified_time.isValid());
    QCOMPARE(item.modified_time.toMSecsSinceEpoch(), qint64(0));
    QCOMPARE(QDateTime(item.modified_time), QDateTime::fromMSecsSinceEpoch(0, Qt::UTC));
    QVERIFY(ItemTime::at_offset(0, 0).isValid());
    // 0 ms at an offset of 8*3600 = 28800 seconds shows as 08:00 on 1970-01-01.
    QCOMPARE(ItemTime::at_offset(0, 8 * 3600).toString(QStringLiteral("yyyy-MM-dd HH:mm")),
             QStringLiteral("1970-01-01 08:00"));
    QVERIFY(!ItemTime().isValid());
}

// Every name from pipeline_order() is enabled through rule(). get_enabled_rules() must then return
// all twelve pairs in that order, each paired with the same pointer that rule() gives.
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

// Rules start disabled. The order returned follows the pipeline, not the order in which rules were
// enabled.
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
    // Members with a trailing underscore are reached by the name without it, and an unknown name
    // gives nullptr.
    QCOMPARE(rules.rule(QStringLiteral("delete")), &rules.delete_);
    QCOMPARE(rules.rule(QStringLiteral("nonsense")), nullptr);
}

// reset() clears enabled flags and restores each rule's default fields, including a padding of 3
// and the EXIF field order of date then original.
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

// get_last_batch() returns only the operations added since the last begin_batch(), so "/a1" from
// the first run is left out.
void TestModels::last_batch_is_the_newest_run()
{
    RenameHistory history;
    history.begin_batch();
    history.add_operation(QStringLiteral("/a1"), QStringLiteral("/b1"));
    history.begin_batch();
    for (int i = 0; i < 500; ++i) { // a long run is undone as a whole
        // The third argument records success and is false only for i == 3. The fourth sets the
        // kind.
        history.add_operation(QStringLiteral("/o%1").arg(i), QStringLiteral("/n%1").arg(i), i != 3, HistoryKind::Copy);
    }
    const auto batch = history.get_last_batch();
    QCOMPARE(batch.size(), 500);
    QCOMPARE(batch.first().old.text(), QStringLiteral("/o0"));
    QCOMPARE(batch.last().new_.text(), QStringLiteral("/n499"));
    QVERIFY(!batch.at(3).success);
    QCOMPARE(batch.at(0).kind, HistoryKind::Copy);
}

// 101 runs of 2 operations add 202 entries and 200 remain, so the cap drops the oldest run whole.
// The oldest entry left is run 1's "/old1".
void TestModels::history_keeps_newest_runs()
{
    RenameHistory history;
    for (int run = 0; run < 101; ++run) {
        history.begin_batch();
        history.add_operation(QStringLiteral("/old%1").arg(run), QStringLiteral("/new%1").arg(run));
        history.add_operation(QStringLiteral("/old%1b").arg(run), QStringLiteral("/new%1b").arg(run));
    }
    QCOMPARE(int(history.operations.size()), 200); // the 101st run drops the first
    QCOMPARE(history.operations.front().old_path.text(), QStringLiteral("/old1"));
    QCOMPARE(history.get_last_batch().size(), 2);
}

// add_operation() works with no begin_batch() before it, and clear() leaves no batch to return.
void TestModels::empty_history_has_no_batch()
{
    RenameHistory history;
    QVERIFY(history.get_last_batch().isEmpty());
    history.add_operation(QStringLiteral("/a"), QStringLiteral("/b"));
    history.clear();
    QVERIFY(history.get_last_batch().isEmpty());
}

// This builds main() on a QCoreApplication. The moc include compiles the meta-object code of the
// class declared in this file, without which its slots would not be found.
QTEST_GUILESS_MAIN(TestModels)
#include "test_models.moc"
