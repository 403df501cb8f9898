/*
 * Exercises the counter features of RenameEngine through its helper calls: number-to-letter
 * conversion, the standalone numbering rule, the new-name rule with digital, letter and random
 * counters, and a full preview over a list. Data-driven slots take rows built by small helpers.
 * listed makes an item with no real file and counter_rule fills a NewNameRule. A loop then calls
 * the helper once per index 0, 1, 2 and compares each result. The random-code slots check the
 * alphabet, that codes repeat across engines and program starts, that they change with the text
 * and the index, and that characters are spread evenly.
 */
#include "core/rename_engine.h"

#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <limits>

// Registers NewNameRule with the meta-type system so that a whole rule can travel as one column in
// the new_name data table and be read back by QFETCH.
Q_DECLARE_METATYPE(NewNameRule)

namespace {

// The int extremes serve as counter start and step. They show the counter arithmetic does not wrap
// at the int range: int_max plus int_max is expected as 4294967294.
constexpr int int_max = std::numeric_limits<int>::max();
constexpr int int_min = std::numeric_limits<int>::min();

// Builds an item under a directory that is not expected to exist, so these tests do not depend on
// the file system. The trailing zero and empty arguments are passed as they stand.
FileItem listed(const QString& name, bool is_dir)
{
    return FileItem::with_status(QStringLiteral("/nowhere/") + name, name, is_dir, 0, {}, {}, {});
}

// Fills a NewNameRule with numbering switched on. The defaults count upward, place the counter
// after the text and join with an underscore, which the rows that omit them rely on.
NewNameRule counter_rule(const QString& text, const QString& type, int start, int step, int padding,
                         const QString& direction = QStringLiteral("asc"),
                         const QString& position = QStringLiteral("end"),
                         const QString& separator = QStringLiteral("_"))
{
    NewNameRule rule;
    rule.enabled = true;
    rule.new_name_text = text;
    rule.use_numbering = true;
    rule.numbering_type = type;
    rule.number_start = start;
    rule.number_step = step;
    rule.number_padding = padding;
    rule.number_direction = direction;
    rule.number_position = position;
    rule.number_separator = separator;
    return rule;
}

// True only for the 36 characters the random codes are expected to use, ASCII A to Z and 0 to 9.
// Lowercase letters or any other symbol fail the check.
bool is_code_char(QChar c)
{
    return (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || (c >= QLatin1Char('0') && c <= QLatin1Char('9'));
}

} // namespace

class TestCounterRules : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void num_to_letters_data();
    void num_to_letters();
    void numbering_data();
    void numbering();
    void new_name_data();
    void new_name();
    void random_codes_are_drawn_from_letters_and_digits();
    void random_codes_repeat_for_same_index_and_text();
    void random_codes_follow_index_and_text();
    void random_codes_stay_the_same_across_program_starts();
    void random_codes_use_every_character_evenly();
    void preview_counts_by_list_position_data();
    void preview_counts_by_list_position();
};

// The rows pin letter numbering as bijective base 26 with no zero digit. 26 is Z, 27 is AA, 53 =
// 2×26 + 1 gives BA, and 702 = 26×26 + 26 gives ZZ. Zero, negatives and the qint64 minimum all
// give an empty string, while the qint64 maximum still converts.
void TestCounterRules::num_to_letters_data()
{
    QTest::addColumn<qint64>("value");
    QTest::addColumn<QString>("letters");

    QTest::newRow("1 is A") << qint64(1) << QStringLiteral("A");
    QTest::newRow("2 is B") << qint64(2) << QStringLiteral("B");
    QTest::newRow("26 is Z") << qint64(26) << QStringLiteral("Z");
    QTest::newRow("27 is AA") << qint64(27) << QStringLiteral("AA");
    QTest::newRow("28 is AB") << qint64(28) << QStringLiteral("AB");
    QTest::newRow("52 is AZ") << qint64(52) << QStringLiteral("AZ");
    QTest::newRow("53 is BA") << qint64(53) << QStringLiteral("BA");
    QTest::newRow("702 is ZZ") << qint64(702) << QStringLiteral("ZZ");
    QTest::newRow("703 is AAA") << qint64(703) << QStringLiteral("AAA");
    QTest::newRow("18278 is ZZZ") << qint64(18278) << QStringLiteral("ZZZ");
    QTest::newRow("18279 is AAAA") << qint64(18279) << QStringLiteral("AAAA");
    QTest::newRow("largest value needs fourteen letters")
        << std::numeric_limits<qint64>::max() << QStringLiteral("CRPXNLSKVLJFHG");
    QTest::newRow("0 is empty") << qint64(0) << QString();
    QTest::newRow("negative is empty") << qint64(-5) << QString();
    QTest::newRow("lowest value is empty") << std::numeric_limits<qint64>::min() << QString();
}

