/*
 * Finds a top-level window by title or program and reads its UI Automation elements into plain
 * ElementInfo values, one at a time or as a flat depth-first list. start() has to succeed first:
 * it fills m_automation and m_walker, which elementOf(), walk() and findFirst() use without a null
 * test. The handle from findWindow() goes to elementOf(), and the element that gives is the root
 * for walk() and findFirst(). A property that can't be read keeps an empty, zero or false value,
 * so one failed read doesn't end a walk.
 */
#include "uia_access.h"

#include <psapi.h>

#include <cstdio>
#include <cwctype>

namespace {

// TRUE asks UI Automation not to substitute a default for an unsupported property. The answer is
// then no VT_BSTR, so the type test turns it into an empty string, as it does a failed call.
std::wstring stringProperty(IUIAutomationElement *element, PROPERTYID id)
{
    VARIANT value;
    VariantInit(&value);
    std::wstring text;
    if (SUCCEEDED(element->GetCurrentPropertyValueEx(id, TRUE, &value)) && value.vt == VT_BSTR && value.bstrVal)
        text.assign(value.bstrVal, SysStringLen(value.bstrVal));
    // Frees the string the variant owns, so it has to come after the copy into text.
    VariantClear(&value);
    return text;
}

// False covers a real false, an unsupported property and a failed call alike; the caller can't
// tell them apart.
bool boolProperty(IUIAutomationElement *element, PROPERTYID id)
{
    VARIANT value;
    VariantInit(&value);
    bool set = SUCCEEDED(element->GetCurrentPropertyValueEx(id, TRUE, &value)) && value.vt == VT_BOOL &&
               value.boolVal == VARIANT_TRUE;
    VariantClear(&value);
    return set;
}

std::wstring lowered(std::wstring text)
{
    for (auto &c : text)
        c = wchar_t(std::towlower(c));
    return text;
}

// Gives the bare file name in lower case: "C:\Apps\Varnel.exe" becomes "varnel.exe". A process
// that can't be opened or queried gives an empty string, which matches no program asked for.
std::wstring programOf(HWND window)
{
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (!process)
        return {};
    wchar_t path[MAX_PATH * 4];
    // Goes in as the buffer's capacity in characters and comes back as the path's length without
    // the terminator.
    DWORD size = DWORD(std::size(path));
    std::wstring name;
    if (QueryFullProcessImageNameW(process, 0, path, &size)) {
        name.assign(path, size);
        const auto slash = name.find_last_of(L"\\/");
        if (slash != std::wstring::npos)
            name.erase(0, slash + 1);
    }
    CloseHandle(process);
    return lowered(name);
}

struct WindowSearch
{
    std::wstring title;
    std::wstring process;
    HWND found = nullptr;
};

// TRUE goes on to the next window and FALSE ends the enumeration, so the first match is kept. When
// title and process are both given, both must match; an empty one is not tested.
BOOL CALLBACK matchWindow(HWND window, LPARAM context)
{
    auto *search = reinterpret_cast<WindowSearch *>(context);
    if (!IsWindowVisible(window))
        return TRUE;
    if (!search->title.empty()) {
        wchar_t title[512];
        const int length = GetWindowTextW(window, title, int(std::size(title)));
        if (search->title != std::wstring(title, length))
            return TRUE;
    }
    // Tested last, as it opens a process for each window that gets this far.
    if (!search->process.empty() && programOf(window) != lowered(search->process))
        return TRUE;
    search->found = window;
    return FALSE;
}

} // namespace

std::wstring controlTypeName(int controlType)
{
    // The order is that of the UIA control type ids, which run on from Button: ComboBox is Button
    // + 3, so index 3. A name moved or left out would mislabel those after it.
    static const wchar_t *const names[] = {
        L"Button", L"Calendar", L"CheckBox", L"ComboBox", L"Edit", L"Hyperlink", L"Image", L"ListItem",
        L"List", L"Menu", L"MenuBar", L"MenuItem", L"ProgressBar", L"RadioButton", L"ScrollBar", L"Slider",
        L"Spinner", L"StatusBar", L"Tab", L"TabItem", L"Text", L"ToolBar", L"ToolTip", L"Tree", L"TreeItem",
        L"Custom", L"Group", L"Thumb", L"DataGrid", L"DataItem", L"Document", L"SplitButton", L"Window",
        L"Pane", L"Header", L"HeaderItem", L"Table", L"TitleBar", L"Separator", L"SemanticZoom", L"AppBar",
    };
    const int index = controlType - UIA_ButtonControlTypeId;
    if (index >= 0 && index < int(std::size(names)))
        return names[index];
    return L"ControlType" + std::to_wstring(controlType);
}

// treeHas() searches this very line, so a change of wording here changes what --expect and
// --absent match.
std::wstring describe(const ElementInfo &info)
{
    std::wstring line = controlTypeName(info.controlType) + L" \"" + info.name + L"\"";
    if (!info.enabled)
        line += L" [disabled]";
    if (info.focusable)
        line += L" [focusable]";
    if (info.focused)
        line += L" [focused]";
    if (info.offscreen)
        line += L" [offscreen]";
    if (!info.helpText.empty())
        line += L" help \"" + info.helpText + L"\"";
    if (!info.description.empty() && info.description != info.helpText)
        line += L" description \"" + info.description + L"\"";
    return line;
}

