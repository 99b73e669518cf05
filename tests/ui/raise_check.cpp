// Checks on the X display that a second start brings the running window to
// the front: waits for the mapped top-level window with the given title, puts
// a window of its own above it (as another program's window would be), runs
// the given command (the second start) and waits for the titled window to
// come above that cover again. Without a window manager the root window's
// children are in stacking order, bottom first.
//
// Usage: raise_check <title> <seconds to wait> <command> [args...]
// Exit: 0 raised; 1 no window; 2 the command failed; 3 not raised in time.

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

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

// The stacking position among the root's children of the mapped window
// titled `title` (or -1), and of `cover` (or -1).
void positions(Display *display, const std::string &title, Window cover, int &titled, int &covering)
{
    titled = covering = -1;
    Window root;
    Window parent;
    Window *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count))
        return;
    for (unsigned int i = 0; i < count; ++i) {
        XWindowAttributes attributes;
        if (children[i] == cover)
            covering = int(i);
        else if (titleOf(display, children[i]) == title && XGetWindowAttributes(display, children[i], &attributes)
                 && attributes.map_state == IsViewable)
            titled = int(i);
    }
    if (children)
        XFree(children);
}

using Clock = std::chrono::steady_clock;

} // namespace

int main(int argc, char *argv[])
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s <title> <seconds> <command> [args...]\n", argv[0]);
        return 2;
    }
    const std::string title = argv[1];
    const auto wait = std::chrono::seconds(std::atoi(argv[2]));
    Display *display = XOpenDisplay(nullptr);
    if (!display)
        return 1;

    int titled = -1;
    int covering = -1;
    for (const auto deadline = Clock::now() + wait; titled < 0 && Clock::now() < deadline;) {
        positions(display, title, None, titled, covering);
        if (titled < 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (titled < 0) {
        std::fprintf(stderr, "no window titled \"%s\" appeared\n", title.c_str());
        return 1;
    }

    const int screen = DefaultScreen(display);
    const Window cover = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0,
                                             unsigned(DisplayWidth(display, screen)),
                                             unsigned(DisplayHeight(display, screen)), 0, 0, 0);
    XStoreName(display, cover, "cover");
    XMapRaised(display, cover);
    XSync(display, False);
    positions(display, title, cover, titled, covering);
    if (!(covering > titled)) {
        std::fprintf(stderr, "the cover did not go above \"%s\"\n", title.c_str());
        return 1;
    }
    std::printf("\"%s\" is covered by another window\n", title.c_str());

    const pid_t child = fork();
    if (child == 0) {
        execvp(argv[3], argv + 3);
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "the second start did not end cleanly (status %d)\n", status);
        return 2;
    }
    std::printf("the second start ended with status 0\n");

    for (const auto deadline = Clock::now() + wait; Clock::now() < deadline;) {
        positions(display, title, cover, titled, covering);
        if (titled > covering) {
            std::printf("\"%s\" came to the front\n", title.c_str());
            XCloseDisplay(display);
            return 0;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    std::fprintf(stderr, "\"%s\" stayed behind the cover\n", title.c_str());
    return 3;
}
