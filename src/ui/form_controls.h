#ifndef KESTRUNE_UI_FORM_CONTROLS_H
#define KESTRUNE_UI_FORM_CONTROLS_H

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

/// The value that the current option of `combo` stands for; `values` lists them in option order.
inline QString combo_value(const QComboBox* combo, const QStringList& values)
{
    return values.value(combo->currentIndex(), values.value(0));
}

/// Selects the option that stands for `value`; a value outside `values` leaves the combo box as it is.
inline void set_combo_value(QComboBox* combo, const QStringList& values, const QString& value)
{
    const int index = values.indexOf(value);
    if (index >= 0) {
        combo->setCurrentIndex(index);
    }
}

} // namespace form_controls

#endif
