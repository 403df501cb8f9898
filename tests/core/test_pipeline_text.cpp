/*
 * Drives RenameEngine through table-driven text rules: each row sets up a fresh engine's
 * RenameRules through a stored lambda. The row then checks both apply_rules_to_file on one item
 * and preview_rename on a list, including the status key and error message the preview sets.
 * Further tests check that rules changed between two previews take effect on the second, and that
 * names coming out as they were keep sharing the QString data already held. They also check that
 * with no rule a file's extension alone is lowered while a folder's name is left whole.
 */
#include "core/rename_engine.h"

#include <QtTest>

#include <functional>

using RuleSetup = std::function<void(RenameRules&)>;
// Registering the std::function type lets a QTest column carry a lambda that edits the rules of
// the engine made in each row.
Q_DECLARE_METATYPE(RuleSetup)

// Text rules combined through the whole pipeline: rule order, the final cleaning pass, the
// extension decision and validation.
class TestPipelineText : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void preview_data();
    void preview();
    void rule_changes_between_passes_take_effect();
    void names_made_again_keep_their_text_data();
    void names_made_again_keep_their_text();
    void no_rule_lowers_the_extension_data();
    void no_rule_lowers_the_extension();
};

void TestPipelineText::preview_data()
{
    QTest::addColumn<QString>("original_name");
    QTest::addColumn<bool>("is_folder");
    QTest::addColumn<RuleSetup>("setup");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("message");

    const QString pending = QStringLiteral("pending");
    const QString error = QStringLiteral("error");

    // Case runs before the prefix is added, so "x" becomes "X" while the prefix "ab_" keeps its
    // own case, giving "ab_X.txt".
    QTest::newRow("先大写再加前缀") << QStringLiteral("x.txt") << false << RuleSetup([](RenameRules& r) {
        r.case_.enabled = true;
        r.case_.case_type = QStringLiteral("upper");
        r.prefix_suffix.enabled = true;
        r.prefix_suffix.prefix = QStringLiteral("ab_");
    }) << QStringLiteral("ab_X.txt") << pending
                                    << QString();
    // Deleting the extension first leaves "photo", and the later prefix step does not bring ".jpg"
    // back.
    QTest::newRow("删除扩展名再加前缀") << QStringLiteral("photo.jpg") << false << RuleSetup([](RenameRules& r) {
        r.delete_.enabled = true;
        r.delete_.delete_type = QStringLiteral("extension");
        r.prefix_suffix.enabled = true;
        r.prefix_suffix.prefix = QStringLiteral("X");
    }) << QStringLiteral("Xphoto") << pending
                                        << QString();
    // With only cleaning enabled its defaults replace the colon, "a:b.txt" becoming "a_b.txt".
    QTest::newRow("清除非法字符后加扩展名")
        << QStringLiteral("a:b.txt") << false << RuleSetup([](RenameRules& r) { r.char_clean.enabled = true; })
        << QStringLiteral("a_b.txt") << pending << QString();
    // With remove_illegal off, the colon survives: apply_rules_to_file still returns "a:b.txt",
    // and the preview marks the item as an error with the illegal-character message.
    QTest::newRow("不清除非法字符则报错") << QStringLiteral("a:b.txt") << false << RuleSetup([](RenameRules& r) {
        r.char_clean.enabled = true;
        r.char_clean.remove_illegal = false;
    }) << QStringLiteral("a:b.txt") << error
                                          << QStringLiteral("包含非法字符");
    // With keep_extension off, the delete rule's result carries no extension, so "a.txt" ends as
    // "a".
    QTest::newRow("删除规则不保留扩展名") << QStringLiteral("a.txt") << false << RuleSetup([](RenameRules& r) {
        r.delete_.enabled = true;
        r.delete_.keep_extension = false;
    }) << QStringLiteral("a") << pending << QString();
    // after_name puts prefix and suffix around the base only; the extension is added once after
    // them, lowered from "JPG".
    QTest::newRow("加在扩展名前不重复扩展名") << QStringLiteral("photo.JPG") << false << RuleSetup([](RenameRules& r) {
        r.prefix_suffix.enabled = true;
        r.prefix_suffix.position = QStringLiteral("after_name");
        r.prefix_suffix.prefix = QStringLiteral("A_");
        r.prefix_suffix.suffix = QStringLiteral("_B");
    }) << QStringLiteral("A_photo_B.jpg") << pending
                                              << QString();
    // A suffix equal to the lowered extension is not doubled, so one ".jpg" remains.
    QTest::newRow("后缀即扩展名只留一个") << QStringLiteral("照片.JPG") << false << RuleSetup([](RenameRules& r) {
        r.prefix_suffix.enabled = true;
        r.prefix_suffix.position = QStringLiteral("after_name");
        r.prefix_suffix.suffix = QStringLiteral(".jpg");
    }) << QStringLiteral("照片.jpg") << pending
                                          << QString();
    // The replace rule sees the text the suffix added, so "_终稿" becomes "_定稿" before the extension
    // returns.
    QTest::newRow("加在扩展名前后再替换") << QStringLiteral("报告.pdf") << false << RuleSetup([](RenameRules& r) {
        r.prefix_suffix.enabled = true;
        r.prefix_suffix.position = QStringLiteral("after_name");
        r.prefix_suffix.suffix = QStringLiteral("_终稿");
        r.replace.enabled = true;
        r.replace.find_text = QStringLiteral("终稿");
        r.replace.replace_text = QStringLiteral("定稿");
    }) << QStringLiteral("报告_定稿.pdf") << pending
                                          << QString();
    // For a folder nothing counts as an extension, so the suffix goes after the whole name
    // "相册.2023".
    QTest::newRow("文件夹加在扩展名前") << QStringLiteral("相册.2023") << true << RuleSetup([](RenameRules& r) {
        r.prefix_suffix.enabled = true;
        r.prefix_suffix.position = QStringLiteral("after_name");
        r.prefix_suffix.suffix = QStringLiteral("_备份");
    }) << QStringLiteral("相册.2023_备份")
                                        << pending << QString();
    // Only the part after the last dot is the extension; with no rule and a lowercase extension
    // the name comes back whole.
    QTest::newRow("无规则的多点文件名") << QStringLiteral("report.final.pdf") << false << RuleSetup([](RenameRules&) {})
                                        << QStringLiteral("report.final.pdf") << pending << QString();
    // A dot brought in by the replacement stays in the base, and the original ".txt" is still
    // appended after it.
    QTest::newRow("替换出点仍加扩展名") << QStringLiteral("照片.txt") << false << RuleSetup([](RenameRules& r) {
        r.replace.enabled = true;
        r.replace.find_text = QStringLiteral("照片");
        r.replace.replace_text = QStringLiteral("照片.v2");
    }) << QStringLiteral("照片.v2.txt") << pending
                                        << QString();
    // Removing every digit leaves an empty base; for a file the extension alone still makes a
    // pending name.
    QTest::newRow("删光数字只剩扩展名") << QStringLiteral("123.txt") << false << RuleSetup([](RenameRules& r) {
        r.delete_.enabled = true;
        r.delete_.delete_type = QStringLiteral("numbers");
    }) << QStringLiteral(".txt") << pending
                                        << QString();
    // A folder has no extension to fall back on, so deleting all of its text gives an empty name,
    // which the preview reports as an error.
    QTest::newRow("文件夹删光中文为空") << QStringLiteral("新建文件夹") << true << RuleSetup([](RenameRules& r) {
        r.delete_.enabled = true;
        r.delete_.delete_type = QStringLiteral("chinese");
    }) << QString() << error << QStringLiteral("文件名不能为空");
    // The cleaning pass puts an underscore before a Windows reserved base such as "con".
    QTest::newRow("清除时给保留名加下划线")
        << QStringLiteral("con.txt") << false << RuleSetup([](RenameRules& r) { r.char_clean.enabled = true; })
        << QStringLiteral("_con.txt") << pending << QString();
    // Without cleaning, lowering "CON" yields a reserved base; the error message names it in
    // capitals though the new name is lower case.
    QTest::newRow("小写得到保留名") << QStringLiteral("CON.txt") << false << RuleSetup([](RenameRules& r) {
        r.case_.enabled = true;
        r.case_.case_type = QStringLiteral("lower");
    }) << QStringLiteral("con.txt") << error
                                    << QStringLiteral("'CON' 是Windows保留名称");
    // Title case runs first, then cleaning collapses the double space and turns "--" into "_", and
    // the extension is lowered: "My File_Draft.txt".
    QTest::newRow("首字母大写后字符清理")
        << QStringLiteral("my  file--draft.TXT") << false << RuleSetup([](RenameRules& r) {
               r.case_.enabled = true;
               r.case_.case_type = QStringLiteral("title");
               r.char_clean.enabled = true;
           })
        << QStringLiteral("My File_Draft.txt") << pending << QString();
    // With dash normalising off the "--" stays, and an empty illegal-character replacement deletes
    // the "?" instead of substituting a character.
    QTest::newRow("交换后清除非法字符") << QStringLiteral("甲--乙?.doc") << false << RuleSetup([](RenameRules& r) {
        r.swap.enabled = true;
        r.char_clean.enabled = true;
        r.char_clean.normalize_dashes = false;
        r.char_clean.illegal_char_replacement = QString();
    }) << QStringLiteral("乙--甲.doc") << pending
                                        << QString();
}

