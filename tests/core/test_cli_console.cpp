#include <QtTest>

#include "cli/console.h"

// Text written in blocks must never be converted for a console with half a character at a block's end.
class TestCliConsole : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void complete_utf8_length_data();
    void complete_utf8_length();
};

void TestCliConsole::complete_utf8_length_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("complete");

    const QByteArray zhong = QStringLiteral("中").toUtf8();  // three bytes
    const QByteArray smile = QStringLiteral("😀").toUtf8();   // four bytes
    const QByteArray e_acute = QStringLiteral("é").toUtf8(); // two bytes
    QTest::newRow("empty") << QByteArray() << 0;
    QTest::newRow("ASCII") << QByteArray("a.txt\n") << 6;
    QTest::newRow("whole Chinese name") << QByteArray("a" + zhong + zhong) << 7;
    QTest::newRow("Chinese, last byte missing") << QByteArray("a" + zhong + zhong.left(2)) << 4;
    QTest::newRow("Chinese, two bytes missing") << QByteArray("a" + zhong.left(1)) << 1;
    QTest::newRow("only the lead byte") << zhong.left(1) << 0;
    QTest::newRow("two-byte character cut") << QByteArray("x" + e_acute.left(1)) << 1;
    QTest::newRow("whole two-byte character") << QByteArray("x" + e_acute) << 3;
    QTest::newRow("emoji, one byte missing") << QByteArray("b" + smile.left(3)) << 1;
    QTest::newRow("emoji, three bytes missing") << QByteArray("b" + smile.left(1)) << 1;
    QTest::newRow("whole emoji") << QByteArray("b" + smile) << 5;
    // Invalid bytes are passed on, to be shown as replacement characters, never held back for ever.
    QTest::newRow("stray continuation bytes") << QByteArray("c\x80\x80\x80\x80") << 5;
    QTest::newRow("invalid lead byte") << QByteArray("c\xff") << 2;
}

void TestCliConsole::complete_utf8_length()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, complete);
    QCOMPARE(cli::console::complete_utf8_length(bytes.constData(), static_cast<std::size_t>(bytes.size())),
             static_cast<std::size_t>(complete));
}

QTEST_GUILESS_MAIN(TestCliConsole)
#include "test_cli_console.moc"
