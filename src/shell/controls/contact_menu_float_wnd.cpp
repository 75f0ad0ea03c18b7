/*
 * Builds the group picker's rows from the contacts manager, fills the skin's list with them and
 * sizes the window to their number. Each row carries its meaning in its tag: a group id, or a
 * negative constant for the fixed entries. Notify turns the clicked row's tag into the posted
 * message and closes the window.
 */
#include "shell/controls/contact_menu_float_wnd.h"

#include "connection/bus/window_message_ids.h"
#include "foundation/text/text_convert.h"
#include "phonedata/contacts/contacts_manager.h"
#include "platform/ui/ui_edit_core.h"
#include "shell/app/post_helpers.h"
#include "shell/controls/hot_layout.h"

#include <cwchar>

namespace kesto::shell {

using namespace DuiLib;
using kesto::phonedata::kUngroupedId;

namespace {
constexpr int kWholeUnits = 10;
constexpr int kShortUnits = 9;
constexpr int kExtraWidth = 8;
constexpr int kLeftShift = 35;

// Real groups are listed; ids other than 0 whose low eight bits are all zero have rows of their
// own (256 ungrouped, 512 the new-group entry).
bool IsListedGroup(int32_t id) { return id == 0 || (id & 0xFF) != 0; }

// The limit applies to name and count together: "Family (12)" has 11 units, so the row shows
// "Family (1…" and the tooltip holds the whole text. Shorter texts get no tooltip.
ContactMenuFloatWnd::Row GroupRow(const std::wstring& text, int tag) {
    if (Utf16Length(text) <= kWholeUnits) return {text, {}, tag};
    return {Utf16Prefix(text, kShortUnits) + L"\u2026", text, tag};
}
}  // namespace

std::vector<ContactMenuFloatWnd::Row> ContactMenuFloatWnd::BuildRows(kesto::phonedata::ContactsManager& contacts) {
    std::vector<Row> rows;
    rows.push_back({L"全部联系人 (" + std::to_wstring(contacts.GetContactsCount()) + L")", {}, kAllContactsTag});
    std::vector<int32_t> ids;
    for (const auto* group : contacts.GetGroups()) ids.push_back(group->groupId);  // read at once: records may go
    for (int32_t id : ids) {
        // 256 is 0x100, with low bits all zero, and is skipped here because the ungrouped row
        // below stands for it; 257 would be listed.
        if (!IsListedGroup(id)) continue;
        const std::wstring name = AnsiToUnicode(contacts.GetGroupName(id));
        rows.push_back(GroupRow(name + L" (" + std::to_wstring(contacts.GetGroupMemberCount(id)) + L")", id));
    }
    rows.push_back({L"未分组 (" + std::to_wstring(contacts.GetGroupMemberCount(kUngroupedId)) + L")", {}, kUngroupedTag});
    rows.push_back({L"新建分组", {}, kNewGroupTag});
    return rows;
}

ContactMenuFloatWnd::ContactMenuFloatWnd(HWND parent, kesto::phonedata::ContactsManager& contacts, int left, int top,
                                         int right, int bottom)
    : ClosingFloatWnd(parent, RECT{left, top, right, bottom}), m_contacts(contacts) {
    // Opened in the body, not earlier: by now m_contacts is bound and virtual calls reach this
    // class's overrides.
    Open(L"ContactMenuWindow");
}

void ContactMenuFloatWnd::InitWindow() {
    auto* list = m_PaintManager.FindControlAs<CListUI>(L"ConcantList");
    if (!list) return;
    FillList(*list);
    PlaceWindow(*list, list->GetCount());
}

void ContactMenuFloatWnd::FillList(CListUI& list) {
    list.RemoveAll();
    list.EnableScrollBar(true, false);
    for (const Row& row : BuildRows(m_contacts)) {
        auto* item = new CListLabelElementUI();
        item->SetMaxWidth(kRowMaxWidth);
        item->SetFixedHeight(kRowHeight);
        item->SetText(row.text.c_str());
        item->SetToolTip(row.tooltip.c_str());
        // Widening through the signed type keeps negative tags intact, so that Notify's reverse
        // casts give -13 back as -13.
        item->SetTag(static_cast<std::uintptr_t>(static_cast<intptr_t>(row.tag)));
        // The list owns an item only once it has accepted it; a refused one is still ours to
        // delete.
        if (!list.Add(item)) delete item;
    }
}

// Six rows make n = 7, a window 228 high and a list limit of 241. Nine rows are the most shown
// without scrolling; from ten on the fixed heights apply, which equal the formulas at n = 11 (372
// and 385), so the window stops growing there.
void ContactMenuFloatWnd::PlaceWindow(CListUI& list, int rowCount) {
    const SIZE size = m_PaintManager.GetInitSize();
    const int n = rowCount + 1;
    const bool fits = n <= kMaxRowsUnscrolled;
    const int height = fits ? n * kRowHeight - 24 : kScrolledHeight;
    list.SetMaxHeight(fits ? n * kRowHeight - 11 : kScrolledListHeight);
    MoveWindow(GetHWND(), Place().left + kLeftShift, Place().top, size.cx + kExtraWidth, height, true);
}

void ContactMenuFloatWnd::Notify(TNotifyUI& msg) {
    if (msg.sType != DUI_MSGTYPE_ITEMCLICK || !msg.pSender) return;
    const int tag = static_cast<int>(static_cast<intptr_t>(msg.pSender->GetTag()));
    // Id 0 is a group as well, hence >= 0. A group goes out as kGroupChoice with its id, a fixed
    // entry as its own tag.
    if (tag >= 0) PostToMainWindow(kesto::ASYNC_UM_CONTACT_GROUP_PICKED, kGroupChoice, tag);
    else PostToMainWindow(kesto::ASYNC_UM_CONTACT_GROUP_PICKED, tag, 0);
    // Closing comes last, after the sender's tag has been read, because the window and its
    // controls go away with it.
    Close();
}

CControlUI* ContactMenuFloatWnd::CreateControl(LPCTSTR pstrClass) {
    if (pstrClass && std::wcscmp(pstrClass, L"HotHorizontalLayout") == 0) return new CHotHorizontalLayoutUI();
    return nullptr;
}

}  // namespace kesto::shell
