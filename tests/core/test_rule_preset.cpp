/*
 * Tests the JSON preset format for rename rules: to_json writes a RenameRules value, from_json and
 * load read one back, save writes it to a file, and first_difference names the first key where two
 * rule sets differ. Rule sets are compared by their written JSON through the local written helper,
 * so every field the writer emits takes part in each comparison. changed_rules gives a value with
 * every field moved off its default, so a field that is skipped on the way out or back shows up in
 * the round trips. QtTest runs each data-driven slot once per row of the _data slot with the same
 * name.
 */
#include "core/rule_preset.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

// QTEST_GUILESS_MAIN at the end runs these slots as test cases, and each _data slot supplies the
// rows for the slot whose name it extends.
class TestRulePreset : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void writes_every_field_data();
    void writes_every_field();
    void round_trip_keeps_every_field();
    void absent_members_and_fields_keep_defaults();
    void rejects_bad_presets_data();
    void rejects_bad_presets();
    void file_round_trip();
    void unreadable_file_fails();
    void first_difference_names_the_key_data();
    void first_difference_names_the_key();
};

namespace {

// Every field set away from its default, so that a field the reader skips shows in the round trip.
RenameRules changed_rules()
{
    RenameRules r;
    r.replace.enabled = true;
    r.replace.rule_type = QStringLiteral("替换");
    r.replace.find_text = QStringLiteral("(\\d+)");
    r.replace.replace_text = QStringLiteral("第\\1集");
    r.replace.case_sensitive = false;
    r.replace.whole_word = true;
    r.replace.use_regex = true;
    r.replace.replace_in_name = QStringLiteral("full");
    r.prefix_suffix.enabled = true;
    r.prefix_suffix.rule_type = QStringLiteral("ps");
    r.prefix_suffix.prefix = QStringLiteral("前缀_");
    r.prefix_suffix.suffix = QStringLiteral("_后缀");
    r.prefix_suffix.position = QStringLiteral("after_name");
    r.delete_.enabled = true;
    r.delete_.rule_type = QStringLiteral("del");
    r.delete_.delete_type = QStringLiteral("position");
    r.delete_.delete_text = QStringLiteral("副本");
    r.delete_.start_position = 2;
    // Read back directly in round_trip_keeps_every_field, so a reader that clamps or drops this
    // count fails there as well as in the JSON comparison.
    r.delete_.char_count = 9999;
    r.delete_.keep_extension = false;
    r.case_.enabled = true;
    r.case_.rule_type = QStringLiteral("c");
    r.case_.case_type = QStringLiteral("camel");
    r.numbering.enabled = true;
    r.numbering.rule_type = QStringLiteral("n");
    // Negative start and step check that signed integers survive the trip unchanged.
    r.numbering.start_number = -9999;
    r.numbering.step = -3;
    // Ten is the largest padding accepted, since eleven is rejected in rejects_bad_presets_data.
    r.numbering.padding = 10;
    r.numbering.position = QStringLiteral("after_name");
    // An empty separator still has to differ from the default, because the round-trip check
    // requires every written field to differ.
    r.numbering.separator = QString();
    r.numbering.use_existing_order = false;
    r.datetime.enabled = true;
    r.datetime.rule_type = QStringLiteral("d");
    r.datetime.time_source = QStringLiteral("accessed");
    r.datetime.date_format = QStringLiteral("%Y年%m月%d日");
    r.datetime.time_format = QStringLiteral("%H时");
    r.datetime.position = QStringLiteral("after_name");
    r.datetime.separator = QStringLiteral("-");
    r.datetime.include_time = true;
    r.char_clean.enabled = true;
    r.char_clean.rule_type = QStringLiteral("cc");
    r.char_clean.remove_illegal = false;
    // The C++ escape gives two characters, a backslash and n, not a newline, so the JSON writer
    // has to escape the backslash.
    r.char_clean.illegal_char_replacement = QStringLiteral("\\n");
    r.char_clean.normalize_spaces = false;
    r.char_clean.normalize_dashes = false;
    r.chinese_number.enabled = true;
    r.chinese_number.rule_type = QStringLiteral("cn");
    r.exif.enabled = true;
    r.exif.rule_type = QStringLiteral("e");
    r.exif.exif_fields = QStringList{QStringLiteral("Model")};
    r.exif.date_format = QStringLiteral("%y");
    r.exif.time_format = QStringLiteral("%M");
    r.exif.separator = QStringLiteral("·");
    r.exif.include_time = false;
    r.exif.field_order = QStringList{QStringLiteral("custom"), QStringLiteral("camera"), QStringLiteral("time")};
    r.exif.include_date = false;
    r.exif.include_time_field = false;
    r.exif.include_camera = true;
    r.exif.include_original = false;
    r.exif.include_created = true;
    r.exif.include_modified = true;
    r.exif.include_custom = true;
    r.exif.custom_name = QStringLiteral("旅行");
    r.exif.date_source = QStringLiteral("modified");
    r.exif.supported_extensions = QStringList{QStringLiteral(".heic")};
    r.excel_import.enabled = true;
    r.excel_import.rule_type = QStringLiteral("x");
    r.excel_import.excel_path = QStringLiteral("/tmp/映射.xlsx");
    r.excel_import.source_column = 3;
    // Column 9 round-trips while 10 is rejected in rejects_bad_presets_data, so this sits at the
    // top of the accepted range.
    r.excel_import.target_column = 9;
    r.excel_import.header_row = false;
    // Two entries, one with non-ASCII keys, so the map is written and read as a JSON object rather
    // than as a single pair.
    r.excel_import.mapping = {{QStringLiteral("旧"), QStringLiteral("新")}, {QStringLiteral("a"), QStringLiteral("b")}};
    r.new_name.enabled = true;
    r.new_name.rule_type = QStringLiteral("nn");
    r.new_name.new_name_text = QStringLiteral("相册");
    r.new_name.use_numbering = true;
    r.new_name.numbering_type = QStringLiteral("random");
    r.new_name.number_start = 99999;
    r.new_name.number_step = 7;
    // One is the smallest accepted number_padding, since zero is rejected in
    // rejects_bad_presets_data.
    r.new_name.number_padding = 1;
    r.new_name.number_direction = QStringLiteral("desc");
    r.new_name.number_position = QStringLiteral("start");
    r.new_name.number_separator = QStringLiteral(" ");
    r.swap.enabled = true;
    r.swap.rule_type = QStringLiteral("s");
    r.swap.separator = QStringLiteral(" - ");
    r.swap.strict_mode = false;
    return r;
}

// Builds the expected key list for one member: the two keys every rule carries, enabled and
// rule_type, followed by the names in own. For example, "prefix suffix position" yields five
// names. The split is on single spaces, so own must not have doubled or edge spaces, or empty
// names would appear.
QStringList field_names(const char* own)
{
    return QStringLiteral("enabled rule_type %1").arg(QLatin1String(own)).split(QLatin1Char(' '));
}

// Turns rules into bytes and parses them back into an object, so that two rule sets compare as
// JSON objects. Invalid bytes would give an empty object rather than an error.
QJsonObject written(const RenameRules& rules)
{
    return QJsonDocument::fromJson(rule_preset::to_json(rules)).object();
}

} // namespace