void TestCounterRules::num_to_letters()
{
    QFETCH(qint64, value);
    QFETCH(QString, letters);
    QCOMPARE(RenameEngine::_num_to_letters(value), letters);
}

// Each row gives the rule fields and the expected names for consecutive indices. The value at
// index i is start + i × step.
void TestCounterRules::numbering_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("step");
    QTest::addColumn<int>("padding");
    QTest::addColumn<QString>("position");
    QTest::addColumn<QString>("separator");
    QTest::addColumn<QStringList>("results"); // for indices 0, 1, 2, ...

    const QString before = QStringLiteral("before_name");
    const QString after = QStringLiteral("after_name");

    // Padding is the full width of the number: 1 padded to three places gives 001.
    QTest::newRow("从1起三位补零, 名前") << QStringLiteral("a") << 1 << 1 << 3 << before << QStringLiteral("_")
                                         << QStringList{QStringLiteral("001_a"), QStringLiteral("002_a"),
                                                        QStringLiteral("003_a"), QStringLiteral("004_a")};
    QTest::newRow("start 10 step 5, after the name with -")
        << QStringLiteral("a") << 10 << 5 << 2 << after << QStringLiteral("-")
        << QStringList{QStringLiteral("a-10"), QStringLiteral("a-15"), QStringLiteral("a-20"), QStringLiteral("a-25")};
    // The minus sign takes one of the padded places, so -2 with padding 3 becomes -02, not -002.
    QTest::newRow("negative start keeps the sign in front of the zeros")
        << QStringLiteral("a") << -2 << 1 << 3 << before << QStringLiteral("_")
        << QStringList{QStringLiteral("-02_a"), QStringLiteral("-01_a"), QStringLiteral("000_a"),
                       QStringLiteral("001_a")};
    QTest::newRow("step 0 repeats the start")
        << QStringLiteral("a") << 5 << 0 << 3 << before << QStringLiteral("_")
        << QStringList{QStringLiteral("005_a"), QStringLiteral("005_a"), QStringLiteral("005_a")};
    // With padding 2, -1 already fills the width, so no zero is added.
    QTest::newRow("negative step counts down through zero")
        << QStringLiteral("第一册") << 1 << -1 << 2 << after << QStringLiteral("_")
        << QStringList{QStringLiteral("第一册_01"), QStringLiteral("第一册_00"), QStringLiteral("第一册_-1"),
                       QStringLiteral("第一册_-2")};
    // Padding is a minimum width only: 1234 with padding 3 keeps all four digits.
    QTest::newRow("a long number is not cut")
        << QStringLiteral("照片") << 1234 << 1 << 3 << before << QStringLiteral("_")
        << QStringList{QStringLiteral("1234_照片"), QStringLiteral("1235_照片")};
    QTest::newRow("padding 10") << QStringLiteral("x") << 7 << 1 << 10 << before << QStringLiteral("_")
                                << QStringList{QStringLiteral("0000000007_x")};
    QTest::newRow("empty separator") << QStringLiteral("旅行") << 1 << 1 << 3 << after << QString()
                                     << QStringList{QStringLiteral("旅行001"), QStringLiteral("旅行002")};
    // The separator is written even with no name to join to, giving 001_.
    QTest::newRow("separator stays next to an empty name")
        << QString() << 1 << 1 << 3 << before << QStringLiteral("_") << QStringList{QStringLiteral("001_")};
    // Any position other than before_name puts the number after the name. Padding 1 leaves single
    // digits unchanged.
    QTest::newRow("an unknown position puts the number after the name")
        << QStringLiteral("😀相册") << 1 << 1 << 1 << QStringLiteral("middle") << QStringLiteral(" ")
        << QStringList{QStringLiteral("😀相册 1"), QStringLiteral("😀相册 2")};
}

