/*
 * Exercises RenameEngine's single-rule text transforms (replace, delete, case change,
 * prefix/suffix, character cleanup, illegal-character cleaning and swap) through data-driven
 * QtTest tables. Each slot builds a fresh engine and one rule from its row, applies it to one name
 * and compares the result. Two further tests check that repeated edits to one rule on the same
 * engine take effect, and that an invalid pattern warns once per preview_rename pass; the latter
 * counts warnings through a message handler installed only around the two passes. Row names
 * describe the case; columns carry inputs and the expected output.
 */
#include "core/rename_engine.h"

#include <QtTest>

namespace {

// Builds a one-code-point string from a scalar value, so supplementary-plane characters such as
// U+20000 can be written without spelling out surrogates.
QString ucs4(uint cp)
{
    return QString::fromUcs4(&cp, 1);
}

// Builds a FileItem whose path is the name under a fixed directory; only the name and is_folder
// vary across tests, and the other constructor arguments stay empty, zero, true or Pending.
FileItem file_item(const QString& name, bool is_folder = false)
{
    return FileItem(QStringLiteral("/nonexistent-kestrune/") + name, name, {}, 0, {}, {}, {}, true, ItemStatus::Pending,
                    is_folder);
}

// Counts pattern-error warnings while counting_handler is installed; the test resets it before the
// measured passes.
int g_warnings = 0;
// Holds the handler returned by qInstallMessageHandler, so unrelated messages can be forwarded and
// the original handler restored afterwards.
QtMessageHandler g_previous_handler = nullptr;

// Counts and swallows only warnings starting with the pattern-error prefix; every other message is
// passed to g_previous_handler, which therefore has to be set before this handler is installed.
void counting_handler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtWarningMsg && message.startsWith(QStringLiteral("正则表达式错误: "))) {
        ++g_warnings;
        return;
    }
    g_previous_handler(type, context, message);
}

} // namespace

class TestTextRules : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void replace_data();
    void replace();
    void regex_cache_follows_rule_changes();
    void invalid_regex_warns_once_per_pass();
    void pattern_error_data();
    void pattern_error();
    void delete_chars_data();
    void delete_chars();
    void change_case_data();
    void change_case();
    void prefix_suffix_data();
    void prefix_suffix();
    void char_clean_data();
    void char_clean();
    void clean_illegal_chars_data();
    void clean_illegal_chars();
    void swap_data();
    void swap();
};

