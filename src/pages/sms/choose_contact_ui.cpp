/*
 * Fills a list with a row for each number of the matching contacts and turns the chosen rows into
 * recipient strings. Two timers on the search box drive it through Notify: the search timer starts
 * a load, and the fill timer adds the slices that did not fit into its first call. The whole state
 * of a load is in m_fill, whose mark tells whether the list still is as the last slice left it.
 * Selecting all completes a running load first, so contacts without rows yet are covered too.
 */
#include "pages/sms/choose_contact_ui.h"

#include <algorithm>
#include <cctype>
#include <cwchar>

#include "foundation/text/text_convert.h"
#include "pages/control_name.h"
#include "pages/sms/choose_contact_item.h"
#include "phonedata/contacts/contacts_manager.h"
#include "shell/controls/multi_check_box.h"
#include "shell/controls/multi_select_list.h"

namespace kesto::pages {

using namespace DuiLib;

namespace {

// The header of a sort letter: the letter upper-cased, "#" for anything but a-z and A-Z.
std::wstring HeaderText(char letter) {
    // toupper is reached only for ASCII letters: 'b' gives "B", while '7' or a byte above 127
    // gives "#".
    const bool ascii = (letter >= 'a' && letter <= 'z') || (letter >= 'A' && letter <= 'Z');
    return std::wstring(1, ascii ? static_cast<wchar_t>(std::toupper(static_cast<unsigned char>(letter))) : L'#');
}

// The manager's order is kept, and the headers rely on it: contacts with the same sort letter must
// be adjacent, or their header would appear again.
std::vector<int32_t> Matching(phonedata::ContactsManager& contacts, const std::string& query) {
    if (query.empty()) return contacts.GetContactIds();
    std::vector<int32_t> out;
    for (const phonedata::ContactSearchHit& hit : contacts.SearchContacts(query)) out.push_back(hit.contactId);
    return out;
}

}  // namespace

ChooseContactUI::ChooseContactUI(std::vector<std::wstring>* result, phonedata::ContactsManager* contacts)
    : m_result(result), m_contacts(contacts ? contacts : phonedata::ContactsManager::GetInstance()) {}

CControlUI* ChooseContactUI::CreateControl(LPCTSTR pstrClass) {
    if (Is(pstrClass, L"MultiSelectListUI")) return new shell::MultiSelectListUI();
    if (Is(pstrClass, L"MultiCheckBox")) return new shell::CMultiCheckBoxUI();
    return nullptr;
}

void ChooseContactUI::InitWindow() {
    m_search = m_PaintManager.FindControlAs<CEditUI>(L"contact_search");
    m_list = m_PaintManager.FindControlAs<shell::MultiSelectListUI>(L"contact_list");
    m_selectAll = m_PaintManager.FindControlAs<CCheckBoxUI>(L"SelectAll");
    // The first load takes the same path as a search and so uses whatever the box holds when the
    // timer fires. Without a search box nothing here starts a load.
    if (m_search) m_PaintManager.SetTimer(m_search, kSearchTimer, kFirstLoadMs);
}

void ChooseContactUI::LoadContacts(const std::string& query) {
    if (!m_list) return;
    // Stops the fill timer of an earlier load, so that its remaining contacts cannot land in the
    // list emptied below.
    CancelLoad();
    const auto start = std::chrono::steady_clock::now();
    m_list->RemoveAll();
    m_fill = PendingLoad{.ids = Matching(*m_contacts, query), .start = start};
    FillSlice(kFillSliceContacts);
    if (!IsLoading()) return;
    // The timer needs the search box as its owner; without one the remaining contacts are added in
    // this call.
    if (m_search) m_PaintManager.SetTimer(m_search, kFillTimer, kFillPeriodMs);
    else FinishLoad();
}

// Continues at m_fill.next. With 1200 ids and a limit of 500, next goes from 0 to 500, 1000 and
// 1200, in more steps when the deadline cuts a slice short. The limit counts contacts, not rows: a
// contact with three numbers adds three rows.
void ChooseContactUI::FillSlice(size_t contacts) {
    if (!m_list || !IsLoading()) return;
    if (!m_fill.mark.Holds(*m_list)) {
        CancelLoad();  // the rows were changed apart from the load
        return;
    }
    // The first slice counts from the load's start: emptying the list and matching are part of it.
    const shell::ListFillDeadline deadline(m_fill.next == 0, m_fill.start, std::chrono::milliseconds(kFillSliceMs));
    const size_t end = std::min(m_fill.ids.size(), m_fill.next + contacts);
    for (size_t added = 0; m_fill.next < end; ++m_fill.next, ++added) {
        // The deadline counts only when the limit is below the size of the whole load. FinishLoad
        // passes that size and so runs to the end, and a load of 500 contacts or fewer also goes
        // through in its first slice.
        if (contacts < m_fill.ids.size() && deadline.Passed(added)) break;
        const phonedata::CContact contact = m_contacts->GetContact(m_fill.ids[m_fill.next]);
        for (const auto& number : contact.GetNumbers()) {
            auto* row = new ChooseContactItemUI();
            row->SetContactName(kesto::AnsiToUnicode(contact.Name()));
            row->SetContactNumber(kesto::AnsiToUnicode(number->data));
            row->SetFixedHeight(ChooseContactItemUI::kRowHeight);
            row->SetInternVisible(false);
            // The flag is needed besides the letter, since a first contact with sort letter 0
            // would equal the initial lastLetter. Both are kept in m_fill, so a letter that
            // continues in the next slice gets no second header.
            if (m_fill.first || contact.GetSortLetter() != m_fill.lastLetter) {
                row->SetCategoryHeaderText(HeaderText(contact.GetSortLetter()));
                row->SetFixedHeight(ChooseContactItemUI::kHeaderRowHeight);
                m_fill.lastLetter = contact.GetSortLetter();
                m_fill.first = false;
            }
            if (m_list->Add(row)) row->SetInternVisible(true);
        }
    }
    // Taken after the slice's own rows are in, so that the next check notices only changes made by
    // others.
    m_fill.mark.Take(*m_list);
    if (!IsLoading()) CancelLoad();
    m_list->RelayoutList();
}

void ChooseContactUI::FinishLoad() {
    if (IsLoading()) FillSlice(m_fill.ids.size());
}

// Empty ids with next at 0 make IsLoading false. Rows already added stay in the list.
void ChooseContactUI::CancelLoad() {
    if (m_search) m_PaintManager.KillTimer(m_search, kFillTimer);
    m_fill = PendingLoad{};
}

void ChooseContactUI::Notify(TNotifyUI& msg) {
    const CDuiString name = msg.pSender ? msg.pSender->GetName() : CDuiString();
    // Tested before the other timer branch, which accepts any timer of the search box and would
    // start the load over at each tick.
    if (msg.sType == DUI_MSGTYPE_TIMER && msg.pSender == m_search && msg.wParam == kFillTimer) {
        FillSlice(kFillSliceContacts);
    } else if (msg.sType == DUI_MSGTYPE_TEXTCHANGED && msg.pSender == m_search) {
        // Each change starts the wait anew, so a load begins only after a pause in the changes.
        m_PaintManager.KillTimer(m_search, kSearchTimer);
        m_PaintManager.SetTimer(m_search, kSearchTimer, kTypingPauseMs);
    } else if (msg.sType == DUI_MSGTYPE_TIMER && msg.pSender == m_search) {
        LoadContacts(kesto::UnicodeToAnsi(std::wstring(m_search->GetText())));
        // The timer repeats until it is killed; left running, it would reload the list again and
        // again.
        m_PaintManager.KillTimer(m_search, kSearchTimer);
    } else if ((msg.sType == DUI_MSGTYPE_ITEMSELECT || msg.sType == DUI_MSGTYPE_ITEMUNSELECT) && name == L"contact_list") {
        SyncSelectAll();
    } else if (msg.sType == DUI_MSGTYPE_SELECTCHANGED && name == L"SelectAll") {
        OnSelectAll();
    } else if (msg.sType == DUI_MSGTYPE_CLICK && name == L"choose_ok") {
        CollectSelection();
    } else if (msg.sType == DUI_MSGTYPE_CLICK && name == L"choose_cancel") {
        m_result->clear();
        Close(1);
    } else if ((msg.sType == DUI_MSGTYPE_CLICK && name == L"closebtn") || msg.sType == DUI_MSGTYPE_USER_DISCONNECTED) {
        Close(1);
    }
}

void ChooseContactUI::SyncSelectAll() {
    if (!m_selectAll || !m_list) return;
    const int selected = m_list->GetSelectedCount();
    // An empty list does not count as fully selected.
    const bool all = selected > 0 && selected == m_list->GetCount();
    if (m_selectAll->IsSelected() != all) m_selectAll->Selected(all);
}

void ChooseContactUI::OnSelectAll() {
    if (!m_list) return;
    FinishLoad();
    // Unselecting one of 10 selected rows also clears the box through SyncSelectAll and leads here
    // with 9 selected. As 9 is not 10, the other rows keep their selection; only clearing the box
    // while all 10 are selected unselects them.
    const int selected = m_list->GetSelectedCount();
    if (m_selectAll->IsSelected()) m_list->SelectAllItems();
    else if (selected > 0 && selected == m_list->GetCount()) m_list->UnselectAllItems();
}

void ChooseContactUI::CollectSelection() {
    if (m_search) m_PaintManager.KillTimer(m_search, kSearchTimer);
    m_result->clear();
    for (int index : m_list ? m_list->GetSelection() : std::vector<int>{}) {
        auto* row = ControlAs<ChooseContactItemUI>(m_list->GetItemAt(index), L"contact_list");
        // Name Ann and number 555 give "Ann" <555>; with the closing semicolon that lets tokens be
        // joined directly.
        if (row) m_result->push_back(L"\"" + row->GetContactName() + L"\" <" + row->GetContactNumber() + L">;");
    }
    Close(1);
}

}  // namespace kesto::pages