// The member column holds the JSON key, which is not always the C++ member name: delete and case
// here, delete_ and case_ in RenameRules.
void TestRulePreset::writes_every_field_data()
{
    QTest::addColumn<QString>("member");
    QTest::addColumn<QStringList>("fields");

    QTest::newRow("replace") << "replace"
                             << field_names(
                                    "find_text replace_text case_sensitive whole_word use_regex replace_in_name");
    QTest::newRow("prefix_suffix") << "prefix_suffix" << field_names("prefix suffix position");
    QTest::newRow("delete") << "delete"
                            << field_names("delete_type delete_text start_position char_count keep_extension");
    QTest::newRow("case") << "case" << field_names("case_type");
    QTest::newRow("numbering") << "numbering"
                               << field_names("start_number step padding position separator use_existing_order");
    QTest::newRow("datetime") << "datetime"
                              << field_names("time_source date_format time_format position separator include_time");
    QTest::newRow("char_clean") << "char_clean"
                                << field_names(
                                       "remove_illegal illegal_char_replacement normalize_spaces normalize_dashes");
    QTest::newRow("chinese_number") << "chinese_number" << field_names("convert_mode");
    QTest::newRow("exif") << "exif"
                          << field_names("exif_fields date_format time_format separator include_time field_order "
                                         "include_date include_time_field include_camera include_original "
                                         "include_created include_modified include_custom custom_name date_source "
                                         "supported_extensions");
    QTest::newRow("excel_import") << "excel_import"
                                  << field_names("excel_path source_column target_column header_row mapping");
    QTest::newRow("new_name") << "new_name"
                              << field_names("new_name_text use_numbering numbering_type number_start number_step "
                                             "number_padding number_direction number_position number_separator");
    QTest::newRow("swap") << "swap" << field_names("separator strict_mode");
}

