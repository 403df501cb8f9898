/*
 * Tests strftime_format, which turns a QDate and a QTime into text following a strftime-style
 * pattern and gives no value when the pattern, the date or the time cannot be used. formats checks
 * fixed cases against both format and is_valid, which must agree on every pattern.
 * matches_c_library compares each supported directive with the C library's own strftime in the C
 * locale over many dates, on glibc only. The expected weekday and month names are English, and no
 * locale is set for the fixed cases.
 */
#include "core/strftime_format.h"

#include <QtTest>

#include <clocale>
#include <ctime>

class TestStrftimeFormat : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void formats_data();
    void formats();
    void matches_c_library_data();
    void matches_c_library();
    void invalid_date_gives_nothing();
};

// For rows with accepted false, both format and is_valid must reject the pattern, and the expected
// text is never compared.
void TestStrftimeFormat::formats_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QTime>("time");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("expected");

    const QDate may6(2024, 5, 6); // a Monday
    const QTime morning(7, 8, 9);

    QTest::newRow("年月日连写") << QStringLiteral("%Y%m%d") << may6 << morning << true << QStringLiteral("20240506");
    QTest::newRow("带横线的日期") << QStringLiteral("%Y-%m-%d") << may6 << morning << true
                                  << QStringLiteral("2024-05-06");
    QTest::newRow("中文日期原样保留") << QStringLiteral("%Y年%m月%d日") << may6 << morning << true
                                      << QStringLiteral("2024年05月06日");
    QTest::newRow("中文时间") << QStringLiteral("%H时%M分%S秒") << may6 << morning << true
                              << QStringLiteral("07时08分09秒");
    QTest::newRow("日期与时间连写") << QStringLiteral("%Y%m%d%H%M%S") << may6 << QTime(23, 59, 58) << true
                                    << QStringLiteral("20240506235958");
    // 3 September 2023 is a Sunday.
    QTest::newRow("英文星期与月份") << QStringLiteral("%a %A %b %h %B") << QDate(2023, 9, 3) << morning << true
                                    << QStringLiteral("Sun Sunday Sep Sep September");
    // %c follows the C locale layout, with the day padded by a space to two places.
    QTest::newRow("c格式") << QStringLiteral("%c") << may6 << morning << true
                           << QStringLiteral("Mon May  6 07:08:09 2024");
    QTest::newRow("组合格式") << QStringLiteral("%D|%F|%T|%R|%x|%X") << may6 << morning << true
                              << QStringLiteral("05/06/24|2024-05-06|07:08:09|07:08|05/06/24|07:08:09");
    QTest::newRow("午夜是12AM") << QStringLiteral("%I %p %r") << may6 << QTime(0, 5, 0) << true
                                << QStringLiteral("12 AM 12:05:00 AM");
    QTest::newRow("午后13点是01PM") << QStringLiteral("%I%p") << may6 << QTime(13, 0, 0) << true
                                    << QStringLiteral("01PM");
    QTest::newRow("空格补齐的日") << QStringLiteral("[%e]") << may6 << morning << true << QStringLiteral("[ 6]");
    // 2024 is a leap year, so 31 December is day 366.
    QTest::newRow("闰年的年内天数") << QStringLiteral("%j") << QDate(2024, 12, 31) << morning << true
                                    << QStringLiteral("366");
    QTest::newRow("世纪与两位年份") << QStringLiteral("%C|%y") << QDate(2009, 1, 1) << morning << true
                                    << QStringLiteral("20|09");
    // Year 987 is padded to four digits.
    QTest::newRow("四位补零的年份") << QStringLiteral("%Y") << QDate(987, 1, 1) << morning << true
                                    << QStringLiteral("0987");
    QTest::newRow("周日的星期序号") << QStringLiteral("%u %w") << QDate(2023, 9, 3) << morning << true
                                    << QStringLiteral("7 0");
    // 1 January 2021 is a Friday in ISO week 53 of 2020, so %G and %g give 2020. %U and %W give 00
    // because no Sunday or Monday of 2021 has come yet.
    QTest::newRow("跨年的ISO周") << QStringLiteral("%G-W%V|%g|%U|%W") << QDate(2021, 1, 1) << morning << true
                                 << QStringLiteral("2020-W53|20|00|00");
    // E and O modifiers are accepted before directives that allow them, and the output is that of
    // the plain directive.
    QTest::newRow("E与O修饰符") << QStringLiteral("%Ey%Om%Od_%OH%OM%OS") << may6 << morning << true
                                << QStringLiteral("240506_070809");
    QTest::newRow("百分号本身") << QStringLiteral("100%%_%Y") << may6 << morning << true << QStringLiteral("100%_2024");
    // %z and %Z produce nothing, since QDate and QTime carry no time zone.
    QTest::newRow("时区为空") << QStringLiteral("a%zb%Zc") << may6 << morning << true << QStringLiteral("abc");
    QTest::newRow("换行与制表符") << QStringLiteral("%n%t") << may6 << morning << true << QStringLiteral("\n\t");
    // Text outside directives, including characters stored as surrogate pairs, is copied
    // unchanged.
    QTest::newRow("表情符号原样保留") << QStringLiteral("📷%d📷") << may6 << morning << true << QStringLiteral("📷06📷");
    QTest::newRow("空格式") << QString() << may6 << morning << true << QString();

    // A trailing lone % rejects the whole pattern, so no partial text comes back.
    QTest::newRow("末尾单独的百分号") << QStringLiteral("%Y%m%") << may6 << morning << false << QString();
    QTest::newRow("只有百分号") << QStringLiteral("%") << may6 << morning << false << QString();
    QTest::newRow("未知指令") << QStringLiteral("%Q") << may6 << morning << false << QString();
    // GNU extensions, the - flag here and %s below, are rejected.
    QTest::newRow("GNU去零标志") << QStringLiteral("%-m月") << may6 << morning << false << QString();
    QTest::newRow("GNU纪元秒") << QStringLiteral("%s") << may6 << morning << false << QString();
    // E is allowed only on some directives: %Ey passes but %Ed does not.
    QTest::newRow("E修饰不允许的指令") << QStringLiteral("%Ed") << may6 << morning << false << QString();
    QTest::newRow("修饰符在末尾") << QStringLiteral("%Y%O") << may6 << morning << false << QString();
    // A non-ASCII character after % is not a directive and is rejected.
    QTest::newRow("百分号后跟汉字") << QStringLiteral("%年") << may6 << morning << false << QString();
}

