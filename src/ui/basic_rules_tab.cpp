/*
 * Builds the first rule tab, a scrolling column of six group boxes, and moves values between its
 * controls and the rule structs. The constructor builds all groups, sets the delete controls for
 * the current delete type, then connects the three slots that enable or show dependent controls
 * before watch_controls links the listed controls to rules_changed. write_* fills one rule per
 * group, read_rules sets everything back, and show_find_error marks the find edit from an error
 * text it is given.
 */
#include "ui/basic_rules_tab.h"

#include "ui/form_controls.h"
#include "ui/form_watch.h"

#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QStyle>
#include <QVBoxLayout>

using namespace form_controls;

namespace {

// Creates a titled group box and passes it through named with the given name, so every group here
// is built the same way.
QGroupBox* group(QWidget* parent, const QString& title, const char* name)
{
    return named(new QGroupBox(title, parent), name);
}

} // namespace

BasicRulesTab::BasicRulesTab(QWidget* parent) : QScrollArea(parent)
{
    setObjectName(QStringLiteral("basic_rules_tab"));
    setWidgetResizable(true);
    auto* content = new QWidget(this);
    auto* layout = new QVBoxLayout(content);
    layout->setSpacing(12);
    layout->addWidget(build_new_name_group(content));
    layout->addWidget(build_replace_group(content));
    layout->addWidget(build_prefix_suffix_group(content));
    layout->addWidget(build_delete_group(content));
    layout->addWidget(build_case_group(content));
    layout->addWidget(build_chinese_number_group(content));
    layout->addStretch();
    setWidget(content);

    // Show only the delete controls that the first delete mode uses, from the start on.
    _on_delete_type_changed(delete_type_combo->currentIndex());

    // The slot runs only when the box actually changes, so until then the edit and numbering box
    // keep the disabled state given in build_new_name_group.
    connect(chk_new_name, &QCheckBox::toggled, this, &BasicRulesTab::_on_new_name_enabled);
    connect(chk_use_numbering, &QCheckBox::toggled, this, &BasicRulesTab::_on_use_numbering_changed);
    connect(delete_type_combo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &BasicRulesTab::_on_delete_type_changed);
    // Runs last so that every control pointer it lists has been created.
    watch_controls();
}

