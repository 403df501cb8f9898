#ifndef KESTRUNE_UI_SCREEN_FIT_H
#define KESTRUNE_UI_SCREEN_FIT_H

#include <QObject>
#include <QRect>
#include <QSize>

class QWidget;

/// Keeps a top-level window within a screen's free area at start: shrinks and centres it at once,
/// and fits it once more when the window manager has put its frame around the shown window (only
/// then is the frame's size known). Owned by the window; goes away when its work is done.
class ScreenFit : public QObject
{
    Q_OBJECT

public:
    /// `minimum` is the window's usual minimum size, lowered only on a smaller screen.
    ScreenFit(QWidget* window, const QRect& available, const QSize& minimum);

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fit();

    QWidget* window_;
    QRect available_;
    QSize minimum_;
};

#endif
