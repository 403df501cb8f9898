#ifndef KESTRUNE_UI_WHEEL_GUARD_H
#define KESTRUNE_UI_WHEEL_GUARD_H

#include <QObject>

class QWidget;

/// Keeps the mouse wheel from changing combo boxes and spin boxes that the user is only scrolling
/// past: such a control takes the wheel only while it has the keyboard focus; otherwise the wheel
/// scrolls the scroll area around it. A wheel turn never gives such a control the focus.
class WheelGuard : public QObject
{
    Q_OBJECT

public:
    /// Guards every combo box and spin box below `root`, and answers for them.
    explicit WheelGuard(QWidget* root);

    bool eventFilter(QObject* watched, QEvent* event) override;
};

#endif
