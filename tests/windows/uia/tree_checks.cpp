#include "tree_checks.h"

#include <map>
#include <set>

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

bool blank(const std::wstring &text)
{
    return text.find_first_not_of(L" \t\r\n") == std::wstring::npos;
}

} // namespace

std::vector<std::wstring> treeFaults(const std::vector<TreeNode> &tree)
{
    std::vector<std::wstring> faults;
    std::map<std::pair<int, std::wstring>, int> seen;
    for (size_t i = 1; i < tree.size(); ++i) {
        const ElementInfo &info = tree[i].info;
        if (blank(info.name)) {
            if (isControl(info.controlType) || info.focusable)
                faults.push_back(L"no name: " + describe(info) + L" (element " + std::to_wstring(i) + L")");
            continue;
        }
        if (++seen[{info.controlType, info.name}] == 2)
            faults.push_back(L"twice: " + describe(info));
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
