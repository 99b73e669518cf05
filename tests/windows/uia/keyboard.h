#pragma once

// Key presses sent to the window that has the keyboard, as from a person.

#include <string>

// "Tab", "shift+Tab", "Down", "Up", "Return", "space"; false for a name it
// does not know.
bool pressKey(const std::string &key);