void TestStrftimeFormat::formats()
{
    QFETCH(QString, pattern);
    QFETCH(QDate, date);
    QFETCH(QTime, time);
    QFETCH(bool, accepted);
    QFETCH(QString, expected);

    const std::optional<QString> text = strftime_format::format(date, time, pattern);
    QCOMPARE(text.has_value(), accepted);
    QCOMPARE(strftime_format::is_valid(pattern), accepted);
    if (accepted) {
        QCOMPARE(*text, expected);
    }
}

// Each row is a single directive. Ey, OU and OV check that a modifier gives the same output as the
// C library does for it.
void TestStrftimeFormat::matches_c_library_data()
{
    QTest::addColumn<QString>("directive");
    const char* const directives[] = {"a", "A", "b", "B", "c", "C", "d", "D", "e",  "F",  "g", "G",
                                      "h", "H", "I", "j", "m", "M", "p", "r", "R",  "S",  "T", "u",
                                      "U", "V", "w", "W", "x", "X", "y", "Y", "Ey", "OU", "OV"};
    for (const char* d : directives) {
        QTest::newRow(d) << QLatin1Char('%') + QLatin1String(d);
    }
}

void TestStrftimeFormat::matches_c_library()
{
#ifndef __GLIBC__
    QSKIP("the C library's own strftime differs from C in its default locale here");
#else
    QFETCH(QString, directive);
    // In the C locale, strftime gives English names and the plain C forms of %c, %x, %X and %p,
    // matching what the fixed cases expect.
    std::setlocale(LC_TIME, "C");
    // Year ends and starts are where week numbers and ISO years go wrong.
    QList<QDate> dates;
    // For each year from 2018 to 2029, takes 20 December of the previous year through 12 January,
    // plus mid-June as a point far from the boundary.
    for (int year = 2018; year <= 2029; ++year) {
        for (QDate d(year - 1, 12, 20); d <= QDate(year, 1, 12); d = d.addDays(1)) {
            dates.append(d);
        }
        dates.append(QDate(year, 6, 15));
    }
    // Times just either side of midnight and noon exercise %I, %p and %r.
    const QList<QTime> times = {QTime(0, 0, 0), QTime(11, 59, 59), QTime(12, 0, 1), QTime(23, 7, 5)};
    const QByteArray pattern = directive.toLatin1();
    for (const QDate& date : dates) {
        for (const QTime& time : times) {
            // Value-initialising zeroes every field, including tm_isdst, before the date and time
            // are filled in.
            std::tm tm{};
            tm.tm_year = date.year() - 1900;
            tm.tm_mon = date.month() - 1;
            tm.tm_mday = date.day();
            tm.tm_hour = time.hour();
            tm.tm_min = time.minute();
            tm.tm_sec = time.second();
            timegm(&tm); // lets the C library fill in the week day and the day of the year
            char buffer[128];
            // strftime returns the length written without the terminator, and 128 bytes is well
            // above the length of any single directive's output.
            const size_t n = std::strftime(buffer, sizeof buffer, pattern.constData(), &tm);
            const QString expected = QString::fromLatin1(buffer, static_cast<int>(n));
            const std::optional<QString> ours = strftime_format::format(date, time, directive);
            QVERIFY(ours.has_value());
            // QFAIL with a built message, instead of QCOMPARE, so the failure names the directive,
            // date and time.
            if (*ours != expected) {
                QFAIL(qPrintable(QStringLiteral("%1 on %2 %3: ours %4, C library %5")
                                     .arg(directive, date.toString(Qt::ISODate), time.toString(), *ours, expected)));
            }
        }
    }
#endif
}

// An invalid date or time gives no value, even when the pattern only uses the part that is valid.
void TestStrftimeFormat::invalid_date_gives_nothing()
{
    QVERIFY(!strftime_format::format(QDate(), QTime(1, 2, 3), QStringLiteral("%Y")).has_value());
    QVERIFY(!strftime_format::format(QDate(2024, 1, 1), QTime(), QStringLiteral("%H")).has_value());
}

QTEST_GUILESS_MAIN(TestStrftimeFormat)
#include "test_strftime_format.moc"
