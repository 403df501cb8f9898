/*
 * Exercises RegexTemplate, which parses a replacement template against a compiled
 * QRegularExpression and then appends the expansion of a match to an output string. One table
 * pairs a pattern, a template, a subject and the expected text. A second table checks which
 * templates parse() refuses and how its error message begins. parse() has to succeed before
 * expand_into() is used. The last test shows that one parsed template serves every match of a
 * global search, and that parsing again replaces the pieces parsed before.
 */
#include "core/regex_template.h"

#include <QRegularExpression>
#include <QtTest>

class TestRegexTemplate : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void expand_data();
    void expand();
    void invalid_data();
    void invalid();
    void every_match_uses_its_own_groups();
};

// Each row covers one rule of the template syntax: numbered references, \g<...> by number or by
// name, control and octal escapes, and backslashes before other characters, which are kept as
// written.
void TestRegexTemplate::expand_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("templ");
    QTest::addColumn<QString>("subject");
    QTest::addColumn<QString>("expected");

    // Year-month-day pattern with three numbered groups, shared by the next two rows.
    const QString ymd = QStringLiteral("(\\d+)-(\\d+)-(\\d+)");
    QTest::newRow("交换两组") << QStringLiteral("(\\d+)-(\\d+)") << QStringLiteral("\\2-\\1") << QStringLiteral("10-20")
                              << QStringLiteral("20-10");
    // \g<0> inserts the whole match, so "\g<3>/\g<0>" on 2024-05-01 gives "01/" followed by the
    // full date.
    QTest::newRow("g尖括号编号与零号组") << ymd << QStringLiteral("\\g<3>/\\g<0>") << QStringLiteral("2024-05-01")
                                         << QStringLiteral("01/2024-05-01");
    // Leading zeros are read as part of the number: 002 is group 2, the month "05".
    QTest::newRow("g编号带前导零") << ymd << QStringLiteral("\\g<002>") << QStringLiteral("2024-05-01")
                                   << QStringLiteral("05");
    // Both named-group syntaxes, (?P<…>) and (?<…>), can be reached through \g<name>, including
    // non-ASCII names.
    QTest::newRow("命名组") << QStringLiteral("(?P<年>\\d+)年(?<月>\\d+)月") << QStringLiteral("\\g<月>.\\g<年>")
                            << QStringLiteral("2024年5月") << QStringLiteral("5.2024");
    // (x)? takes no part when the subject has no x, and \1 then expands to nothing instead of
    // failing.
    QTest::newRow("未参与匹配的组插入空") << QStringLiteral("(x)?(照片)") << QStringLiteral("[\\1]\\2")
                                          << QStringLiteral("照片") << QStringLiteral("[]照片");
    // \10 is read as group 10 ("j"), not as group 1 followed by a literal 0.
    QTest::newRow("两位组号") << QStringLiteral("(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)") << QStringLiteral("\\10\\1")
                              << QStringLiteral("abcdefghij") << QStringLiteral("ja");
    // At most two digits form a group number: "\128" is group 12 ("l") followed by the literal
    // "8".
    QTest::newRow("组号后接数字只取两位")
        << QStringLiteral("(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)(k)(l)") << QStringLiteral("\\128")
        << QStringLiteral("abcdefghijkl") << QStringLiteral("l8");
    QTest::newRow("转义控制字符") << QStringLiteral("x") << QStringLiteral("\\n\\t\\r\\f\\v\\a\\b")
                                  << QStringLiteral("x") << QStringLiteral("\n\t\r\f\v\a\b");
    QTest::newRow("双反斜杠") << QStringLiteral("x") << QStringLiteral("a\\\\b") << QStringLiteral("x")
                              << QStringLiteral("a\\b");
    // After \0, up to two more octal digits are taken: \0 is NUL, \07 is 7 (bell), and \0101 reads
    // only "\010", giving 8 (backspace) followed by a literal "1".
    QTest::newRow("零加八进制") << QStringLiteral("x") << QStringLiteral("\\0|\\07|\\0101") << QStringLiteral("x")
                                << QString(QChar(0)) + QStringLiteral("|\a|") + QChar(8) + QStringLiteral("1");
    // Three octal digits without a leading zero: 101 is 65 ("A") and 060 is 48 ("0").
    QTest::newRow("三位八进制") << QStringLiteral("x") << QStringLiteral("\\101\\060") << QStringLiteral("x")
                                << QStringLiteral("A0");
    // 0777 is 511, more than one byte holds; it is inserted as that single UTF-16 code unit.
    QTest::newRow("三位八进制超出一字节")
        << QStringLiteral("x") << QStringLiteral("\\777") << QStringLiteral("x") << QString(QChar(0777));
    // A backslash before a non-letter, whether punctuation, a CJK character or a character outside
    // the BMP, stays in the output together with that character.
    QTest::newRow("其他字符连反斜杠保留") << QStringLiteral("x") << QStringLiteral("\\-\\中\\.\\😀")
                                          << QStringLiteral("x") << QStringLiteral("\\-\\中\\.\\😀");
    // A null template parses and expands to nothing, which compares equal to QString().
    QTest::newRow("空模板") << QStringLiteral("(x)") << QString() << QStringLiteral("x") << QString();
}

