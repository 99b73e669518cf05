#pragma once

// What must hold of a window's tree as a screen reader reads it.

#include "uia_access.h"

#include <string>
#include <vector>

// Each fault found, one line each: a control without a name, the same
// control twice, a text that repeats a control's name.
std::vector<std::wstring> treeFaults(const std::vector<TreeNode> &tree);

// Whether one element's description (describe()) contains that text.
bool treeHas(const std::vector<TreeNode> &tree, const std::wstring &text);
