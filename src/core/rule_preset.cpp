/*
 * Reads and writes rule presets as JSON. Each rule record lists its fields once in a describe
 * template, which runs either with a FieldReader that checks and assigns values from a JSON object
 * or with a FieldWriter that builds one. for_each_member pairs each RenameRules member with its
 * preset key, and from_json, to_json and first_difference all walk it, so the member list and its
 * order live in one place. Reading stops at the first problem, and keys left over at either level
 * fail the read. load and save wrap these with file access, and save writes through QSaveFile.
 */
#include "core/rule_preset.h"

#include "core/rule_options.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QSaveFile>
#include <QSet>

#include <cmath>

namespace {

/// The keys a preset may give an option: those of its table.
QStringList allowed(const RuleChoices& choices)
{
    // When a table is empty, FieldReader treats the empty list as "any text", not as "nothing
    // allowed".
    return rule_options::keys(choices);
}

// Each record lists its fields once; the same list drives reading and writing. Number ranges are
// those of the rule tabs' spin boxes, widened to take in each record's own defaults.
template <class Io> void describe_base(Io& io, RenameRule& r)
{
    // Every record's enabled and rule_type come first. rule_type is free text and is not checked
    // against any list.
    io.flag("enabled", r.enabled);
    io.text("rule_type", r.rule_type);
}

template <class Io> void describe(Io& io, ReplaceRule& r)
{
    describe_base(io, r);
    io.text("find_text", r.find_text);
    io.text("replace_text", r.replace_text);
    io.flag("case_sensitive", r.case_sensitive);
    io.flag("whole_word", r.whole_word);
    io.flag("use_regex", r.use_regex);
    io.text("replace_in_name", r.replace_in_name);
}

template <class Io> void describe(Io& io, PrefixSuffixRule& r)
{
    describe_base(io, r);
    io.text("prefix", r.prefix);
    io.text("suffix", r.suffix);
    // The prefix/suffix position draws on prefix_positions. The numbering and date/time positions
    // draw on name_positions instead, even though both share the same two keys.
    io.text("position", r.position, allowed(rule_options::prefix_positions()));
}

template <class Io> void describe(Io& io, DeleteRule& r)
{
    describe_base(io, r);
    io.text("delete_type", r.delete_type, allowed(rule_options::delete_types()));
    io.text("delete_text", r.delete_text);
    // Bounds apply only when reading. FieldWriter ignores them, so a record holding 10000 is still
    // written and then fails when read back.
    io.number("start_position", r.start_position, 0, 9999);
    io.number("char_count", r.char_count, 0, 9999);
    io.flag("keep_extension", r.keep_extension);
}

template <class Io> void describe(Io& io, CaseRule& r)
{
    describe_base(io, r);
    io.text("case_type", r.case_type, allowed(rule_options::case_types()));
}

template <class Io> void describe(Io& io, NumberingRule& r)
{
    describe_base(io, r);
    // The start may be negative. For example, -5 with step 2 gives -5, -3, -1 for indexes 0 to 2.
    io.number("start_number", r.start_number, -9999, 9999);
    io.number("step", r.step, -999, 999);
    io.number("padding", r.padding, 1, 10);
    io.text("position", r.position, allowed(rule_options::name_positions()));
    io.text("separator", r.separator);
    io.flag("use_existing_order", r.use_existing_order);
}

template <class Io> void describe(Io& io, DateTimeRule& r)
{
    describe_base(io, r);
    io.text("time_source", r.time_source, allowed(rule_options::time_sources()));
    io.text("date_format", r.date_format);
    io.text("time_format", r.time_format);
    io.text("position", r.position, allowed(rule_options::name_positions()));
    io.text("separator", r.separator);
    io.flag("include_time", r.include_time);
}

template <class Io> void describe(Io& io, CharCleanRule& r)
{
    describe_base(io, r);
    io.flag("remove_illegal", r.remove_illegal);
    io.text("illegal_char_replacement", r.illegal_char_replacement);
    io.flag("normalize_spaces", r.normalize_spaces);
    io.flag("normalize_dashes", r.normalize_dashes);
}

template <class Io> void describe(Io& io, ChineseNumberRule& r)
{
    describe_base(io, r);
    io.text("convert_mode", r.convert_mode, allowed(rule_options::convert_modes()));
}

template <class Io> void describe(Io& io, ExifRule& r)
{
    describe_base(io, r);
    // exif_fields accepts any texts. Only field_order below is limited to the exif_fields() keys.
    io.text_list("exif_fields", r.exif_fields);
    io.text("date_format", r.date_format);
    io.text("time_format", r.time_format);
    // The separator is free text here and is not checked against exif_separators(). Any string a
    // preset holds is kept.
    io.text("separator", r.separator);
    io.flag("include_time", r.include_time);
    io.text_list("field_order", r.field_order, allowed(rule_options::exif_fields()));
    io.flag("include_date", r.include_date);
    io.flag("include_time_field", r.include_time_field);
    io.flag("include_camera", r.include_camera);
    io.flag("include_original", r.include_original);
    io.flag("include_created", r.include_created);
    io.flag("include_modified", r.include_modified);
    io.flag("include_custom", r.include_custom);
    io.text("custom_name", r.custom_name);
    io.text("date_source", r.date_source, allowed(rule_options::date_sources()));
    io.text_list("supported_extensions", r.supported_extensions);
}

template <class Io> void describe(Io& io, ExcelImportRule& r)
{
    describe_base(io, r);
    io.text("excel_path", r.excel_path);
    // Mapping workbooks use the columns A to J.
    io.number("source_column", r.source_column, 0, 9);
    io.number("target_column", r.target_column, 0, 9);
    io.flag("header_row", r.header_row);
    // mapping must be an object whose values are all strings. Its keys can be any text.
    io.text_map("mapping", r.mapping);
}

template <class Io> void describe(Io& io, NewNameRule& r)
{
    describe_base(io, r);
    io.text("new_name_text", r.new_name_text);
    io.flag("use_numbering", r.use_numbering);
    io.text("numbering_type", r.numbering_type, allowed(rule_options::numbering_types()));
    io.number("number_start", r.number_start, 0, 99999);
    io.number("number_step", r.number_step, 1, 999);
    io.number("number_padding", r.number_padding, 1, 10);
    io.text("number_direction", r.number_direction, allowed(rule_options::number_directions()));
    io.text("number_position", r.number_position, allowed(rule_options::number_positions()));
    io.text("number_separator", r.number_separator);
}

template <class Io> void describe(Io& io, SwapRule& r)
{
    describe_base(io, r);
    io.text("separator", r.separator);
    io.flag("strict_mode", r.strict_mode);
}

// Visits the twelve members in declaration order under their preset keys.
template <class Visit> void for_each_member(RenameRules& rules, Visit&& visit)
{
    // Changing this order changes which difference first_difference reports first. The keys here
    // are the only top-level keys from_json accepts.
    visit(QStringLiteral("replace"), rules.replace);
    visit(QStringLiteral("prefix_suffix"), rules.prefix_suffix);
    // The members delete_ and case_ carry a trailing underscore because delete and case are C++
    // keywords. Their preset keys do not.
    visit(QStringLiteral("delete"), rules.delete_);
    visit(QStringLiteral("case"), rules.case_);
    visit(QStringLiteral("numbering"), rules.numbering);
    visit(QStringLiteral("datetime"), rules.datetime);
    visit(QStringLiteral("char_clean"), rules.char_clean);
    visit(QStringLiteral("chinese_number"), rules.chinese_number);
    visit(QStringLiteral("exif"), rules.exif);
    visit(QStringLiteral("excel_import"), rules.excel_import);
    visit(QStringLiteral("new_name"), rules.new_name);
    visit(QStringLiteral("swap"), rules.swap);
}

QString join_values(const QStringList& values)
{
    // Used only to list the allowed values inside error messages.
    return values.join(QStringLiteral(", "));
}

/// Reads the fields of one member object; the first problem is kept and ends further reading.
class FieldReader
{
public:
    // Holds a reference to the object, so the object must outlive the reader. In from_json both
    // live in the same lambda call.
    FieldReader(const QJsonObject& object, const QString& member) : object_(object), member_(member) {}

