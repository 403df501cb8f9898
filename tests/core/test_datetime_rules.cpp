#include "core/local_clock.h"
#include "core/rename_engine.h"
#include "core/strftime_format.h"

#include <QtTest>

#include <ctime>

namespace {

FileItem photo(const QString& file_name)
{
    FileItem item;
    item.original_name = file_name;
    item.original_path = QStringLiteral("/nonexistent/") + file_name;
    item.extension = split_extension(file_name).extension.toLower();
    item.file_type = QStringLiteral("file");
    item.created_time = QDateTime(QDate(2023, 1, 2), QTime(3, 4, 5));
    item.modified_time = QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9));
    item.accessed_time = QDateTime(QDate(2025, 12, 31), QTime(23, 59, 58));
    return item;
}

// Sets the process's time zone for the lifetime of the object.
class ZoneGuard
{
public:
    explicit ZoneGuard(const QByteArray& zone) : had_(qEnvironmentVariableIsSet("TZ")), old_(qgetenv("TZ"))
    {
        qputenv("TZ", zone);
        tzset();
    }
    ~ZoneGuard()
    {
        if (had_) {
            qputenv("TZ", old_);
        } else {
            qunsetenv("TZ");
        }
        tzset();
    }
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
};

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
    QTest::newRow("未知来源按修改时间") << QStringLiteral("photo") << QStringLiteral("birth") << ymd << hms << false
                                        << before << u << QStringLiteral("20240506_photo")
                                        << QStringLiteral("20240506");
    QTest::newRow("未知位置放在文件名后")
        << QStringLiteral("photo") << modified << ymd << hms << false << QStringLiteral("middle") << u
        << QStringLiteral("photo_20240506") << QStringLiteral("20240506");
    QTest::newRow("多字符分隔符") << QStringLiteral("旅行🌄") << modified << ymd << hms << false << after
                                  << QStringLiteral(" ~ ") << QStringLiteral("旅行🌄 ~ 20240506")
                                  << QStringLiteral("20240506");
    QTest::newRow("日期格式被拒绝时名称不变") << QStringLiteral("photo") << modified << QStringLiteral("%Y%m%") << hms
                                              << false << before << u << QStringLiteral("photo") << QString();
    QTest::newRow("时间格式被拒绝时名称不变") << QStringLiteral("photo") << modified << ymd << QStringLiteral("%-H")
                                              << true << before << u << QStringLiteral("photo") << QString();
    QTest::newRow("不含时间时不看时间格式")
        << QStringLiteral("photo") << modified << ymd << QStringLiteral("%-H") << false << before << u
        << QStringLiteral("20240506_photo") << QStringLiteral("20240506");
}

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

void TestDatetimeRules::pipeline_data()
{
    QTest::addColumn<QString>("file_name");
    QTest::addColumn<QString>("date_format");
    QTest::addColumn<QString>("expected");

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
    QCOMPARE(result.first, result.second + QStringLiteral("_scan"));
}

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
}

void TestDatetimeRules::local_clock_agrees_with_system()
{
    QFETCH(QByteArray, zone);
    QFETCH(QDateTime, around);
    const ZoneGuard guard(zone);

    LocalClock clock;
    const qint64 centre = around.toMSecsSinceEpoch();
    // Two days either side in steps that do not divide an hour, so every kept day is used many times.
    for (qint64 ms = centre - 2 * 86400000LL; ms <= centre + 2 * 86400000LL; ms += 7 * 60000 + 1234) {
        const QDateTime system = QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime);
        const LocalDateTime ours = clock.from_utc_msecs(ms);
        if (ours.date != system.date() || ours.time != system.time()) {
            QFAIL(
                qPrintable(QStringLiteral("%1: ours %2 %3, system %4")
                               .arg(ms)
                               .arg(ours.date.toString(Qt::ISODate), ours.time.toString(QStringLiteral("HH:mm:ss.zzz")),
                                    system.toString(Qt::ISODateWithMs))));
        }
    }

    // A time recorded in UTC comes out in local time through the rule.
    FileItem item = photo(QStringLiteral("x.jpg"));
    item.modified_time = around;
    DateTimeRule rule;
    rule.include_time = true;
    RenameEngine engine;
    const QDateTime local = around.toLocalTime();
    const QString expected = *strftime_format::format(local.date(), local.time(), QStringLiteral("%Y%m%d_%H%M%S"));
    QCOMPARE(engine._apply_datetime(QStringLiteral("x"), rule, item).second, expected);
}

QTEST_GUILESS_MAIN(TestDatetimeRules)
#include "test_datetime_rules.moc"