QWidget* BasicRulesTab::build_new_name_group(QWidget* parent)
{
    QGroupBox* box = group(parent, QStringLiteral("新文件名设置"), "new_name_group");
    auto* layout = new QVBoxLayout(box);
    layout->setSpacing(8);

    chk_new_name = check_box(box, "chk_new_name", QStringLiteral("启用新文件名设置"));
    auto* first = new QHBoxLayout();
    first->addWidget(chk_new_name);
    first->addStretch();
    layout->addLayout(first);

    new_name_edit = line_edit(box, "new_name_edit", {}, QStringLiteral("输入新文件名（留空则保留原名）"));
    // Disabled until chk_new_name is ticked; _on_new_name_enabled switches the edit and the
    // numbering box together.
    new_name_edit->setEnabled(false);
    new_name_edit->setMaximumWidth(300);
    auto* second = new QHBoxLayout();
    second->addWidget(new QLabel(QStringLiteral("新文件名:"), box));
    second->addWidget(new_name_edit, 1);
    second->addStretch();
    layout->addLayout(second);

    new_name_numbering_box = group(box, QStringLiteral("编号设置"), "new_name_numbering_box");
    // Disabling the box disables every control inside it, whatever _on_use_numbering_changed has
    // set on them.
    new_name_numbering_box->setEnabled(false);
    auto* grid = new QGridLayout(new_name_numbering_box);
    grid->setSpacing(6);
    grid->setContentsMargins(8, 4, 8, 4);
    // Short alias for the numbering box, the parent of every control built below it.
    QWidget* g = new_name_numbering_box;

    chk_use_numbering = check_box(g, "chk_use_numbering", QStringLiteral("启用编号"), true);
    grid->addWidget(chk_use_numbering, 0, 0, 1, 2);

    num_type_combo = choice_box(g, "num_type_combo", rule_options::numbering_types());
    num_type_combo->setMaximumWidth(120);
    grid->addWidget(new QLabel(QStringLiteral("编号类型:"), g), 1, 0);
    grid->addWidget(num_type_combo, 1, 1);
    num_direction_combo = choice_box(g, "num_direction_combo", rule_options::number_directions());
    num_direction_combo->setMaximumWidth(100);
    grid->addWidget(new QLabel(QStringLiteral("编号方向:"), g), 1, 2);
    grid->addWidget(num_direction_combo, 1, 3);

    // Start runs from 0 and step from 1, so this numbering cannot count down, unlike the advanced
    // tab's.
    num_start_spin = spin_box(g, "num_start_spin", 0, 99999, 1);
    num_start_spin->setMaximumWidth(80);
    grid->addWidget(new QLabel(QStringLiteral("起始值:"), g), 2, 0);
    grid->addWidget(num_start_spin, 2, 1);
    num_step_spin = spin_box(g, "num_step_spin", 1, 999, 1);
    num_step_spin->setMaximumWidth(80);
    grid->addWidget(new QLabel(QStringLiteral("步长:"), g), 2, 2);
    grid->addWidget(num_step_spin, 2, 3);

    num_padding_spin = spin_box(g, "num_padding_spin", 1, 10, 3);
    num_padding_spin->setMaximumWidth(80);
    grid->addWidget(new QLabel(QStringLiteral("位数/长度:"), g), 3, 0);
    grid->addWidget(num_padding_spin, 3, 1);
    num_separator_edit = line_edit(g, "num_separator_edit", QStringLiteral("_"));
    num_separator_edit->setMaximumWidth(50);
    grid->addWidget(new QLabel(QStringLiteral("分隔符:"), g), 3, 2);
    grid->addWidget(num_separator_edit, 3, 3);

    num_position_combo = choice_box(g, "num_position_combo", rule_options::number_positions());
    num_position_combo->setMaximumWidth(100);
    grid->addWidget(new QLabel(QStringLiteral("编号位置:"), g), 4, 0);
    // The position combo spans two grid columns, leaving the fourth empty in that row.
    grid->addWidget(num_position_combo, 4, 1, 1, 2);

    layout->addWidget(new_name_numbering_box);
    return box;
}

QWidget* BasicRulesTab::build_replace_group(QWidget* parent)
{
    QGroupBox* box = group(parent, QStringLiteral("文本替换"), "replace_group");
    auto* form = new QFormLayout(box);
    chk_replace = check_box(box, "chk_replace", QStringLiteral("启用文本替换"));
    txt_find = line_edit(box, "txt_find", {}, QStringLiteral("输入要查找的文本"));
    // The placeholder says an empty replacement deletes the found text; the tab itself passes the
    // empty text on unchanged.
    txt_replace = line_edit(box, "txt_replace", {}, QStringLiteral("输入替换文本（留空则删除）"));
    chk_case_sensitive = check_box(box, "chk_case_sensitive", QStringLiteral("区分大小写"));
    chk_whole_word = check_box(box, "chk_whole_word", QStringLiteral("全词匹配"));
    chk_use_regex = check_box(box, "chk_use_regex", QStringLiteral("使用正则表达式"));
    form->addRow(QString(), chk_replace);
    form->addRow(QStringLiteral("查找:"), txt_find);
    form->addRow(QStringLiteral("替换为:"), txt_replace);
    form->addRow(QString(), chk_case_sensitive);
    form->addRow(QString(), chk_whole_word);
    form->addRow(QString(), chk_use_regex);
    return box;
}

