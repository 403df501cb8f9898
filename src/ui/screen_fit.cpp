/*
 * Fits a top-level window into a given screen rectangle twice. The first fit runs at construction,
 * before any frame is known; the second runs from an event filter on the first move or activation
 * after the window manager has framed the window. fit() caps the minimum and current size by the
 * free area less the frame margins, then clamps the frame's position into that area.
 */
#include "ui/screen_fit.h"

#include <QEvent>
#include <QWidget>
#include <QWindow>

ScreenFit::ScreenFit(QWidget* window, const QRect& available, const QSize& minimum)
    : QObject(window), window_(window), available_(available), minimum_(minimum)
{
    fit();
    const QSize outer = window_->frameGeometry().size();
    window_->move(available_.x() + (available_.width() - outer.width()) / 2,
                  available_.y() + (available_.height() - outer.height()) / 2);
    window_->installEventFilter(this);
}

bool ScreenFit::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == window_ && (event->type() == QEvent::Move || event->type() == QEvent::WindowActivate)) {
        const bool framed = window_->windowHandle() && !window_->windowHandle()->frameMargins().isNull();
        if (framed) {
            fit();
        }
        // Activation comes after framing; a window that got no frame needs nothing more.
        if (framed || event->type() == QEvent::WindowActivate) {
            window_->removeEventFilter(this);
            deleteLater();
        }
    }
    return false;
}

void ScreenFit::fit()
{
    const QMargins frame = window_->windowHandle() ? window_->windowHandle()->frameMargins() : QMargins();
    const QSize room(available_.width() - frame.left() - frame.right(),
                     available_.height() - frame.top() - frame.bottom());
    window_->setMinimumSize(minimum_.boundedTo(room));
    window_->resize(window_->size().boundedTo(room));
    // The frame stays inside the free area; the window moves no further than needed.
    const QRect outer = window_->frameGeometry();
    // qBound(min, value, max) yields min when max falls below min. For example, an area with left
    // 0 and width 1000 and a frame 1200 wide gives a max of -200, so x becomes 0 and the frame's
    // left edge stays on screen.
    const int x = qBound(available_.left(), outer.left(), available_.left() + available_.width() - outer.width());
    const int y = qBound(available_.top(), outer.top(), available_.top() + available_.height() - outer.height());
    if (x != outer.left() || y != outer.top()) {
        window_->move(x, y);
    }
}
