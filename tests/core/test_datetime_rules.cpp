/*
 * Checks the date-and-time rule of RenameEngine. The tests cover how a stamp is built from a
 * chosen file time and joined to the name, how the full rule chain puts the extension back, and
 * the fall back to the current date. They also check that LocalClock agrees with the C library's
 * localtime_r across daylight-saving changes. ZoneGuard sets TZ for a single test, and
 * system_local supplies the reference reading. file_times writes a real modification time and
 * reads it back three ways: from an item built on a path, from a FileLoader scan, and through the
 * EXIF rule.
 */
#include "core/local_clock.h"
#include "core/rename_engine.h"
#include "core/strftime_format.h"
#include "utils/file_loader.h"

#include <QtTest>

#include <ctime>

namespace {

// The item's path is not expected to exist, and its three times all differ, so each row can tell
// from the stamp which time source the rule used.
FileItem photo(const QString& file_name)
{
    FileItem item;
    item.original_name = file_name;
    item.original_path = QStringLiteral("/nonexistent/") + file_name;
    item.created_time = QDateTime(QDate(2023, 1, 2), QTime(3, 4, 5));
    item.modified_time = QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9));
    item.accessed_time = QDateTime(QDate(2025, 12, 31), QTime(23, 59, 58));
    return item;
}

/// The local date and time of an instant as the C library's localtime_r gives it.
std::pair<QDate, QTime> system_local(qint64 msecs)
{
    // Rounds toward minus infinity so the millisecond part stays in 0 to 999. For example, -1 ms
    // gives secs -1 and 999 ms, rather than 0 and -1.
    const qint64 secs = msecs >= 0 ? msecs / 1000 : -((-msecs + 999) / 1000);
    const std::time_t t = static_cast<std::time_t>(secs);
    std::tm tm{};
    // On failure it returns an invalid date and time, which then fail the caller's comparison.
    if (localtime_r(&t, &tm) == nullptr) {
        return {};
    }
    // tm_year counts from 1900 and tm_mon from 0, hence the offsets.
    return {QDate(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday),
            QTime(tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(msecs - secs * 1000))};
}

// Sets the process's time zone for the lifetime of the object.
class ZoneGuard
{
public:
    // Records whether TZ was set, and its value, before replacing it. tzset makes the C library
    // reread TZ, so that localtime_r uses the new zone.
    explicit ZoneGuard(const QByteArray& zone) : had_(qEnvironmentVariableIsSet("TZ")), old_(qgetenv("TZ"))
    {
        qputenv("TZ", zone);
        tzset();
    }
    // Puts back the old value, or removes TZ if there was none, then calls tzset again so later
    // tests run in the original zone.
    ~ZoneGuard()
    {
        if (had_) {
            qputenv("TZ", old_);
        } else {
            qunsetenv("TZ");
        }
        tzset();
    }
    // Copying is deleted so that the restore in the destructor runs exactly once.
    ZoneGuard(const ZoneGuard&) = delete;
    ZoneGuard& operator=(const ZoneGuard&) = delete;

private:
    bool had_;
    QByteArray old_;
};

} // namespace

class TestDatetimeRules : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void apply_datetime_data();
    void apply_datetime();
    void pipeline_data();
    void pipeline();
    void missing_time_takes_now();
    void local_clock_agrees_with_system_data();
    void local_clock_agrees_with_system();
    void file_times_data();
    void file_times();
};

