#pragma once

#include <QMargins>
#include <QRect>
#include <QSize>

class QWindow;

// Where the window opens: at its preferred size where the screen's free
// area (the screen less the taskbar) has room for it, frame included, else
// as large as that area allows; centred in it. The minimum size gives way
// too where the area is smaller still, so no edge is ever out of reach; the
// page scrolls. All in the screen's logical pixels, whatever its scaling.
struct WindowPlacement
{
    QRect geometry;   // of the window's inside, without the frame
    QSize minimumSize;
};

WindowPlacement placeOnScreen(QSize preferred, QSize minimum, const QRect &available, const QMargins &frame);

// Fits `window`, not yet shown, to the screen under the mouse pointer (where
// the user just started it), or else to its own screen.
void fitToScreen(QWindow &window);