QWidget* BasicRulesTab::build_prefix_suffix_group(QWidget* parent)
{
    QGroupBox* box = group(parent, QStringLiteral("添加前缀/后缀"), "prefix_suffix_group");
    auto* form = new QFormLayout(box);
    chk_prefix_suffix = check_box(box, "chk_prefix_suffix", QStringLiteral("启用添加前缀/后缀"));
    txt_prefix = line_edit(box, "txt_prefix", {}, QStringLiteral("前缀文本"));
    txt_suffix = line_edit(box, "txt_suffix", {}, QStringLiteral("后缀文本"));
    prefix_position_combo = choice_box(box, "prefix_position_combo", rule_options::prefix_positions());
    form->addRow(QString(), chk_prefix_suffix);
    form->addRow(QStringLiteral("前缀:"), txt_prefix);
    form->addRow(QStringLiteral("后缀:"), txt_suffix);
    form->addRow(QStringLiteral("位置:"), prefix_position_combo);
    return box;
}

QWidget* BasicRulesTab::build_delete_group(QWidget* parent)
{
    QGroupBox* box = group(parent, QStringLiteral("删除字符"), "delete_group");
    auto* form = new QFormLayout(box);
    chk_delete = check_box(box, "chk_delete", QStringLiteral("启用删除字符"));
    delete_type_combo = choice_box(box, "delete_type_combo", rule_options::delete_types());
    txt_delete_text = line_edit(box, "txt_delete_text", {}, QStringLiteral("输入要删除的文本"));
    // Start may be 0 while count begins at 1, so a position delete always names at least one
    // character.
    spin_delete_start = spin_box(box, "spin_delete_start", 0, 9999, 0);
    spin_delete_count = spin_box(box, "spin_delete_count", 1, 9999, 1);
    chk_keep_extension = check_box(box, "chk_keep_extension", QStringLiteral("保留扩展名（仅对文件生效）"), true);

    // The spin boxes sit in one row between label fragments that read as a sentence;
    // _on_delete_type_changed hides only the spin boxes, not these labels.
    auto* position = new QHBoxLayout();
    position->addWidget(new QLabel(QStringLiteral("从第"), box));
    position->addWidget(spin_delete_start);
    position->addWidget(new QLabel(QStringLiteral("个字符开始"), box));
    position->addWidget(spin_delete_count);
    position->addWidget(new QLabel(QStringLiteral("个字符"), box));
    position->addStretch();

    form->addRow(QString(), chk_delete);
    form->addRow(QStringLiteral("删除方式:"), delete_type_combo);
    form->addRow(QStringLiteral("删除文本:"), txt_delete_text);
    form->addRow(QStringLiteral("删除位置:"), position);
    form->addRow(QString(), chk_keep_extension);
    return box;
}

QWidget* BasicRulesTab::build_case_group(QWidget* parent)
{
    QGroupBox* box = group(parent, QStringLiteral("大小写转换"), "case_group");
    auto* form = new QFormLayout(box);
    chk_case = check_box(box, "chk_case", QStringLiteral("启用大小写转换"));
    case_type_combo = choice_box(box, "case_type_combo", rule_options::case_types());
    form->addRow(QString(), chk_case);
    form->addRow(QStringLiteral("转换类型:"), case_type_combo);
    return box;
}

QWidget* BasicRulesTab::build_chinese_number_group(QWidget* parent)
{
    QGroupBox* box = group(parent, QStringLiteral("中文数字转换"), "chinese_number_group");
    auto* form = new QFormLayout(box);
    chk_chinese_number = check_box(box, "chk_chinese_number", QStringLiteral("启用中文数字转换"));
    auto* hint =
        new QLabel(QStringLiteral("将中文序号转换为阿拉伯数字，便于排序\n例如：第一册 → 第1册、第三章 → 第3章"), box);
    hint->setObjectName(QStringLiteral("chinese_number_hint"));
    // Fixed grey small text for the hint, set on this label alone rather than through any shared
    // style sheet.
    hint->setStyleSheet(QStringLiteral("color: #64748B; font-size: 11px; padding: 5px;"));
    form->addRow(QString(), chk_chinese_number);
    form->addRow(QString(), hint);
    return box;
}

