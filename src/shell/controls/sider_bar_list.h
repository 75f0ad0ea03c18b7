#pragma once
// The one-column tree of a page's left-hand menu, drawn as a flat list: a tree of SiderBarNode
// records beside the list, each node owning one SiderBarItemUI row placed in depth-first order.
// Children are indented with text markup, collapsed branches are hidden rather than removed, and
// the list scrolls smoothly on the wheel.

#include "platform/ui/UIlib.h"
#include "shell/controls/sider_bar_node.h"
#include "shell/controls/smooth_wheel.h"

#include <memory>

namespace kesto::shell {

class SiderBarList : public DuiLib::CListUI {
    DUI_DECLARE_CONTROL(SiderBarList, DuiLib::CListUI, L"SiderBarList", L"SiderBarList")

public:
    static constexpr int kRowHeight = 34;
    static constexpr DuiLib::UINT kWheelTimer = 10;
    static constexpr DuiLib::UINT kWheelPeriodMs = 50;

    SiderBarList();
    ~SiderBarList() override;

    SiderBarNode* GetRoot() const { return m_root.get(); }
    // Adds a node under `parent` (the root when null) after its last descendant; null when the row
    // cannot be inserted. `flags` are SiderBarNodeFlags.
    SiderBarNode* AddNode(const wchar_t* text, const wchar_t* hotText, const wchar_t* selectedText,
                          SiderBarNode* parent, int id, int flags);
    // Removes the node with its subtree; false for null or the root.
    bool RemoveNode(SiderBarNode* node);
    // Removes every descendant of the node and keeps the node; false for null or the root.
    bool RemoveChildren(SiderBarNode* node);
    void ExpandNode(SiderBarNode* node, bool expand);

    // The container operations take "SiderBarItemUI" rows only; rows with a node go through
    // RemoveNode.
    bool Add(DuiLib::CControlUI* pControl) override;
    bool AddAt(DuiLib::CControlUI* pControl, int iIndex) override;
    bool Remove(DuiLib::CControlUI* pControl) override;
    bool RemoveAt(int iIndex) override;
    void RemoveAll() override;

    // Showing the list (or a page around it) again keeps collapsed branches hidden.
    void SetVisible(bool bVisible = true) override;
    void SetInternVisible(bool bVisible = true) override;
    void DoEvent(DuiLib::TEventUI& event) override;

    const SmoothWheel& Wheel() const { return m_wheel; }

private:
    static std::unique_ptr<SiderBarNode> MakeRoot();
    static bool IsSiderBarRow(DuiLib::CControlUI* pControl);
    // The row index of the last node of the subtree (down the last children).
    int LastRowOfSubtree(const SiderBarNode& node) const;
    // Whether the row of a node under `parent` is shown.
    static bool ShownUnder(const SiderBarNode& parent);
    // Shows or hides the rows below `node` as their branches are expanded.
    void ShowSubtree(const SiderBarNode& node);
    // Takes the rows of the node's descendants (and of the node itself when `withNode`) out of the
    // list in one go and forgets the descendants.
    void RemoveSubtreeRows(SiderBarNode& node, bool withNode);

    std::unique_ptr<SiderBarNode> m_root;
    SmoothWheel m_wheel{kWheelTimer, kWheelPeriodMs, kSideBarWheel};
};

}  // namespace kesto::shell
