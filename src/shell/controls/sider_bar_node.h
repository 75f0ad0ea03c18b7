#pragma once
// One entry of a side-bar tree: its place in the tree, what the page knows it by and its row.

#include <memory>
#include <string>
#include <vector>

namespace kesto::shell {

class SiderBarItemUI;

// Flags of a side-bar node.
enum SiderBarNodeFlags : int {
    kSiderBarTooltip = 1,  // the node's text is also its row's tooltip
    kSiderBarDot = 4,      // a dot image stands before the text
    kSiderBarIndent = 8,   // 20 more pixels of indent
};

struct SiderBarNodeData {
    int level = -1;         // -1 for the root, the parent's level + 1 otherwise
    bool expanded = false;  // the root is always expanded
    std::wstring text;
    std::wstring hotText;
    std::wstring selectedText;
    int id = -1;            // the page's own identifier of the entry
    int spare = 0;
    SiderBarItemUI* row = nullptr;  // owned by the list; null for the root
};

class SiderBarNode {
public:
    SiderBarNodeData& GetData() { return data; }
    const SiderBarNodeData& GetData() const { return data; }
    int GetChildCount() const { return static_cast<int>(children.size()); }
    SiderBarNode* GetChild(int i) const {
        return i >= 0 && i < GetChildCount() ? children[static_cast<size_t>(i)].get() : nullptr;
    }
    SiderBarNode* GetParent() const { return parent; }
    int GetFlags() const { return flags; }

    std::vector<std::unique_ptr<SiderBarNode>> children;
    SiderBarNode* parent = nullptr;
    SiderBarNodeData data;
    int flags = 0;
};

}  // namespace kesto::shell
