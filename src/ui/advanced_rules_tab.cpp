/*
 * Builds the second rule tab as a scrolling column of four group boxes and moves values between
 * its controls and the rule structs. The constructor builds the groups first, because its
 * connections and watch_controls read the control pointers the builders fill in. Each write_*
 * copies one group's controls into its rule, and read_rules sets them all back from a RenameRules.
 * A change to any watched control emits rules_changed, which the tab itself never handles.
 */
#include "ui/advanced_rules_tab.h"

#include "ui/form_controls.h"
#include "ui/form_watch.h"

#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

using namespace form_controls;

AdvancedRulesTab::AdvancedRulesTab(QWidget* parent) : QScrollArea(parent)
{
    setObjectName(QStringLiteral("advanced_rules_tab"));
    // The content widget follows the viewport's size, so the groups stretch to its width and a
    // vertical scroll bar shows only when they are taller.
    setWidgetResizable(true);
    auto* content = new QWidget(this);
    auto* layout = new QVBoxLayout(content);
    layout->setSpacing(15);
    layout->addWidget(build_numbering_group(content));
    layout->addWidget(build_datetime_group(content));
    layout->addWidget(build_char_clean_group(content));
    layout->addWidget(build_swap_group(content));
    // The stretch keeps spare height below the last group instead of spreading the groups apart.
    layout->addStretch();
    setWidget(content);

    // The time format edit follows whichever of the two boxes changed last.
    connect(chk_datetime, &QCheckBox::stateChanged, this,
            [this](int state) { time_format_edit->setEnabled(state == Qt::Checked); });
    // stateChanged fires only on a real change, so a box set to the state it already has leaves
    // the edit as it was.
    connect(chk_include_time, &QCheckBox::stateChanged, this,
            [this](int state) { time_format_edit->setEnabled(state == Qt::Checked); });
    // Runs after the builders, since the lists it walks would otherwise hold null pointers.
    watch_controls();
}

QWidget* AdvancedRulesTab::build_numbering_group(QWidget* parent)
{
    auto* box = named(new QGroupBox(QStringLiteral("文件编号"), parent), "numbering_group");
    auto* form = new QFormLayout(box);
    chk_numbering = check_box(box, "chk_numbering", QStringLiteral("启用文件编号"));
    // The start and step ranges reach below zero, unlike those of the new-name numbering on the
    // basic tab.
    spin_start_number = spin_box(box, "spin_start_number", -9999, 9999, 1);
    spin_step = spin_box(box, "spin_step", -999, 999, 1);
    spin_padding = spin_box(box, "spin_padding", 1, 10, 3);
    txt_number_separator = line_edit(box, "txt_number_separator", QStringLiteral("_"));
    txt_number_separator->setMaximumWidth(60);
    // Numbering and date-time draw on one position list, so both combos hold the same keys.
    number_position_combo = choice_box(box, "number_position_combo", rule_options::name_positions());

    // Start and step share the first grid row, padding and separator the second, each label left
    // of its control.
    auto* grid = new QGridLayout();
    grid->addWidget(new QLabel(QStringLiteral("起始数字:"), box), 0, 0);
    grid->addWidget(spin_start_number, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("步长:"), box), 0, 2);
    grid->addWidget(spin_step, 0, 3);
    grid->addWidget(new QLabel(QStringLiteral("位数:"), box), 1, 0);
    grid->addWidget(spin_padding, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("分隔符:"), box), 1, 2);
    grid->addWidget(txt_number_separator, 1, 3);

    // An empty label puts the check box in the field column, lined up with the controls below it.
    form->addRow(QString(), chk_numbering);
    form->addRow(grid);
    form->addRow(QStringLiteral("编号位置:"), number_position_combo);
    return box;
}

