/*
 * Pins the rename engine's conversion of Chinese numerals to decimal digits with data-driven
 * QtTest cases. The static converter is checked on bare numerals, including those it must return
 * unchanged. The engine's per-name pass is checked on whole names in which numeral runs sit among
 * other text. A further set feeds values beyond 64 bits through both paths. A last case runs a
 * full preview with the rule enabled over a file, a folder and a name whose numeral counts to
 * zero.
 */
#include "core/rename_engine.h"

#include <QtTest>

class TestChineseNumerals : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void convert_cn_number_data();
    void convert_cn_number();
    void apply_chinese_number_data();
    void apply_chinese_number();
    void numeral_values_past_64_bits_are_exact_data();
    void numeral_values_past_64_bits_are_exact();
    void preview_converts_files_and_folders();
};

void TestChineseNumerals::convert_cn_number_data()
{
    QTest::addColumn<QString>("numeral");
    QTest::addColumn<QString>("value");

    // The lambda keeps each row on one line; its label is the row name QtTest prints when the row
    // fails.
    const auto row = [](const char* label, const QString& numeral, const QString& value) {
        QTest::newRow(label) << numeral << value;
    };
    row("一", QStringLiteral("一"), QStringLiteral("1"));
    row("十 alone", QStringLiteral("十"), QStringLiteral("10"));
    row("百 alone", QStringLiteral("百"), QStringLiteral("100"));
    row("千 alone", QStringLiteral("千"), QStringLiteral("1000"));
    row("万 alone", QStringLiteral("万"), QStringLiteral("10000"));
    row("十二", QStringLiteral("十二"), QStringLiteral("12"));
    row("二十", QStringLiteral("二十"), QStringLiteral("20"));
    row("二十三", QStringLiteral("二十三"), QStringLiteral("23"));
    row("九十九", QStringLiteral("九十九"), QStringLiteral("99"));
    row("一百", QStringLiteral("一百"), QStringLiteral("100"));
    row("一百零五", QStringLiteral("一百零五"), QStringLiteral("105"));
    row("一百一十", QStringLiteral("一百一十"), QStringLiteral("110"));
    row("一千零一", QStringLiteral("一千零一"), QStringLiteral("1001"));
    row("一千零二十", QStringLiteral("一千零二十"), QStringLiteral("1020"));
    row("三千五百", QStringLiteral("三千五百"), QStringLiteral("3500"));
    row("一万", QStringLiteral("一万"), QStringLiteral("10000"));
    row("一万二千", QStringLiteral("一万二千"), QStringLiteral("12000"));
    row("十万", QStringLiteral("十万"), QStringLiteral("100000"));
    row("十一万", QStringLiteral("十一万"), QStringLiteral("110000"));
    row("一百万", QStringLiteral("一百万"), QStringLiteral("1000000"));
    row("十二万三千四百五十六", QStringLiteral("十二万三千四百五十六"), QStringLiteral("123456"));
    // Traced: 一千二百三十四 counts to 1234, 万 multiplies that to 12340000, and 五千六百七十八 then adds 5678,
    // giving 12345678.
    row("一千二百三十四万五千六百七十八", QStringLiteral("一千二百三十四万五千六百七十八"), QStringLiteral("12345678"));
    // The traditional 萬 counts like 万 when a digit comes before it, so 一萬 is 10000.
    row("一萬: 萬 after a digit", QStringLiteral("一萬"), QStringLiteral("10000"));
    row("零一", QStringLiteral("零一"), QStringLiteral("1"));
    // 一 is 1, 百 makes it 100, and the 十 that follows a unit multiplies again to give 1000 rather
    // than adding 10.
    row("一百十: a unit after a unit multiplies", QStringLiteral("一百十"), QStringLiteral("1000"));
    // 零 is skipped, so 十 again follows the unit 千: 1, then 1000, then 10000.
    row("一千零十", QStringLiteral("一千零十"), QStringLiteral("10000"));
    row("一万二", QStringLiteral("一万二"), QStringLiteral("10002"));
    // 二十 is 20, and the 萬 after 十 adds nothing; compare 十万 above, where 万 after 十 gives 100000.
    row("二十萬: 萬 not after a digit is ignored", QStringLiteral("二十萬"), QStringLiteral("20"));
    // The digits 二, 二 and 三 add to 7 and 〇 adds nothing; position gives no place value.
    row("二〇二三: digits add, 〇 ignored", QStringLiteral("二〇二三"), QStringLiteral("7"));
    row("二零二三: 零 skipped", QStringLiteral("二零二三"), QStringLiteral("7"));
    // Although 万 alone counts as 10000, 万一 counts only the 一 and gives 1.
    row("万一", QStringLiteral("万一"), QStringLiteral("1"));
    // A numeral that counts to 0 is returned as written rather than as "0"; the rows for 零 and 〇
    // below follow the same rule.
    row("千万 is 0 and stays", QStringLiteral("千万"), QStringLiteral("千万"));
    row("百万 is 0 and stays", QStringLiteral("百万"), QStringLiteral("百万"));
    row("零 stays", QStringLiteral("零"), QStringLiteral("零"));
    row("〇 stays", QStringLiteral("〇"), QStringLiteral("〇"));
    // 壹 and 拾 count as nothing, so alone they come back unchanged.
    row("壹 stays", QStringLiteral("壹"), QStringLiteral("壹"));
    row("拾 stays", QStringLiteral("拾"), QStringLiteral("拾"));
    row("萬 alone stays", QStringLiteral("萬"), QStringLiteral("萬"));
    row("formal numerals count nothing", QStringLiteral("壹贰叁肆伍陆柒捌玖拾佰仟"),
        QStringLiteral("壹贰叁肆伍陆柒捌玖拾佰仟"));
    // The formal 拾 between them counts as nothing, so 三 and 二 simply add to 5.
    row("formal numerals between plain ones", QStringLiteral("三拾二"), QStringLiteral("5"));
    // An empty numeral gives an empty result.
    row("empty", QString(), QString());
}

