// Waits for a mapped top-level window with the given title on the X display,
// then asks it to close the way a window manager's close button does
// (WM_DELETE_WINDOW). Exits 0 once the request is sent, 1 if no such window
// showed up in time.
//
// Usage: close_window <title> <seconds to wait> <seconds to leave it open>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

std::string titleOf(Display *display, Window window)
{
    XTextProperty property;
    if (!XGetWMName(display, window, &property) || !property.value)
        return {};
    std::string title(reinterpret_cast<const char *>(property.value), property.nitems);
    XFree(property.value);
    return title;
}

Window findMapped(Display *display, Window parent, const std::string &title)
{
    Window root;
    Window ignored;
    Window *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, parent, &root, &ignored, &children, &count))
        return 0;
    Window found = 0;
    for (unsigned int i = 0; i < count && !found; ++i) {
        XWindowAttributes attributes;
        if (titleOf(display, children[i]) == title && XGetWindowAttributes(display, children[i], &attributes)
            && attributes.map_state == IsViewable)
            found = children[i];
        else
            found = findMapped(display, children[i], title);
    }
    if (children)
        XFree(children);
    return found;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s <title> <wait seconds> <open seconds>\n", argv[0]);
        return 2;
    }
    const std::string title = argv[1];
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(std::atoi(argv[2]));
    const auto keepOpen = std::chrono::seconds(std::atoi(argv[3]));

    Display *display = nullptr;
    Window window = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        if (!display)
            display = XOpenDisplay(nullptr);
        if (display && (window = findMapped(display, DefaultRootWindow(display), title)))
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (!window) {
        std::fprintf(stderr, "no window titled \"%s\" appeared\n", title.c_str());
        return 1;
    }
    std::printf("window \"%s\" is shown\n", title.c_str());
    std::this_thread::sleep_for(keepOpen);

    XEvent event;
    std::memset(&event, 0, sizeof event);
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XFlush(display);
    XCloseDisplay(display);
    return 0;
}