QWidget* AdvancedRulesTab::build_datetime_group(QWidget* parent)
{
    auto* box = named(new QGroupBox(QStringLiteral("日期时间"), parent), "datetime_group");
    auto* form = new QFormLayout(box);
    chk_datetime = check_box(box, "chk_datetime", QStringLiteral("启用日期时间重命名"));
    datetime_source_combo = choice_box(box, "datetime_source_combo", rule_options::time_sources());
    // Both format edits start with %-style patterns for the date and the time; the tab passes
    // their text on unchecked.
    date_format_edit = line_edit(box, "date_format_edit", QStringLiteral("%Y%m%d"));
    chk_include_time = check_box(box, "chk_include_time", QStringLiteral("包含时间"));
    time_format_edit = line_edit(box, "time_format_edit", QStringLiteral("%H%M%S"));
    // Starts disabled; only the two stateChanged handlers in the constructor and read_rules enable
    // it later.
    time_format_edit->setEnabled(false);
    datetime_position_combo = choice_box(box, "datetime_position_combo", rule_options::name_positions());
    txt_datetime_separator = line_edit(box, "txt_datetime_separator", QStringLiteral("_"));

    form->addRow(QString(), chk_datetime);
    form->addRow(QStringLiteral("时间来源:"), datetime_source_combo);
    form->addRow(QStringLiteral("日期格式:"), date_format_edit);
    form->addRow(QString(), chk_include_time);
    form->addRow(QStringLiteral("时间格式:"), time_format_edit);
    form->addRow(QStringLiteral("位置:"), datetime_position_combo);
    form->addRow(QStringLiteral("分隔符:"), txt_datetime_separator);
    return box;
}

QWidget* AdvancedRulesTab::build_char_clean_group(QWidget* parent)
{
    auto* box = named(new QGroupBox(QStringLiteral("字符清理"), parent), "char_clean_group");
    auto* form = new QFormLayout(box);
    chk_char_clean = check_box(box, "chk_char_clean", QStringLiteral("启用字符清理"));
    chk_remove_illegal = check_box(box, "chk_remove_illegal", QStringLiteral("移除Windows非法字符"), true);
    txt_illegal_replacement = line_edit(box, "txt_illegal_replacement", QStringLiteral("_"));
    txt_illegal_replacement->setMaximumWidth(60);
    chk_normalize_spaces = check_box(box, "chk_normalize_spaces", QStringLiteral("规范化空格（合并多个空格）"), true);
    chk_normalize_dashes = check_box(box, "chk_normalize_dashes", QStringLiteral("规范化符号（合并多个连字符）"), true);

    // The replacement edit shares a row with its label, and the stretch keeps the narrow edit from
    // being pulled wide.
    auto* replacement = new QHBoxLayout();
    replacement->addWidget(new QLabel(QStringLiteral("非法字符替换为:"), box));
    replacement->addWidget(txt_illegal_replacement);
    replacement->addStretch();

    form->addRow(QString(), chk_char_clean);
    form->addRow(QString(), chk_remove_illegal);
    form->addRow(QString(), replacement);
    form->addRow(QString(), chk_normalize_spaces);
    form->addRow(QString(), chk_normalize_dashes);
    return box;
}

QWidget* AdvancedRulesTab::build_swap_group(QWidget* parent)
{
    auto* box = named(new QGroupBox(QStringLiteral("内容交换"), parent), "swap_group");
    auto* form = new QFormLayout(box);
    chk_swap = check_box(box, "chk_swap", QStringLiteral("启用内容交换"));
    txt_swap_separator = line_edit(box, "txt_swap_separator", QStringLiteral("--"), QStringLiteral("如: --"));
    txt_swap_separator->setMaximumWidth(80);
    chk_swap_strict = check_box(box, "chk_swap_strict", QStringLiteral("严格模式（分割后必须有两部分才交换）"), true);

    auto* hint = new QHBoxLayout();
    hint->addWidget(new QLabel(QStringLiteral("提示："), box));
    hint->addWidget(new QLabel(QStringLiteral("输入分割符，将按该符号分割文件名并交换前后内容"), box));
    hint->addStretch();

    // The example lines stack in their own column, placed to the right of the separator edit in
    // one row.
    auto* example = new QVBoxLayout();
    example->addWidget(new QLabel(QStringLiteral("示例:"), box));
    example->addWidget(new QLabel(QStringLiteral("原文件名: A--B → 新文件名: B--A"), box));
    auto* settings = new QHBoxLayout();
    settings->addWidget(new QLabel(QStringLiteral("分割符:"), box));
    settings->addWidget(txt_swap_separator);
    settings->addLayout(example);
    settings->addStretch();

    form->addRow(QString(), chk_swap);
    form->addRow(QString(), hint);
    form->addRow(QString(), settings);
    form->addRow(QString(), chk_swap_strict);
    return box;
}

