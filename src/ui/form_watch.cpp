/*
 * Connects each kind of control's change signal to one shared notify callback and drops the
 * signal's argument. Each connection lives only as long as the context object.
 */
#include "ui/form_watch.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSpinBox>

namespace form_watch {

void watch(QCheckBox* box, QObject* context, const std::function<void()>& notify)
{
    // stateChanged also fires when the state is set from code, not only on clicks.
    QObject::connect(box, &QCheckBox::stateChanged, context, [notify](int) { notify(); });
}

void watch(QLineEdit* edit, QObject* context, const std::function<void()>& notify)
{
    QObject::connect(edit, &QLineEdit::textChanged, context, [notify](const QString&) { notify(); });
}

void watch(QSpinBox* spin, QObject* context, const std::function<void()>& notify)
{
    // QOverload selects the int signature of the signal.
    QObject::connect(spin, QOverload<int>::of(&QSpinBox::valueChanged), context, [notify](int) { notify(); });
}

void watch(QComboBox* combo, QObject* context, const std::function<void()>& notify)
{
    // Only a change of the current item counts; typing in an editable combo box does not.
    QObject::connect(combo, QOverload<int>::of(&QComboBox::currentIndexChanged), context, [notify](int) { notify(); });
}

void watch(QAbstractItemView* view, QObject* context, const std::function<void()>& notify)
{
    // The model is taken at call time, so the view must already have it; a model set later is not
    // watched, and edits inside rows are not reported.
    QAbstractItemModel* model = view->model();
    QObject::connect(model, &QAbstractItemModel::rowsInserted, context, [notify] { notify(); });
    QObject::connect(model, &QAbstractItemModel::rowsMoved, context, [notify] { notify(); });
    QObject::connect(model, &QAbstractItemModel::rowsRemoved, context, [notify] { notify(); });
}

} // namespace form_watch
