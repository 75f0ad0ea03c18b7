// The contacts page's search mode: the query box with its placeholder, the result rows with their
// hits marked, the result line, and the way back to the list.
#include "pages/contacts/contacts_page.h"

#include "foundation/text/text_convert.h"
#include "pages/contacts/contact_search_item.h"
#include "phonedata/contacts/contacts_manager.h"
#include "shell/controls/multi_select_list.h"

#include <unordered_map>

namespace kesto::pages {

using namespace DuiLib;

namespace {
constexpr DWORD kPlaceholderColor = 0xFFD4D4D4;
constexpr DWORD kQueryColor = 0xFF000000;
constexpr const wchar_t* kPlaceholder = L"搜索联系人";
constexpr const wchar_t* kNormalModeControls[] = {L"contacts_menu_new", L"contacts_menu_refresh", L"contacts_menu_export",
                                                   L"contacts_menu_import", L"contacts_menu_delete", L"Allcontact"};
constexpr const wchar_t* kSearchModeControls[] = {L"return_contact", L"search_contact_result_count"};

// The query as the manager takes it: ASCII letters lower-cased on the decoded text (never byte by
// byte, which would change the trail bytes of Chinese characters), then GB18030.
std::string ManagerQuery(std::wstring text) {
    for (wchar_t& c : text)
        if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
    return UnicodeToAnsi(text);
}
}  // namespace

void MyPhoneContactsUI::ShowSearchPlaceholder() {
    if (m_searchEdit) {
        m_searchEdit->SetText(kPlaceholder);
        m_searchEdit->SetTextColor(kPlaceholderColor);
    }
    if (CControlUI* remove = PageControl(L"search_remove_btn")) remove->SetVisible(false);
    m_placeholderShown = true;
}

void MyPhoneContactsUI::SetSearchModeControls(bool search) {
    for (const wchar_t* name : kNormalModeControls)
        if (CControlUI* control = PageControl(name)) control->SetVisible(!search);
    for (const wchar_t* name : kSearchModeControls)
        if (CControlUI* control = PageControl(name)) control->SetVisible(search);
}

// Search results have no column header; the list keeps its place below the search line.
void MyPhoneContactsUI::SetListHeaderShown(bool shown) {
    if (m_listHeader) m_listHeader->SetVisible(shown);
    if (m_list) m_list->SetScrollPos(SIZE{0, 0});
}

void MyPhoneContactsUI::EnterSearch() {
    if (m_placeholderShown) return;
    CancelListFill();
    m_searchMode = true;
    if (m_panelShown) SlideOut();
    SetEmptyState(false);
    SetSearchModeControls(true);
    SetListHeaderShown(false);
    DoSearch();
}

void MyPhoneContactsUI::DoSearch() {
    if (!m_list || !m_searchEdit) return;
    const std::wstring typed = m_searchEdit->GetText();
    const std::string query = ManagerQuery(typed);
    if (query.empty()) {
        m_list->RemoveAll();
        return;
    }
    const std::vector<kesto::phonedata::ContactSearchHit> results = m_services.contacts->SearchContacts(query);
    if (CControlUI* count = PageControl(L"search_contact_result_count"))
        count->SetText((L"共找到符合“" + typed + L"”的联系人" + std::to_wstring(results.size()) + L"条").c_str());
    ShowSearchResults(results);
}

// The rows can be filled again in place when they are all search rows over the cache as it is
// now and none is selected (a list emptied and refilled selects nothing).
bool MyPhoneContactsUI::CanRefillSearchRows(uint64_t changes) const {
    if (changes != m_searchRowsChanges || m_list->GetSelectedCount() > 0 || m_list->GetCurSel() >= 0) return false;
    for (int i = 0; i < m_list->GetCount(); ++i)
        if (!dynamic_cast<ContactsSearchListItemUI*>(m_list->GetItemAt(i))) return false;
    return true;
}

// What the rows show of contacts that leave their place, by contact id.
std::unordered_map<int32_t, ContactsRowContent> MyPhoneContactsUI::TakeLeavingContents(
    const std::vector<kesto::phonedata::ContactSearchHit>& results) {
    std::unordered_map<int32_t, ContactsRowContent> leaving;
    for (int i = 0; i < m_list->GetCount(); ++i) {
        auto* row = static_cast<ContactsSearchListItemUI*>(m_list->GetItemAt(i));
        if (static_cast<size_t>(i) < results.size() && results[i].contactId == row->GetContactId()) continue;
        const int32_t id = row->GetContactId();
        leaving.emplace(id, row->TakeContent());
    }
    return leaving;
}

// Shows the contact in the row: from the contents of the rows it left, or read from the manager
// when the row is first seen.
void MyPhoneContactsUI::ShowInSearchRow(ContactsSearchListItemUI& row, int32_t id,
                                        std::unordered_map<int32_t, ContactsRowContent>& leaving) {
    if (row.GetContactId() == id) return;
    if (auto kept = leaving.extract(id)) row.SetContent(std::move(kept.mapped()));
    else row.SetContactLater(id, *m_services.contacts);
}

// One row per result in the manager's order; a row reads its contact from the manager only when
// it is first seen, so a search costs a bare row per result. Over the same cache a search refills
// the rows it finds: a row whose contact stays at its place only takes the new hit, a contact
// still found moves its texts to its new place; the rows are laid out again only when their
// number changed.
void MyPhoneContactsUI::ShowSearchResults(const std::vector<kesto::phonedata::ContactSearchHit>& results) {
    const uint64_t changes = m_services.contacts->ChangeCount();
    if (!CanRefillSearchRows(changes)) m_list->RemoveAll();
    m_searchRowsChanges = changes;
    const int before = m_list->GetCount();
    std::unordered_map<int32_t, ContactsRowContent> leaving = TakeLeavingContents(results);
    int shown = 0;
    for (const kesto::phonedata::ContactSearchHit& hit : results) {
        const bool reused = shown < m_list->GetCount();
        auto* row = reused ? static_cast<ContactsSearchListItemUI*>(m_list->GetItemAt(shown))
                           : new ContactsSearchListItemUI(hit);
        if (!reused) row->SetMinHeight(ContactsListItemUI::kRowHeight);
        ShowInSearchRow(*row, hit.contactId, leaving);
        if (reused) row->SetHit(hit);
        else m_list->InsertItemAt(row, ContactsListItemUI::kRowHeight, shown);
        ++shown;
    }
    while (m_list->GetCount() > shown) m_list->RemoveAt(m_list->GetCount() - 1);
    if (m_list->GetCount() != before) m_list->RelayoutList();
    else m_list->Invalidate();
    m_list->EnsureVisible(0);  // lays the list out: the rows in sight build their boxes now
}

void MyPhoneContactsUI::ExitSearch(bool keepList) {
    if (!keepList && m_panelShown) SlideOut();
    SetSearchModeControls(false);
    SetListHeaderShown(true);
    if (!keepList) {
        if (m_groupFilter != 0) ShowGroupContacts(m_groupFilter & ~kGroupChosen);
        else ShowAllContactsKeepSelection();
    }
    m_searchMode = false;
    ShowSearchPlaceholder();
}

void MyPhoneContactsUI::OnSearchClick(TNotifyUI&) { EnterSearch(); }

void MyPhoneContactsUI::OnReturnClick(TNotifyUI&) {
    m_searchMode = false;
    ExitSearch(false);
}

void MyPhoneContactsUI::OnRemoveQueryClick(TNotifyUI&) { ShowSearchPlaceholder(); }

void MyPhoneContactsUI::OnSetFocus(TNotifyUI&) {
    if (!m_searchEdit || !m_pManager || !m_placeholderShown) return;
    if (m_pManager->GetFocus() == m_searchEdit) m_searchEdit->SetText(L"");
    else ShowSearchPlaceholder();
}

void MyPhoneContactsUI::OnSearchTextChanged() {
    if (!m_searchEdit) return;
    const bool typed = !m_searchEdit->GetText().empty();
    if (typed) m_searchEdit->SetTextColor(kQueryColor);
    if (CControlUI* remove = PageControl(L"search_remove_btn")) remove->SetVisible(typed);
    m_placeholderShown = !typed;
}

void MyPhoneContactsUI::OnSearchEdited(TNotifyUI& msg) {
    if (msg.pSender == m_searchEdit) OnSearchTextChanged();  // not another page's box of that name
}

bool MyPhoneContactsUI::OnSearchKey(WPARAM key) {
    if (!m_searchEdit || !m_pManager || m_pManager->GetFocus() != m_searchEdit) return false;
    if (key == VK_RETURN) {
        if (CControlUI* button = PageControl(L"search_contact_btn")) button->Activate();
        return true;
    }
    if (key == VK_ESCAPE && m_searchMode) {
        if (CControlUI* button = PageControl(L"return_contact")) button->Activate();
        return true;
    }
    return false;
}

}  // namespace kesto::pages
