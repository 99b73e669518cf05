#include "window_placement.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

#include <cmath>

WindowPlacement placeOnScreen(QSize preferred, QSize minimum, const QRect &available, const QMargins &frame)
{
    const QSize room = available.size().shrunkBy(frame).expandedTo(QSize(1, 1));
    WindowPlacement placement;
    placement.minimumSize = minimum.boundedTo(room);
    const QSize size = preferred.boundedTo(room).expandedTo(placement.minimumSize);
    QRect outside(QPoint(), size.grownBy(frame));
    outside.moveCenter(available.center());
    placement.geometry = outside.marginsRemoved(frame);
    return placement;
}

void fitToScreen(QWindow &window)
{
    if (QScreen *screen = QGuiApplication::screenAt(QCursor::pos()))
        window.setScreen(screen);
    // Made, not shown: where the system tells the frame's size before a
    // window is shown (Windows), it is known from here on.
    window.create();
    QRect available = window.screen()->availableGeometry();
    // Qt rounds the free area to whole logical pixels: at a scaling such as
    // 175 % that can be a screen pixel more than there is.
    const qreal ratio = window.screen()->devicePixelRatio();
    if (ratio != std::floor(ratio))
        available.adjust(0, 0, -1, -1);
    const WindowPlacement placement = placeOnScreen(window.size(), window.minimumSize(), available, window.frameMargins());
    window.setMinimumSize(placement.minimumSize);
    window.setGeometry(placement.geometry);
}
