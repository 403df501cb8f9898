/*
 * Declares the second rule tab, a scroll area whose controls are public pointer fields, filled by
 * the constructor's builders and null before that. Callers read settings with the four write_*
 * calls, restore them with read_rules, and learn of edits through rules_changed.
 */
#ifndef KESTRUNE_UI_ADVANCED_RULES_TAB_H
#define KESTRUNE_UI_ADVANCED_RULES_TAB_H

#include "core/models.h"

#include <QScrollArea>

// Forward declarations suffice because the header holds only pointers to these controls.
class QCheckBox;
class QComboBox;
class QLineEdit;
class QSpinBox;

/// Second rule tab: numbering, date and time, character cleaning and swapping.
class AdvancedRulesTab : public QScrollArea
{
    Q_OBJECT

public:
    explicit AdvancedRulesTab(QWidget* parent = nullptr);

    // Each fills one rule struct from the controls and leaves the fields it does not set
    // unchanged.
    void write_numbering(NumberingRule& rule) const;
    void write_datetime(DateTimeRule& rule) const;
    void write_char_clean(CharCleanRule& rule) const;
    void write_swap(SwapRule& rule) const;
    /// Sets the controls to the tab's share of `rules`, the reverse of the writes above.
    void read_rules(const RenameRules& rules);

    QCheckBox* chk_numbering = nullptr;
    QSpinBox* spin_start_number = nullptr;
    QSpinBox* spin_step = nullptr;
    QSpinBox* spin_padding = nullptr;
    QLineEdit* txt_number_separator = nullptr;
    QComboBox* number_position_combo = nullptr;

    QCheckBox* chk_datetime = nullptr;
    QComboBox* datetime_source_combo = nullptr;
    QLineEdit* date_format_edit = nullptr;
    QCheckBox* chk_include_time = nullptr;
    QLineEdit* time_format_edit = nullptr;
    QComboBox* datetime_position_combo = nullptr;
    QLineEdit* txt_datetime_separator = nullptr;

    QCheckBox* chk_char_clean = nullptr;
    QCheckBox* chk_remove_illegal = nullptr;
    QLineEdit* txt_illegal_replacement = nullptr;
    QCheckBox* chk_normalize_spaces = nullptr;
    QCheckBox* chk_normalize_dashes = nullptr;

    QCheckBox* chk_swap = nullptr;
    QLineEdit* txt_swap_separator = nullptr;
    QCheckBox* chk_swap_strict = nullptr;

Q_SIGNALS:
    // Emitted for any change to a watched control, with no argument saying which.
    void rules_changed();

private:
    QWidget* build_numbering_group(QWidget* parent);
    QWidget* build_datetime_group(QWidget* parent);
    QWidget* build_char_clean_group(QWidget* parent);
    QWidget* build_swap_group(QWidget* parent);
    void watch_controls();
};

#endif