void TestRulePreset::writes_every_field()
{
    QFETCH(QString, member);
    QFETCH(QStringList, fields);

    // Defaults are written, so the key set does not depend on field values. The size of 12 matches
    // the twelve rows, so an extra or missing member fails even though each row checks only one
    // member.
    const QJsonObject top = written(RenameRules());
    QCOMPARE(top.size(), 12);
    QVERIFY(top.value(member).isObject());
    QStringList keys = top.value(member).toObject().keys();
    // Sorting both sides makes this a check on the set of keys, not on the order in which they are
    // written.
    keys.sort();
    fields.sort();
    QCOMPARE(keys, fields);
}

// First proves that changed_rules moves every written field off its default, then reads the
// written bytes back and requires the result to write the same JSON.
void TestRulePreset::round_trip_keeps_every_field()
{
    const RenameRules original = changed_rules();
    const QJsonObject changed = written(original);
    const QJsonObject defaults = written(RenameRules());

    // Every field differs from its default, so a field that is not read back would show here.
    for (auto member = changed.constBegin(); member != changed.constEnd(); ++member) {
        const QJsonObject fields = member.value().toObject();
        const QJsonObject default_fields = defaults.value(member.key()).toObject();
        for (auto field = fields.constBegin(); field != fields.constEnd(); ++field) {
            if (member.key() == QLatin1String("chinese_number") && field.key() == QLatin1String("convert_mode")) {
                continue; // its only allowed value is the default
            }
            // The message names the offending field as member.field, for example swap.strict_mode.
            QVERIFY2(field.value() != default_fields.value(field.key()),
                     qPrintable(member.key() + QLatin1Char('.') + field.key()));
        }
    }

    const RulePresetResult read = rule_preset::from_json(rule_preset::to_json(original));
    QVERIFY2(read.success, qPrintable(read.message));
    QVERIFY(read.message.isEmpty());
    QCOMPARE(written(read.rules), changed);
    // These direct checks read values out of the struct itself, including the members whose C++
    // names differ from their JSON keys, on top of the JSON comparison.
    QCOMPARE(read.rules.delete_.char_count, 9999);
    QCOMPARE(read.rules.case_.case_type, QStringLiteral("camel"));
    QCOMPARE(read.rules.excel_import.mapping.value(QStringLiteral("旧")), QStringLiteral("新"));
}

void TestRulePreset::absent_members_and_fields_keep_defaults()
{
    // numbering gives only two fields, case is an empty object, and replace gives one field. Every
    // field not named, and every member left out, must come back at its RenameRules default.
    const RulePresetResult read = rule_preset::from_json(
        R"({"numbering": {"enabled": true, "padding": 5}, "case": {}, "replace": {"find_text": "副本"}})");
    QVERIFY2(read.success, qPrintable(read.message));

    RenameRules expected;
    expected.numbering.enabled = true;
    expected.numbering.padding = 5;
    expected.replace.find_text = QStringLiteral("副本");
    QCOMPARE(written(read.rules), written(expected));

    // An empty object is a valid preset equal to the defaults.
    const RulePresetResult empty = rule_preset::from_json("{}");
    QVERIFY(empty.success);
    QCOMPARE(written(empty.rules), written(RenameRules()));
}

