/*
 * Guards only the combo boxes and spin boxes found below the root at construction. The filter
 * passes a wheel event to a focused control. Otherwise it sends the event to the viewport of the
 * nearest enclosing scroll area, or marks it ignored, and in both cases keeps it from the control.
 */
#include "ui/wheel_guard.h"

#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

WheelGuard::WheelGuard(QWidget* root) : QObject(root)
{
    QList<QWidget*> guarded;
    for (QComboBox* combo : root->findChildren<QComboBox*>()) {
        guarded.append(combo);
    }
    for (QAbstractSpinBox* spin : root->findChildren<QAbstractSpinBox*>()) {
        guarded.append(spin);
    }
    for (QWidget* widget : guarded) {
        // StrongFocus means tab and click focus only, so turning the wheel over the control no
        // longer focuses it.
        widget->setFocusPolicy(Qt::StrongFocus);
        widget->installEventFilter(this);
    }
}

bool WheelGuard::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::Wheel) {
        return false;
    }
    auto* widget = static_cast<QWidget*>(watched);
    if (widget->hasFocus()) {
        return false;
    }
    // The viewport of the nearest scroll area scrolls as if the wheel had turned over empty space.
    for (QWidget* parent = widget->parentWidget(); parent; parent = parent->parentWidget()) {
        if (auto* area = qobject_cast<QAbstractScrollArea*>(parent)) {
            QCoreApplication::sendEvent(area->viewport(), event);
            return true;
        }
    }
    event->ignore();
    return true;
}
