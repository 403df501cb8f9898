/*
 * Builds one fixed table per rule option that pairs each key stored in rule records and presets
 * with the label its combo box shows, and gives two lookups over any table. Each accessor returns
 * a reference to a function-local static table, built on its first call and kept until the program
 * ends, so callers may hold the reference. keys() lists a table's keys in order, which rule_preset
 * uses as the values a preset may give a field. label_of() maps a stored key back to its label.
 */
#include "core/rule_options.h"

namespace rule_options {

namespace {

// Turns one of the header's ASCII key constants into a QString through QLatin1String, so the table
// key matches, character for character, the constant that the rename code compares against.
RuleChoice choice(const char* key, const QString& label)
{
    return {QLatin1String(key), label};
}

} // namespace

const RuleChoices& prefix_positions()
{
    // The entries' order here is the order the combo box lists them and the order keys() returns.
    // Each table below keeps that rule.
    static const RuleChoices table = {choice(position::before_name, QStringLiteral("加在文件名前")),
                                      choice(position::after_name, QStringLiteral("加在扩展名前"))};
    return table;
}

const RuleChoices& name_positions()
{
    static const RuleChoices table = {choice(position::before_name, QStringLiteral("文件名前")),
                                      choice(position::after_name, QStringLiteral("文件名后"))};
    return table;
}

const RuleChoices& delete_types()
{
    static const RuleChoices table = {choice(delete_type::text, QStringLiteral("删除指定文本")),
                                      choice(delete_type::position, QStringLiteral("删除指定位置")),
                                      choice(delete_type::whitespace, QStringLiteral("删除空白字符")),
                                      choice(delete_type::english, QStringLiteral("删除所有英文")),
                                      choice(delete_type::numbers, QStringLiteral("删除所有数字")),
                                      choice(delete_type::letters, QStringLiteral("删除所有字母")),
                                      choice(delete_type::chinese, QStringLiteral("删除所有中文")),
                                      choice(delete_type::brackets, QStringLiteral("删除括号及内容")),
                                      choice(delete_type::extension, QStringLiteral("删除扩展名"))};
    return table;
}

const RuleChoices& case_types()
{
    static const RuleChoices table = {
        choice(case_type::upper, QStringLiteral("全部大写")), choice(case_type::lower, QStringLiteral("全部小写")),
        choice(case_type::title, QStringLiteral("首字母大写")), choice(case_type::camel, QStringLiteral("驼峰命名"))};
    return table;
}

const RuleChoices& time_sources()
{
    static const RuleChoices table = {choice(time_source::created, QStringLiteral("创建时间")),
                                      choice(time_source::modified, QStringLiteral("修改时间")),
                                      choice(time_source::accessed, QStringLiteral("访问时间"))};
    return table;
}

const RuleChoices& numbering_types()
{
    static const RuleChoices table = {choice(numbering_type::digital, QStringLiteral("数字编号")),
                                      choice(numbering_type::letter, QStringLiteral("字母编号")),
                                      choice(numbering_type::random, QStringLiteral("随机字符"))};
    return table;
}

const RuleChoices& number_directions()
{
    static const RuleChoices table = {choice(number_direction::asc, QStringLiteral("递增")),
                                      choice(number_direction::desc, QStringLiteral("递减"))};
    return table;
}

const RuleChoices& number_positions()
{
    static const RuleChoices table = {choice(number_position::end, QStringLiteral("编号在后")),
                                      choice(number_position::start, QStringLiteral("编号在前"))};
    return table;
}

const RuleChoices& date_sources()
{
    static const RuleChoices table = {choice(date_source::exif, QStringLiteral("EXIF拍摄日期")),
                                      choice(date_source::created, QStringLiteral("文件创建日期")),
                                      choice(date_source::modified, QStringLiteral("文件修改日期"))};
    return table;
}

const RuleChoices& exif_fields()
{
    static const RuleChoices table = {choice(exif_field::date, QStringLiteral("拍摄日期")),
                                      choice(exif_field::time, QStringLiteral("拍摄时间")),
                                      choice(exif_field::camera, QStringLiteral("相机型号")),
                                      choice(exif_field::original, QStringLiteral("原文件名")),
                                      choice(exif_field::created, QStringLiteral("创建日期")),
                                      choice(exif_field::modified, QStringLiteral("修改日期")),
                                      choice(exif_field::custom, QStringLiteral("自定义名称"))};
    return table;
}

const RuleChoices& exif_separators()
{
    // The separators have no key constants: each key is the separator text itself. The last
    // entry's key is a null QString, so choosing it joins the fields with no text between them.
    static const RuleChoices table = {{QStringLiteral("_"), QStringLiteral("_ (下划线)")},
                                      {QStringLiteral("-"), QStringLiteral("- (连字符)")},
                                      {QStringLiteral(" "), QStringLiteral(" (空格)")},
                                      {QStringLiteral("."), QStringLiteral(". (点号)")},
                                      {QString(), QStringLiteral("无分隔符")}};
    return table;
}

const RuleChoices& convert_modes()
{
    // With a single entry, a preset's convert_mode accepts only this one key.
    static const RuleChoices table = {choice(convert_mode::to_arabic, QStringLiteral("转换为阿拉伯数字"))};
    return table;
}

QStringList keys(const RuleChoices& choices)
{
    QStringList list;
    // One key per choice, so a single allocation is enough.
    list.reserve(choices.size());
    for (const RuleChoice& c : choices) {
        list.append(c.key);
    }
    return list;
}

QString label_of(const RuleChoices& choices, const QString& key)
{
    // A linear scan over a few entries. When keys repeat, the first match wins.
    for (const RuleChoice& c : choices) {
        if (c.key == key) {
            return c.label;
        }
    }
    // An unknown key, or any key looked up in an empty table, is shown as itself rather than as an
    // empty label. Stored values that no table holds therefore stay visible.
    return key;
}

} // namespace rule_options