    void flag(const char* key, bool& value)
    {
        // take() marks the key as known even when it is absent, so finish() never reports a field
        // this record describes.
        const QJsonValue v = take(key);
        // An absent key leaves the record's default in place.
        if (v.isUndefined()) {
            return;
        }
        if (!v.isBool()) {
            fail(key, QStringLiteral("应为布尔值 (true 或 false)"));
            return;
        }
        value = v.toBool();
    }

    void text(const char* key, QString& value, const QStringList& allowed = {})
    {
        const QJsonValue v = take(key);
        if (v.isUndefined()) {
            return;
        }
        if (!v.isString()) {
            fail(key, QStringLiteral("应为文本"));
            return;
        }
        // Checking membership before assigning means that a rejected text leaves the field
        // unchanged.
        if (!allowed.isEmpty() && !allowed.contains(v.toString())) {
            fail(key, QStringLiteral("的值 \"%1\" 不在可选值中: %2").arg(v.toString(), join_values(allowed)));
            return;
        }
        value = v.toString();
    }

    void number(const char* key, int& value, int min, int max)
    {
        const QJsonValue v = take(key);
        if (v.isUndefined()) {
            return;
        }
        // Qt keeps every JSON number as a double. The floor test accepts 3 and 3.0 but rejects
        // 3.5, while a string such as "3" fails the isDouble check.
        const double d = v.toDouble();
        if (!v.isDouble() || std::floor(d) != d) {
            fail(key, QStringLiteral("应为整数"));
            return;
        }
        // For example, padding 0 against the bounds 1 to 10 fails with "0" and both bounds in the
        // message. The cast below runs only on an in-range whole value, so it cannot overflow.
        if (d < min || d > max) {
            fail(key, QStringLiteral("的值 %1 超出范围 %2 到 %3").arg(v.toVariant().toString()).arg(min).arg(max));
            return;
        }
        value = static_cast<int>(d);
    }