// Each row gives the rule fields and the expected pair: the new name, then the stamp alone.
// photo() supplies the times, so modified means 2024-05-06 07:08:09.
void TestDatetimeRules::apply_datetime_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("time_source");
    QTest::addColumn<QString>("date_format");
    QTest::addColumn<QString>("time_format");
    QTest::addColumn<bool>("include_time");
    QTest::addColumn<QString>("position");
    QTest::addColumn<QString>("separator");
    QTest::addColumn<QString>("expected_name");
    QTest::addColumn<QString>("expected_date");

    const QString ymd = QStringLiteral("%Y%m%d");
    const QString hms = QStringLiteral("%H%M%S");
    const QString before = QStringLiteral("before_name");
    const QString after = QStringLiteral("after_name");
    const QString modified = QStringLiteral("modified");
    const QString u = QStringLiteral("_");

    QTest::newRow("修改时间放在文件名前") << QStringLiteral("photo") << modified << ymd << hms << false << before << u
                                          << QStringLiteral("20240506_photo") << QStringLiteral("20240506");
    // With include_time, the date and time parts are joined by an underscore whatever the
    // separator is. The separator - appears only between the stamp and the name.
    QTest::newRow("含时间时日期与时间总用下划线相连")
        << QStringLiteral("photo") << modified << ymd << hms << true << before << QStringLiteral("-")
        << QStringLiteral("20240506_070809-photo") << QStringLiteral("20240506_070809");
    QTest::newRow("放在文件名后") << QStringLiteral("photo") << modified << QStringLiteral("%Y-%m-%d") << hms << false
                                  << after << u << QStringLiteral("photo_2024-05-06") << QStringLiteral("2024-05-06");
    QTest::newRow("中文格式且无分隔符") << QStringLiteral("photo") << modified << QStringLiteral("%Y年%m月%d日") << hms
                                        << false << before << QString() << QStringLiteral("2024年05月06日photo")
                                        << QStringLiteral("2024年05月06日");
    QTest::newRow("创建时间") << QStringLiteral("照片") << QStringLiteral("created") << ymd << hms << true << before
                              << u << QStringLiteral("20230102_030405_照片") << QStringLiteral("20230102_030405");
    QTest::newRow("访问时间") << QStringLiteral("会议记录") << QStringLiteral("accessed") << ymd
                              << QStringLiteral("%H时%M分") << true << after << QStringLiteral(" ")
                              << QStringLiteral("会议记录 20251231_23时59分") << QStringLiteral("20251231_23时59分");
    // An unknown time source falls back to the modified time.
    QTest::newRow("未知来源按修改时间") << QStringLiteral("photo") << QStringLiteral("birth") << ymd << hms << false
                                        << before << u << QStringLiteral("20240506_photo")
                                        << QStringLiteral("20240506");
    QTest::newRow("未知位置放在文件名后")
        << QStringLiteral("photo") << modified << ymd << hms << false << QStringLiteral("middle") << u
        << QStringLiteral("photo_20240506") << QStringLiteral("20240506");
    QTest::newRow("多字符分隔符") << QStringLiteral("旅行🌄") << modified << ymd << hms << false << after
                                  << QStringLiteral(" ~ ") << QStringLiteral("旅行🌄 ~ 20240506")
                                  << QStringLiteral("20240506");
    // A format ending in a bare % is rejected. The name is returned unchanged and the stamp is
    // empty.
    QTest::newRow("日期格式被拒绝时名称不变") << QStringLiteral("photo") << modified << QStringLiteral("%Y%m%") << hms
                                              << false << before << u << QStringLiteral("photo") << QString();
    QTest::newRow("时间格式被拒绝时名称不变") << QStringLiteral("photo") << modified << ymd << QStringLiteral("%-H")
                                              << true << before << u << QStringLiteral("photo") << QString();
    // A rejected time format has no effect while include_time is off.
    QTest::newRow("不含时间时不看时间格式")
        << QStringLiteral("photo") << modified << ymd << QStringLiteral("%-H") << false << before << u
        << QStringLiteral("20240506_photo") << QStringLiteral("20240506");
}

// Fills a DateTimeRule from the row and checks both halves of the returned pair.
void TestDatetimeRules::apply_datetime()
{
    QFETCH(QString, name);
    QFETCH(QString, time_source);
    QFETCH(QString, date_format);
    QFETCH(QString, time_format);
    QFETCH(bool, include_time);
    QFETCH(QString, position);
    QFETCH(QString, separator);
    QFETCH(QString, expected_name);
    QFETCH(QString, expected_date);

    DateTimeRule rule;
    rule.enabled = true;
    rule.time_source = time_source;
    rule.date_format = date_format;
    rule.time_format = time_format;
    rule.include_time = include_time;
    rule.position = position;
    rule.separator = separator;

    RenameEngine engine;
    const auto result = engine._apply_datetime(name, rule, photo(QStringLiteral("photo.jpg")));
    QCOMPARE(result.first, expected_name);
    QCOMPARE(result.second, expected_date);
}

// Runs the whole rule chain with only the datetime rule enabled and its other fields left at their
// defaults.
void TestDatetimeRules::pipeline_data()
{
    QTest::addColumn<QString>("file_name");
    QTest::addColumn<QString>("date_format");
    QTest::addColumn<QString>("expected");

    // The expected name shows the extension comes back in lower case, after the stamp and the name
    // are joined.
    QTest::newRow("扩展名在日期之后补回")
        << QStringLiteral("photo.JPG") << QStringLiteral("%Y%m%d") << QStringLiteral("20240506_photo.jpg");
    QTest::newRow("中文文件名") << QStringLiteral("春节合影.jpeg") << QStringLiteral("%Y年%m月%d日")
                                << QStringLiteral("2024年05月06日_春节合影.jpeg");
}

void TestDatetimeRules::pipeline()
{
    QFETCH(QString, file_name);
    QFETCH(QString, date_format);
    QFETCH(QString, expected);

    RenameEngine engine;
    engine.rules.datetime.enabled = true;
    engine.rules.datetime.date_format = date_format;
    QCOMPARE(engine.apply_rules_to_file(photo(file_name)), expected);
}