// Each row gives the rule's find text, replacement, its three flags, the expected name and whether
// a pattern-error warning is expected; replace() registers that warning with ignoreMessage before
// applying the rule.
void TestTextRules::replace_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("find");
    QTest::addColumn<QString>("replacement");
    QTest::addColumn<bool>("case_sensitive");
    QTest::addColumn<bool>("whole_word");
    QTest::addColumn<bool>("use_regex");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<bool>("warns");

    // Plain modes.
    QTest::newRow("空查找文本不变") << QStringLiteral("照片 001") << QString() << QStringLiteral("x") << false << true
                                    << true << QStringLiteral("照片 001") << false;
    // Plain case-sensitive mode touches only the exact-case "img", leaving "IMG" and "Img" alone.
    QTest::newRow("区分大小写") << QStringLiteral("IMG_img_Img") << QStringLiteral("img") << QStringLiteral("pic")
                                << true << false << false << QStringLiteral("IMG_pic_Img") << false;
    // Scanning resumes after each inserted replacement, so replacing "a" with "aa" in "a照a" gives
    // "aa照aa" instead of rescanning the new text.
    QTest::newRow("插入的文本不再扫描") << QStringLiteral("a照a") << QStringLiteral("a") << QStringLiteral("aa") << true
                                        << false << false << QStringLiteral("aa照aa") << false;
    // Matches are taken left to right without overlap: "aa" consumes the first two letters of
    // "aaa", and the lone remaining "a" stays, giving "ba".
    QTest::newRow("不重叠从左扫描") << QStringLiteral("aaa") << QStringLiteral("aa") << QStringLiteral("b") << false
                                    << false << false << QStringLiteral("ba") << false;
    // In plain mode the replacement is literal, so "\1" and "\n" are inserted as backslash
    // sequences, not treated as group references or escapes.
    QTest::newRow("普通模式反斜杠原样插入")
        << QStringLiteral("10-20") << QStringLiteral("-") << QStringLiteral("\\1\\n") << true << false << false
        << QStringLiteral("10\\1\\n20") << false;
    // Case-insensitive matching inserts the replacement as written and does not adapt it to the
    // case of each match.
    QTest::newRow("不区分大小写替换原样插入")
        << QStringLiteral("IMG_img_Img") << QStringLiteral("iMg") << QStringLiteral("pic") << false << false << false
        << QStringLiteral("pic_pic_pic") << false;
    // Case-insensitive matching compares single characters and does not fold ß into the two
    // letters "SS", so "STRASSE" has no match.
    QTest::newRow("不区分大小写ß不匹配ss") << QStringLiteral("STRASSE") << QStringLiteral("ß") << QStringLiteral("x")
                                           << false << false << false << QStringLiteral("STRASSE") << false;
    // Capital ẞ does count as a case variant of ß, so the last letter of "GROẞ" is replaced.
    QTest::newRow("不区分大小写大写ß") << QStringLiteral("GROẞ") << QStringLiteral("ß") << QStringLiteral("ss") << false
                                       << false << false << QStringLiteral("GROss") << false;
    // The Kelvin sign U+212A matches "k" case-insensitively, so "5K" becomes "5千".
    QTest::newRow("不区分大小写开尔文符号") << QStringLiteral("5\u212A") << QStringLiteral("k") << QStringLiteral("千")
                                            << false << false << false << QStringLiteral("5千") << false;
    // Deseret letters above U+FFFF match their other case, so case-insensitive comparison must
    // work on whole code points rather than single UTF-16 units.
    QTest::newRow("不区分大小写非BMP字母") << QStringLiteral("𐐀照𐐨") << QStringLiteral("𐐨") << QStringLiteral("x")
                                           << false << false << false << QStringLiteral("x照x") << false;

    // Whole words.
    QTest::newRow("整词_中文后跟空格") << QStringLiteral("文件 名") << QStringLiteral("文件") << QStringLiteral("文档")
                                       << true << true << false << QStringLiteral("文档 名") << false;
    // In whole-word mode a CJK ideograph counts as a word character, so "文件" inside "新文件" has no
    // boundary before it and stays.
    QTest::newRow("整词_前有汉字不算") << QStringLiteral("新文件") << QStringLiteral("文件") << QStringLiteral("文档")
                                       << true << true << false << QStringLiteral("新文件") << false;
    // The same holds for an Extension B ideograph outside the BMP, written with ucs4 so it is a
    // surrogate pair in the string.
    QTest::newRow("整词_前有扩展B汉字不算")
        << ucs4(0x20000) + QStringLiteral("文件") << QStringLiteral("文件") << QStringLiteral("文档") << true << true
        << false << ucs4(0x20000) + QStringLiteral("文件") << false;
    // CJK punctuation such as 、 and 。 counts as a boundary, while the Latin letter after the third
    // "文件" blocks that occurrence.
    QTest::newRow("整词_中文标点是边界") << QStringLiteral("文件、文件。文件x") << QStringLiteral("文件")
                                         << QStringLiteral("档") << true << true << false
                                         << QStringLiteral("档、档。文件x") << false;
    // Underscore is a word character, so "abc" in "abc_xyz" is not a whole word; the next row
    // shows a hyphen is a boundary.
    QTest::newRow("整词_下划线是单词字符") << QStringLiteral("abc_xyz") << QStringLiteral("abc") << QStringLiteral("X")
                                           << true << true << false << QStringLiteral("abc_xyz") << false;
    QTest::newRow("整词_连字符是边界") << QStringLiteral("abc-xyz") << QStringLiteral("abc") << QStringLiteral("X")
                                       << true << true << false << QStringLiteral("X-xyz") << false;
    // Full-width digits count as word characters, so "第" followed by "１" is not a whole word.
    QTest::newRow("整词_全角数字是单词字符") << QStringLiteral("第１章") << QStringLiteral("第") << QStringLiteral("X")
                                             << true << true << false << QStringLiteral("第１章") << false;
    // Case-insensitive whole-word replacement is a single pass: the inserted "A b" contains "A"
    // again, but it is not rescanned, so it appears once.
    QTest::newRow("整词_不区分大小写一次扫描")
        << QStringLiteral("x a y") << QStringLiteral("A") << QStringLiteral("A b") << false << true << false
        << QStringLiteral("x A b y") << false;
    // An occurrence that fails the boundary test is skipped and scanning continues, so "catcat"
    // stays and only the standalone "cat" changes.
    QTest::newRow("整词_跳过不成词的出现")
        << QStringLiteral("catcat cat") << QStringLiteral("cat") << QStringLiteral("狗") << true << true << false
        << QStringLiteral("catcat 狗") << false;
    // Boundaries act like \b at both ends: since "(" and ")" are non-word characters, the match
    // needs a word character just before it and just after it, so only the first "(1)", between 片
    // and x, qualifies.
    QTest::newRow("整词_括号开头须紧跟单词字符")
        << QStringLiteral("照片(1)x 照片 (1)x") << QStringLiteral("(1)") << QStringLiteral("#") << true << true << false
        << QStringLiteral("照片#x 照片 (1)x") << false;
    // At the end of the name nothing follows ")", so there is no boundary there and "照片(1)" stays
    // unchanged.
    QTest::newRow("整词_括号结尾在名末不成词")
        << QStringLiteral("照片(1)") << QStringLiteral("(1)") << QStringLiteral("#") << true << true << false
        << QStringLiteral("照片(1)") << false;

    // Patterns.
    QTest::newRow("正则_交换数字") << QStringLiteral("10-20") << QStringLiteral("(\\d+)-(\\d+)")
                                   << QStringLiteral("\\2-\\1") << true << false << true << QStringLiteral("20-10")
                                   << false;
    // In pattern mode \d also matches full-width digits, so "１２" is replaced as one run, like the
    // ASCII "3".
    QTest::newRow("正则_全角数字匹配d") << QStringLiteral("第１２章3") << QStringLiteral("\\d+") << QStringLiteral("#")
                                        << true << false << true << QStringLiteral("第#章#") << false;
    // \w covers CJK ideographs, kana, digits and underscore, so "照片_01" and "終" each become one
    // "X" and only the hyphen survives.
    QTest::newRow("正则_w匹配汉字") << QStringLiteral("照片_01-終") << QStringLiteral("\\w+") << QStringLiteral("X")
                                    << true << false << true << QStringLiteral("X-X") << false;
    // \b treats CJK ideographs as word characters, so only the first "文件", between the start and a
    // space, is replaced.
    QTest::newRow("正则_b与汉字") << QStringLiteral("文件 新文件") << QStringLiteral("\\b文件\\b")
                                  << QStringLiteral("档") << true << false << true << QStringLiteral("档 新文件")
                                  << false;
    // \s matches the ideographic space U+3000 and the no-break space U+00A0, so the whole run
    // becomes a single "_".
    QTest::newRow("正则_s匹配全角空格") << QStringLiteral("照片\u3000\u00A0001") << QStringLiteral("\\s+")
                                        << QStringLiteral("_") << true << false << true << QStringLiteral("照片_001")
                                        << false;
    // Clearing case_sensitive makes the pattern itself case-insensitive.
    QTest::newRow("正则_不区分大小写") << QStringLiteral("IMG_img") << QStringLiteral("img") << QStringLiteral("pic")
                                       << false << false << true << QStringLiteral("pic_pic") << false;
    // whole_word has no effect once use_regex is set: "abc" before an underscore is still
    // replaced.
    QTest::newRow("正则_整词选项被忽略") << QStringLiteral("abc_xyz") << QStringLiteral("abc") << QStringLiteral("X")
                                         << true << true << true << QStringLiteral("X_xyz") << false;
    // Empty matches are replaced too: x* matches empty before "a" and before "b", then "x" itself,
    // then empty before "d" and at the end, giving five dashes.
    QTest::newRow("正则_空匹配也替换") << QStringLiteral("abxd") << QStringLiteral("x*") << QStringLiteral("-") << true
                                       << false << true << QStringLiteral("-a-b--d-") << false;
    // After an empty match the scan advances by a whole code point, so the emoji's surrogate pair
    // is never split: empty before 😀, then "x", then empty at the end.
    QTest::newRow("正则_空匹配跳过整个表情") << QStringLiteral("😀x") << QStringLiteral("x*") << QStringLiteral("-")
                                             << true << false << true << QStringLiteral("-😀--") << false;
    // "." matches a whole supplementary character, not half of a surrogate pair.
    QTest::newRow("正则_点匹配非BMP字符") << QStringLiteral("a😀b") << QStringLiteral("a.b") << QStringLiteral("ok")
                                          << true << false << true << QStringLiteral("ok") << false;
    // Named groups written as (?P<name>...) and \g<name> references in the template are accepted,
    // so the year and month swap.
    QTest::newRow("正则_命名组") << QStringLiteral("2024年5月") << QStringLiteral("(?P<y>\\d+)年(?P<m>\\d+)月")
                                 << QStringLiteral("\\g<m>-\\g<y>") << true << false << true << QStringLiteral("5-2024")
                                 << false;

    // Pattern faults fall back to a plain, case-sensitive replacement.
    QTest::newRow("正则错误_按字面替换") << QStringLiteral("x[abcy[abc") << QStringLiteral("[abc")
                                         << QStringLiteral("#") << true << false << true << QStringLiteral("x#y#")
                                         << true;
    // With case_sensitive false the fallback still compares case-sensitively, so "[ABC" does not
    // match the literal "[abc".
    QTest::newRow("正则错误_回退区分大小写") << QStringLiteral("[ABC") << QStringLiteral("[abc") << QStringLiteral("#")
                                             << false << false << true << QStringLiteral("[ABC") << true;
    // A template naming group 2 when the pattern has one group is also a fault; both "(a)" and
    // "\2" are then used literally, and "(a)" does occur literally in "(a)-b".
    QTest::newRow("模板引用不存在的组") << QStringLiteral("(a)-b") << QStringLiteral("(a)") << QStringLiteral("\\2")
                                        << true << false << true << QStringLiteral("\\2-b") << true;
    // An unknown escape "\q" in the template is a fault too: "." is then searched literally and
    // replaced by the literal "\q".
    QTest::newRow("模板错误转义") << QStringLiteral("a.b") << QStringLiteral(".") << QStringLiteral("\\q") << true
                                  << false << true << QStringLiteral("a\\qb") << true;
}

