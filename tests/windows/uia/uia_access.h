#pragma once

// The parts of UI Automation the checks read, through the client interface a
// screen reader uses (IUIAutomation), and only the calls that both Windows
// and Wine 10 answer: the element of a window handle, a raw walk made from a
// true condition, the name and control type, and the other properties read
// one by one by their ids.

#include <windows.h>
#include <uiautomation.h>
#include <wrl/client.h>

#include <string>
#include <vector>

using Microsoft::WRL::ComPtr;

// What a screen reader learns of one element.
struct ElementInfo
{
    int controlType = 0;
    std::wstring name;
    std::wstring helpText;
    std::wstring description;
    std::wstring className;
    bool enabled = false;
    bool focusable = false;
    bool focused = false;
    bool offscreen = false;
};

// One element of a walked tree, with its depth below the window (0).
struct TreeNode
{
    int depth = 0;
    ElementInfo info;
};

std::wstring controlTypeName(int controlType);
// "ComboBox "Frequency: Daily" [disabled] help "..." ...", on one line.
std::wstring describe(const ElementInfo &info);
std::string utf8(const std::wstring &text);
std::string hresultText(HRESULT result);

class UiaAccess
{
public:
    // Starts COM and the UI Automation client; false (with a reason on
    // stderr) where the system serves none.
    bool start();

    // The top-level window of that title (exact), or of that program
    // ("varnel.exe"); either may be empty. Waits up to timeoutMs.
    HWND findWindow(const std::wstring &title, const std::wstring &process, int timeoutMs) const;
    ComPtr<IUIAutomationElement> elementOf(HWND window) const;

    ElementInfo read(IUIAutomationElement *element) const;
    // The window's element and all below it, depth first, in the raw view
    // (every element the app exposes).
    std::vector<TreeNode> walk(IUIAutomationElement *root) const;
    // The first element below root with that control type, or null.
    ComPtr<IUIAutomationElement> findFirst(IUIAutomationElement *root, int controlType) const;

    IUIAutomation *automation() const { return m_automation.Get(); }

private:
    void walkBelow(IUIAutomationElement *element, int depth, std::vector<TreeNode> &nodes) const;
    ComPtr<IUIAutomation> m_automation;
    ComPtr<IUIAutomationTreeWalker> m_walker;
};
