/*
 * Turns a key name into key-down and key-up events and sends them in one SendInput call, so other
 * input cannot come between them.
 */
#include "keyboard.h"

#include <windows.h>

#include <vector>

namespace {
WORD virtualKey(const std::string &name)
{
    if (name == "Tab")
        return VK_TAB;
    if (name == "Down")
        return VK_DOWN;
    if (name == "Up")
        return VK_UP;
    if (name == "Return")
        return VK_RETURN;
    if (name == "space")
        return VK_SPACE;
    return 0;
}

INPUT keyInput(WORD key, bool up)
{
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = key;
    input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    return input;
}
} // namespace

bool pressKey(const std::string &key)
{
    // Matches at the start only; "shift+" is 6 characters, so "shift+Tab" leaves "Tab".
    const bool shift = key.rfind("shift+", 0) == 0;
    const WORD code = virtualKey(shift ? key.substr(6) : key);
    if (!code)
        return false;
    // Shift goes down first and up last, so it is held around the key and not left pressed.
    std::vector<INPUT> inputs;
    if (shift)
        inputs.push_back(keyInput(VK_SHIFT, false));
    inputs.push_back(keyInput(code, false));
    inputs.push_back(keyInput(code, true));
    if (shift)
        inputs.push_back(keyInput(VK_SHIFT, true));
    return SendInput(UINT(inputs.size()), inputs.data(), sizeof(INPUT)) == inputs.size();
}
