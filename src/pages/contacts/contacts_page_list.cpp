// The contacts page's list: rows in sort-key order under letter headers, filled from the contacts
// manager's cache and kept in step as contacts arrive and go.
#include "pages/contacts/contacts_page.h"

#include "pages/contacts/contact_detail_manager.h"
#include "pages/contacts/contact_list_item.h"
#include "pages/contacts/contact_list_text.h"
#include "phonedata/contacts/contacts_manager.h"
#include "platform/os/log.h"
#include "shell/controls/multi_check_box.h"
#include "shell/controls/multi_select_list.h"

#include <algorithm>
#include <chrono>
#include <unordered_set>

namespace kesto::pages {

using namespace DuiLib;
using kesto::phonedata::CContact;

namespace {
// Builds a string of one character, so 'B' gives L"B".
std::wstring LetterText(char letter) { return std::wstring(1, static_cast<wchar_t>(letter)); }
}  // namespace

// Gives null for a missing list, a negative index, or a control that does not answer to the
// contact row interface, such as a row of another kind.
ContactsListItemUI* MyPhoneContactsUI::RowAt(int index) const {
    CControlUI* row = m_list && index >= 0 ? m_list->GetItemAt(index) : nullptr;
    return row ? static_cast<ContactsListItemUI*>(row->GetInterface(ContactsListItemUI::kInterfaceName)) : nullptr;
}

// Height and header change together, since a row with a header is taller. The letter is used only
// when the header is shown.
void MyPhoneContactsUI::ShowHeaderOf(ContactsListItemUI& row, bool show, char letter) {
    row.SetFixedHeight(show ? ContactsListItemUI::kHeaderRowHeight : ContactsListItemUI::kRowHeight);
    if (show) row.SetCategoryHeaderText(LetterText(letter));
    else row.ShowCategoryHeader(false);
    row.Invalidate();
}

// Appends the row when index is negative. lastLetter is both input and output: it holds the letter
// of the row above and leaves with this row's letter. With 'A' coming in, a contact under 'B' gets
// a header and the taller height, and the next 'B' contact gets neither.
void MyPhoneContactsUI::AddContactItem(const CContact& contact, char& lastLetter, int index) {
    if (!m_list) return;
    auto* row = new ContactsListItemUI();
    const char letter = ContactLetter(contact.SortKey());
    const bool header = letter != lastLetter;
    if (header) row->SetCategoryHeaderText(LetterText(letter));
    row->SetContact(contact.GetId(), contact);
    row->SetSortLetter(letter);
    row->SetSortKey(contact.SortKey());
    row->SetPhoto(ContactPhotoPath(contact));
    const int height = header ? ContactsListItemUI::kHeaderRowHeight : ContactsListItemUI::kRowHeight;
    m_list->InsertItemAt(row, height, index < 0 ? m_list->GetCount() : index);
    lastLetter = letter;
}

// Needs a list made up of contact rows sorted by key, as it uses RowAt's result unchecked. For
// keys A, C, C, E and a new D, the middle row 2 (C) moves low to 3, row 3 (E) moves high to 3, and
// the answer is 3.
int MyPhoneContactsUI::FindInsertIndex(const std::string& sortKey) const {
    const int count = m_list ? m_list->GetCount() : 0;
    if (count == 0) return 0;
    if (RowAt(0)->GetSortKey() > sortKey) return 0;
    // A key equal to the last row's also goes to the end, which spares the search when contacts
    // arrive in order.
    if (!(RowAt(count - 1)->GetSortKey() > sortKey)) return count;
    int low = 0;
    int high = count;
    // Rows below low have smaller keys and rows from high on have larger ones. An equal key ends
    // the search at once, and the new row goes in front of the one found.
    while (low < high) {
        const int middle = low + (high - low) / 2;
        const std::string& key = RowAt(middle)->GetSortKey();
        if (key == sortKey) return middle;
        if (key < sortKey) low = middle + 1;
        else high = middle;
    }
    return low;
}

// Replaces the rows with a first slice now and leaves the rest to kFillTimer. Returns the row of
// the contact in the detail panel, or -1 when this slice did not reach it. Callers lay out and
// select after it returns.
int MyPhoneContactsUI::FillRows(std::vector<int32_t> ids, bool selectPanelContact) {
    if (!m_list) return -1;
    // Drops an earlier fill and its timer first, or its remaining ids would be lost track of while
    // its timer still ran.
    CancelListFill();
    m_fill = PendingFill{.ids = std::move(ids), .selectPanelContact = selectPanelContact,
                         .start = std::chrono::steady_clock::now()};
    m_list->RemoveAll();
    const int shown = FillSlice(kFillSliceRows);
    if (IsListFilling() && m_pManager) m_pManager->SetTimer(this, kFillTimer, kFillPeriodMs);
    return shown;
}

// Appends up to the given number of contacts, fewer when the deadline passes, and returns the
// panel contact's row or -1. m_fill.next and m_fill.lastLetter carry the position and the header
// state from slice to slice.
int MyPhoneContactsUI::FillSlice(size_t rows) {
    if (!m_list || !IsListFilling()) return -1;
    if (!m_fill.mark.Holds(*m_list)) {
        CancelListFill();  // the rows were changed apart from the fill
        return -1;
    }
    const bool first = m_fill.next == 0;
    // The first slice counts from the fill's start: emptying the list is part of it.
    const shell::ListFillDeadline deadline(first, m_fill.start, std::chrono::milliseconds(kFillSliceMs));
    int shown = -1;
    const size_t end = std::min(m_fill.ids.size(), m_fill.next + rows);
    for (size_t added = 0; m_fill.next < end; ++m_fill.next, ++added) {
        // The deadline counts only when the slice is smaller than the whole fill. FinishListFill
        // passes the full size and so runs to the end. After a break, next still points at the id
        // not yet added, where the following slice resumes.
        if (rows < m_fill.ids.size() && deadline.Passed(added)) break;
        const int32_t id = m_fill.ids[m_fill.next];
        const CContact contact = m_services.contacts->GetContact(id);
        if (!contact.IsValid()) {
            KLOG_DEBUG("contacts page: contact %d is no longer cached", id);
            // The loop still advances next, so a contact that has gone is skipped for good and not
            // tried again.
            continue;
        }
        AddContactItem(contact, m_fill.lastLetter, -1);
        if (id == m_detail->GetContactId()) {
            // The row was just appended, so it is the last one.
            shown = m_list->GetCount() - 1;
            m_detail->ShowContact(id);
        }
    }
    // Taken after this slice's own inserts, so that the check at the start of the next slice sees
    // only changes made by others.
    m_fill.mark.Take(*m_list);
    // Must be read before CancelListFill, which resets m_fill and selectPanelContact with it.
    const bool selectShown = !first && shown >= 0 && m_fill.selectPanelContact;
    if (!IsListFilling()) CancelListFill();
    // For the first slice the caller of FillRows does the layout, selection and select-all state;
    // later slices come from the timer or FinishListFill and do it themselves.
    if (!first) {
        m_list->RelayoutList();  // first: the selection scrolls its row into view by where it lies
        if (selectShown) {
            m_list->SelectItem(shown);
            m_detail->ShowContact(m_detail->GetContactId());
        }
        UpdateSelectAllState();
    }
    return shown;
}

// Adds all remaining rows at once, for callers that need the complete list.
void MyPhoneContactsUI::FinishListFill() {
    if (IsListFilling()) FillSlice(m_fill.ids.size());
}

// Stops the timer and forgets the pending ids; rows already added stay in the list.
void MyPhoneContactsUI::CancelListFill() {
    if (m_pManager) m_pManager->KillTimer(this, kFillTimer);
    m_fill = PendingFill{};
}

void MyPhoneContactsUI::ShowAllContacts(bool keepSelection) {
    SetEmptyState(m_services.contacts->GetContactsCount() == 0);
    const int shown = FillRows(m_services.contacts->GetContactIds(), keepSelection);
    // Equal counters mean no deletion is outstanding, so both restart at zero and the waiting
    // state ends. With 5 requested and 3 done the page goes on waiting.
    if (m_deleteRequested == m_deleteDone) {
        m_deleteRequested = 0;
        m_deleteDone = 0;
        SendPageNotify(DUI_MSGTYPE_CONTACTS_STOP_WAITING);
    }
    if (m_list) m_list->RelayoutList();
    if (keepSelection) ReselectPanelContact(shown);
    else OnSelectionChanged();
    UpdateSelectAllState();
}

// Differs from ShowAllContacts(true) in that it leaves the deletion counters, the waiting state
// and the select-all box alone.
void MyPhoneContactsUI::ShowAllContactsKeepSelection() {
    SetEmptyState(m_services.contacts->GetContactsCount() == 0);
    const int shown = FillRows(m_services.contacts->GetContactIds(), true);
    if (m_list) m_list->RelayoutList();
    ReselectPanelContact(shown);
}

// The rows are laid out first: the selection scrolls the row into view by where it lies.
void MyPhoneContactsUI::ReselectPanelContact(int shown) {
    if (shown < 0 || !m_list) return;  // a later slice selects it when it comes
    m_list->SelectItem(shown);
    m_detail->ShowContact(m_detail->GetContactId());
}

void MyPhoneContactsUI::ShowGroupContacts(int32_t groupId, bool keepSelection) {
    std::vector<int32_t> members = m_services.contacts->GetGroupMemberIds(groupId);
    SetEmptyState(members.empty());
    // Looked up before members is moved into FillRows. The selection is kept only if the panel's
    // contact belongs to the group; otherwise OnSelectionChanged settles the panel.
    const bool keep = keepSelection && std::ranges::find(members, m_detail->GetContactId()) != members.end();
    const int shown = FillRows(std::move(members), keep);
    if (m_list) m_list->RelayoutList();
    if (keep) ReselectPanelContact(shown);
    else OnSelectionChanged();
    UpdateSelectAllState();
}

// A batch is inserted with one numbering of the rows at its end (BeginRowBatch); each row still
// finds its place by binary search over the rows' sort keys.
void MyPhoneContactsUI::InsertContacts(const std::vector<int32_t>& ids) {
    SetEmptyState(ids.empty() && m_services.contacts->GetContactsCount() == 0);
    if (!m_list) return;
    // A pending fill would append its ids behind the new rows and break the key order that
    // FindInsertIndex searches by.
    FinishListFill();
    m_list->BeginRowBatch();
    for (int32_t id : ids) {
        const CContact contact = m_services.contacts->GetContact(id);
        if (!contact.IsValid()) {
            KLOG_DEBUG("contacts page: contact %d is no longer cached", id);
            continue;
        }
        const char letter = ContactLetter(contact.SortKey());
        const int index = FindInsertIndex(contact.SortKey());
        // The letter of the row above decides whether the new row gets a header; 0 stands for no
        // row above.
        char letterBefore = index > 0 ? RowAt(index - 1)->GetSortLetter() : 0;
        // The row pushed down loses its header if it has the same letter. When a new 'B' lands
        // between the last 'A' and the first 'B', it takes over the header; a following 'C' keeps
        // its own.
        if (ContactsListItemUI* next = RowAt(index); next && next->GetSortLetter() == letter) ShowHeaderOf(*next, false, letter);
        AddContactItem(contact, letterBefore, index);
        if (id == m_detail->GetContactId()) m_detail->ShowContact(id);
    }
    m_list->EndRowBatch();
    UpdateSelectAllState();
}

void MyPhoneContactsUI::RemoveContacts(const std::vector<int32_t>& ids) {
    if (ids.empty() || !m_list) return;
    FinishListFill();
    // The set drops duplicate ids, so the scan can stop once as many rows are found as there are
    // ids.
    std::unordered_set<int32_t> wanted(ids.begin(), ids.end());
    std::vector<int> found;
    for (int i = 0; i < m_list->GetCount() && found.size() < wanted.size(); ++i)
        if (ContactsListItemUI* row = RowAt(i); row && row->GetContactId() > 0 && wanted.contains(row->GetContactId()))
            found.push_back(i);
    // Removed from the back, so the indexes still to come stay right: with rows 2 and 5, removing
    // 2 first would shift 5 to 4.
    for (auto it = found.rbegin(); it != found.rend(); ++it) m_list->RemoveAt(*it);
    // A letter whose header row was removed passes the header to its first remaining row. If the
    // first of two 'A' rows goes, the second differs from previous (0), has no header, and gets
    // one.
    char previous = 0;
    for (int i = 0; i < m_list->GetCount(); ++i) {
        ContactsListItemUI* row = RowAt(i);
        if (!row) continue;
        if (row->GetSortLetter() != previous && !row->IsCategoryHeaderShown()) ShowHeaderOf(*row, true, row->GetSortLetter());
        previous = row->GetSortLetter();
    }
    UpdateSelectAllState();
    OnSelectionChanged();
    if (m_deleteRequested == m_deleteDone) EndDeletion();
    if (m_list->GetCount() == 0) SetEmptyState(true);
}

void MyPhoneContactsUI::EndDeletion() {
    // Levels the counters, so that ShowAllContacts finds no deletion outstanding.
    m_deleteDone = m_deleteRequested.load();
    if (m_loading) {
        RefreshGroupsAndView();
        SendPageNotify(DUI_MSGTYPE_CONTACTS_STOP_WAITING);
    }
    // Enabled even when the page was not loading, in which case no stop-waiting message is sent.
    for (const wchar_t* name : {L"contacts_menu_export", L"contacts_menu_import", L"contacts_menu_refresh", L"Allcontact"})
        if (CControlUI* control = PageControl(name)) control->SetEnabled(true);
}

// The column header and the empty state take turns: one is shown when the other is hidden.
void MyPhoneContactsUI::SetEmptyState(bool empty) {
    if (m_emptyState) m_emptyState->SetVisible(empty);
    if (m_listHeader) m_listHeader->SetVisible(!empty);
}

// Compares the selection with the manager's count and not with the rows, so a list still filling
// does not pass for fully selected. 12 of 12 checks the box, 11 of 12 does not, and neither does 0
// of 0.
void MyPhoneContactsUI::UpdateSelectAllState() {
    const int selected = m_list ? m_list->GetSelectedCount() : 0;
    // m_groupFilter carries the kGroupChosen flag besides the group id, so the flag is masked off
    // before the id is used.
    const int inView = m_groupFilter != 0 ? m_services.contacts->GetGroupMemberCount(m_groupFilter & ~kGroupChosen)
                                          : m_services.contacts->GetContactsCount();
    if (auto* box = ControlAs<kesto::shell::CMultiCheckBoxUI>(m_selectAll, L"select_all_btn"))
        box->SetCheckState(selected > 0 && selected == inView);
    if (CControlUI* remove = PageControl(L"contacts_menu_delete")) remove->SetEnabled(selected > 0);
}

// Exactly one selected row shows its contact and slides the panel in if needed; none or several
// clear the contact and slide it out.
void MyPhoneContactsUI::OnSelectionChanged() {
    std::vector<int> selection = m_list ? m_list->GetSelection() : std::vector<int>{};
    // std::unique drops only neighbouring duplicates, hence the sort; the size then counts
    // distinct rows.
    std::ranges::sort(selection);
    selection.erase(std::unique(selection.begin(), selection.end()), selection.end());
    if (selection.size() == 1) {
        const ContactsListItemUI* row = RowAt(selection.front());
        if (row && m_services.contacts->GetContact(row->GetContactId()).IsValid()) {
            m_detail->ShowContact(row->GetContactId());
            if (!m_panelShown) SlideIn();
        }
        // Also reached when the row has no valid contact; the panel then stays as it was.
        return;
    }
    m_detail->ShowContact(-1);
    if (m_panelShown) SlideOut();
}

}  // namespace kesto::pages
