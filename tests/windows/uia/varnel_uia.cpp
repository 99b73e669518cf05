// varnel-uia: reads Varnel's window as a Windows screen reader does, through
// UI Automation, and checks what it finds. The Windows check runs it under
// Wine at every step of the driven window; it runs on Windows as well.
//
// Usage: varnel-uia COMMAND [--title TITLE] [--process PROGRAM.exe] [options]
//   tree       the window's tree, one element a line; fails on a control
//              without a name or the same control twice.
//              --expect TEXT: an element whose line holds TEXT must be there;
//              --absent TEXT: none may be (both repeatable)
//   tabs       presses Tab until the focus is back where it was, and shows
//              what a reader is told at every stop; fails on a stop without
//              a name, a Tab that tells nothing, or a stop reached twice.
//              --max N: at most N stops (60)
//   watch-name presses a key (--key, Down) and reads the name of the first
//              element of a control type (--type, ComboBox) every few
//              milliseconds for --ms (3000); fails when a name comes back
//              after it was replaced.
//   listen     shows every focus change, notification and name change of
//              the window for --ms (10000); Wine serves only the focus.
// The window is found by its exact title (Varnel when neither is given)
// and/or by its program; --wait-ms (30000) is how long to look for it.
// Exit code: 0 when every check held, 1 when one failed, 2 when the window or
// UI Automation could not be reached.

#include "event_recorder.h"
#include "keyboard.h"
#include "tree_checks.h"
#include "uia_access.h"

#include <cstdio>
#include <set>
#include <string>
#include <vector>