// The FileItem passed in is the name plus ".txt"; only the name argument is transformed and
// compared.
void TestTextRules::replace()
{
    QFETCH(QString, name);
    QFETCH(QString, find);
    QFETCH(QString, replacement);
    QFETCH(bool, case_sensitive);
    QFETCH(bool, whole_word);
    QFETCH(bool, use_regex);
    QFETCH(QString, expected);
    QFETCH(bool, warns);

    RenameEngine engine;
    ReplaceRule rule;
    rule.find_text = find;
    rule.replace_text = replacement;
    rule.case_sensitive = case_sensitive;
    rule.whole_word = whole_word;
    rule.use_regex = use_regex;
    if (warns) {
        // The message must appear or the test fails; the pattern also requires a non-space
        // character after the prefix, so a warning with an empty description does not satisfy it.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^正则表达式错误: \\S")));
    }
    QCOMPARE(engine._apply_replace(name, rule, file_item(name + QStringLiteral(".txt"))), expected);
}

// One engine sees successive edits to the same rule; each expected result holds only if the engine
// reflects the field just changed instead of reusing the previous pattern or template.
void TestTextRules::regex_cache_follows_rule_changes()
{
    RenameEngine engine;
    const FileItem item = file_item(QStringLiteral("Img-01.jpg"));
    ReplaceRule rule;
    rule.use_regex = true;
    rule.find_text = QStringLiteral("(img)-(\\d+)");
    rule.replace_text = QStringLiteral("\\2_\\1");
    // With the rule's default flags the lowercase "img" misses "Img", so the name comes back
    // unchanged.
    QCOMPARE(engine._apply_replace(QStringLiteral("Img-01"), rule, item), QStringLiteral("Img-01"));

    // Changing only the case flag must change the match: "Img-01" now matches and the groups swap.
    rule.case_sensitive = false;
    QCOMPARE(engine._apply_replace(QStringLiteral("Img-01"), rule, item), QStringLiteral("01_Img"));

    // Changing only the template must take effect: group 1 alone gives "Img".
    rule.replace_text = QStringLiteral("\\1");
    QCOMPARE(engine._apply_replace(QStringLiteral("Img-01"), rule, item), QStringLiteral("Img"));

    // With the new pattern, "\1" replaces the digits with themselves, so the name is unchanged; an
    // earlier pattern would still produce "Img".
    rule.find_text = QStringLiteral("(\\d+)");
    QCOMPARE(engine._apply_replace(QStringLiteral("Img-01"), rule, item), QStringLiteral("Img-01"));
}