// Each row pairs bad input with text the error message must contain: the member name for a bad
// member, member.field for a bad field, or JSON when the document cannot be used as an object.
void TestRulePreset::rejects_bad_presets_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("named");

    QTest::newRow("不是JSON") << QByteArray("{\"case\": ") << QStringLiteral("JSON");
    // Valid JSON whose top level is an array is rejected like unparsable text.
    QTest::newRow("顶层是数组") << QByteArray("[]") << QStringLiteral("JSON");
    QTest::newRow("未知的规则") << QByteArray(R"({"rotate": {}})") << QStringLiteral("rotate");
    // Only JSON keys are accepted, so the C++ member name delete_ counts as an unknown rule.
    QTest::newRow("C++成员名不是键") << QByteArray(R"({"delete_": {}})") << QStringLiteral("delete_");
    QTest::newRow("未知的字段") << QByteArray(R"({"replace": {"find": "x"}})") << QStringLiteral("replace.find");
    QTest::newRow("规则值不是对象") << QByteArray(R"({"swap": true})") << QStringLiteral("swap");
    QTest::newRow("布尔写成文本") << QByteArray(R"({"replace": {"use_regex": "true"}})")
                                  << QStringLiteral("replace.use_regex");
    QTest::newRow("文本写成数字") << QByteArray(R"({"prefix_suffix": {"prefix": 1}})")
                                  << QStringLiteral("prefix_suffix.prefix");
    QTest::newRow("整数写成文本") << QByteArray(R"({"numbering": {"start_number": "1"}})")
                                  << QStringLiteral("numbering.start_number");
    // Integers must be whole, so 1.5 is rejected rather than truncated.
    QTest::newRow("整数带小数") << QByteArray(R"({"numbering": {"step": 1.5}})") << QStringLiteral("numbering.step");
    QTest::newRow("位数超出上限") << QByteArray(R"({"numbering": {"padding": 11}})")
                                  << QStringLiteral("numbering.padding");
    QTest::newRow("位数为零") << QByteArray(R"({"new_name": {"number_padding": 0}})")
                              << QStringLiteral("new_name.number_padding");
    // 1e12 is a whole number far past int range. It must still be rejected under
    // numbering.padding, like 11.
    QTest::newRow("巨大的位数") << QByteArray(R"({"numbering": {"padding": 1e12}})")
                                << QStringLiteral("numbering.padding");
    QTest::newRow("未知的大小写") << QByteArray(R"({"case": {"case_type": "UPPER"}})")
                                  << QStringLiteral("case.case_type");
    QTest::newRow("未知的删除方式") << QByteArray(R"({"delete": {"delete_type": "all"}})")
                                    << QStringLiteral("delete.delete_type");
    QTest::newRow("未知的时间来源") << QByteArray(R"({"datetime": {"time_source": "exif"}})")
                                    << QStringLiteral("datetime.time_source");
    QTest::newRow("未知的位置") << QByteArray(R"({"prefix_suffix": {"position": "middle"}})")
                                << QStringLiteral("prefix_suffix.position");
    // Every entry of field_order is checked against the known parts, and gps is not one of them.
    QTest::newRow("字段顺序含未知部分") << QByteArray(R"({"exif": {"field_order": ["date", "gps"]}})")
                                        << QStringLiteral("exif.field_order");
    QTest::newRow("列表里有数字") << QByteArray(R"({"exif": {"supported_extensions": [".jpg", 3]}})")
                                  << QStringLiteral("exif.supported_extensions");
    QTest::newRow("映射值不是文本") << QByteArray(R"({"excel_import": {"mapping": {"a": 1}}})")
                                    << QStringLiteral("excel_import.mapping");
    QTest::newRow("列号超出J") << QByteArray(R"({"excel_import": {"target_column": 10}})")
                               << QStringLiteral("excel_import.target_column");
    // The bad field comes after a valid member, so the reader must carry on past good members and
    // report the later error.
    QTest::newRow("错误在有效规则之后") << QByteArray(R"({"case": {"enabled": true}, "swap": {"strict_mode": 1}})")
                                        << QStringLiteral("swap.strict_mode");
}

