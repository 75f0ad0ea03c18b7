// The contacts page's title, its group picker and the side bar's group entries.
#include "pages/contacts/contacts_page.h"

#include "foundation/text/text_convert.h"
#include "pages/contacts/contact_list_text.h"
#include "phonedata/contacts/contacts_manager.h"
#include "shell/controls/contact_menu_float_wnd.h"
#include "shell/controls/sider_bar_item.h"
#include "shell/controls/sider_bar_list.h"

#include <algorithm>

namespace kesto::pages {

using namespace DuiLib;
using kesto::phonedata::kNewGroupId;
using kesto::phonedata::kUngroupedId;
using kesto::shell::SiderBarList;
using kesto::shell::SiderBarNode;

namespace {
// Keeps the title, the group picker and the side bar's group entries in line with the contacts
// manager. SetTitle stores the current view in the title's tag, and RefreshGroupsAndView reads it
// back to show that view again, so a change of view has to set the title before a refresh. The
// group entries are children of the contacts entry that ContactsEntry finds; RebuildGroupEntries
// clears them through ResetGroupEntries and adds them from the manager's groups.
constexpr int kPickerLeftShift = 40;
constexpr int kNewGroupEntryFlags = 9;
constexpr int kGroupEntryFlags = 5;
constexpr int kUngroupedEntryId = 0x100;

std::wstring Counted(const std::wstring& text, int count) { return text + L"(" + std::to_wstring(count) + L")"; }
}  // namespace

void MyPhoneContactsUI::SetTitle(int kind, int32_t id) {
    if (!m_title) return;
    std::wstring text;
    // The tag is the kind itself, except for a group, where it becomes the group id. Group 7 named
    // Work with 12 members gives the text Work(12) and the tag 7. The other kinds have to be
    // negative, as RefreshGroupsAndView takes 0 and above for a group id.
    intptr_t tag = kind;
    if (kind == kTitleAll) {
        text = Counted(L"全部联系人", m_services.contacts->GetContactsCount());
    } else if (kind == kTitleUngrouped) {
        text = Counted(L"未分组", m_services.contacts->GetGroupMemberCount(kUngroupedId));
    } else if (kind == kTitleGroup) {
        const std::wstring name = AnsiToUnicode(m_services.contacts->GetGroupName(id));
        // A group without a name leaves both the old text and the old tag in place.
        if (name.empty()) return;
        text = Counted(name, m_services.contacts->GetGroupMemberCount(id));
        tag = id;
    } else {
        return;
    }
    const FittedText fitted = FitShortText(text);
    m_title->SetText(fitted.shown.c_str());
    m_title->SetToolTip(fitted.tooltip.c_str());
    // A negative kind survives this cast, because the reader casts the tag back to a signed type.
    m_title->SetTag(static_cast<std::uintptr_t>(tag));
}

void MyPhoneContactsUI::ToggleGroupPicker() {
    // An open picker makes this call a close. The pointer and the listener are cleared before
    // Close, so that closing does not call back into the page for a picker it has already let go.
    if (kesto::shell::ContactMenuFloatWnd* open = m_groupPicker) {
        m_groupPicker = nullptr;
        open->SetCloseListener(nullptr);
        open->Close();
        return;
    }
    if (!m_pManager || !m_title) return;
    const HWND window = m_pManager->GetPaintWindow();
    RECT screen{};
    GetWindowRect(window, &screen);
    // The label's position is relative to the window, so the window's screen origin is added. With
    // screen.left 100 and label.left 300, the picker starts at 100 + 300 - 40 = 360.
    const RECT label = m_title->GetPos();
    m_groupPicker = new kesto::shell::ContactMenuFloatWnd(window, *m_services.contacts, screen.left + label.left - kPickerLeftShift,
                                                          screen.top + label.bottom, screen.right, screen.bottom);
    // The page has to hear of the picker's closing, because a non-null m_groupPicker makes the
    // next toggle close instead of open.
    m_groupPicker->SetCloseListener(this);
}

// Searches only the direct children of the root. A non-null result also proves that the paint
// manager and the side bar exist, which is why callers use both without checking again.
SiderBarNode* MyPhoneContactsUI::ContactsEntry() const {
    auto* sideBar = m_pManager ? m_pManager->FindControlAs<SiderBarList>(L"PhoneContentPanelLeftMenuList") : nullptr;
    if (!sideBar) return nullptr;
    SiderBarNode* root = sideBar->GetRoot();
    for (int i = 0; i < root->GetChildCount(); ++i)
        if (root->GetChild(i)->GetData().id == kContactsEntryId) return root->GetChild(i);
    return nullptr;
}

void MyPhoneContactsUI::ResetGroupEntries(bool selectContacts) {
    SiderBarNode* entry = ContactsEntry();
    if (!entry) return;
    auto* sideBar = m_pManager->FindControlAs<SiderBarList>(L"PhoneContentPanelLeftMenuList");
    auto* entryRow = reinterpret_cast<CControlUI*>(entry->GetData().row);
    if (selectContacts) {
        // Selected before the children are removed, since the current selection may be one of
        // them.
        if (entryRow) sideBar->SelectItem(sideBar->GetItemIndex(entryRow));
        sideBar->RemoveChildren(entry);
        return;
    }
    auto* current = static_cast<kesto::shell::SiderBarItemUI*>(
        sideBar->GetItemAt(sideBar->GetCurSel()) ? sideBar->GetItemAt(sideBar->GetCurSel())->GetInterface(L"SiderBarItemUI") : nullptr);
    // A selected row below the top level keeps the children in place, so the selection is not
    // removed from under the user.
    const bool deeper = current && current->GetNode() && current->GetNode()->GetData().level > 0;
    if (!deeper) sideBar->RemoveChildren(entry);
}

void MyPhoneContactsUI::AddGroupEntry(int32_t groupId) {
    SiderBarNode* entry = ContactsEntry();
    if (!entry) return;
    auto* sideBar = m_pManager->FindControlAs<SiderBarList>(L"PhoneContentPanelLeftMenuList");
    const std::wstring name = AnsiToUnicode(m_services.contacts->GetGroupName(groupId));
    // The added bits mark the node as a group entry, and IsContactsEntrySelected recognises it by
    // them.
    sideBar->AddNode(name.c_str(), name.c_str(), name.c_str(), entry, groupId | kGroupEntryBits,
                     groupId == kNewGroupId ? kNewGroupEntryFlags : kGroupEntryFlags);
}

void MyPhoneContactsUI::RebuildGroupEntries(bool selectContacts) {
    if (!ContactsEntry()) return;
    ResetGroupEntries(selectContacts);
    std::vector<int32_t> ids;
    for (const auto* group : m_services.contacts->GetGroups()) ids.push_back(group->groupId);
    // Entries appear by ascending id, whatever order the manager returns: 8, 3, 5 is added as 3,
    // 5, 8.
    std::ranges::sort(ids);
    for (int32_t id : ids) AddGroupEntry(id);
}

bool MyPhoneContactsUI::IsContactsEntrySelected() const {
    auto* sideBar = m_pManager ? m_pManager->FindControlAs<SiderBarList>(L"PhoneContentPanelLeftMenuList") : nullptr;
    CControlUI* current = sideBar ? sideBar->GetItemAt(sideBar->GetCurSel()) : nullptr;
    auto* row = current ? static_cast<kesto::shell::SiderBarItemUI*>(current->GetInterface(L"SiderBarItemUI")) : nullptr;
    const SiderBarNode* node = row ? row->GetNode() : nullptr;
    if (!node) return false;
    const int id = node->GetData().id;
    // Compares with the whole mask, so an id that has only some of the group bits does not pass as
    // a group entry.
    return id == kContactsEntryId || (id & kGroupEntryBits) == kGroupEntryBits || id == kUngroupedEntryId;
}

void MyPhoneContactsUI::RefreshGroupsAndView(bool keepSelection) {
    if (!IsContactsEntrySelected()) RebuildGroupEntries(false);
    // Without a title label there is no stored view, and all contacts are shown.
    const intptr_t tag = m_title ? static_cast<intptr_t>(m_title->GetTag()) : kTitleAll;
    // A tag of 7 shows group 7 again, while the negative kinds fall through to the branches for
    // ungrouped and all contacts.
    if (tag >= 0) {
        SetTitle(kTitleGroup, static_cast<int32_t>(tag));
        ShowGroupContacts(static_cast<int32_t>(tag), keepSelection);
    } else if (tag == kTitleUngrouped) {
        ShowGroupContacts(kUngroupedId, keepSelection);
        SetTitle(kTitleUngrouped, 0);
    } else if (tag == kTitleAll) {
        SetTitle(kTitleAll, 0);
        ShowAllContacts(keepSelection);
    }
}

}  // namespace kesto::pages
