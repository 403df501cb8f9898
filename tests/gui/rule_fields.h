/*
 * Maps "record.field" keys to accessors on RenameRules and returns the field wrapped in a
 * QVariant, so data-driven tests can name a field as a string in a table row and compare its
 * value. An unknown key does not give an invalid QVariant. It gives the text "<unknown field
 * key>", so a misspelt key fails the comparison with the key visible in the failure output.
 */
#ifndef KESTRUNE_TESTS_RULE_FIELDS_H
#define KESTRUNE_TESTS_RULE_FIELDS_H

#include "core/models.h"

#include <QHash>
#include <QVariant>

#include <functional>

/// Reads a field of the rule set by "record.field", so that tests can name fields in data tables.
inline QVariant rule_field(const RenameRules& r, const QString& key)
{
    using Reader = std::function<QVariant(const RenameRules&)>;
    // The table is a function-local static, built once on the first call and shared by every later
    // call; C++ makes that first initialisation safe across threads. Key prefixes follow the
    // member names, except that "delete" and "case" read the members delete_ and case_. A field
    // can be read only if it has an entry here.
    static const QHash<QString, Reader> readers = {
        {QStringLiteral("replace.enabled"), [](const RenameRules& x) { return QVariant(x.replace.enabled); }},
        {QStringLiteral("replace.find_text"), [](const RenameRules& x) { return QVariant(x.replace.find_text); }},
        {QStringLiteral("replace.replace_text"), [](const RenameRules& x) { return QVariant(x.replace.replace_text); }},
        {QStringLiteral("replace.case_sensitive"),
         [](const RenameRules& x) { return QVariant(x.replace.case_sensitive); }},
        {QStringLiteral("replace.whole_word"), [](const RenameRules& x) { return QVariant(x.replace.whole_word); }},
        {QStringLiteral("replace.use_regex"), [](const RenameRules& x) { return QVariant(x.replace.use_regex); }},
        {QStringLiteral("prefix_suffix.enabled"),
         [](const RenameRules& x) { return QVariant(x.prefix_suffix.enabled); }},
        {QStringLiteral("prefix_suffix.prefix"), [](const RenameRules& x) { return QVariant(x.prefix_suffix.prefix); }},
        {QStringLiteral("prefix_suffix.suffix"), [](const RenameRules& x) { return QVariant(x.prefix_suffix.suffix); }},
        {QStringLiteral("prefix_suffix.position"),
         [](const RenameRules& x) { return QVariant(x.prefix_suffix.position); }},
        {QStringLiteral("delete.enabled"), [](const RenameRules& x) { return QVariant(x.delete_.enabled); }},
        {QStringLiteral("delete.delete_type"), [](const RenameRules& x) { return QVariant(x.delete_.delete_type); }},
        {QStringLiteral("delete.delete_text"), [](const RenameRules& x) { return QVariant(x.delete_.delete_text); }},
        {QStringLiteral("delete.start_position"),
         [](const RenameRules& x) { return QVariant(x.delete_.start_position); }},
        {QStringLiteral("delete.char_count"), [](const RenameRules& x) { return QVariant(x.delete_.char_count); }},
        {QStringLiteral("delete.keep_extension"),
         [](const RenameRules& x) { return QVariant(x.delete_.keep_extension); }},
        {QStringLiteral("case.enabled"), [](const RenameRules& x) { return QVariant(x.case_.enabled); }},
        {QStringLiteral("case.case_type"), [](const RenameRules& x) { return QVariant(x.case_.case_type); }},
        {QStringLiteral("chinese_number.enabled"),
         [](const RenameRules& x) { return QVariant(x.chinese_number.enabled); }},
        {QStringLiteral("new_name.enabled"), [](const RenameRules& x) { return QVariant(x.new_name.enabled); }},
        {QStringLiteral("new_name.new_name_text"),
         [](const RenameRules& x) { return QVariant(x.new_name.new_name_text); }},
        {QStringLiteral("new_name.use_numbering"),
         [](const RenameRules& x) { return QVariant(x.new_name.use_numbering); }},
        {QStringLiteral("new_name.numbering_type"),
         [](const RenameRules& x) { return QVariant(x.new_name.numbering_type); }},
        {QStringLiteral("new_name.number_direction"),
         [](const RenameRules& x) { return QVariant(x.new_name.number_direction); }},
        {QStringLiteral("new_name.number_start"),
         [](const RenameRules& x) { return QVariant(x.new_name.number_start); }},
        {QStringLiteral("new_name.number_step"), [](const RenameRules& x) { return QVariant(x.new_name.number_step); }},
        {QStringLiteral("new_name.number_padding"),
         [](const RenameRules& x) { return QVariant(x.new_name.number_padding); }},
        {QStringLiteral("new_name.number_separator"),
         [](const RenameRules& x) { return QVariant(x.new_name.number_separator); }},
        {QStringLiteral("new_name.number_position"),
         [](const RenameRules& x) { return QVariant(x.new_name.number_position); }},
        {QStringLiteral("numbering.enabled"), [](const RenameRules& x) { return QVariant(x.numbering.enabled); }},
        {QStringLiteral("numbering.start_number"),
         [](const RenameRules& x) { return QVariant(x.numbering.start_number); }},
        {QStringLiteral("numbering.step"), [](const RenameRules& x) { return QVariant(x.numbering.step); }},
        {QStringLiteral("numbering.padding"), [](const RenameRules& x) { return QVariant(x.numbering.padding); }},
        {QStringLiteral("numbering.position"), [](const RenameRules& x) { return QVariant(x.numbering.position); }},
        {QStringLiteral("numbering.separator"), [](const RenameRules& x) { return QVariant(x.numbering.separator); }},
        {QStringLiteral("datetime.enabled"), [](const RenameRules& x) { return QVariant(x.datetime.enabled); }},
        {QStringLiteral("datetime.time_source"), [](const RenameRules& x) { return QVariant(x.datetime.time_source); }},
        {QStringLiteral("datetime.date_format"), [](const RenameRules& x) { return QVariant(x.datetime.date_format); }},
        {QStringLiteral("datetime.include_time"),
         [](const RenameRules& x) { return QVariant(x.datetime.include_time); }},
        {QStringLiteral("datetime.time_format"), [](const RenameRules& x) { return QVariant(x.datetime.time_format); }},
        {QStringLiteral("datetime.position"), [](const RenameRules& x) { return QVariant(x.datetime.position); }},
        {QStringLiteral("datetime.separator"), [](const RenameRules& x) { return QVariant(x.datetime.separator); }},
        {QStringLiteral("char_clean.enabled"), [](const RenameRules& x) { return QVariant(x.char_clean.enabled); }},
        {QStringLiteral("char_clean.remove_illegal"),
         [](const RenameRules& x) { return QVariant(x.char_clean.remove_illegal); }},
        {QStringLiteral("char_clean.illegal_char_replacement"),
         [](const RenameRules& x) { return QVariant(x.char_clean.illegal_char_replacement); }},
        {QStringLiteral("char_clean.normalize_spaces"),
         [](const RenameRules& x) { return QVariant(x.char_clean.normalize_spaces); }},
        {QStringLiteral("char_clean.normalize_dashes"),
         [](const RenameRules& x) { return QVariant(x.char_clean.normalize_dashes); }},
        {QStringLiteral("swap.enabled"), [](const RenameRules& x) { return QVariant(x.swap.enabled); }},
        {QStringLiteral("swap.separator"), [](const RenameRules& x) { return QVariant(x.swap.separator); }},
        {QStringLiteral("swap.strict_mode"), [](const RenameRules& x) { return QVariant(x.swap.strict_mode); }},
        {QStringLiteral("exif.enabled"), [](const RenameRules& x) { return QVariant(x.exif.enabled); }},
        {QStringLiteral("exif.supported_extensions"),
         [](const RenameRules& x) { return QVariant(x.exif.supported_extensions); }},
        {QStringLiteral("exif.date_source"), [](const RenameRules& x) { return QVariant(x.exif.date_source); }},
        {QStringLiteral("exif.separator"), [](const RenameRules& x) { return QVariant(x.exif.separator); }},
        {QStringLiteral("exif.date_format"), [](const RenameRules& x) { return QVariant(x.exif.date_format); }},
        {QStringLiteral("exif.time_format"), [](const RenameRules& x) { return QVariant(x.exif.time_format); }},
        {QStringLiteral("exif.field_order"), [](const RenameRules& x) { return QVariant(x.exif.field_order); }},
        {QStringLiteral("exif.custom_name"), [](const RenameRules& x) { return QVariant(x.exif.custom_name); }},
        {QStringLiteral("exif.include_custom"), [](const RenameRules& x) { return QVariant(x.exif.include_custom); }},
        {QStringLiteral("exif.include_camera"), [](const RenameRules& x) { return QVariant(x.exif.include_camera); }},
        {QStringLiteral("exif.include_date"), [](const RenameRules& x) { return QVariant(x.exif.include_date); }},
    };
    // constFind() does a single lookup and leaves the shared table unchanged.
    const auto reader = readers.constFind(key);
    // The fallback is a string, so a test that expects a bool or number from a misspelt key sees a
    // mismatch rather than a match against a default value.
    return reader == readers.cend() ? QVariant(QStringLiteral("<unknown field %1>").arg(key)) : (*reader)(r);
}

#endif
