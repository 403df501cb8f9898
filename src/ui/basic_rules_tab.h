#ifndef KESTRUNE_UI_BASIC_RULES_TAB_H
#define KESTRUNE_UI_BASIC_RULES_TAB_H

#include "core/models.h"

#include <QScrollArea>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QSpinBox;

/// First rule tab: new name with counter, replace, prefix and suffix, delete, case and Chinese numerals.
class BasicRulesTab : public QScrollArea
{
    Q_OBJECT

public:
    explicit BasicRulesTab(QWidget* parent = nullptr);

    // The tab's share of the form copy, one record each.
    void write_replace(ReplaceRule& rule) const;
    void write_prefix_suffix(PrefixSuffixRule& rule) const;
    void write_delete(DeleteRule& rule) const;
    void write_case(CaseRule& rule) const;
    void write_chinese_number(ChineseNumberRule& rule) const;
    void write_new_name(NewNameRule& rule) const;
    /// Sets the controls to the tab's share of `rules`, the reverse of the writes above.
    void read_rules(const RenameRules& rules);

    /// Marks the find field (red border, the reason as tooltip) while its regular expression cannot
    /// be used; an empty reason clears the mark.
    void show_find_error(const QString& error);

    void _on_new_name_enabled(bool enabled);
    void _on_use_numbering_changed(bool enabled);
    void _on_delete_type_changed(int index);

    QCheckBox* chk_new_name = nullptr;
    QLineEdit* new_name_edit = nullptr;
    QGroupBox* new_name_numbering_box = nullptr;
    QCheckBox* chk_use_numbering = nullptr;
    QComboBox* num_type_combo = nullptr;
    QComboBox* num_direction_combo = nullptr;
    QSpinBox* num_start_spin = nullptr;
    QSpinBox* num_step_spin = nullptr;
    QSpinBox* num_padding_spin = nullptr;
    QLineEdit* num_separator_edit = nullptr;
    QComboBox* num_position_combo = nullptr;

    QCheckBox* chk_replace = nullptr;
    QLineEdit* txt_find = nullptr;
    QLineEdit* txt_replace = nullptr;
    QCheckBox* chk_case_sensitive = nullptr;
    QCheckBox* chk_whole_word = nullptr;
    QCheckBox* chk_use_regex = nullptr;

    QCheckBox* chk_prefix_suffix = nullptr;
    QLineEdit* txt_prefix = nullptr;
    QLineEdit* txt_suffix = nullptr;
    QComboBox* prefix_position_combo = nullptr;

    QCheckBox* chk_delete = nullptr;
    QComboBox* delete_type_combo = nullptr;
    QLineEdit* txt_delete_text = nullptr;
    QSpinBox* spin_delete_start = nullptr;
    QSpinBox* spin_delete_count = nullptr;
    QCheckBox* chk_keep_extension = nullptr;

    QCheckBox* chk_case = nullptr;
    QComboBox* case_type_combo = nullptr;

    QCheckBox* chk_chinese_number = nullptr;

Q_SIGNALS:
    /// Some control of the tab changed its value.
    void rules_changed();

private:
    QWidget* build_new_name_group(QWidget* parent);
    QWidget* build_replace_group(QWidget* parent);
    QWidget* build_prefix_suffix_group(QWidget* parent);
    QWidget* build_delete_group(QWidget* parent);
    QWidget* build_case_group(QWidget* parent);
    QWidget* build_chinese_number_group(QWidget* parent);
    void watch_controls();
};

#endif
