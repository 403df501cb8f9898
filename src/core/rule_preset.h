#ifndef KESTRUNE_CORE_RULE_PRESET_H
#define KESTRUNE_CORE_RULE_PRESET_H

#include "core/models.h"

#include <QByteArray>
#include <QString>

/// Outcome of reading a rule preset: on failure `message` names the offending key and `rules`
/// holds all defaults.
struct RulePresetResult
{
    bool success = false;
    QString message;
    RenameRules rules;
};

/// Outcome of writing a rule preset.
struct RulePresetSaveResult
{
    bool success = false;
    QString message;
};

/// Rule presets: a JSON object whose keys are the member names of RenameRules ("replace",
/// "prefix_suffix", "delete", "case", ...) and whose values are objects holding that record's
/// fields under their own names. Absent members and fields keep the record defaults.
namespace rule_preset {

/// Reads a preset from JSON text. An unknown key, a value of the wrong type, a text outside the
/// field's options or a number outside the range the rule tabs allow fails the read.
RulePresetResult from_json(const QByteArray& json);

/// Reads a preset file.
RulePresetResult load(const QString& path);

/// Writes every field of every record, so that the preset reads back to an equal rule set.
QByteArray to_json(const RenameRules& rules);

/// The first "member.field" key whose value differs between `a` and `b` (members in preset order,
/// fields by name); empty when they are equal.
QString first_difference(const RenameRules& a, const RenameRules& b);

/// Writes a preset file in one step: the old file stays whole when writing fails.
RulePresetSaveResult save(const RenameRules& rules, const QString& path);

} // namespace rule_preset

#endif