void TestChineseNumerals::convert_cn_number()
{
    QFETCH(QString, numeral);
    QFETCH(QString, value);
    // The converter is a static member and needs no engine instance.
    QCOMPARE(RenameEngine::_convert_cn_number(numeral), value);
}

void TestChineseNumerals::apply_chinese_number_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("result");

    const auto row = [](const char* label, const QString& name, const QString& result) {
        QTest::newRow(label) << name << result;
    };
    // Each row is a whole name: every numeral run is replaced in place and the text around it is
    // kept.
    row("第一册", QStringLiteral("第一册"), QStringLiteral("第1册"));
    row("第三章", QStringLiteral("第三章"), QStringLiteral("第3章"));
    row("第十二章", QStringLiteral("第十二章"), QStringLiteral("第12章"));
    row("第二十三集", QStringLiteral("第二十三集"), QStringLiteral("第23集"));
    row("第一百零五回", QStringLiteral("第一百零五回"), QStringLiteral("第105回"));
    row("一百零五", QStringLiteral("一百零五"), QStringLiteral("105"));
    row("三年二班", QStringLiteral("三年二班"), QStringLiteral("3年2班"));
    row("第零一集", QStringLiteral("第零一集"), QStringLiteral("第1集"));
    row("二〇二三年", QStringLiteral("二〇二三年"), QStringLiteral("7年"));
    row("第壹章 stays", QStringLiteral("第壹章"), QStringLiteral("第壹章"));
    // 两 and 亿 are not part of a run, so only the 百 or 一 beside them turns into digits.
    row("两百页: 两 is no numeral", QStringLiteral("两百页"), QStringLiteral("两100页"));
    row("一亿: 亿 is no numeral", QStringLiteral("一亿"), QStringLiteral("1亿"));
    // Words that merely contain numeral characters convert too; the pass looks only at characters,
    // not at meaning.
    row("一起", QStringLiteral("一起"), QStringLiteral("1起"));
    row("统一", QStringLiteral("统一"), QStringLiteral("统1"));
    row("十分", QStringLiteral("十分"), QStringLiteral("10分"));
    row("三国演义", QStringLiteral("三国演义"), QStringLiteral("3国演义"));
    // 千万 counts to zero, so the name stays even though it is made only of numeral characters.
    row("千万小心 stays", QStringLiteral("千万小心"), QStringLiteral("千万小心"));
    row("第零集 stays", QStringLiteral("第零集"), QStringLiteral("第零集"));
    row("Chapter 1", QStringLiteral("Chapter 1"), QStringLiteral("Chapter 1"));
    row("several numerals in one name", QStringLiteral("第一卷第二十三章 上"), QStringLiteral("第1卷第23章 上"));
    // The zero-valued 千万 is kept while the later 九 still becomes 9, so one unconverted run does
    // not stop later runs.
    row("a zero numeral next to converted ones", QStringLiteral("千万第九期"), QStringLiteral("千万第9期"));
    row("full-width digits are left alone", QStringLiteral("第１２章"), QStringLiteral("第１２章"));
    // The emoji and the non-BMP ideograph in the next row are surrogate pairs in a QString; both
    // must come through intact around the converted runs.
    row("emoji in front", QStringLiteral("😀第二章"), QStringLiteral("😀第2章"));
    row("non-BMP ideograph between numerals", QStringLiteral("三𠀀四"), QStringLiteral("3𠀀4"));
    // U+3000 is no numeral, so it ends the run 十 and each side converts on its own.
    row("ideographic space splits numerals", QStringLiteral("十\u3000二"), QStringLiteral("10\u30002"));
    // 二〇二三 adds its digits to 7, while 十二 and 三十一 read by place value as 12 and 31.
    row("numeral at the end", QStringLiteral("相册 二〇二三年十二月三十一"), QStringLiteral("相册 7年12月31"));
    row("empty name", QString(), QString());
}