namespace {

struct Options
{
    std::wstring command;
    std::wstring title;
    std::wstring process;
    std::vector<std::wstring> expected;
    std::vector<std::wstring> absent;
    std::wstring type = L"ComboBox";
    std::string key = "Down";
    int ms = -1;
    int max = 60;
    int waitMs = 30000;
};

void line(const std::wstring &text)
{
    std::printf("%s\n", utf8(text).c_str());
    std::fflush(stdout);
}

void fault(const std::wstring &text)
{
    line(L"FAIL: " + text);
}

int usage(const char *why)
{
    std::fprintf(stderr, "varnel-uia: %s\nusage: varnel-uia tree|tabs|watch-name|listen [--title TITLE] "
                         "[--process PROGRAM.exe] [--expect TEXT] [--absent TEXT] [--type TYPE] [--key KEY] "
                         "[--ms N] [--max N] [--wait-ms N]\n",
                 why);
    return 2;
}

bool parse(int argc, wchar_t **argv, Options &options)
{
    if (argc < 2)
        return false;
    options.command = argv[1];
    for (int i = 2; i < argc; ++i) {
        const std::wstring name = argv[i];
        if (i + 1 >= argc)
            return false;
        const std::wstring value = argv[++i];
        if (name == L"--title")
            options.title = value;
        else if (name == L"--process")
            options.process = value;
        else if (name == L"--expect")
            options.expected.push_back(value);
        else if (name == L"--absent")
            options.absent.push_back(value);
        else if (name == L"--type")
            options.type = value;
        else if (name == L"--key")
            options.key = utf8(value);
        else if (name == L"--ms")
            options.ms = std::stoi(value);
        else if (name == L"--max")
            options.max = std::stoi(value);
        else if (name == L"--wait-ms")
            options.waitMs = std::stoi(value);
        else
            return false;
    }
    if (options.title.empty() && options.process.empty())
        options.title = L"Varnel";
    return true;
}

int controlTypeOf(const std::wstring &name)
{
    for (int type = UIA_ButtonControlTypeId; type <= UIA_AppBarControlTypeId; ++type)
        if (controlTypeName(type) == name)
            return type;
    return 0;
}

int showTree(const UiaAccess &uia, IUIAutomationElement *window, const Options &options)
{
    const auto tree = uia.walk(window);
    for (const auto &node : tree)
        line(L"   " + std::wstring(size_t(node.depth) * 2, L' ') + describe(node.info));
    auto faults = treeFaults(tree);
    for (const auto &text : options.expected)
        if (!treeHas(tree, text))
            faults.push_back(L"nothing reads \"" + text + L"\"");
    for (const auto &text : options.absent)
        if (treeHas(tree, text))
            faults.push_back(L"still there: \"" + text + L"\"");
    for (const auto &text : faults)
        fault(text);
    line(L"   " + std::to_wstring(tree.size()) + L" elements, " + std::to_wstring(faults.size()) + L" faults");
    return faults.empty() ? 0 : 1;
}

// What identifies a stop: no control appears twice, so its type and name.
std::wstring stopKey(const ElementInfo &info)
{
    return controlTypeName(info.controlType) + L" \"" + info.name + L"\"";
}

int followTabs(const UiaAccess &uia, IUIAutomationElement *window, const Options &options)
{
    EventRecorder recorder(uia);
    recorder.listenTo(window, false);
    std::wstring start;
    for (const auto &node : uia.walk(window))
        if (node.info.focused && node.depth > 0)
            start = stopKey(node.info);
    line(L"   focus before the first Tab: " + (start.empty() ? L"(none told)" : start));
    std::vector<std::wstring> faults;
    std::set<std::wstring> reached;
    bool closed = false;
    for (int stop = 1; stop <= options.max && !closed; ++stop) {
        const size_t before = recorder.focusCount();
        if (!pressKey("Tab")) {
            fault(L"the Tab key could not be sent");
            return 2;
        }
        if (!recorder.waitForFocusEvents(before, 10000)) {
            faults.push_back(L"Tab " + std::to_wstring(stop) + L" told the reader of no focus change");
            break;
        }
        // One Tab may move the focus twice (into a list, then to its
        // item): a reader speaks the last, once the focus has settled.
        for (size_t count = recorder.focusCount(); recorder.waitForFocusEvents(count, 300);)
            count = recorder.focusCount();
        ElementInfo now;
        for (const auto &event : recorder.events())
            if (event.kind == RecordedEvent::Focus)
                now = event.element;
        const std::wstring key = stopKey(now);
        line(L"   Tab " + std::to_wstring(stop) + L": " + describe(now));
        if (now.name.empty())
            faults.push_back(L"a Tab stop without a name: " + describe(now));
        if (start.empty())
            start = key;
        else if (key == start)
            closed = true;
        else if (!reached.insert(key).second)
            faults.push_back(L"reached twice before the focus came back: " + key);
    }
    recorder.stop();
    std::wstring last;
    for (const auto &node : uia.walk(window))
        if (node.info.focused && node.depth > 0)
            last = stopKey(node.info);
    line(L"   focus after the last Tab: " + (last.empty() ? L"(none told)" : last));
    if (closed && last != start)
        faults.push_back(L"the focus ended on " + last + L", not where it was, " + start);
    if (!closed && faults.empty())
        faults.push_back(L"the focus did not come back to " + start + L" within " + std::to_wstring(options.max) +
                         L" stops");
    for (const auto &text : faults)
        fault(text);
    line(L"   " + std::to_wstring(reached.size() + (closed ? 1 : 0)) + L" Tab stops, " +
         std::to_wstring(faults.size()) + L" faults");
    return faults.empty() ? 0 : 1;
}

// Whether a name came back after another replaced it: A, B, A.
bool wentBack(const std::vector<std::wstring> &names)
{
    for (size_t i = 2; i < names.size(); ++i)
        for (size_t j = 0; j + 1 < i; ++j)
            if (names[j] == names[i])
                return true;
    return false;
}

int watchName(const UiaAccess &uia, IUIAutomationElement *window, const Options &options)
{
    const int type = controlTypeOf(options.type);
    auto element = uia.findFirst(window, type);
    if (!element) {
        fault(L"no " + options.type + L" in the window");
        return 1;
    }
    EventRecorder recorder(uia);
    recorder.listenTo(window, true);
    std::vector<std::wstring> names{uia.read(element.Get()).name};
    line(L"   " + options.type + L" before " + std::wstring(options.key.begin(), options.key.end()) + L": \"" +
         names.back() + L"\"");
    if (!pressKey(options.key)) {
        fault(L"the key could not be sent");
        return 2;
    }
    const ULONGLONG pressed = GetTickCount64();
    const int ms = options.ms < 0 ? 3000 : options.ms;
    while (GetTickCount64() - pressed < ULONGLONG(ms)) {
        BSTR name = nullptr;
        if (FAILED(element->get_CurrentName(&name))) {
            // Qt may make the control's element again: find it anew.
            element = uia.findFirst(window, type);
            if (!element)
                break;
            continue;
        }
        const std::wstring now(name ? name : L"", name ? SysStringLen(name) : 0);
        SysFreeString(name);
        if (now != names.back()) {
            names.push_back(now);
            line(L"   after " + std::to_wstring(GetTickCount64() - pressed) + L" ms: \"" + now + L"\"");
        }
        Sleep(5);
    }
    recorder.stop();
    // Where the system delivers name changes (Windows), they are checked
    // too: a change back and forth within milliseconds escapes the reads.
    std::vector<std::wstring> told{names.front()};
    for (const auto &event : recorder.events())
        if (event.kind == RecordedEvent::NameChange && event.element.controlType == type) {
            line(L"   name change told at " + std::to_wstring(event.atMs) + L" ms: \"" + event.text + L"\"");
            if (event.text != told.back())
                told.push_back(event.text);
        }
    int faults = 0;
    for (const auto *sequence : {&names, &told})
        if (wentBack(*sequence)) {
            std::wstring all;
            for (const auto &name : *sequence)
                all += (all.empty() ? L"\"" : L", \"") + name + L"\"";
            fault(L"the " + options.type + L"'s name went back to an old value: " + all);
            ++faults;
        }
    line(L"   " + options.type + L" after " + std::to_wstring(ms) + L" ms: \"" + names.back() + L"\"");
    return faults ? 1 : 0;
}

int listen(const UiaAccess &uia, IUIAutomationElement *window, const Options &options)
{
    EventRecorder recorder(uia);
    recorder.listenTo(window, true);
    Sleep(DWORD(options.ms < 0 ? 10000 : options.ms));
    recorder.stop();
    for (const auto &event : recorder.events()) {
        const std::wstring at = L"   " + std::to_wstring(event.atMs) + L" ms ";
        if (event.kind == RecordedEvent::Focus)
            line(at + L"focus: " + describe(event.element));
        else if (event.kind == RecordedEvent::Notification)
            line(at + L"notification: \"" + event.text + L"\" from " + describe(event.element));
        else
            line(at + L"name: \"" + event.text + L"\" of " + controlTypeName(event.element.controlType));
    }
    return 0;
}

} // namespace

int wmain(int argc, wchar_t **argv)
{
    Options options;
    if (!parse(argc, argv, options))
        return usage("bad arguments");
    UiaAccess uia;
    if (!uia.start())
        return 2;
    const HWND handle = uia.findWindow(options.title, options.process, options.waitMs);
    if (!handle) {
        std::fprintf(stderr, "varnel-uia: no window \"%s\" %s\n", utf8(options.title).c_str(),
                     utf8(options.process).c_str());
        return 2;
    }
    const auto window = uia.elementOf(handle);
    if (!window)
        return 2;
    // Keys go to the window in front, as a person's would.
    SetForegroundWindow(handle);
    if (options.command == L"tree")
        return showTree(uia, window.Get(), options);
    if (options.command == L"tabs")
        return followTabs(uia, window.Get(), options);
    if (options.command == L"watch-name")
        return watchName(uia, window.Get(), options);
    if (options.command == L"listen")
        return listen(uia, window.Get(), options);
    return usage("unknown command");
}