    void text_list(const char* key, QStringList& value, const QStringList& allowed = {})
    {
        const QJsonValue v = take(key);
        if (v.isUndefined()) {
            return;
        }
        if (!v.isArray()) {
            fail(key, QStringLiteral("应为文本列表"));
            return;
        }
        // Elements are gathered in a local list, so a bad element leaves the field's old value
        // whole.
        QStringList list;
        const QJsonArray array = v.toArray();
        for (const QJsonValue& element : array) {
            if (!element.isString()) {
                fail(key, QStringLiteral("应为文本列表"));
                return;
            }
            if (!allowed.isEmpty() && !allowed.contains(element.toString())) {
                fail(key, QStringLiteral("的值 \"%1\" 不在可选值中: %2").arg(element.toString(), join_values(allowed)));
                return;
            }
            list.append(element.toString());
        }
        value = list;
    }

    void text_map(const char* key, QMap<QString, QString>& value)
    {
        const QJsonValue v = take(key);
        if (v.isUndefined()) {
            return;
        }
        if (!v.isObject()) {
            fail(key, QStringLiteral("应为由文本到文本的对象"));
            return;
        }
        // As with lists, the field is replaced only once every value has proved to be text.
        QMap<QString, QString> map;
        const QJsonObject object = v.toObject();
        for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
            if (!it.value().isString()) {
                fail(key, QStringLiteral("应为由文本到文本的对象"));
                return;
            }
            map.insert(it.key(), it.value().toString());
        }
        value = map;
    }

    /// Called after all fields were read: any key left over is unknown.
    void finish()
    {
        // An earlier type or range error takes precedence over any unknown key.
        if (!error_.isEmpty()) {
            return;
        }
        // Keys that no describe call asked for, for example a misspelled "char_cout", fail with
        // "member.key".
        for (auto it = object_.constBegin(); it != object_.constEnd(); ++it) {
            if (!known_.contains(it.key())) {
                error_ = QStringLiteral("未知的键: %1.%2").arg(member_, it.key());
                return;
            }
        }
    }

    const QString& error() const { return error_; }

private:
    QJsonValue take(const char* key)
    {
        // The key is recorded before the error check, so it still counts as known after a failure.
        const QString name = QLatin1String(key);
        known_.insert(name);
        if (!error_.isEmpty()) {
            // Once an error is held, every later field reads as absent and keeps its default. This
            // is how the first problem ends further reading.
            return QJsonValue(QJsonValue::Undefined);
        }
        return object_.value(name);
    }

    void fail(const char* key, const QString& what)
    {
        // The message names the field as member.key, followed by what was wrong.
        error_ = QStringLiteral("键 %1.%2 %3").arg(member_, QLatin1String(key), what);
    }

    const QJsonObject& object_;
    QString member_;
    QSet<QString> known_;
    QString error_;
};

// Writes every field unconditionally, ignoring allowed values and bounds. It takes non-const
// references only so that one describe template serves both directions.
class FieldWriter
{
public:
    void flag(const char* key, bool& value) { object.insert(QLatin1String(key), value); }
    void text(const char* key, QString& value, const QStringList& = {}) { object.insert(QLatin1String(key), value); }
    void number(const char* key, int& value, int, int) { object.insert(QLatin1String(key), value); }
    void text_list(const char* key, QStringList& value, const QStringList& = {})
    {
        object.insert(QLatin1String(key), QJsonArray::fromStringList(value));
    }
    void text_map(const char* key, QMap<QString, QString>& value)
    {
        QJsonObject map;
        for (auto it = value.constBegin(); it != value.constEnd(); ++it) {
            map.insert(it.key(), it.value());
        }
        object.insert(QLatin1String(key), map);
    }

    // Read by callers once describe has filled it.
    QJsonObject object;
};

// success stays false and rules holds all defaults, so no partly read values leak out.
RulePresetResult failure(const QString& message)
{
    RulePresetResult result;
    result.message = message;
    return result;
}

} // namespace

