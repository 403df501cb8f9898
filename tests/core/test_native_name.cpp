/*
 * Checks that native_name maps any byte string to a QString and back to the same bytes. It also
 * checks that has_undecodable flags exactly the texts that came from invalid UTF-8, and that
 * distinct byte strings never decode to equal texts. Each data row pairs a byte string with
 * whether it must count as undecodable. Rows that decode cleanly must also match
 * QString::fromUtf8.
 */
#include "core/native_name.h"

#include <QtTest>

class TestNativeName : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void round_trip_data();
    void round_trip();
    void distinct_bytes_never_share_a_text();
};

void TestNativeName::round_trip_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("undecodable");
    QTest::newRow("ascii") << QByteArray("photo_001.JPG") << false;
    QTest::newRow("chinese") << QByteArray("\xe7\xac\xac\xe4\xb8\x80\xe7\xab\xa0.txt") << false;
    QTest::newRow("outside the BMP") << QByteArray("\xf0\x9f\x93\xb7.jpg") << false;
    // A validly encoded replacement character is ordinary text, so it must decode as decodable and
    // stay apart from the escape used for a truly invalid byte.
    QTest::newRow("replacement character spelt out") << QByteArray("bad\xef\xbf\xbd.TXT") << false;
    QTest::newRow("lone 0xff") << QByteArray("bad\xff.TXT") << true;
    QTest::newRow("cut sequence") << QByteArray("half\xe4\xb8.TXT") << true;
    QTest::newRow("cut sequence at the end") << QByteArray("half\xe4\xb8") << true;
    QTest::newRow("overlong slash") << QByteArray("a\xc0\xaf"
                                                  "b")
                                    << true;
    QTest::newRow("encoded surrogate") << QByteArray("s\xed\xb3\xbf") << true;
    QTest::newRow("past U+10FFFF") << QByteArray("\xf4\x90\x80\x80") << true;
    QTest::newRow("latin-1 name") << QByteArray("caf\xe9 menu.txt") << true;
    QTest::newRow("valid then invalid") << QByteArray("\xe7\xac\xac\xff\xe7\xab\xa0") << true;
}

void TestNativeName::round_trip()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, undecodable);
    const QString text = native_name::decode(bytes);
    QCOMPARE(native_name::encode(text), bytes);
    // The flag must follow the bytes alone, so the same check covers the ASCII rows and every
    // broken-sequence row.
    QCOMPARE(native_name::has_undecodable(text), undecodable);
    // A long list keeps every name: no room beyond the text itself.
    QCOMPARE(text.capacity(), text.size());
    // Only decodable input has a fromUtf8 reference; undecodable rows are checked through the byte
    // round trip alone.
    if (!undecodable) {
        QCOMPARE(text, QString::fromUtf8(bytes));
    }
}

void TestNativeName::distinct_bytes_never_share_a_text()
{
    // The five names differ only in the byte or bytes after "bad": invalid bytes, a valid
    // replacement character, an encoded surrogate and a plain "?".
    const QList<QByteArray> names = {QByteArray("bad\xff.TXT"), QByteArray("bad\xef\xbf\xbd.TXT"),
                                     QByteArray("bad\xfe.TXT"), QByteArray("bad\xed\xb3\xbf.TXT"),
                                     QByteArray("bad?.TXT")};
    QSet<QString> texts;
    for (const QByteArray& name : names) {
        texts.insert(native_name::decode(name));
    }
    // Equal sizes mean no two names collapsed into one text in the set.
    QCOMPARE(texts.size(), names.size());
    // A character outside the BMP whose low half falls in the escaped range is not an escape.
    const QString pair = QString::fromUtf8("\xf0\x90\x8f\xbf"); // U+103FF: D800 DFFF
    QVERIFY(!native_name::has_undecodable(pair));
    // A high and a low surrogate built by hand form one valid character, so the low half must not
    // be read as an escape, and encode must write it as ordinary UTF-8.
    QString high_low;
    high_low.append(QChar(0xD800)).append(QChar(0xDC80)); // U+10080
    QVERIFY(!native_name::has_undecodable(high_low));
    QCOMPARE(native_name::encode(high_low), high_low.toUtf8());
}

QTEST_GUILESS_MAIN(TestNativeName)
#include "test_native_name.moc"