// An enabled regex replace rule with an unclosed group is previewed over 50 items twice, with
// warnings counted by counting_handler.
void TestTextRules::invalid_regex_warns_once_per_pass()
{
    RenameEngine engine;
    engine.rules.replace.enabled = true;
    engine.rules.replace.use_regex = true;
    engine.rules.replace.find_text = QStringLiteral("(照片");
    engine.rules.replace.replace_text = QStringLiteral("图");

    FileItemList items;
    for (int i = 0; i < 50; ++i) {
        items.append(file_item(QStringLiteral("(照片%1.jpg").arg(i)));
    }
    // The handler is installed only around the two passes and the previous one is restored before
    // any QCOMPARE, so a failed comparison does not leave the counting handler in place.
    g_warnings = 0;
    g_previous_handler = qInstallMessageHandler(counting_handler);
    engine.preview_rename(items);
    const int first_pass = g_warnings;
    engine.preview_rename(items);
    qInstallMessageHandler(g_previous_handler);

    // Exactly one warning per pass, not one per item, and the second pass warns again instead of
    // staying silent.
    QCOMPARE(first_pass, 1);
    QCOMPARE(g_warnings, 2);
    // The fault falls back to literal replacement: "(照片" in "(照片7.jpg" becomes "图", and the
    // extension is kept.
    QCOMPARE(items.at(7).new_name, QStringLiteral("图7.jpg"));
}

// Rows for replace_pattern_error, which reports faults in the find pattern or the template before
// any name is processed.
void TestTextRules::pattern_error_data()
{
    QTest::addColumn<bool>("use_regex");
    QTest::addColumn<QString>("find");
    QTest::addColumn<QString>("replace");
    QTest::addColumn<bool>("error");
    QTest::newRow("未闭合的括号") << true << QStringLiteral("(照片") << QString() << true;
    // A template referring to group 2 when the pattern has one group is reported, even though the
    // pattern compiles.
    QTest::newRow("不存在的分组") << true << QStringLiteral("(照片)") << QStringLiteral("\\2") << true;
    QTest::newRow("有效") << true << QStringLiteral("(照片)(\\d+)") << QStringLiteral("\\2") << false;
    // Plain mode is never checked, even for text that would not compile as a pattern.
    QTest::newRow("普通文本不检查") << false << QStringLiteral("(照片") << QString() << false;
    // An empty find text in pattern mode is not reported.
    QTest::newRow("空的查找") << true << QString() << QString() << false;
}

void TestTextRules::pattern_error()
{
    QFETCH(bool, use_regex);
    QFETCH(QString, find);
    QFETCH(QString, replace);
    QFETCH(bool, error);
    RenameEngine engine;
    ReplaceRule rule;
    rule.use_regex = use_regex;
    rule.find_text = find;
    rule.replace_text = replace;
    // Only whether the returned message is empty is checked, not its wording.
    QCOMPARE(!engine.replace_pattern_error(rule).isEmpty(), error);
}