void TestPipelineText::preview()
{
    QFETCH(QString, original_name);
    QFETCH(bool, is_folder);
    QFETCH(RuleSetup, setup);
    QFETCH(QString, expected);
    QFETCH(QString, status);
    QFETCH(QString, message);

    RenameEngine engine;
    setup(engine.rules);
    // The folder in the path does not exist, so only names are involved; of the constructor's
    // trailing arguments only the last, the folder flag, varies between rows.
    const FileItem item(QStringLiteral("/nonexistent-kestrune/") + original_name, original_name, {}, 0, {}, {}, {},
                        true, ItemStatus::Pending, is_folder);
    // apply_rules_to_file gives only the raw name; status and message come from preview_rename's
    // validation, checked below.
    QCOMPARE(engine.apply_rules_to_file(item, 0), expected);

    FileItemList items{item};
    engine.preview_rename(items);
    QCOMPARE(items.at(0).new_name, expected);
    QCOMPARE(status_key(items.at(0).status), status);
    QCOMPARE(items.at(0).error_message(), message);
}

void TestPipelineText::rule_changes_between_passes_take_effect()
{
    RenameEngine engine;
    engine.rules.replace.enabled = true;
    engine.rules.replace.use_regex = true;
    // The pattern captures a run of digits and the replacement puts it in brackets through the
    // backreference "\1".
    engine.rules.replace.find_text = QStringLiteral("(\\d+)");
    engine.rules.replace.replace_text = QStringLiteral("[\\1]");

    // The second name ends in a full-width digit, which the test expects the engine's "\d" to
    // match too, giving "照片[３].jpg".
    FileItemList items{FileItem(QStringLiteral("/nonexistent-kestrune/照片12.jpg"), QStringLiteral("照片12.jpg")),
                       FileItem(QStringLiteral("/nonexistent-kestrune/照片３.jpg"), QStringLiteral("照片３.jpg"))};
    engine.preview_rename(items);
    QCOMPARE(items.at(0).new_name, QStringLiteral("照片[12].jpg"));
    QCOMPARE(items.at(1).new_name, QStringLiteral("照片[３].jpg"));

    // The same engine gets a new pattern and replacement; the second preview must use them, not
    // the pattern of the first pass.
    engine.rules.replace.find_text = QStringLiteral("照片");
    // "\g<0>" stands for the whole match, so "照片" becomes "图照片".
    engine.rules.replace.replace_text = QStringLiteral("图\\g<0>");
    engine.preview_rename(items);
    QCOMPARE(items.at(0).new_name, QStringLiteral("图照片12.jpg"));
    QCOMPARE(items.at(1).new_name, QStringLiteral("图照片３.jpg"));
}