void BasicRulesTab::watch_controls()
{
    // Each change reports only that some rule changed, not which control moved.
    const auto notify = [this] { Q_EMIT rules_changed(); };
    for (QCheckBox* box :
         {chk_new_name, chk_use_numbering, chk_replace, chk_case_sensitive, chk_whole_word, chk_use_regex,
          chk_prefix_suffix, chk_delete, chk_keep_extension, chk_case, chk_chinese_number}) {
        form_watch::watch(box, this, notify);
    }
    for (QLineEdit* edit :
         {new_name_edit, num_separator_edit, txt_find, txt_replace, txt_prefix, txt_suffix, txt_delete_text}) {
        form_watch::watch(edit, this, notify);
    }
    for (QSpinBox* spin : {num_start_spin, num_step_spin, num_padding_spin, spin_delete_start, spin_delete_count}) {
        form_watch::watch(spin, this, notify);
    }
    // delete_type_combo also drives _on_delete_type_changed; that slot, connected earlier, runs
    // before any watcher connected here to the same signal.
    for (QComboBox* combo : {num_type_combo, num_direction_combo, num_position_combo, prefix_position_combo,
                             delete_type_combo, case_type_combo}) {
        form_watch::watch(combo, this, notify);
    }
}

// The tab never checks the find text itself; this only shows whatever error text it is given.
void BasicRulesTab::show_find_error(const QString& error)
{
    // An empty error text means the pattern is fine; the tooltip is reset on every call, even when
    // the mark stays.
    const bool invalid = !error.isEmpty();
    txt_find->setToolTip(invalid ? QStringLiteral("正则表达式错误: %1").arg(error) : QString());
    // Before the property is ever set, toBool reads false, so a first call with no error returns
    // here without repolishing.
    if (txt_find->property("invalid").toBool() == invalid) {
        return;
    }
    // The style sheet draws the red border from this property; a new value needs a new polish.
    txt_find->setProperty("invalid", invalid);
    txt_find->style()->unpolish(txt_find);
    txt_find->style()->polish(txt_find);
}

void BasicRulesTab::_on_new_name_enabled(bool enabled)
{
    new_name_edit->setEnabled(enabled);
    new_name_numbering_box->setEnabled(enabled);
}

void BasicRulesTab::_on_use_numbering_changed(bool enabled)
{
    // Qt keeps a child turned off by setEnabled(false) disabled even after its parent box is
    // enabled again, so these controls are usable only with both chk_new_name and
    // chk_use_numbering ticked.
    for (QWidget* control :
         std::initializer_list<QWidget*>{num_type_combo, num_direction_combo, num_start_spin, num_step_spin,
                                         num_padding_spin, num_separator_edit, num_position_combo}) {
        control->setEnabled(enabled);
    }
}

void BasicRulesTab::_on_delete_type_changed(int index)
{
    // Visibility follows the key in the entry's item data: text shows the edit, position shows
    // both spin boxes, and any other key, or the empty one an index of -1 yields, hides all three.
    const QString type = delete_type_combo->itemData(index).toString();
    txt_delete_text->setVisible(type == QLatin1String(rule_options::delete_type::text));
    spin_delete_start->setVisible(type == QLatin1String(rule_options::delete_type::position));
    spin_delete_count->setVisible(type == QLatin1String(rule_options::delete_type::position));
}

void BasicRulesTab::write_replace(ReplaceRule& rule) const
{
    rule.enabled = chk_replace->isChecked();
    rule.find_text = txt_find->text();
    rule.replace_text = txt_replace->text();
    rule.case_sensitive = chk_case_sensitive->isChecked();
    rule.whole_word = chk_whole_word->isChecked();
    rule.use_regex = chk_use_regex->isChecked();
}