namespace rule_preset {

RulePresetResult from_json(const QByteArray& json)
{
    QJsonParseError parse_error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parse_error);
    // The message gives the byte offset where parsing stopped, together with Qt's description of
    // the problem.
    if (parse_error.error != QJsonParseError::NoError) {
        return failure(QStringLiteral("规则文件不是有效的 JSON (第 %1 个字节处): %2")
                           .arg(parse_error.offset)
                           .arg(parse_error.errorString()));
    }
    if (!document.isObject()) {
        return failure(QStringLiteral("规则文件应为一个 JSON 对象"));
    }
    const QJsonObject top = document.object();

    // result.rules starts at the defaults, and fields are overwritten as they are read. On any
    // error, failure() discards them.
    RulePresetResult result;
    QSet<QString> members;
    QString error;
    for_each_member(result.rules, [&](const QString& member, auto& record) {
        // Every member key is recorded before the early return. The top-level check below
        // therefore knows all twelve, even after an error.
        members.insert(member);
        // A member absent from the file keeps its defaults, and after the first error later
        // members are skipped.
        if (!error.isEmpty() || !top.contains(member)) {
            return;
        }
        const QJsonValue value = top.value(member);
        if (!value.isObject()) {
            error = QStringLiteral("键 %1 应为对象").arg(member);
            return;
        }
        const QJsonObject object = value.toObject();
        FieldReader reader(object, member);
        describe(reader, record);
        reader.finish();
        error = reader.error();
    });
    // Unknown top-level keys are looked for only when no member failed, so only one message is
    // ever reported.
    if (error.isEmpty()) {
        for (auto it = top.constBegin(); it != top.constEnd(); ++it) {
            if (!members.contains(it.key())) {
                error = QStringLiteral("未知的键: %1").arg(it.key());
                break;
            }
        }
    }
    if (!error.isEmpty()) {
        return failure(error);
    }
    result.success = true;
    return result;
}

RulePresetResult load(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return failure(QStringLiteral("无法读取规则文件 %1: %2").arg(path, file.errorString()));
    }
    // Any read error is prefixed with the path, giving "path: message".
    RulePresetResult result = from_json(file.readAll());
    if (!result.success) {
        result.message = QStringLiteral("%1: %2").arg(path, result.message);
    }
    return result;
}

QByteArray to_json(const RenameRules& rules)
{
    // describe takes non-const references, so the const argument is copied first.
    RenameRules copy = rules;
    QJsonObject top;
    for_each_member(copy, [&](const QString& member, auto& record) {
        FieldWriter writer;
        describe(writer, record);
        top.insert(member, writer.object);
    });
    // Indented output keeps presets readable when edited by hand.
    return QJsonDocument(top).toJson(QJsonDocument::Indented);
}

QString first_difference(const RenameRules& a, const RenameRules& b)
{
    RenameRules left = a;
    RenameRules right = b;
    QString key;
    // Both sets are walked together, so members and fields come in the same order.
    QList<QJsonObject> right_members;
    // The first pass serialises each member of b into a list in for_each_member order. The second
    // pass looks up its counterpart by position.
    for_each_member(right, [&](const QString&, auto& record) {
        FieldWriter writer;
        describe(writer, record);
        right_members.append(writer.object);
    });
    int member_index = 0;
    for_each_member(left, [&](const QString& member, auto& record) {
        // The index advances before the early return, so each member stays paired with the
        // matching member of b.
        const QJsonObject& other = right_members.at(member_index++);
        if (!key.isEmpty()) {
            return;
        }
        FieldWriter writer;
        describe(writer, record);
        // QJsonObject iterates keys in sorted order, so fields are compared by name. For example,
        // in replace, case_sensitive is checked before enabled.
        for (auto it = writer.object.constBegin(); it != writer.object.constEnd(); ++it) {
            // Both objects come from the same describe, so every key is present on both sides. The
            // first unequal value gives, for example, "delete.char_count".
            if (other.value(it.key()) != it.value()) {
                key = member + QLatin1Char('.') + it.key();
                return;
            }
        }
    });
    return key;
}

RulePresetSaveResult save(const RenameRules& rules, const QString& path)
{
    RulePresetSaveResult result;
    // QSaveFile writes to a temporary file. Only commit() replaces the target, so a failed write
    // leaves the old preset whole.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        result.message = QStringLiteral("无法写入规则文件 %1: %2").arg(path, file.errorString());
        return result;
    }
    file.write(to_json(rules));
    // A failure here, as with open(), is reported with the path and Qt's error text, and success
    // stays false.
    if (!file.commit()) {
        result.message = QStringLiteral("无法写入规则文件 %1: %2").arg(path, file.errorString());
        return result;
    }
    result.success = true;
    return result;
}

} // namespace rule_preset