void TestDatetimeRules::missing_time_takes_now()
{
    // The modified time is cleared, so the stamp must come from today's date. Apart from the
    // format, the rule keeps its defaults.
    FileItem item = photo(QStringLiteral("scan.pdf"));
    item.modified_time = QDateTime();
    DateTimeRule rule;
    rule.date_format = QStringLiteral("%Y-%m-%d");

    RenameEngine engine;
    const QString before = QDate::currentDate().toString(Qt::ISODate);
    const auto result = engine._apply_datetime(QStringLiteral("scan"), rule, item);
    const QString after = QDate::currentDate().toString(Qt::ISODate);
    // The call may straddle midnight.
    QVERIFY2(result.second == before || result.second == after, qPrintable(result.second));
    // The default rule puts the stamp before the name, joined with an underscore.
    QCOMPARE(result.first, result.second + QStringLiteral("_scan"));
}

// Each row pairs a TZ value with a UTC instant near an offset change, and the test sweeps two days
// around it.
void TestDatetimeRules::local_clock_agrees_with_system_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<QDateTime>("around");

    // POSIX zone rules, so that no time-zone database is needed.
    const QByteArray berlin = "CET-1CEST,M3.5.0,M10.5.0/3";
    const QByteArray lord_howe = "<+1030>-10:30<+11>-11,M10.1.0,M4.1.0";
    const QByteArray new_york = "EST5EDT,M3.2.0,M11.1.0";
    QTest::newRow("柏林夏令时开始") << berlin << QDateTime(QDate(2024, 3, 31), QTime(1, 0), Qt::UTC);
    QTest::newRow("柏林夏令时结束") << berlin << QDateTime(QDate(2024, 10, 27), QTime(1, 0), Qt::UTC);
    QTest::newRow("半小时的夏令时") << lord_howe << QDateTime(QDate(2024, 4, 6), QTime(15, 0), Qt::UTC);
    QTest::newRow("纽约跨年") << new_york << QDateTime(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC);
    QTest::newRow("1970年以前") << new_york << QDateTime(QDate(1969, 11, 2), QTime(6, 0), Qt::UTC);
    // Zones from the time-zone database, whose rules changed over the years.
    QTest::newRow("纽约1965年的夏令时") << QByteArray("America/New_York")
                                        << QDateTime(QDate(1965, 7, 1), QTime(16, 0), Qt::UTC);
    QTest::newRow("纽约1966年夏令时开始")
        << QByteArray("America/New_York") << QDateTime(QDate(1966, 4, 24), QTime(7, 0), Qt::UTC);
    QTest::newRow("纽约2045年夏令时结束")
        << QByteArray("America/New_York") << QDateTime(QDate(2045, 11, 5), QTime(6, 0), Qt::UTC);
    QTest::newRow("伦敦1969年全年夏令时")
        << QByteArray("Europe/London") << QDateTime(QDate(1969, 1, 15), QTime(12, 0), Qt::UTC);
    QTest::newRow("上海1988年夏令时") << QByteArray("Asia/Shanghai")
                                      << QDateTime(QDate(1988, 4, 17), QTime(0, 0), Qt::UTC);
}

// Compares LocalClock with localtime_r under the row's zone, then checks that _apply_datetime
// shows a UTC file time in that local time.
void TestDatetimeRules::local_clock_agrees_with_system()
{
    QFETCH(QByteArray, zone);
    QFETCH(QDateTime, around);
    const ZoneGuard guard(zone);

    LocalClock clock;
    const qint64 centre = around.toMSecsSinceEpoch();
    // Two days either side in steps that do not divide an hour, so every kept day is used many times.
    for (qint64 ms = centre - 2 * 86400000LL; ms <= centre + 2 * 86400000LL; ms += 7 * 60000 + 1234) {
        // The step of 7 minutes plus 1234 ms is 421234 ms. That gives about 820 samples over the
        // four days, with changing milliseconds, so the sub-second part is compared too.
        const auto system = system_local(ms);
        const LocalDateTime ours = clock.from_utc_msecs(ms);
        // Reports the first mismatch with the instant and both readings, then stops the test.
        if (ours.date != system.first || ours.time != system.second) {
            QFAIL(qPrintable(
                QStringLiteral("%1: ours %2 %3, system %4 %5")
                    .arg(ms)
                    .arg(ours.date.toString(Qt::ISODate), ours.time.toString(QStringLiteral("HH:mm:ss.zzz")),
                         system.first.toString(Qt::ISODate), system.second.toString(QStringLiteral("HH:mm:ss.zzz")))));
        }
    }

    // A time recorded in UTC comes out in local time through the rule.
    FileItem item = photo(QStringLiteral("x.jpg"));
    // The rule's defaults with include_time set must give the %Y%m%d_%H%M%S stamp. The expected
    // value here is built from the localtime_r reading of the same instant.
    item.modified_time = around;
    DateTimeRule rule;
    rule.include_time = true;
    RenameEngine engine;
    const auto local = system_local(around.toMSecsSinceEpoch());
    const QString expected = *strftime_format::format(local.first, local.second, QStringLiteral("%Y%m%d_%H%M%S"));
    QCOMPARE(engine._apply_datetime(QStringLiteral("x"), rule, item).second, expected);
}