void BasicRulesTab::write_prefix_suffix(PrefixSuffixRule& rule) const
{
    rule.enabled = chk_prefix_suffix->isChecked();
    rule.prefix = txt_prefix->text();
    rule.suffix = txt_suffix->text();
    rule.position = current_key(prefix_position_combo);
}

void BasicRulesTab::write_delete(DeleteRule& rule) const
{
    rule.enabled = chk_delete->isChecked();
    // Text, start and count are all written whatever the delete type, so the rule carries values
    // from hidden controls too.
    rule.delete_type = current_key(delete_type_combo);
    rule.delete_text = txt_delete_text->text();
    rule.start_position = spin_delete_start->value();
    rule.char_count = spin_delete_count->value();
    rule.keep_extension = chk_keep_extension->isChecked();
}

void BasicRulesTab::write_case(CaseRule& rule) const
{
    rule.enabled = chk_case->isChecked();
    rule.case_type = current_key(case_type_combo);
}

void BasicRulesTab::write_chinese_number(ChineseNumberRule& rule) const
{
    rule.enabled = chk_chinese_number->isChecked();
}

void BasicRulesTab::write_new_name(NewNameRule& rule) const
{
    // Numbering settings are written even when chk_use_numbering or chk_new_name is off; the
    // enabled flags tell the rule's user whether they apply.
    rule.enabled = chk_new_name->isChecked();
    rule.new_name_text = new_name_edit->text();
    rule.use_numbering = chk_use_numbering->isChecked();
    rule.numbering_type = current_key(num_type_combo);
    rule.number_direction = current_key(num_direction_combo);
    rule.number_start = num_start_spin->value();
    rule.number_step = num_step_spin->value();
    rule.number_padding = num_padding_spin->value();
    rule.number_separator = num_separator_edit->text();
    rule.number_position = current_key(num_position_combo);
}

void BasicRulesTab::read_rules(const RenameRules& rules)
{
    // Each group is restored from its rule in turn, the reverse of the write_* calls.
    const ReplaceRule& replace = rules.replace;
    chk_replace->setChecked(replace.enabled);
    txt_find->setText(replace.find_text);
    txt_replace->setText(replace.replace_text);
    chk_case_sensitive->setChecked(replace.case_sensitive);
    chk_whole_word->setChecked(replace.whole_word);
    chk_use_regex->setChecked(replace.use_regex);

    const PrefixSuffixRule& prefix = rules.prefix_suffix;
    chk_prefix_suffix->setChecked(prefix.enabled);
    txt_prefix->setText(prefix.prefix);
    txt_suffix->setText(prefix.suffix);
    set_current_key(prefix_position_combo, prefix.position);

    const DeleteRule& del = rules.delete_;
    chk_delete->setChecked(del.enabled);
    // Setting the delete type may fire currentIndexChanged, which re-runs _on_delete_type_changed
    // and shows the matching controls.
    set_current_key(delete_type_combo, del.delete_type);
    txt_delete_text->setText(del.delete_text);
    spin_delete_start->setValue(del.start_position);
    spin_delete_count->setValue(del.char_count);
    chk_keep_extension->setChecked(del.keep_extension);

    chk_case->setChecked(rules.case_.enabled);
    set_current_key(case_type_combo, rules.case_.case_type);
    chk_chinese_number->setChecked(rules.chinese_number.enabled);

    const NewNameRule& name = rules.new_name;
    // A change here fires toggled, so _on_new_name_enabled enables or disables the edit and
    // numbering box; the same holds for chk_use_numbering and its controls below.
    chk_new_name->setChecked(name.enabled);
    new_name_edit->setText(name.new_name_text);
    chk_use_numbering->setChecked(name.use_numbering);
    set_current_key(num_type_combo, name.numbering_type);
    set_current_key(num_direction_combo, name.number_direction);
    num_start_spin->setValue(name.number_start);
    num_step_spin->setValue(name.number_step);
    num_padding_spin->setValue(name.number_padding);
    num_separator_edit->setText(name.number_separator);
    set_current_key(num_position_combo, name.number_position);
}