// Calls _apply_numbering once per index with the same engine and an unchanged rule, so each
// expected value depends on the index alone.
void TestCounterRules::numbering()
{
    QFETCH(QString, name);
    QFETCH(int, start);
    QFETCH(int, step);
    QFETCH(int, padding);
    QFETCH(QString, position);
    QFETCH(QString, separator);
    QFETCH(QStringList, results);

    NumberingRule rule;
    rule.enabled = true;
    rule.start_number = start;
    rule.step = step;
    rule.padding = padding;
    rule.position = position;
    rule.separator = separator;
    RenameEngine engine;
    for (int index = 0; index < results.size(); ++index) {
        QCOMPARE(engine._apply_numbering(name, rule, index), results.at(index));
    }
}

// The rows cover digital, letter and plain-text rules, the whitespace clean-up of the text, how a
// file's dotted tail is kept, and counting at the int limits.
void TestCounterRules::new_name_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("is_dir");
    QTest::addColumn<NewNameRule>("rule");
    QTest::addColumn<QStringList>("results"); // for indices 0, 1, 2, ...

    const QString trip = QStringLiteral("Trip");
    const QString digital = QStringLiteral("digital");
    const QString letter = QStringLiteral("letter");
    const QString desc = QStringLiteral("desc");

    // Digital counting at the end: index 0 gives the start value 1, and index 3 gives 1 + 3×1 = 4,
    // padded to 004.
    QTest::newRow("Trip, digital from 1, at the end")
        << QStringLiteral("a") << false << counter_rule(trip, digital, 1, 1, 3)
        << QStringList{QStringLiteral("Trip_001"), QStringLiteral("Trip_002"), QStringLiteral("Trip_003"),
                       QStringLiteral("Trip_004")};
    // desc subtracts the step, so index 3 gives 3 - 3×1 = 0, padded to 000.
    QTest::newRow("Trip, counting down from 3")
        << QStringLiteral("a") << false << counter_rule(trip, digital, 3, 1, 3, desc)
        << QStringList{QStringLiteral("Trip_003"), QStringLiteral("Trip_002"), QStringLiteral("Trip_001"),
                       QStringLiteral("Trip_000")};
    // Counting down by 2 gives 1, -1, -3, and the minus sign uses one of the three padded places.
    QTest::newRow("counting down goes on below zero")
        << QStringLiteral("a") << false << counter_rule(QStringLiteral("旅行"), digital, 1, 2, 3, desc)
        << QStringList{QStringLiteral("旅行_001"), QStringLiteral("旅行_-01"), QStringLiteral("旅行_-03")};
    // Letter counters ignore padding: 26 gives Z with no fill, then 27 rolls over to AA.
    QTest::newRow("Trip, letters from 26") << QStringLiteral("a") << false << counter_rule(trip, letter, 26, 1, 3)
                                           << QStringList{QStringLiteral("Trip_Z"), QStringLiteral("Trip_AA"),
                                                          QStringLiteral("Trip_AB"), QStringLiteral("Trip_AC")};
    // Counting down in letters reaches 0 and then -1. Both give no letters, so only the text and
    // the separator remain.
    QTest::newRow("Trip, letters counting down from 2")
        << QStringLiteral("a") << false << counter_rule(trip, letter, 2, 1, 3, desc)
        << QStringList{QStringLiteral("Trip_B"), QStringLiteral("Trip_A"), QStringLiteral("Trip_"),
                       QStringLiteral("Trip_")};
    // With position start, the separator sits between the empty counter and the text, so it is
    // left as a leading underscore.
    QTest::newRow("letters at the start with value 0 leave the separator")
        << QStringLiteral("a") << false
        << counter_rule(QStringLiteral("相册"), letter, 0, 1, 3, desc, QStringLiteral("start"))
        << QStringList{QStringLiteral("_相册")};
    // Empty text keeps the original name as the base and only adds the counter.
    QTest::newRow("empty text keeps the name, number at the start")
        << QStringLiteral("第一章") << false
        << counter_rule(QString(), digital, 1, 1, 3, QStringLiteral("asc"), QStringLiteral("start"))
        << QStringList{QStringLiteral("001_第一章"), QStringLiteral("002_第一章")};
    // An unrecognised direction counts up, and an unrecognised position puts the counter at the
    // end.
    QTest::newRow("unknown direction and position count up at the end")
        << QStringLiteral("a") << false
        << counter_rule(trip, digital, 1, 1, 2, QStringLiteral("sideways"), QStringLiteral("middle"),
                        QStringLiteral("-"))
        << QStringList{QStringLiteral("Trip-01"), QStringLiteral("Trip-02")};

    // Numbering is left off, so every index gives the same text and the item's name is dropped.
    NewNameRule plain;
    plain.enabled = true;
    plain.new_name_text = trip;
    QTest::newRow("numbering off gives the text alone")
        << QStringLiteral("a") << false << plain << QStringList{trip, trip, trip};

    // The copy changes only the text, so numbering stays off and the result is the cleaned text
    // alone.
    NewNameRule spaced = plain;
    spaced.new_name_text = QStringLiteral("  My  Trip ");
    QTest::newRow("text is trimmed and its spaces collapsed")
        << QStringLiteral("a") << false << spaced << QStringList{QStringLiteral("My Trip")};
    NewNameRule ideographic = plain;
    ideographic.new_name_text = QStringLiteral("\u3000旅行\u3000\u3000照片\t");
    // U+3000 and the tab count as whitespace here: the leading and trailing ones are removed and
    // the inner run becomes a single ASCII space.
    QTest::newRow("ideographic and tab spaces become one ASCII space")
        << QStringLiteral("a") << false << ideographic << QStringList{QStringLiteral("旅行 照片")};
    // Letter value 0 is empty, which would leave the name ending in two spaces. The expected
    // result shows the separator trimmed away with them.
    QTest::newRow("separator of spaces next to an empty letter counter is trimmed")
        << QStringLiteral("a") << false
        << counter_rule(trip, letter, 0, 1, 3, QStringLiteral("asc"), QStringLiteral("end"), QStringLiteral("  "))
        << QStringList{trip};

    // For a file the name splits at the dot. The base report 2 is replaced by the counted text,
    // and .0 final is appended unchanged.
    QTest::newRow("file with a further dot keeps its dotted tail")
        << QStringLiteral("report 2.0 final") << false << counter_rule(trip, digital, 1, 1, 3)
        << QStringList{QStringLiteral("Trip_001.0 final"), QStringLiteral("Trip_002.0 final")};
    // A folder is not split, so the whole name is replaced and nothing is appended.
    QTest::newRow("folder has no tail") << QStringLiteral("report 2.0 final") << true
                                        << counter_rule(trip, digital, 1, 1, 3)
                                        << QStringList{QStringLiteral("Trip_001")};
    // Enabled with no text and numbering off, the rule only normalises the name. The base "  报告
    // 2" becomes "报告 2", while the tail ".0  终稿" keeps its double space.
    NewNameRule keep;
    keep.enabled = true;
    QTest::newRow("base is normalised, tail is not touched")
        << QStringLiteral("  报告  2.0  终稿") << false << keep << QStringList{QStringLiteral("报告 2.0  终稿")};
    QTest::newRow("counter goes between the base and the tail")
        << QStringLiteral("😀相册.v2") << false << counter_rule(QString(), digital, 1, 1, 3)
        << QStringList{QStringLiteral("😀相册_001.v2")};
    // A dot in front counts as part of the base, so the counter goes after the whole name.
    QTest::newRow("a leading dot is no tail")
        << QStringLiteral(".隐藏") << false << counter_rule(QString(), digital, 1, 1, 3)
        << QStringList{QStringLiteral(".隐藏_001")};

    // At index 1, int_max + 1×int_max = 4294967294, which lies above the int range; the expected
    // text shows no wrap.
    QTest::newRow("largest start and step count up without overflow")
        << QStringLiteral("a") << false << counter_rule(trip, digital, int_max, int_max, 3)
        << QStringList{QStringLiteral("Trip_2147483647"), QStringLiteral("Trip_4294967294")};
    // Counting down from int_min by int_max gives -4294967295 at index 1, again with no wrap.
    QTest::newRow("largest start and step count down without overflow")
        << QStringLiteral("a") << false << counter_rule(trip, digital, int_min, int_max, 3, desc)
        << QStringList{QStringLiteral("Trip_-2147483648"), QStringLiteral("Trip_-4294967295")};
}