void TestRulePreset::rejects_bad_presets()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, named);

    const RulePresetResult read = rule_preset::from_json(json);
    QVERIFY(!read.success);
    // The message is printed on failure, so a wrong message shows what the reader actually said.
    QVERIFY2(read.message.contains(named), qPrintable(read.message));
    // A failed read hands back no half-applied rules.
    QCOMPARE(written(read.rules), written(RenameRules()));
}

// Saves under a non-ASCII file name in a temporary directory, which is removed with dir. The file
// is loaded back, then overwritten with a preset that has a number where text belongs, to check
// that load names both the path and the field.
void TestRulePreset::file_round_trip()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("我的规则.json"));
    const RulePresetSaveResult saved = rule_preset::save(changed_rules(), path);
    QVERIFY2(saved.success, qPrintable(saved.message));

    const RulePresetResult read = rule_preset::load(path);
    QVERIFY2(read.success, qPrintable(read.message));
    QCOMPARE(written(read.rules), written(changed_rules()));

    QFile broken(path);
    QVERIFY(broken.open(QIODevice::WriteOnly));
    broken.write(R"({"case": {"case_type": 3}})");
    broken.close();
    const RulePresetResult bad = rule_preset::load(path);
    QVERIFY(!bad.success);
    QVERIFY(bad.message.contains(path));
    QVERIFY(bad.message.contains(QStringLiteral("case.case_type")));
}

// A missing file must fail with its path in the message. Saving into a directory that does not
// exist must fail with some message, which shows that save does not create the directory.
void TestRulePreset::unreadable_file_fails()
{
    QTemporaryDir dir;
    const QString missing = dir.filePath(QStringLiteral("不存在.json"));
    const RulePresetResult read = rule_preset::load(missing);
    QVERIFY(!read.success);
    QVERIFY(read.message.contains(missing));

    const RulePresetSaveResult saved =
        rule_preset::save(RenameRules(), dir.filePath(QStringLiteral("无此目录/a.json")));
    QVERIFY(!saved.success);
    QVERIFY(!saved.message.isEmpty());
}

// Each row is read over the defaults and compared with plain defaults. The key is the expected
// first differing member.field, or an empty key when nothing differs.
void TestRulePreset::first_difference_names_the_key_data()
{
    QTest::addColumn<QByteArray>("other"); // read over the defaults
    QTest::addColumn<QString>("key");
    QTest::newRow("相同") << QByteArray("{}") << QString();
    QTest::newRow("一个字段") << QByteArray(R"({"swap": {"separator": "~"}})") << QStringLiteral("swap.separator");
    // Both fields differ from their defaults. swap comes first in the JSON, yet delete is
    // expected, so first_difference walks the rules in its own fixed order, not in document order.
    QTest::newRow("按规则顺序取第一个") << QByteArray(
                                               R"({"swap": {"strict_mode": false}, "delete": {"char_count": 3}})")
                                        << QStringLiteral("delete.char_count");
    // A changed list or map names the field itself, not an entry inside it.
    QTest::newRow("列表") << QByteArray(R"({"exif": {"field_order": ["original", "date"]}})")
                          << QStringLiteral("exif.field_order");
    QTest::newRow("映射") << QByteArray(R"({"excel_import": {"mapping": {"旧": "新"}}})")
                          << QStringLiteral("excel_import.mapping");
}

void TestRulePreset::first_difference_names_the_key()
{
    QFETCH(QByteArray, other);
    QFETCH(QString, key);
    const RulePresetResult read = rule_preset::from_json(other);
    QVERIFY2(read.success, qPrintable(read.message));
    QCOMPARE(rule_preset::first_difference(RenameRules(), read.rules), key);
    // Swapping the arguments must give the same key, so the result does not depend on which side
    // holds the defaults.
    QCOMPARE(rule_preset::first_difference(read.rules, RenameRules()), key);
}

// Runs the tests with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestRulePreset)
#include "test_rule_preset.moc"