// The type column selects the delete mode; text is used only by "text", and start and count only
// by "position".
void TestTextRules::delete_chars_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("expected");

    // In "extension" mode the name itself is not shortened; the marker is prepended and the rows
    // expect it verbatim.
    const QString marker = QStringLiteral("__DELETE_EXTENSION__");
    // After text deletion, whitespace is collapsed and trimmed: removing both "草稿" leaves "报告"
    // with no trailing spaces.
    QTest::newRow("删除文本后规范空白") << QStringLiteral("报告 草稿 草稿") << QStringLiteral("text")
                                        << QStringLiteral("草稿") << 0 << 0 << QStringLiteral("报告");
    // Text deletion is case-sensitive: "copy" is removed but "Copy" stays.
    QTest::newRow("删除文本区分大小写") << QStringLiteral("Copy copy") << QStringLiteral("text")
                                        << QStringLiteral("copy") << 0 << 0 << QStringLiteral("Copy");
    // A single non-overlapping pass: the "ab" in the middle of "aabb" is removed, and the "ab"
    // formed by the joined remainder is not removed again.
    QTest::newRow("删除文本不重叠") << QStringLiteral("aabb") << QStringLiteral("text") << QStringLiteral("ab") << 0
                                    << 0 << QStringLiteral("ab");
    // Empty delete text removes nothing, but whitespace is still normalized.
    QTest::newRow("空文本仍规范空白") << QStringLiteral(" a  b ") << QStringLiteral("text") << QString() << 0 << 0
                                      << QStringLiteral("a b");
    // Positions are zero-based: start 1 and count 2 remove "bc" from "abcdef".
    QTest::newRow("位置_中间两个") << QStringLiteral("abcdef") << QStringLiteral("position") << QString() << 1 << 2
                                   << QStringLiteral("adef");
    // A range ending exactly at the length is allowed: 3 + 3 = 6 removes "def".
    QTest::newRow("位置_恰到末尾") << QStringLiteral("abcdef") << QStringLiteral("position") << QString() << 3 << 3
                                   << QStringLiteral("abc");
    // A range running past the end deletes nothing rather than being clamped: 4 + 3 = 7 exceeds
    // the length 6.
    QTest::newRow("位置_超出末尾不删") << QStringLiteral("abcdef") << QStringLiteral("position") << QString() << 4 << 3
                                       << QStringLiteral("abcdef");
    QTest::newRow("位置_负起点不删") << QStringLiteral("abcdef") << QStringLiteral("position") << QString() << -1 << 2
                                     << QStringLiteral("abcdef");
    QTest::newRow("位置_数量零不删") << QStringLiteral("abcdef") << QStringLiteral("position") << QString() << 0 << 0
                                     << QStringLiteral("abcdef");
    // INT_MAX for both start and count must be rejected; their sum would overflow a 32-bit int.
    QTest::newRow("位置_极大值不溢出") << QStringLiteral("abcdef") << QStringLiteral("position") << QString()
                                       << 2147483647 << 2147483647 << QStringLiteral("abcdef");
    // Positions count code points, so the leading emoji is one character even though it takes two
    // UTF-16 units.
    QTest::newRow("位置_开头的表情算一个字符")
        << QStringLiteral("😀照片") << QStringLiteral("position") << QString() << 0 << 1 << QStringLiteral("照片");
    // "a😀b😀c" has code points a, 😀, b, 😀, c; start 2 and count 2 remove "b" and the second emoji.
    QTest::newRow("位置_表情之后") << QStringLiteral("a😀b😀c") << QStringLiteral("position") << QString() << 2 << 2
                                   << QStringLiteral("a😀c");
    // "😀😀" is two characters long, so start 1 and count 2 exceed it and nothing is deleted,
    // although the string has four UTF-16 units.
    QTest::newRow("位置_按字符计长度") << QStringLiteral("😀😀") << QStringLiteral("position") << QString() << 1 << 2
                                       << QStringLiteral("😀😀");
    // Whitespace mode collapses the ideographic space, tab and no-break space into single ASCII
    // spaces and trims both ends.
    QTest::newRow("空白_全角与不换行空格")
        << QStringLiteral("\u3000照片\u3000\u30002024\t\u00A001 ") << QStringLiteral("whitespace") << QString() << 0
        << 0 << QStringLiteral("照片 2024 01");
    // English mode removes ASCII letters only, so "é" stays; normalization then leaves "照片 é".
    QTest::newRow("英文") << QStringLiteral("IMG照片abc Café") << QStringLiteral("english") << QString() << 0 << 0
                          << QStringLiteral("照片 é");
    // Numbers mode removes ASCII digits, and the leftover spaces are trimmed, leaving "IMG".
    QTest::newRow("数字_只删ASCII数字") << QStringLiteral("IMG 2024 01") << QStringLiteral("numbers") << QString() << 0
                                        << 0 << QStringLiteral("IMG");
    QTest::newRow("数字_全角数字保留") << QStringLiteral("第１２章3") << QStringLiteral("numbers") << QString() << 0
                                       << 0 << QStringLiteral("第１２章");
    // Letters mode also removes accented Latin letters, ×, ÷ and the titlecase ǅ, but keeps ɐ.
    QTest::newRow("字母_含拉丁扩展与乘除号") << QStringLiteral("Café×÷ǅ照片ɐ") << QStringLiteral("letters") << QString()
                                             << 0 << 0 << QStringLiteral("照片ɐ");
    // Chinese mode removes only the basic CJK ideograph block: 〇, the Extension A 㐀 and the
    // Extension B character survive.
    QTest::newRow("中文_只删基本区") << QStringLiteral("照片〇㐀") + ucs4(0x20000) + QStringLiteral("abc")
                                     << QStringLiteral("chinese") << QString() << 0 << 0
                                     << QStringLiteral("〇㐀") + ucs4(0x20000) + QStringLiteral("abc");
    // When every character except a space is removed, trimming leaves an empty string.
    QTest::newRow("中文_全删为空") << QStringLiteral("新建 文件夹") << QStringLiteral("chinese") << QString() << 0 << 0
                                   << QString();
    // Brackets mode removes each bracketed span together with its contents, for both ( ) and 【 】.
    QTest::newRow("括号_圆括号与方头括号") << QStringLiteral("报告(终稿)【2024】定稿") << QStringLiteral("brackets")
                                           << QString() << 0 << 0 << QStringLiteral("报告定稿");
    // Nesting is not tracked: the span runs from the first "(" to the first closing ")", leaving
    // "ad)e".
    QTest::newRow("括号_不跟踪嵌套") << QStringLiteral("a(b(c)d)e") << QStringLiteral("brackets") << QString() << 0 << 0
                                     << QStringLiteral("ad)e");
    // Any opener pairs with any closer, so a full-width "（" is closed by an ASCII ")".
    QTest::newRow("括号_全半角混配") << QStringLiteral("x（a)y") << QStringLiteral("brackets") << QString() << 0 << 0
                                     << QStringLiteral("xy");
    QTest::newRow("括号_方括号与花括号") << QStringLiteral("a[1]b{2}c") << QStringLiteral("brackets") << QString() << 0
                                         << 0 << QStringLiteral("abc");
    // 【 closed by } also forms a span.
    QTest::newRow("括号_方头括号配花括号")
        << QStringLiteral("a【x}b") << QStringLiteral("brackets") << QString() << 0 << 0 << QStringLiteral("ab");
    // A span cannot cross a newline, so "(a\nb)" stays while "(d)" is removed; whitespace
    // normalization then turns the newline into a space.
    QTest::newRow("括号_换行隔断后规范空白") << QStringLiteral("(a\nb)c(d)") << QStringLiteral("brackets") << QString()
                                             << 0 << 0 << QStringLiteral("(a b)c");
    // An opener without a closer is left in place.
    QTest::newRow("括号_无闭合保留") << QStringLiteral("照片(1") << QStringLiteral("brackets") << QString() << 0 << 0
                                     << QStringLiteral("照片(1");
    QTest::newRow("扩展名_加标记") << QStringLiteral("photo") << QStringLiteral("extension") << QString() << 0 << 0
                                   << marker + QStringLiteral("photo");
    // Normalization runs after the marker is prepended, so only the trailing space is trimmed; the
    // space after the marker stays while the inner double space collapses.
    QTest::newRow("扩展名_标记后也规范空白") << QStringLiteral(" 照片  1 ") << QStringLiteral("extension") << QString()
                                             << 0 << 0 << marker + QStringLiteral(" 照片 1");
}

void TestTextRules::delete_chars()
{
    QFETCH(QString, name);
    QFETCH(QString, type);
    QFETCH(QString, text);
    QFETCH(int, start);
    QFETCH(int, count);
    QFETCH(QString, expected);

    RenameEngine engine;
    DeleteRule rule;
    rule.delete_type = type;
    rule.delete_text = text;
    rule.start_position = start;
    rule.char_count = count;
    QCOMPARE(engine._apply_delete(name, rule), expected);
}