// Each row sets a real file's modification time and the zone. The expected stamp is that instant
// in local time.
void TestDatetimeRules::file_times_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<QDateTime>("modified");
    QTest::addColumn<QString>("expected");

    const QByteArray new_york = "America/New_York";
    QTest::newRow("时间为0") << QByteArray("UTC0") << QDateTime::fromSecsSinceEpoch(0, Qt::UTC)
                             << QStringLiteral("19700101_000000");
    // New York is five hours behind UTC in winter, so epoch 0 reads 19:00 on the previous day.
    QTest::newRow("时间为0的纽约本地时间")
        << new_york << QDateTime::fromSecsSinceEpoch(0, Qt::UTC) << QStringLiteral("19691231_190000");
    // 16:00 UTC reading 12:00 local means four hours behind, the daylight offset.
    QTest::newRow("纽约1965年的夏令时") << new_york << QDateTime(QDate(1965, 7, 1), QTime(16, 0), Qt::UTC)
                                        << QStringLiteral("19650701_120000");
    QTest::newRow("纽约2045年夏令时的最后一天")
        << new_york << QDateTime(QDate(2045, 11, 2), QTime(16, 0), Qt::UTC) << QStringLiteral("20451102_120000");
    // Three days later, 16:00 UTC reads 11:00, five hours behind, so the change back to standard
    // time falls between these two rows.
    QTest::newRow("纽约2045年冬令时") << new_york << QDateTime(QDate(2045, 11, 5), QTime(16, 0), Qt::UTC)
                                      << QStringLiteral("20451105_110000");
    // The year 2300 lies past the point where a signed 64-bit count of nanoseconds since 1970
    // overflows, so the time must survive beyond that range.
    QTest::newRow("2262年以后") << QByteArray("UTC0") << QDateTime(QDate(2300, 1, 1), QTime(0, 0, 1), Qt::UTC)
                                << QStringLiteral("23000101_000001");
    // Shanghai is eight hours ahead of UTC, so 16:00 UTC on the last day of 2299 reads midnight on
    // 1 January 2300.
    QTest::newRow("上海2300年") << QByteArray("Asia/Shanghai") << QDateTime(QDate(2299, 12, 31), QTime(16, 0), Qt::UTC)
                                << QStringLiteral("23000101_000000");
    // A time before 1970 has a negative value since the epoch.
    QTest::newRow("1970年以前") << QByteArray("UTC0") << QDateTime(QDate(1950, 6, 1), QTime(8, 9, 10), Qt::UTC)
                                << QStringLiteral("19500601_080910");
}

void TestDatetimeRules::file_times()
{
    QFETCH(QByteArray, zone);
    QFETCH(QDateTime, modified);
    QFETCH(QString, expected);
    // The zone is set before the file is written and read, and it stays in force until the slot
    // returns.
    const ZoneGuard guard(zone);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("旧照片.jpg"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The row fails here if the file system refuses to set the modification time.
    QVERIFY(file.setFileTime(modified, QFileDevice::FileModificationTime));
    file.close();

    // A datetime rule with the time included, and an EXIF rule limited to the modification time
    // with the same stamp format, must give the same text.
    DateTimeRule datetime;
    datetime.include_time = true;
    ExifRule exif;
    exif.field_order = QStringList{QStringLiteral("modified")};
    exif.include_modified = true;
    exif.date_format = QStringLiteral("%Y%m%d_%H%M%S");
    RenameEngine engine;

    // An item made for a chosen file, one found by a scan, and the file system asked during the rule.
    const FileItem chosen(path, QStringLiteral("旧照片.jpg"));
    QCOMPARE(engine._apply_datetime(QStringLiteral("旧照片"), datetime, chosen).second, expected);
    FileLoader loader;
    // The scan of the temporary directory must find exactly the one file written above.
    const QVector<FileItem> scanned = loader.load_directory(dir.path(), false);
    QCOMPARE(scanned.size(), 1);
    QCOMPARE(engine._apply_datetime(QStringLiteral("旧照片"), datetime, scanned.at(0)).second, expected);
    // _apply_exif returns the stamp alone. With field_order reduced to modified, it must match the
    // same expected text.
    QCOMPARE(engine._apply_exif(QStringLiteral("旧照片"), exif, chosen), expected);
}

QTEST_GUILESS_MAIN(TestDatetimeRules)
#include "test_datetime_rules.moc"