// Builds the item from the row's name and folder flag, then calls _apply_new_name for each index
// with the same rule.
void TestCounterRules::new_name()
{
    QFETCH(QString, name);
    QFETCH(bool, is_dir);
    QFETCH(NewNameRule, rule);
    QFETCH(QStringList, results);

    RenameEngine engine;
    const FileItem item = listed(name, is_dir);
    for (int index = 0; index < results.size(); ++index) {
        QCOMPARE(engine._apply_new_name(name, rule, item, index), results.at(index));
    }
}

// Each code is taken after the three characters of 旅行_. It must be exactly padding characters
// long, and every character must be one is_code_char accepts.
void TestCounterRules::random_codes_are_drawn_from_letters_and_digits()
{
    RenameEngine engine;
    const FileItem item = listed(QStringLiteral("a"), false);
    for (const int padding : {1, 4, 10}) {
        const NewNameRule rule = counter_rule(QStringLiteral("旅行"), QStringLiteral("random"), 1, 1, padding);
        for (int index = 0; index < 50; ++index) {
            const QString result = engine._apply_new_name(QStringLiteral("a"), rule, item, index);
            QVERIFY2(result.startsWith(QStringLiteral("旅行_")), qPrintable(result));
            const QString code = result.mid(3);
            QCOMPARE(code.size(), padding);
            QVERIFY2(std::all_of(code.cbegin(), code.cend(), is_code_char), qPrintable(result));
        }
    }
    // Padding 0 yields no code at all, but the separator is still written.
    const NewNameRule none = counter_rule(QStringLiteral("旅行"), QStringLiteral("random"), 1, 1, 0);
    QCOMPARE(engine._apply_new_name(QStringLiteral("a"), none, item, 3), QStringLiteral("旅行_"));
}

