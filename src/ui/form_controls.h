#ifndef KESTRUNE_UI_FORM_CONTROLS_H
#define KESTRUNE_UI_FORM_CONTROLS_H

#include "core/rule_options.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QString>
#include <QStringList>

/// Small builders for the rule tabs: every control carries its member name as object name.
namespace form_controls {

template <typename Widget> Widget* named(Widget* widget, const char* name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

inline QCheckBox* check_box(QWidget* parent, const char* name, const QString& text, bool checked = false)
{
    auto* box = named(new QCheckBox(text, parent), name);
    box->setChecked(checked);
    return box;
}

inline QLineEdit* line_edit(QWidget* parent, const char* name, const QString& text = {},
                            const QString& placeholder = {})
{
    auto* edit = named(new QLineEdit(text, parent), name);
    edit->setPlaceholderText(placeholder);
    return edit;
}

inline QSpinBox* spin_box(QWidget* parent, const char* name, int minimum, int maximum, int value)
{
    auto* spin = named(new QSpinBox(parent), name);
    spin->setRange(minimum, maximum);
    spin->setValue(value);
    return spin;
}

inline QComboBox* combo_box(QWidget* parent, const char* name, const QStringList& options)
{
    auto* combo = named(new QComboBox(parent), name);
    combo->addItems(options);
    return combo;
}

/// A combo box of a rule option: each item shows its label and carries its key.
inline QComboBox* choice_box(QWidget* parent, const char* name, const RuleChoices& choices)
{
    auto* combo = named(new QComboBox(parent), name);
    for (const RuleChoice& choice : choices) {
        combo->addItem(choice.label, choice.key);
    }
    return combo;
}

/// The key of the current item of a combo box made by choice_box.
inline QString current_key(const QComboBox* combo)
{
    return combo->currentData().toString();
}

/// Selects the item of a combo box made by choice_box that carries `key`; a key that no item carries
/// leaves the combo box as it is.
inline void set_current_key(QComboBox* combo, const QString& key)
{
    const int index = combo->findData(key);
    if (index >= 0) {
        combo->setCurrentIndex(index);
    }
}

} // namespace form_controls

#endif