// Expands each row's template against the first match of its pattern in the subject.
void TestRegexTemplate::expand()
{
    QFETCH(QString, pattern);
    QFETCH(QString, templ);
    QFETCH(QString, subject);
    QFETCH(QString, expected);

    const QRegularExpression regex(pattern, QRegularExpression::UseUnicodePropertiesOption);
    // A pattern that fails to compile is reported with its own error text, so it is not mistaken
    // for a template failure.
    QVERIFY2(regex.isValid(), qPrintable(regex.errorString()));
    RegexTemplate t;
    QString error;
    QVERIFY2(t.parse(templ, regex, &error), qPrintable(error));
    const QRegularExpressionMatch match = regex.match(subject);
    QVERIFY(match.hasMatch());
    // Starting the output with "<" shows that expand_into appends to what is already there instead
    // of replacing it.
    QString out = QStringLiteral("<");
    t.expand_into(match, subject, out);
    QCOMPARE(out, QStringLiteral("<") + expected);
}

// Each row gives only the start of the expected message; the position suffix is checked separately
// in invalid().
void TestRegexTemplate::invalid_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("templ");
    QTest::addColumn<QString>("error_start");

    const QString two = QStringLiteral("(a)(b)");
    // A backslash before an ASCII letter that is not a known escape is refused, unlike other
    // characters, which are kept.
    QTest::newRow("反斜杠加其他ASCII字母") << two << QStringLiteral("x\\q") << QStringLiteral("bad escape \\q");
    QTest::newRow("反斜杠加大写字母") << two << QStringLiteral("\\N") << QStringLiteral("bad escape \\N");
    // A lone backslash at the end has nothing to escape and is refused as well.
    QTest::newRow("末尾单个反斜杠") << two << QStringLiteral("ab\\") << QStringLiteral("bad escape");
    QTest::newRow("组号超出") << two << QStringLiteral("\\3") << QStringLiteral("invalid group reference 3");
    // Two digits are read before the range check, so "\19" reports 19, not 1.
    QTest::newRow("两位组号超出") << two << QStringLiteral("\\19") << QStringLiteral("invalid group reference 19");
    QTest::newRow("g编号超出") << two << QStringLiteral("\\g<3>") << QStringLiteral("invalid group reference");
    // A number too long for any integer type still gives the reference error.
    QTest::newRow("g编号极大") << two << QStringLiteral("\\g<99999999999999>")
                               << QStringLiteral("invalid group reference");
    QTest::newRow("未知组名") << QStringLiteral("(?<名>a)") << QStringLiteral("\\g<姓>")
                              << QStringLiteral("unknown group name");
    QTest::newRow("g缺少左尖括号") << two << QStringLiteral("\\g1") << QStringLiteral("missing <");
    QTest::newRow("g缺少右尖括号") << two << QStringLiteral("\\g<1") << QStringLiteral("missing >");
    QTest::newRow("g空组名") << two << QStringLiteral("\\g<>") << QStringLiteral("missing group name");
}

void TestRegexTemplate::invalid()
{
    QFETCH(QString, pattern);
    QFETCH(QString, templ);
    QFETCH(QString, error_start);

    const QRegularExpression regex(pattern, QRegularExpression::UseUnicodePropertiesOption);
    QVERIFY(regex.isValid());
    RegexTemplate t;
    QString error;
    // parse() reports failure through its return value and puts the reason into error.
    QVERIFY(!t.parse(templ, regex, &error));
    QVERIFY2(error.startsWith(error_start), qPrintable(error));
    QVERIFY2(error.contains(QLatin1String(" at position ")), qPrintable(error));
}

// Expands every match of a global search into one shared output string, so each expansion lands
// after the one before.
void TestRegexTemplate::every_match_uses_its_own_groups()
{
    const QRegularExpression regex(QStringLiteral("(\\w)(\\d)"), QRegularExpression::UseUnicodePropertiesOption);
    RegexTemplate t;
    // nullptr is passed for the error text where no message is wanted and the parse succeeds.
    QVERIFY(t.parse(QStringLiteral("\\2\\1"), regex, nullptr));
    const QString subject = QStringLiteral("甲1 乙2");
    QString out;
    auto it = regex.globalMatch(subject);
    while (it.hasNext()) {
        t.expand_into(it.next(), subject, out);
    }
    // Each match swaps its own letter and digit: "甲1" becomes "1甲" and "乙2" becomes "2乙"; the
    // space between the matches is not copied, since only expansions are appended.
    QCOMPARE(out, QStringLiteral("1甲2乙"));

    // A template parsed again for another pattern forgets the old pieces.
    QVERIFY(t.parse(QStringLiteral("-"), regex, nullptr));
    out.clear();
    t.expand_into(regex.match(subject), subject, out);
    QCOMPARE(out, QStringLiteral("-"));
}

QTEST_GUILESS_MAIN(TestRegexTemplate)
#include "test_regex_template.moc"