void AdvancedRulesTab::watch_controls()
{
    // One lambda for all controls: any change to any of them reports that the rules as a whole
    // changed, with no detail of which.
    const auto notify = [this] { Q_EMIT rules_changed(); };
    for (QCheckBox* box : {chk_numbering, chk_datetime, chk_include_time, chk_char_clean, chk_remove_illegal,
                           chk_normalize_spaces, chk_normalize_dashes, chk_swap, chk_swap_strict}) {
        form_watch::watch(box, this, notify);
    }
    for (QLineEdit* edit : {txt_number_separator, date_format_edit, time_format_edit, txt_datetime_separator,
                            txt_illegal_replacement, txt_swap_separator}) {
        form_watch::watch(edit, this, notify);
    }
    for (QSpinBox* spin : {spin_start_number, spin_step, spin_padding}) {
        form_watch::watch(spin, this, notify);
    }
    for (QComboBox* combo : {number_position_combo, datetime_source_combo, datetime_position_combo}) {
        form_watch::watch(combo, this, notify);
    }
}

void AdvancedRulesTab::write_numbering(NumberingRule& rule) const
{
    // Copies every numbering control into rule as it stands, without checking it; fields of rule
    // not set here keep their values.
    rule.enabled = chk_numbering->isChecked();
    rule.start_number = spin_start_number->value();
    rule.step = spin_step->value();
    rule.padding = spin_padding->value();
    // current_key gives the chosen entry's key, the same kind of key read_rules hands back to
    // set_current_key.
    rule.position = current_key(number_position_combo);
    rule.separator = txt_number_separator->text();
}

void AdvancedRulesTab::write_datetime(DateTimeRule& rule) const
{
    rule.enabled = chk_datetime->isChecked();
    // Like the position combos, the source is stored as a key, not as the text shown.
    rule.time_source = current_key(datetime_source_combo);
    rule.date_format = date_format_edit->text();
    rule.include_time = chk_include_time->isChecked();
    // The time format is written even while its edit is disabled, so include_time decides whether
    // it is used.
    rule.time_format = time_format_edit->text();
    rule.position = current_key(datetime_position_combo);
    rule.separator = txt_datetime_separator->text();
}

void AdvancedRulesTab::write_char_clean(CharCleanRule& rule) const
{
    rule.enabled = chk_char_clean->isChecked();
    rule.remove_illegal = chk_remove_illegal->isChecked();
    rule.illegal_char_replacement = txt_illegal_replacement->text();
    rule.normalize_spaces = chk_normalize_spaces->isChecked();
    rule.normalize_dashes = chk_normalize_dashes->isChecked();
}

void AdvancedRulesTab::write_swap(SwapRule& rule) const
{
    rule.enabled = chk_swap->isChecked();
    rule.separator = txt_swap_separator->text();
    // Strict mode is stored as it stands; whether a name splits into two parts is left to whoever
    // applies the rule.
    rule.strict_mode = chk_swap_strict->isChecked();
}

void AdvancedRulesTab::read_rules(const RenameRules& rules)
{
    // Each control gets the value the matching write_* reads from it, so writing right after
    // reading yields the same rule.
    const NumberingRule& numbering = rules.numbering;
    chk_numbering->setChecked(numbering.enabled);
    spin_start_number->setValue(numbering.start_number);
    spin_step->setValue(numbering.step);
    spin_padding->setValue(numbering.padding);
    set_current_key(number_position_combo, numbering.position);
    txt_number_separator->setText(numbering.separator);

    const DateTimeRule& datetime = rules.datetime;
    chk_datetime->setChecked(datetime.enabled);
    set_current_key(datetime_source_combo, datetime.time_source);
    date_format_edit->setText(datetime.date_format);
    // Either setChecked call here may run a constructor handler and change time_format_edit; the
    // setEnabled below replaces whichever ran last.
    chk_include_time->setChecked(datetime.include_time);
    time_format_edit->setText(datetime.time_format);
    // Read rules have no "last changed" box: the time format is open exactly when it is used.
    time_format_edit->setEnabled(datetime.include_time);
    set_current_key(datetime_position_combo, datetime.position);
    txt_datetime_separator->setText(datetime.separator);

    const CharCleanRule& clean = rules.char_clean;
    chk_char_clean->setChecked(clean.enabled);
    chk_remove_illegal->setChecked(clean.remove_illegal);
    txt_illegal_replacement->setText(clean.illegal_char_replacement);
    chk_normalize_spaces->setChecked(clean.normalize_spaces);
    chk_normalize_dashes->setChecked(clean.normalize_dashes);

    chk_swap->setChecked(rules.swap.enabled);
    txt_swap_separator->setText(rules.swap.separator);
    chk_swap_strict->setChecked(rules.swap.strict_mode);
}
