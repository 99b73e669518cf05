#pragma once

class QWindow;

// Shows `window` above the others with the keyboard focus, as a user who
// starts Varnel again expects: restored if it was minimised, still maximised
// or full screen if it was.
void bringToFront(QWindow &window);