void TestChineseNumerals::apply_chinese_number()
{
    QFETCH(QString, name);
    QFETCH(QString, result);
    RenameEngine engine;
    // The rule passed is a default-constructed ChineseNumberRule; unlike the converter, this pass
    // is called on an engine instance.
    QCOMPARE(engine._apply_chinese_number(name, ChineseNumberRule()), result);
}

void TestChineseNumerals::numeral_values_past_64_bits_are_exact_data()
{
    QTest::addColumn<QString>("numeral");
    QTest::addColumn<QString>("value");

    // Each 十 after the first multiplies by ten; 万 multiplies by ten thousand.
    QTest::newRow("十 twenty times is 10^20")
        << QString(20, QChar(u'十')) << QStringLiteral("1") + QString(20, QLatin1Char('0'));
    // 一 is 1 and each of the hundred 万 multiplies by 10^4, so the expected text is "1" followed by
    // 400 zeros.
    QTest::newRow("一 and a hundred 万") << QStringLiteral("一") + QString(100, QChar(u'万'))
                                         << QStringLiteral("1") + QString(400, QLatin1Char('0'));
    // 9 × 10^19 passes the 64-bit limit; adding 12 must carry into the large form correctly.
    QTest::newRow("large value plus small digits")
        << QStringLiteral("九") + QString(19, QChar(u'十')) + QStringLiteral("一十二")
        << QStringLiteral("90000000000000000012");
    // 一千八百四十四万 is 18,440,000, and three more 万 multiply it by 10^12 to give 1.844 × 10^19, below
    // the unsigned 64-bit maximum of about 1.8447 × 10^19; the next row, 1.845 × 10^19, is above
    // it.
    QTest::newRow("just below the 64-bit limit")
        << QStringLiteral("一千八百四十四万") + QString(3, QChar(u'万')) << QStringLiteral("18440000000000000000");
    QTest::newRow("just above the 64-bit limit")
        << QStringLiteral("一千八百四十五万") + QString(3, QChar(u'万')) << QStringLiteral("18450000000000000000");
}

void TestChineseNumerals::numeral_values_past_64_bits_are_exact()
{
    QFETCH(QString, numeral);
    QFETCH(QString, value);
    // The same numeral is also wrapped as 第…卷 so that the large values are checked through the
    // per-name pass as well.
    QCOMPARE(RenameEngine::_convert_cn_number(numeral), value);
    RenameEngine engine;
    QCOMPARE(engine._apply_chinese_number(QStringLiteral("第") + numeral + QStringLiteral("卷"), ChineseNumberRule()),
             QStringLiteral("第") + value + QStringLiteral("卷"));
}

void TestChineseNumerals::preview_converts_files_and_folders()
{
    FileItemList items;
    // The upper-case .PDF is expected back as .pdf, so the preview applies more than the numeral
    // rule to a file name.
    items.append(FileItem::with_status(QStringLiteral("/nowhere/第十二册.PDF"), QStringLiteral("第十二册.PDF"), false,
                                       0, {}, {}, {}));
    items.append(
        FileItem::with_status(QStringLiteral("/nowhere/第三季"), QStringLiteral("第三季"), true, 0, {}, {}, {}));
    items.append(
        FileItem::with_status(QStringLiteral("/nowhere/千万.txt"), QStringLiteral("千万.txt"), false, 0, {}, {}, {}));

    RenameEngine engine;
    // Only the Chinese-number rule is switched on before the preview runs.
    engine.rules.chinese_number.enabled = true;
    // preview_rename writes each item's new_name into the list it is given, which is where the
    // checks below read it.
    engine.preview_rename(items);
    QCOMPARE(items.at(0).new_name, QStringLiteral("第12册.pdf"));
    QCOMPARE(items.at(1).new_name, QStringLiteral("第3季"));
    // 千万 counts to zero, so this name comes through the preview unchanged.
    QCOMPARE(items.at(2).new_name, QStringLiteral("千万.txt"));
}

QTEST_GUILESS_MAIN(TestChineseNumerals)
#include "test_chinese_numerals.moc"
