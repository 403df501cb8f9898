#ifndef KESTRUNE_CORE_RULE_OPTIONS_H
#define KESTRUNE_CORE_RULE_OPTIONS_H

#include <QString>
#include <QStringList>
#include <QVector>

/// One choice of a rule option: the key that rule records and presets hold, and the label that the
/// option's combo box shows. A combo box carries the key as item data, so neither a reworded label nor
/// a reordered list can change which key is chosen.
struct RuleChoice
{
    QString key;
    QString label;
};
using RuleChoices = QVector<RuleChoice>;

/// The keys of the rule options and, per option, the table of its choices in the order the combo
/// boxes list them.
namespace rule_options {

namespace position {
constexpr char before_name[] = "before_name";
constexpr char after_name[] = "after_name";
} // namespace position

namespace delete_type {
constexpr char text[] = "text";
constexpr char position[] = "position";
constexpr char whitespace[] = "whitespace";
constexpr char english[] = "english";
constexpr char numbers[] = "numbers";
constexpr char letters[] = "letters";
constexpr char chinese[] = "chinese";
constexpr char brackets[] = "brackets";
constexpr char extension[] = "extension";
} // namespace delete_type

namespace case_type {
constexpr char upper[] = "upper";
constexpr char lower[] = "lower";
constexpr char title[] = "title";
constexpr char camel[] = "camel";
} // namespace case_type

namespace time_source {
constexpr char created[] = "created";
constexpr char modified[] = "modified";
constexpr char accessed[] = "accessed";
} // namespace time_source

namespace numbering_type {
constexpr char digital[] = "digital";
constexpr char letter[] = "letter";
constexpr char random[] = "random";
} // namespace numbering_type

namespace number_direction {
constexpr char asc[] = "asc";
constexpr char desc[] = "desc";
} // namespace number_direction

namespace number_position {
constexpr char end[] = "end";
constexpr char start[] = "start";
} // namespace number_position

namespace date_source {
constexpr char exif[] = "exif";
constexpr char created[] = "created";
constexpr char modified[] = "modified";
} // namespace date_source

namespace exif_field {
constexpr char date[] = "date";
constexpr char time[] = "time";
constexpr char camera[] = "camera";
constexpr char original[] = "original";
constexpr char created[] = "created";
constexpr char modified[] = "modified";
constexpr char custom[] = "custom";
} // namespace exif_field

namespace convert_mode {
constexpr char to_arabic[] = "to_arabic";
} // namespace convert_mode

const RuleChoices& prefix_positions();  // PrefixSuffixRule::position
const RuleChoices& name_positions();    // NumberingRule::position, DateTimeRule::position
const RuleChoices& delete_types();      // DeleteRule::delete_type
const RuleChoices& case_types();        // CaseRule::case_type
const RuleChoices& time_sources();      // DateTimeRule::time_source
const RuleChoices& numbering_types();   // NewNameRule::numbering_type
const RuleChoices& number_directions(); // NewNameRule::number_direction
const RuleChoices& number_positions();  // NewNameRule::number_position
const RuleChoices& date_sources();      // ExifRule::date_source
const RuleChoices& exif_fields();       // ExifRule::field_order
const RuleChoices& exif_separators();   // ExifRule::separator: the key is the separator itself
const RuleChoices& convert_modes();     // ChineseNumberRule::convert_mode

/// The keys of a table, in its order.
QStringList keys(const RuleChoices& choices);
/// The label of `key` in a table, or the key itself when the table does not hold it.
QString label_of(const RuleChoices& choices, const QString& key);

} // namespace rule_options

#endif