void TestCounterRules::random_codes_repeat_for_same_index_and_text()
{
    // Two separate engines are used: equal codes from both show the code is not tied to one engine
    // instance.
    RenameEngine first;
    RenameEngine second;
    const FileItem item = listed(QStringLiteral("a"), false);
    NewNameRule rule = counter_rule(QStringLiteral("相册"), QStringLiteral("random"), 1, 1, 8);
    // Start, step and direction play no part in a random code.
    NewNameRule other_counting = rule;
    other_counting.number_start = 500;
    other_counting.number_step = 7;
    other_counting.number_direction = QStringLiteral("desc");
    // For each index the code must match on a repeat call, with a different item name (b), and
    // with start, step and direction changed.
    for (int index = 0; index < 20; ++index) {
        const QString code = first._apply_new_name(QStringLiteral("a"), rule, item, index);
        QCOMPARE(first._apply_new_name(QStringLiteral("a"), rule, item, index), code);
        QCOMPARE(second._apply_new_name(QStringLiteral("b"), rule, item, index), code);
        QCOMPARE(second._apply_new_name(QStringLiteral("a"), other_counting, item, index), code);
    }
}

void TestCounterRules::random_codes_follow_index_and_text()
{
    RenameEngine engine;
    const FileItem item = listed(QStringLiteral("a"), false);
    const NewNameRule rule = counter_rule(QStringLiteral("Trip"), QStringLiteral("random"), 1, 1, 8);
    QSet<QString> codes;
    // 200 consecutive indices with the same text must give 200 distinct names, so the index feeds
    // the code.
    for (int index = 0; index < 200; ++index) {
        codes.insert(engine._apply_new_name(QStringLiteral("a"), rule, item, index));
    }
    QCOMPARE(codes.size(), 200);

    const NewNameRule renamed = counter_rule(QStringLiteral("Trip2"), QStringLiteral("random"), 1, 1, 8);
    // mid(5) and mid(6) drop Trip_ and Trip2_ so that only the codes are compared. A change of
    // text alone must change the code at index 0.
    QVERIFY(engine._apply_new_name(QStringLiteral("a"), rule, item, 0).mid(5) !=
            engine._apply_new_name(QStringLiteral("a"), renamed, item, 0).mid(6));

    // An empty text is hashed as the word "default", whatever the item is called.
    const NewNameRule empty = counter_rule(QString(), QStringLiteral("random"), 1, 1, 8);
    const NewNameRule word = counter_rule(QStringLiteral("default"), QStringLiteral("random"), 1, 1, 8);
    const QString code = engine._apply_new_name(QStringLiteral("default"), word, item, 4);
    QCOMPARE(engine._apply_new_name(QStringLiteral("default"), empty, item, 4), code);
    // code.mid(7) drops the seven letters of default and keeps the underscore and the code. The
    // empty-text rule puts that after the item's own name, 照片.
    QCOMPARE(engine._apply_new_name(QStringLiteral("照片"), empty, item, 4), QStringLiteral("照片") + code.mid(7));
}

