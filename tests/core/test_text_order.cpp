/*
 * Drives compare_code_points through a QtTest data table in which each row gives two strings and
 * the sign expected from comparing them. The test slot checks both argument orders, so every row
 * also requires the comparison to be antisymmetric.
 */
#include "core/text_order.h"

#include <QtTest>

/// Names sort by Unicode code points; UTF-16 order differs above U+FFFF.
class TestTextOrder : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void code_point_order_data();
    void code_point_order();
};

void TestTextOrder::code_point_order_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<int>("sign");

    // U+FF5E lies above the surrogate range, so plain UTF-16 unit order would put it after an
    // emoji's high surrogate; code point order puts it before U+1F600.
    const QString high_bmp = QString(QChar(0xFF5E)); // full-width tilde, above the surrogates
    const QString emoji = QString::fromUcs4(U"\U0001F600");
    const QString emoji_2 = QString::fromUcs4(U"\U0001F601");
    // This is the same unit that starts the surrogate pair of U+1F600, so "a"+lone_high is a
    // strict prefix of "a"+emoji in UTF-16.
    const QString lone_high = QString(QChar(0xD83D));

    QTest::newRow("相同") << QStringLiteral("照片_01.jpg") << QStringLiteral("照片_01.jpg") << 0;
    QTest::newRow("两者皆空") << QString() << QString() << 0;
    QTest::newRow("空在前") << QString() << QStringLiteral("a") << -1;
    QTest::newRow("前缀在前") << QStringLiteral("IMG_1") << QStringLiteral("IMG_10") << -1;
    QTest::newRow("大写在小写前") << QStringLiteral("IMG_b") << QStringLiteral("IMG_a") << 1;
    QTest::newRow("汉字按码位") << QStringLiteral("第二讲") << QStringLiteral("第一讲") << 1;
    QTest::newRow("补充平面字符在全角字符后") << QStringLiteral("x") + emoji << QStringLiteral("x") + high_bmp << 1;
    QTest::newRow("全角字符在补充平面字符前") << high_bmp + QStringLiteral("z") << emoji << -1;
    QTest::newRow("同一高代理不同低代理") << QStringLiteral("a") + emoji_2 << QStringLiteral("a") + emoji << 1;
    QTest::newRow("孤立高代理在其代理对前") << QStringLiteral("a") + lone_high << QStringLiteral("a") + emoji << -1;
    QTest::newRow("孤立高代理在全角字符前") << lone_high + QStringLiteral("b") << high_bmp << -1;
}

void TestTextOrder::code_point_order()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(int, sign);
    // Clamps the result to -1, 0 or 1, since compare_code_points may return any magnitude.
    const auto normal = [](int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); };
    QCOMPARE(normal(compare_code_points(a, b)), sign);
    // Swapping the arguments must negate the sign, and a 0 row must stay 0.
    QCOMPARE(normal(compare_code_points(b, a)), -sign);
}

QTEST_GUILESS_MAIN(TestTextOrder)
#include "test_text_order.moc"