// Each row gives a name, a case_type string and the expected result of _apply_case.
void TestTextRules::change_case_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("expected");

    // Upper mode uses full case mapping, so ß becomes "SS" and the name grows by one character.
    QTest::newRow("大写_ß变SS") << QStringLiteral("straße照片") << QStringLiteral("upper")
                                << QStringLiteral("STRASSE照片");
    // Letters above U+FFFF are mapped too.
    QTest::newRow("大写_非BMP字母") << QStringLiteral("𐐨x") << QStringLiteral("upper") << QStringLiteral("𐐀X");
    QTest::newRow("小写") << QStringLiteral("IMG_ÄÖ照片") << QStringLiteral("lower") << QStringLiteral("img_äö照片");
    // Lower mode maps İ to "i" plus combining dot U+0307, the full lowercase mapping, so one
    // character becomes two.
    QTest::newRow("小写_带点I") << QStringLiteral("İ") << QStringLiteral("lower") << QStringLiteral("i\u0307");
    QTest::newRow("首字母_hello world") << QStringLiteral("hello world") << QStringLiteral("title")
                                        << QStringLiteral("Hello World");
    // Title mode also lowercases the rest of each word, so "HELLO" becomes "Hello" and "wORLD"
    // becomes "World".
    QTest::newRow("首字母_HELLO wORLD") << QStringLiteral("HELLO wORLD") << QStringLiteral("title")
                                        << QStringLiteral("Hello World");
    // Any non-letter starts a new word, so the letter after an apostrophe or a digit is
    // capitalized.
    QTest::newRow("首字母_撇号后") << QStringLiteral("it's") << QStringLiteral("title") << QStringLiteral("It'S");
    QTest::newRow("首字母_数字后") << QStringLiteral("2nd file") << QStringLiteral("title")
                                   << QStringLiteral("2Nd File");
    // A CJK character also ends a word, so "abc" after "照片" becomes "Abc".
    QTest::newRow("首字母_汉字后") << QStringLiteral("照片abc") << QStringLiteral("title") << QStringLiteral("照片Abc");
    // Title mode uses titlecase forms: ǆ at a word start becomes ǅ, not the uppercase Ǆ.
    QTest::newRow("首字母_标题字母") << QStringLiteral("ǆemal ǅ") << QStringLiteral("title")
                                     << QStringLiteral("ǅemal ǅ");
    // The titlecase of ß is "Ss" and the ﬁ ligature expands to "Fi", so both words grow.
    QTest::newRow("首字母_ß与连字") << QStringLiteral("ß ﬁle") << QStringLiteral("title") << QStringLiteral("Ss File");
    // Deseret letters above U+FFFF get the same treatment: first letter upper, rest lower.
    QTest::newRow("首字母_非BMP字母") << QStringLiteral("𐐨𐐀 𐐨") << QStringLiteral("title") << QStringLiteral("𐐀𐐨 𐐀");
    // Camel mode splits on spaces, hyphens and underscores, lowercases the first word and
    // capitalizes the rest.
    QTest::newRow("驼峰_混合分隔") << QStringLiteral("hello world-foo_bar") << QStringLiteral("camel")
                                   << QStringLiteral("helloWorldFooBar");
    // The first word is lowercased even when it starts with a capital.
    QTest::newRow("驼峰_My File Name") << QStringLiteral("My File Name") << QStringLiteral("camel")
                                       << QStringLiteral("myFileName");
    // A leading separator makes the first word capitalized too, so "_draft_final" becomes
    // "DraftFinal".
    QTest::newRow("驼峰_开头分隔") << QStringLiteral("_draft_final") << QStringLiteral("camel")
                                   << QStringLiteral("DraftFinal");
    // A word made of digits stays as it is, and "IMG" as the first word becomes "img".
    QTest::newRow("驼峰_数字") << QStringLiteral("IMG 2024") << QStringLiteral("camel") << QStringLiteral("img2024");
    // Dots are not separators, so ".bak" stays attached to "File".
    QTest::newRow("驼峰_点不分割") << QStringLiteral("my file.bak") << QStringLiteral("camel")
                                   << QStringLiteral("myFile.bak");
    // The ideographic space separates words, trailing separators are dropped, and "DEF" becomes
    // "Def" because the rest of each word is lowercased.
    QTest::newRow("驼峰_全角空格与末尾分隔")
        << QStringLiteral("照片\u3000abc DEF--") << QStringLiteral("camel") << QStringLiteral("照片AbcDef");
    // An unrecognized case_type returns the name unchanged.
    QTest::newRow("未知类型不变") << QStringLiteral("Abc") << QStringLiteral("kebab") << QStringLiteral("Abc");
}

void TestTextRules::change_case()
{
    QFETCH(QString, name);
    QFETCH(QString, type);
    QFETCH(QString, expected);

    RenameEngine engine;
    CaseRule rule;
    rule.case_type = type;
    QCOMPARE(engine._apply_case(name, rule), expected);
}