void TestPipelineText::names_made_again_keep_their_text_data()
{
    QTest::addColumn<QString>("original_name");
    QTest::addColumn<QString>("find_text"); // a replace rule's plain text
    QTest::addColumn<QString>("expected");

    // A find text that never occurs leaves the name as it was.
    QTest::newRow("规则不改名字") << QStringLiteral("照片 第1张.jpg") << QStringLiteral("视频")
                                  << QStringLiteral("照片 第1张.jpg");
    // The rule changes nothing, but the extension is still lowered, so a new string is expected
    // here.
    QTest::newRow("扩展名大小写不同") << QStringLiteral("IMG_1000.JPG") << QStringLiteral("视频")
                                      << QStringLiteral("IMG_1000.jpg");
    QTest::newRow("改了名字") << QStringLiteral("照片 第1张.jpg") << QStringLiteral("照片")
                              << QStringLiteral(" 第1张.jpg");
    QTest::newRow("无扩展名") << QStringLiteral("README") << QStringLiteral("视频") << QStringLiteral("README");
}

// A pass that makes a name as it was keeps the text the item holds: an unchanged name shares the
// original's text, and a name the next pass makes again stays the one the list already holds.
void TestPipelineText::names_made_again_keep_their_text()
{
    QFETCH(QString, original_name);
    QFETCH(QString, find_text);
    QFETCH(QString, expected);

    RenameEngine engine;
    engine.rules.replace.enabled = true;
    engine.rules.replace.find_text = find_text;
    engine.rules.replace.replace_text = QString();
    FileItemList items{FileItem(QStringLiteral("/nonexistent-kestrune/") + original_name, original_name)};
    engine.preview_rename(items);
    QCOMPARE(items.at(0).new_name, expected);
    // Only a name that came out unchanged is expected to point at the same character data as
    // original_name.
    if (expected == original_name) {
        QCOMPARE(items.at(0).new_name.constData(), items.at(0).original_name.constData());
    }

    const FileItemList first_pass = items; // shares the texts, as the window's pass copies a list
    engine.preview_rename(items);          // the same rules again
    QCOMPARE(items.at(0).new_name, expected);
    // Equal data pointers show the second pass kept the string the list already held instead of
    // storing an equal new one.
    QCOMPARE(items.at(0).new_name.constData(), first_pass.at(0).new_name.constData());
}