std::string utf8(const std::wstring &text)
{
    // WideCharToMultiByte fails on a length of zero, so empty text is answered here.
    if (text.empty())
        return {};
    // The first call only measures; the second fills the buffer. With the length given, no
    // terminator is counted.
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
    std::string bytes(size_t(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), bytes.data(), size, nullptr, nullptr);
    return bytes;
}

std::string hresultText(HRESULT result)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08lx", static_cast<unsigned long>(result));
    return text;
}

bool UiaAccess::start()
{
    HRESULT result = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    if (FAILED(result)) {
        std::fprintf(stderr, "varnel-uia: COM did not start: %s\n", hresultText(result).c_str());
        return false;
    }
    // Tries the newer client class first and falls back to the older one; both are asked for the
    // same interface.
    result = CoCreateInstance(CLSID_CUIAutomation8, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&m_automation));
    if (FAILED(result))
        result = CoCreateInstance(CLSID_CUIAutomation, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&m_automation));
    if (FAILED(result)) {
        std::fprintf(stderr, "varnel-uia: this system serves no UI Automation client: %s\n",
                     hresultText(result).c_str());
        return false;
    }
    // The raw view, made from a true condition: Wine has no ready-made walkers.
    ComPtr<IUIAutomationCondition> everything;
    result = m_automation->CreateTrueCondition(&everything);
    if (SUCCEEDED(result))
        result = m_automation->CreateTreeWalker(everything.Get(), &m_walker);
    if (FAILED(result)) {
        std::fprintf(stderr, "varnel-uia: no tree walker: %s\n", hresultText(result).c_str());
        return false;
    }
    return true;
}

// Looks at least once, even with a timeout of 0, then every 200 ms; null means the time ran out.
HWND UiaAccess::findWindow(const std::wstring &title, const std::wstring &process, int timeoutMs) const
{
    const ULONGLONG until = GetTickCount64() + ULONGLONG(timeoutMs);
    for (;;) {
        WindowSearch search{title, process};
        EnumWindows(matchWindow, reinterpret_cast<LPARAM>(&search));
        if (search.found || GetTickCount64() >= until)
            return search.found;
        Sleep(200);
    }
}

ComPtr<IUIAutomationElement> UiaAccess::elementOf(HWND window) const
{
    ComPtr<IUIAutomationElement> element;
    const HRESULT result = m_automation->ElementFromHandle(window, &element);
    if (FAILED(result))
        std::fprintf(stderr, "varnel-uia: no element for the window: %s\n", hresultText(result).c_str());
    return element;
}

// Each property is a separate live call, so an element that changes meanwhile can give a mix of
// old and new values.
ElementInfo UiaAccess::read(IUIAutomationElement *element) const
{
    ElementInfo info;
    CONTROLTYPEID type = 0;
    if (SUCCEEDED(element->get_CurrentControlType(&type)))
        info.controlType = int(type);
    BSTR name = nullptr;
    if (SUCCEEDED(element->get_CurrentName(&name)) && name)
        info.name.assign(name, SysStringLen(name));
    SysFreeString(name);
    info.helpText = stringProperty(element, UIA_HelpTextPropertyId);
    info.description = stringProperty(element, UIA_FullDescriptionPropertyId);
    info.className = stringProperty(element, UIA_ClassNamePropertyId);
    info.enabled = boolProperty(element, UIA_IsEnabledPropertyId);
    info.focusable = boolProperty(element, UIA_IsKeyboardFocusablePropertyId);
    info.focused = boolProperty(element, UIA_HasKeyboardFocusPropertyId);
    info.offscreen = boolProperty(element, UIA_IsOffscreenPropertyId);
    return info;
}

// The root is always entry 0, at depth 0; treeFaults() relies on this when it starts at 1.
std::vector<TreeNode> UiaAccess::walk(IUIAutomationElement *root) const
{
    std::vector<TreeNode> nodes;
    nodes.push_back({0, read(root)});
    walkBelow(root, 1, nodes);
    return nodes;
}

// A parent comes before its children: A with child A1, then B, gives A, A1, B at depths 1, 2, 1. A
// failed walker call leaves a null pointer, which ends that level.
void UiaAccess::walkBelow(IUIAutomationElement *element, int depth, std::vector<TreeNode> &nodes) const
{
    ComPtr<IUIAutomationElement> child;
    m_walker->GetFirstChildElement(element, &child);
    while (child) {
        nodes.push_back({depth, read(child.Get())});
        walkBelow(child.Get(), depth + 1, nodes);
        // A separate pointer is needed: taking the address of child would release the element the
        // call is still starting from.
        ComPtr<IUIAutomationElement> next;
        m_walker->GetNextSiblingElement(child.Get(), &next);
        child = next;
    }
}

// Searches in the same order as walk(), but stops at the first match and never tests root itself.
ComPtr<IUIAutomationElement> UiaAccess::findFirst(IUIAutomationElement *root, int controlType) const
{
    ComPtr<IUIAutomationElement> child;
    m_walker->GetFirstChildElement(root, &child);
    while (child) {
        CONTROLTYPEID type = 0;
        if (SUCCEEDED(child->get_CurrentControlType(&type)) && int(type) == controlType)
            return child;
        if (auto below = findFirst(child.Get(), controlType))
            return below;
        ComPtr<IUIAutomationElement> next;
        m_walker->GetNextSiblingElement(child.Get(), &next);
        child = next;
    }
    return nullptr;
}
