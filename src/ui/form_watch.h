#ifndef KESTRUNE_UI_FORM_WATCH_H
#define KESTRUNE_UI_FORM_WATCH_H

#include <QObject>

#include <functional>

class QAbstractItemView;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QSpinBox;

/// Calls `notify` whenever a control of a rule tab changes its value, so that every control of the
/// form reaches the preview by itself.
namespace form_watch {

void watch(QCheckBox* box, QObject* context, const std::function<void()>& notify);
void watch(QLineEdit* edit, QObject* context, const std::function<void()>& notify);
void watch(QSpinBox* spin, QObject* context, const std::function<void()>& notify);
void watch(QComboBox* combo, QObject* context, const std::function<void()>& notify);
/// Rows inserted, moved or removed in the view's model.
void watch(QAbstractItemView* view, QObject* context, const std::function<void()>& notify);

} // namespace form_watch

#endif