// original_name is the item's full name, which supplies the extension and folder flag; name is the
// working stem the rule transforms.
void TestTextRules::prefix_suffix_data()
{
    QTest::addColumn<QString>("original_name");
    QTest::addColumn<bool>("is_folder");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QString>("position");
    QTest::addColumn<QString>("expected");

    // before_name wraps the stem without adding any extension.
    QTest::newRow("文件名前") << QStringLiteral("photo.JPG") << false << QStringLiteral("photo") << QStringLiteral("A_")
                              << QStringLiteral("_B") << QStringLiteral("before_name") << QStringLiteral("A_photo_B");
    // after_name appends the original extension after the suffix, lowercased: "photo.JPG" gives
    // "A_photo_B.jpg".
    QTest::newRow("扩展名前带扩展名") << QStringLiteral("photo.JPG") << false << QStringLiteral("photo")
                                      << QStringLiteral("A_") << QStringLiteral("_B") << QStringLiteral("after_name")
                                      << QStringLiteral("A_photo_B.jpg");
    // When the suffix already equals the lowercased extension, it is not appended a second time.
    QTest::newRow("扩展名前去掉重复扩展名")
        << QStringLiteral("photo.JPG") << false << QStringLiteral("photo") << QString() << QStringLiteral(".jpg")
        << QStringLiteral("after_name") << QStringLiteral("photo.jpg");
    // The working name already ends in ".jpg" and the suffix is ".jpg"; only the appended
    // extension is dropped, so two ".jpg" remain, not three.
    QTest::newRow("三连扩展名变两个") << QStringLiteral("照片.jpg") << false << QStringLiteral("照片.jpg") << QString()
                                      << QStringLiteral(".jpg") << QStringLiteral("after_name")
                                      << QStringLiteral("照片.jpg.jpg");
    // Folders get no extension appended even when their name contains a dot; prefix and suffix
    // wrap the whole name.
    QTest::newRow("扩展名前_文件夹不加") << QStringLiteral("相册.2023") << true << QStringLiteral("相册.2023")
                                         << QStringLiteral("新_") << QStringLiteral("_旧")
                                         << QStringLiteral("after_name") << QStringLiteral("新_相册.2023_旧");
    // A file without an extension just gets the prefix and suffix.
    QTest::newRow("扩展名前_无扩展名文件")
        << QStringLiteral("README") << false << QStringLiteral("README") << QStringLiteral("A") << QStringLiteral("B")
        << QStringLiteral("after_name") << QStringLiteral("AREADMEB");
    // Empty prefix and suffix leave the stem unchanged.
    QTest::newRow("前后缀皆空") << QStringLiteral("照片.png") << false << QStringLiteral("照片") << QString()
                                << QString() << QStringLiteral("before_name") << QStringLiteral("照片");
}

void TestTextRules::prefix_suffix()
{
    QFETCH(QString, original_name);
    QFETCH(bool, is_folder);
    QFETCH(QString, name);
    QFETCH(QString, prefix);
    QFETCH(QString, suffix);
    QFETCH(QString, position);
    QFETCH(QString, expected);

    RenameEngine engine;
    PrefixSuffixRule rule;
    rule.prefix = prefix;
    rule.suffix = suffix;
    rule.position = position;
    QCOMPARE(engine._apply_prefix_suffix(name, rule, file_item(original_name, is_folder)), expected);
}

// spaces controls collapsing and trimming of whitespace; dashes controls collapsing of hyphen and
// underscore runs.
void TestTextRules::char_clean_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("spaces");
    QTest::addColumn<bool>("dashes");
    QTest::addColumn<QString>("expected");

    QTest::newRow("双空格") << QStringLiteral("a  b") << true << true << QStringLiteral("a b");
    QTest::newRow("双下划线") << QStringLiteral("a__b") << true << true << QStringLiteral("a_b");
    // A run of two or more hyphens or underscores becomes one underscore, even when the run is all
    // hyphens.
    QTest::newRow("双连字符变下划线") << QStringLiteral("a--b") << true << true << QStringLiteral("a_b");
    QTest::newRow("混合连字符下划线") << QStringLiteral("a-_-b") << true << true << QStringLiteral("a_b");
    // A single hyphen is not a run and is kept.
    QTest::newRow("单个连字符保留") << QStringLiteral("a-b_c") << true << true << QStringLiteral("a-b_c");
    // Ideographic spaces count as whitespace, and the ends are trimmed.
    QTest::newRow("全角空格") << QStringLiteral("\u3000照片\u3000\u30002024\u3000") << true << false
                              << QStringLiteral("照片 2024");
    // Hyphens separated by spaces are separate single hyphens, so nothing collapses.
    QTest::newRow("空格之间的连字符不连") << QStringLiteral("a - - b") << true << true << QStringLiteral("a - - b");
    // With spaces off, the dash rule still applies but no trimming or space collapsing happens.
    QTest::newRow("关闭空白规范") << QStringLiteral(" a  b--c ") << false << true << QStringLiteral(" a  b_c ");
    QTest::newRow("关闭连字符规范") << QStringLiteral(" a  b--c ") << true << false << QStringLiteral("a b--c");
    // The leading "--" and the "___" each become "_", while the single trailing hyphen stays.
    QTest::newRow("连续多段") << QStringLiteral("--照片___2024-") << true << true << QStringLiteral("_照片_2024-");
}

void TestTextRules::char_clean()
{
    QFETCH(QString, name);
    QFETCH(bool, spaces);
    QFETCH(bool, dashes);
    QFETCH(QString, expected);

    RenameEngine engine;
    CharCleanRule rule;
    rule.normalize_spaces = spaces;
    rule.normalize_dashes = dashes;
    QCOMPARE(engine._apply_char_clean(name, rule), expected);
}