void TestPipelineText::no_rule_lowers_the_extension_data()
{
    QTest::addColumn<QString>("original_name");
    QTest::addColumn<bool>("is_folder");
    QTest::addColumn<QString>("expected");

    QTest::newRow("小写扩展名不变") << QStringLiteral("照片 第1张.jpg") << false << QStringLiteral("照片 第1张.jpg");
    QTest::newRow("大写扩展名") << QStringLiteral("IMG_1000.JPG") << false << QStringLiteral("IMG_1000.jpg");
    // Only the part after the last dot is lowered; "TAR" belongs to the base.
    QTest::newRow("only the last part") << QStringLiteral("ARCHIVE.TAR.GZ") << false
                                        << QStringLiteral("ARCHIVE.TAR.gz");
    QTest::newRow("无扩展名") << QStringLiteral("README") << false << QStringLiteral("README");
    // A name whose only dot is its first character has no extension to lower.
    QTest::newRow("hidden file") << QStringLiteral(".PROFILE") << false << QStringLiteral(".PROFILE");
    QTest::newRow("non-ASCII upper case") << QStringLiteral("备份.ÄÖ") << false << QStringLiteral("备份.äö");
    QTest::newRow("lowers to a longer text") << QStringLiteral("X.İ") << false << QStringLiteral("X.i\u0307");
    // A folder's name is left whole, so its upper-case ending stays.
    QTest::newRow("文件夹不改扩展名") << QStringLiteral("相册.JPG") << true << QStringLiteral("相册.JPG");
}

// With no rule a file keeps its base and takes its extension in lower case; a name that comes out
// as it was shares the original's text.
void TestPipelineText::no_rule_lowers_the_extension()
{
    QFETCH(QString, original_name);
    QFETCH(bool, is_folder);
    QFETCH(QString, expected);

    RenameEngine engine;
    // Only the path, name and the folder flag in the last argument vary; the other arguments stay
    // at the values the pipeline rows use.
    FileItemList items{FileItem(QStringLiteral("/nonexistent-kestrune/") + original_name, original_name, {}, 0, {}, {},
                                {}, true, ItemStatus::Pending, is_folder)};
    engine.preview_rename(items);
    QCOMPARE(items.at(0).new_name, expected);
    if (expected == original_name) {
        QCOMPARE(items.at(0).new_name.constData(), items.at(0).original_name.constData());
    }
}

QTEST_GUILESS_MAIN(TestPipelineText)
#include "test_pipeline_text.moc"