void TestCounterRules::random_codes_stay_the_same_across_program_starts()
{
    // Codes an earlier start of the program gave (FNV-1a of the UTF-8 text plus the index, mixed,
    // seeds the 64-bit MMIX generator); a hash seeded per process would break them.
    RenameEngine engine;
    const FileItem item = listed(QStringLiteral("a"), false);
    const NewNameRule rule = counter_rule(QStringLiteral("旅行照片"), QStringLiteral("random"), 1, 1, 6);
    // The expected codes are fixed strings, so any change to the hashing, the mixing or the
    // generator breaks this comparison.
    QCOMPARE(engine._apply_new_name(QStringLiteral("a"), rule, item, 0), QStringLiteral("旅行照片_D9EHYE"));
    QCOMPARE(engine._apply_new_name(QStringLiteral("a"), rule, item, 1), QStringLiteral("旅行照片_HZ1944"));
}

void TestCounterRules::random_codes_use_every_character_evenly()
{
    RenameEngine engine;
    const FileItem item = listed(QStringLiteral("a"), false);
    // Ten characters for each of 3600 indices gives 36000 characters in all, and each of the 36
    // allowed characters must appear.
    const NewNameRule rule = counter_rule(QStringLiteral("x"), QStringLiteral("random"), 1, 1, 10);
    QHash<QChar, int> counts;
    const int items = 3600;
    for (int index = 0; index < items; ++index) {
        const QString result = engine._apply_new_name(QStringLiteral("a"), rule, item, index);
        // mid(2) skips x and the underscore, so only code characters are counted.
        for (const QChar c : result.mid(2)) {
            ++counts[c];
        }
    }
    QCOMPARE(counts.size(), 36);
    // 36000 draws: 1000 expected per character; a skewed draw (a short alphabet, poor low bits)
    // lands far outside this band.
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        QVERIFY2(it.value() > 850 && it.value() < 1150, qPrintable(QString(it.key())));
    }
}

// Three items are listed as b, a, c. The expected names show that the counters follow this listed
// order and that the .txt extension is kept.
void TestCounterRules::preview_counts_by_list_position_data()
{
    QTest::addColumn<bool>("numbering_on");
    QTest::addColumn<bool>("new_name_on");
    QTest::addColumn<QStringList>("results");

    QTest::newRow("numbering follows the list, not the sorted order")
        << true << false
        << QStringList{QStringLiteral("001_b.txt"), QStringLiteral("002_a.txt"), QStringLiteral("003_c.txt")};
    // The new-name letter counter builds 相册_A, 相册_B and 相册_C, and numbering then puts 001_, 002_
    // and 003_ in front. Each counter runs from the list position on its own.
    QTest::newRow("new name then numbering, two independent counters")
        << true << true
        << QStringList{QStringLiteral("001_相册_A.txt"), QStringLiteral("002_相册_B.txt"),
                       QStringLiteral("003_相册_C.txt")};
}

void TestCounterRules::preview_counts_by_list_position()
{
    QFETCH(bool, numbering_on);
    QFETCH(bool, new_name_on);
    QFETCH(QStringList, results);

    // The paths lie in a real temporary directory, but the files themselves are never created.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    FileItemList items;
    for (const QString& name : {QStringLiteral("b.txt"), QStringLiteral("a.txt"), QStringLiteral("c.txt")}) {
        items.append(FileItem(dir.filePath(name), name));
    }

    RenameEngine engine;
    // Only the two enabled flags come from the row; every other setting is the same in both rows.
    engine.rules.numbering.enabled = numbering_on;
    engine.rules.numbering.start_number = 1;
    engine.rules.numbering.step = 1;
    engine.rules.numbering.padding = 3;
    engine.rules.numbering.position = QStringLiteral("before_name");
    engine.rules.numbering.separator = QStringLiteral("_");
    engine.rules.new_name = counter_rule(QStringLiteral("相册"), QStringLiteral("letter"), 1, 1, 3);
    engine.rules.new_name.enabled = new_name_on;

    // preview_rename fills new_name and status on each item in place, and every item must come out
    // as pending.
    engine.preview_rename(items);
    QStringList names;
    for (const FileItem& item : items) {
        names.append(item.new_name);
        QCOMPARE(status_key(item.status), QStringLiteral("pending"));
    }
    QCOMPARE(names, results);
}

QTEST_GUILESS_MAIN(TestCounterRules)
#include "test_counter_rules.moc"
