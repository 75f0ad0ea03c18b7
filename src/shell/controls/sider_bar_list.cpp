/*
 * Keeps a tree of nodes and a flat list of rows in step. AddNode derives the list index from the
 * tree, inserts the row and only then links the node; removal takes the rows out while the nodes
 * can still locate them, then destroys the nodes. Row visibility follows from the expanded flags
 * and is worked out again when a branch toggles or when the container has shown every row.
 * Removing a row that has a node through the container interface ends in RemoveNode, so neither
 * side is left behind.
 */
#include "shell/controls/sider_bar_list.h"

#include "shell/controls/sider_bar_item.h"

#include <string_view>
#include <unordered_set>

namespace kesto::shell {

using namespace DuiLib;

namespace {

// The markup that indents a node's text: ours, never from data.
std::wstring IndentPrefix(int level, int flags) {
    // Level 1 with kSiderBarIndent indents by 10 + 20 + 24 = 54 pixels; level 0 gets no 24-pixel
    // step.
    std::wstring prefix = L"<x 10>";
    if (flags & kSiderBarIndent) prefix += L"<x 20>";
    if (flags & kSiderBarDot) prefix += L"{x 8}{i label_point.png}{x 8}";
    for (int i = 0; i < level; ++i) prefix += L"<x 24>";
    return prefix;
}

// The prefix and the escaped text; empty without a text, so that the row falls back to its normal
// text when no hot or selected text was given.
std::wstring Marked(const std::wstring& prefix, const wchar_t* text) {
    if (!text || !*text) return {};
    return prefix + CRenderEngine::EscapeMarkup(text);
}

bool IsMouseEvent(int type) { return type > UIEVENT__MOUSEBEGIN && type < UIEVENT__MOUSEEND; }

void CollectDescendantRows(const SiderBarNode& node, std::unordered_set<CControlUI*>& rows) {
    for (const auto& child : node.children) {
        if (child->data.row) rows.insert(child->data.row);
        CollectDescendantRows(*child, rows);
    }
}

}  // namespace

SiderBarList::SiderBarList() : m_root(MakeRoot()) {
    GetHeader()->SetVisible(false);  // one column, no header
    SetItemShowHtml(true);
}

SiderBarList::~SiderBarList() = default;

// Level -1 gives the top nodes level 0, and ShownUnder recognises the root by it, since the root
// has no row to ask.
std::unique_ptr<SiderBarNode> SiderBarList::MakeRoot() {
    auto root = std::make_unique<SiderBarNode>();
    root->data.level = -1;
    root->data.expanded = true;
    root->data.id = -1;
    root->data.spare = -1;
    return root;
}

bool SiderBarList::IsSiderBarRow(CControlUI* pControl) {
    return pControl && std::wstring_view(pControl->GetClass()) == SiderBarItemUI::kClassName;
}

// The parent's own row stands for all its ancestors, so one level is enough to check. This holds
// only while parents are updated before their children.
bool SiderBarList::ShownUnder(const SiderBarNode& parent) {
    if (parent.data.level < 0) return true;
    return parent.data.expanded && parent.data.row && parent.data.row->IsVisible();
}

// In depth-first order the last child's last child, and so on down, ends the run of rows. A leaf
// answers its own index, an empty root -1.
int SiderBarList::LastRowOfSubtree(const SiderBarNode& node) const {
    const SiderBarNode* last = &node;
    while (!last->children.empty()) last = last->children.back().get();
    return last->data.row ? GetItemIndex(last->data.row) : -1;
}

SiderBarNode* SiderBarList::AddNode(const wchar_t* text, const wchar_t* hotText, const wchar_t* selectedText,
                                    SiderBarNode* parent, int id, int flags) {
    SiderBarNode& under = parent ? *parent : *m_root;
    auto node = std::make_unique<SiderBarNode>();
    auto* row = new SiderBarItemUI();
    node->flags = flags;
    SiderBarNodeData& data = node->data;
    data.level = under.data.level + 1;
    data.text = text ? text : L"";
    data.hotText = hotText ? hotText : L"";
    data.selectedText = selectedText ? selectedText : L"";
    data.id = id;
    data.row = row;
    if (!ShownUnder(under)) row->SetInternVisible(false);

    const std::wstring prefix = IndentPrefix(data.level, flags);
    const std::wstring normal = prefix + CRenderEngine::EscapeMarkup(text ? text : L"");
    row->SetText(normal.c_str());
    row->SetNormalText(normal);
    row->SetHotText(Marked(prefix, hotText));
    row->SetSelectedText(Marked(prefix, selectedText));
    if (flags & kSiderBarTooltip) row->SetToolTip(data.text.c_str());  // plain text, no markup
    row->SetFixedHeight(kRowHeight);
    // The tag is the node's heap address, which stays the same when the unique_ptr is moved into
    // the parent's children below.
    row->SetTag(reinterpret_cast<std::uintptr_t>(node.get()));

    // A first child goes right after its parent's row, a later one after the last sibling's whole
    // subtree: with the parent at 3 and no children the new row gets 4, with that subtree ending
    // at 6 it gets 7. In an empty tree -1 + 1 gives 0.
    const int after = under.children.empty() ? (under.data.row ? GetItemIndex(under.data.row) : -1)
                                             : LastRowOfSubtree(*under.children.back());
    // Nothing is linked yet, so on failure the tree is unchanged: the row is deleted here and the
    // node goes with its unique_ptr.
    if (!CListUI::AddAt(row, after + 1)) {
        delete row;
        return nullptr;
    }
    node->parent = &under;
    under.children.push_back(std::move(node));
    return under.children.back().get();
}

void SiderBarList::RemoveSubtreeRows(SiderBarNode& node, bool withNode) {
    std::unordered_set<CControlUI*> rows;
    CollectDescendantRows(node, rows);
    if (withNode && node.data.row) rows.insert(node.data.row);
    // Both ends are looked up before the first removal, while all rows are still in the list.
    const int first = node.data.row ? GetItemIndex(node.data.row) : -1;
    const int last = LastRowOfSubtree(node);
    // Going backwards keeps the indexes still to be visited valid. Rows outside the set are passed
    // over, such as the node's own row when it is kept.
    for (int i = last; first >= 0 && i >= first; --i) {
        if (!rows.count(GetItemAt(i))) continue;
        m_pList->RemoveAt(i);
        // The selection must follow its row: with 5 selected, removing row 3 makes it 4, and
        // removing row 5 itself clears it to -1.
        if (i == m_iCurSel) m_iCurSel = -1;
        else if (i < m_iCurSel) --m_iCurSel;
    }
    if (first >= 0) Renumber(first);  // once for the whole subtree
    // Destroys the descendant nodes, so pointers that AddNode returned for them end here.
    node.children.clear();
}

bool SiderBarList::RemoveNode(SiderBarNode* node) {
    if (!node || !node->parent) return false;
    // Must come before the erase below, which destroys the node and with it the row pointers
    // needed to find the rows.
    RemoveSubtreeRows(*node, true);
    auto& siblings = node->parent->children;
    for (auto it = siblings.begin(); it != siblings.end(); ++it) {
        if (it->get() != node) continue;
        siblings.erase(it);
        break;
    }
    return true;
}

bool SiderBarList::RemoveChildren(SiderBarNode* node) {
    if (!node || !node->parent) return false;
    RemoveSubtreeRows(*node, false);
    NeedUpdate();
    return true;
}

// A child's row is set before the recursion, because the next level asks ShownUnder about that
// row. An expanded branch inside a collapsed one is hidden too, but keeps its flag and reappears
// when the outer one opens.
void SiderBarList::ShowSubtree(const SiderBarNode& node) {
    const bool shown = ShownUnder(node);
    for (const auto& child : node.children) {
        if (child->data.row) child->data.row->SetInternVisible(shown);
        ShowSubtree(*child);
    }
}

void SiderBarList::ExpandNode(SiderBarNode* node, bool expand) {
    if (!node || !node->parent || node->data.expanded == expand) return;
    node->data.expanded = expand;
    // The new state is already recorded; under a hidden row, or without children, there is nothing
    // to redraw now. ShowSubtree or AddNode reads the flag later.
    if (!node->data.row || !node->data.row->IsVisible() || node->children.empty()) return;
    ShowSubtree(*node);
    NeedUpdate();
}

bool SiderBarList::Add(CControlUI* pControl) { return IsSiderBarRow(pControl) && CListUI::Add(pControl); }

bool SiderBarList::AddAt(CControlUI* pControl, int iIndex) {
    return IsSiderBarRow(pControl) && CListUI::AddAt(pControl, iIndex);
}

bool SiderBarList::Remove(CControlUI* pControl) {
    if (!IsSiderBarRow(pControl)) return false;
    if (SiderBarNode* node = static_cast<SiderBarItemUI*>(pControl)->GetNode()) return RemoveNode(node);
    return CListUI::Remove(pControl);
}

bool SiderBarList::RemoveAt(int iIndex) {
    CControlUI* row = GetItemAt(iIndex);
    if (!IsSiderBarRow(row)) return false;
    if (SiderBarNode* node = static_cast<SiderBarItemUI*>(row)->GetNode()) return RemoveNode(node);
    return CListUI::RemoveAt(iIndex);
}

void SiderBarList::RemoveAll() {
    CListUI::RemoveAll();
    // Replacing the root frees the whole old tree, so earlier node pointers, including one from
    // GetRoot, are no longer valid.
    m_root = MakeRoot();
}

void SiderBarList::SetVisible(bool bVisible) {
    // Only the list itself: the container's version would show the rows of collapsed branches.
    if (m_bVisible != bVisible) CControlUI::SetVisible(bVisible);
}

void SiderBarList::SetInternVisible(bool bVisible) {
    CListUI::SetInternVisible(bVisible);
    // The container shows every row again; collapsed branches stay hidden.
    if (IsVisible()) ShowSubtree(*m_root);
}

void SiderBarList::DoEvent(TEventUI& event) {
    if (!IsMouseEnabled() && IsMouseEvent(event.Type)) {
        if (m_pParent) m_pParent->DoEvent(event);
        else CVerticalLayoutUI::DoEvent(event);
        return;
    }
    // Notches and ticks of this wheel's timer end here and do not reach CListUI. The list owns the
    // timer, while its inner row container is what scrolls.
    if (m_wheel.DoEvent(*this, *GetList(), event)) return;
    CListUI::DoEvent(event);
}

}  // namespace kesto::shell
