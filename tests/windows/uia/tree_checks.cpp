#include "tree_checks.h"

#include <map>

namespace {

// The control types a reader announces as controls: each needs a name.
bool isControl(int type)
{
    switch (type) {
    case UIA_ButtonControlTypeId:
    case UIA_CheckBoxControlTypeId:
    case UIA_ComboBoxControlTypeId:
    case UIA_EditControlTypeId:
    case UIA_HyperlinkControlTypeId:
    case UIA_ListControlTypeId:
    case UIA_ListItemControlTypeId:
    case UIA_MenuItemControlTypeId:
    case UIA_RadioButtonControlTypeId:
    case UIA_SliderControlTypeId:
    case UIA_SpinnerControlTypeId:
    case UIA_TabItemControlTypeId:
    case UIA_TextControlTypeId:
        return true;
    default:
        return false;
    }
}

// The controls a person acts on; a text that repeats the name of one is the
// same control told twice ("Frequency: Daily" beside the box of that name). A
// list or group may share the name of the heading above it, as it should.
bool isActedOn(int type)
{
    switch (type) {
    case UIA_ButtonControlTypeId:
    case UIA_CheckBoxControlTypeId:
    case UIA_ComboBoxControlTypeId:
    case UIA_EditControlTypeId:
    case UIA_HyperlinkControlTypeId:
    case UIA_ListItemControlTypeId:
    case UIA_MenuItemControlTypeId:
    case UIA_RadioButtonControlTypeId:
    case UIA_SliderControlTypeId:
    case UIA_SpinnerControlTypeId:
    case UIA_TabItemControlTypeId:
        return true;
    default:
        return false;
    }
}

bool isStatic(int type)
{
    return type == UIA_TextControlTypeId || type == UIA_CustomControlTypeId;
}

bool blank(const std::wstring &text)
{
    return text.find_first_not_of(L" \t\r\n") == std::wstring::npos;
}

} // namespace

std::vector<std::wstring> treeFaults(const std::vector<TreeNode> &tree)
{
    std::vector<std::wstring> faults;
    std::map<std::pair<int, std::wstring>, int> seen;
    std::map<std::wstring, const ElementInfo *> actedOn;
    for (const auto &node : tree)
        if (isActedOn(node.info.controlType) && !blank(node.info.name))
            actedOn.emplace(node.info.name, &node.info);
    for (size_t i = 1; i < tree.size(); ++i) {
        const ElementInfo &info = tree[i].info;
        if (blank(info.name)) {
            if (isControl(info.controlType) || info.focusable)
                faults.push_back(L"no name: " + describe(info) + L" (element " + std::to_wstring(i) + L")");
            continue;
        }
        if (++seen[{info.controlType, info.name}] == 2)
            faults.push_back(L"twice: " + describe(info));
        const auto control = actedOn.find(info.name);
        if (isStatic(info.controlType) && control != actedOn.end())
            faults.push_back(L"twice: " + describe(info) + L" repeats " + describe(*control->second));
    }
    return faults;
}

bool treeHas(const std::vector<TreeNode> &tree, const std::wstring &text)
{
    for (const auto &node : tree)
        if (describe(node.info).find(text) != std::wstring::npos)
            return true;
    return false;
}