// Each row gives a name, the replacement for illegal characters and the expected result of
// _clean_illegal_chars.
void TestTextRules::clean_illegal_chars_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("replacement");
    QTest::addColumn<QString>("expected");

    // Each illegal character is replaced separately, not as a run.
    QTest::newRow("逐个替换") << QStringLiteral("a:b?c") << QStringLiteral("_") << QStringLiteral("a_b_c");
    // Five adjacent illegal characters give five replacements.
    QTest::newRow("连续两个非法字符") << QStringLiteral("照片<>*|\"") << QStringLiteral("_")
                                      << QStringLiteral("照片_____");
    // Control characters such as tab, newline and U+001F count as illegal.
    QTest::newRow("控制字符") << QStringLiteral("a\tb\nc") + QChar(0x1F) << QStringLiteral("_")
                              << QStringLiteral("a_b_c_");
    // An empty replacement deletes the illegal characters.
    QTest::newRow("空替换即删除") << QStringLiteral("a:b?c") << QString() << QStringLiteral("abc");
    // The replacement is inserted literally, with no escape or group handling.
    QTest::newRow("多字符替换原样插入") << QStringLiteral("a?b") << QStringLiteral("\\1[x]")
                                        << QStringLiteral("a\\1[x]b");
    // Slash and backslash are not among the characters replaced.
    QTest::newRow("斜杠不算非法") << QStringLiteral("a/b\\c") << QStringLiteral("_") << QStringLiteral("a/b\\c");
    // Reserved Windows device names get the replacement prepended, matched case-insensitively.
    QTest::newRow("保留名小写") << QStringLiteral("con") << QStringLiteral("_") << QStringLiteral("_con");
    // A reserved name followed by a dot and any suffix is also prefixed.
    QTest::newRow("保留名带点后缀") << QStringLiteral("CON.backup") << QStringLiteral("_")
                                    << QStringLiteral("_CON.backup");
    QTest::newRow("保留名LPT1") << QStringLiteral("LPT1") << QStringLiteral("_") << QStringLiteral("_LPT1");
    QTest::newRow("保留名混合大小写") << QStringLiteral("nUl.tar.gz") << QStringLiteral("_")
                                      << QStringLiteral("_nUl.tar.gz");
    // COM10 and COM0 are not treated as reserved, so they stay unchanged.
    QTest::newRow("COM10不是保留名") << QStringLiteral("COM10") << QStringLiteral("_") << QStringLiteral("COM10");
    QTest::newRow("COM0不是保留名") << QStringLiteral("COM0") << QStringLiteral("_") << QStringLiteral("COM0");
    // The reserved check runs after replacement: "AU:X" becomes "AUX" and then gets the prefix.
    QTest::newRow("替换后成为保留名") << QStringLiteral("AU:X") << QString() << QStringLiteral("_AUX");
    // The reserved check runs before trimming: "aux " does not match, and the trailing space is
    // trimmed afterwards.
    QTest::newRow("先判保留名后去空格") << QStringLiteral("aux ") << QStringLiteral("_") << QStringLiteral("aux");
    // ".con" does not match a reserved name, and its leading dot is stripped only afterwards,
    // giving "con".
    QTest::newRow("前导点在判定之后去掉") << QStringLiteral(".con") << QStringLiteral("_") << QStringLiteral("con");
    // Spaces and dots are stripped from both ends as a mixed run, so " . " on either side goes.
    QTest::newRow("两端空格和点") << QStringLiteral(" . 照片 . ") << QStringLiteral("_") << QStringLiteral("照片");
    // Only ASCII spaces are trimmed; ideographic spaces at the ends stay.
    QTest::newRow("全角空格不去") << QStringLiteral("\u3000照片\u3000") << QStringLiteral("_")
                                  << QStringLiteral("\u3000照片\u3000");
    // A "." inserted at the end by the replacement is then stripped by trimming.
    QTest::newRow("替换为点后被去掉") << QStringLiteral("照片?") << QStringLiteral(".") << QStringLiteral("照片");
}

void TestTextRules::clean_illegal_chars()
{
    QFETCH(QString, name);
    QFETCH(QString, replacement);
    QFETCH(QString, expected);

    RenameEngine engine;
    QCOMPARE(engine._clean_illegal_chars(name, replacement), expected);
}

// Each row gives a name, a separator, the strict flag and the expected result of _apply_swap.
void TestTextRules::swap_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("separator");
    QTest::addColumn<bool>("strict");
    QTest::addColumn<QString>("expected");

    const QString sep = QStringLiteral("--");
    // Two parts are swapped in both modes.
    QTest::newRow("两段_严格") << QStringLiteral("A--B") << sep << true << QStringLiteral("B--A");
    QTest::newRow("两段_宽松") << QStringLiteral("A--B") << sep << false << QStringLiteral("B--A");
    // Strict mode swaps only when there are exactly two parts; otherwise the name is unchanged.
    QTest::newRow("三段_严格不变") << QStringLiteral("A--B--C") << sep << true << QStringLiteral("A--B--C");
    // Non-strict mode swaps the first and last parts and keeps the middle ones in order.
    QTest::newRow("三段_宽松首尾互换") << QStringLiteral("A--B--C") << sep << false << QStringLiteral("C--B--A");
    QTest::newRow("四段_严格不变") << QStringLiteral("A--B--C--D") << sep << true << QStringLiteral("A--B--C--D");
    QTest::newRow("四段_宽松中间保序") << QStringLiteral("A--B--C--D") << sep << false << QStringLiteral("D--B--C--A");
    QTest::newRow("无分隔符_严格") << QStringLiteral("AB") << sep << true << QStringLiteral("AB");
    QTest::newRow("无分隔符_宽松") << QStringLiteral("AB") << sep << false << QStringLiteral("AB");
    // An empty first part still counts as a part, so "--B" becomes "B--".
    QTest::newRow("空首段_严格") << QStringLiteral("--B") << sep << true << QStringLiteral("B--");
    QTest::newRow("空首段_宽松") << QStringLiteral("--B") << sep << false << QStringLiteral("B--");
    // The separator is found left to right, so "A---B" splits into "A" and "-B" in both modes.
    QTest::newRow("三连字符_严格") << QStringLiteral("A---B") << sep << true << QStringLiteral("-B--A");
    QTest::newRow("三连字符_宽松") << QStringLiteral("A---B") << sep << false << QStringLiteral("-B--A");
    // A multi-character separator containing spaces is matched and kept as is.
    QTest::newRow("中文名与分隔符") << QStringLiteral("张三 - 报告") << QStringLiteral(" - ") << true
                                    << QStringLiteral("报告 - 张三");
    // A separator above U+FFFF works like any other.
    QTest::newRow("表情分隔符") << QStringLiteral("甲😀乙😀丙") << QStringLiteral("😀") << false
                                << QStringLiteral("丙😀乙😀甲");
    // An empty separator leaves the name unchanged.
    QTest::newRow("空分隔符不变") << QStringLiteral("A--B") << QString() << false << QStringLiteral("A--B");
}

void TestTextRules::swap()
{
    QFETCH(QString, name);
    QFETCH(QString, separator);
    QFETCH(bool, strict);
    QFETCH(QString, expected);

    RenameEngine engine;
    SwapRule rule;
    rule.separator = separator;
    rule.strict_mode = strict;
    QCOMPARE(engine._apply_swap(name, rule), expected);
}

QTEST_GUILESS_MAIN(TestTextRules)
#include "test_text_rules.moc"
