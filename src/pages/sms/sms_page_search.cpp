// The SMS page's search box (its placeholder, its clear button) and search mode.
#include <cwchar>

#include "pages/sms/my_phone_sms_ui.h"
#include "pages/sms/sms_search_list_item.h"
#include "phonedata/sms/sms_db_manager.h"
#include "shell/controls/multi_select_list.h"

namespace kesto::pages {

using namespace DuiLib;

namespace {
constexpr const wchar_t* kPlaceholder = L"搜索短信";
constexpr DWORD kPlaceholderColor = 0xFFD4D4D4;
constexpr DWORD kTextColor = 0xFF000000;
}  // namespace

void MyPhoneSmsUI::OnSearchFocus(TNotifyUI&) {
    // Handles both gaining and losing focus, but only while the box holds no typed text, so a
    // search text survives a focus change.
    if (!m_ui.searchEdit || !m_searchPlaceholder) return;
    if (m_ui.searchEdit->IsFocused()) {
        m_ui.searchEdit->SetText(L"");
        return;
    }
    m_ui.searchEdit->SetText(kPlaceholder);
    m_ui.searchEdit->SetTextColor(kPlaceholderColor);
}

void MyPhoneSmsUI::OnSearchTextChanged(TNotifyUI&) {
    const bool typed = !m_ui.searchEdit->GetText().empty();
    if (typed) m_ui.searchEdit->SetTextColor(kTextColor);
    if (m_ui.searchRemove) m_ui.searchRemove->SetVisible(typed);
    // The flag means that nothing was typed, and EnterSearch refuses to start while it is set.
    m_searchPlaceholder = !typed;
}

void MyPhoneSmsUI::ResetSearchBox(TNotifyUI&) {
    if (m_ui.searchEdit) {
        m_ui.searchEdit->SetText(kPlaceholder);
        m_ui.searchEdit->SetTextColor(kPlaceholderColor);
    }
    if (m_ui.searchRemove) m_ui.searchRemove->SetVisible(false);
    // Set last, because OnSearchTextChanged would clear the flag if it ran for the placeholder
    // text.
    m_searchPlaceholder = true;
}

void MyPhoneSmsUI::ShowSearchTools(bool search) {
    SetShown({L"new_sms", L"refresh_sms", L"backup_sms", L"restore_sms", L"delete_sms"}, !search);
    SetShown({L"return", L"search_result_count"}, search);
}

// The thread area and its list lose (or get back) the height of the message list's header; a
// control that fills its parent (no fixed height) keeps filling it.
static void GrowBy(CControlUI* control, int height) {
    if (control && control->GetFixedHeight() > 0) control->SetFixedHeight(control->GetFixedHeight() + height);
}

void MyPhoneSmsUI::EnterSearch() {
    if (m_searchPlaceholder) return;
    if (m_threadOpen) SlideOutThread();
    ShowSearchTools(true);
    CListHeaderUI* header = m_ui.list->GetHeader();
    if (header) m_ui.list->SetPadding(header->GetPadding());
    m_ui.list->HomeUp();
    // A new search within search mode must not shrink the areas again. With a header of 30, a
    // height of 400 becomes 370 once, and LeaveSearch adds 30 back once.
    if (!m_searchMode) {
        const int headerHeight = header ? header->GetFixedHeight() : 0;
        GrowBy(m_ui.threadArea, -headerHeight);
        GrowBy(m_ui.thread, -headerHeight);
        // Forgets the number, so OpenNumber() is empty until a hit is selected.
        if (m_ui.thread) m_ui.thread->SetUserData(L"");
    }
    Search();
    m_searchMode = true;
}

// Rebuilds the rows from the cache with the text now in the box, so it also serves to refresh the
// hits after messages arrive or go. Row positions then count hits, not cached records.
void MyPhoneSmsUI::Search() {
    m_ui.list->RemoveAll();
    m_listFilled = false;
    const std::wstring text = m_ui.searchEdit ? std::wstring(m_ui.searchEdit->GetText()) : L"";
    const std::vector<phonedata::SmsInfo*> hits = Sms().Search(text);
    if (m_ui.resultCount) {
        wchar_t count[64];
        std::swprintf(count, std::size(count), L"%d", static_cast<int>(hits.size()));
        // Only the number goes through the fixed buffer; the search text can be of any length and
        // is joined as a string.
        m_ui.resultCount->SetText((L"共找到符合“" + text + L"”的短信" + count + L"条").c_str());
    }
    for (phonedata::SmsInfo* record : hits) {
        auto* row = static_cast<SmsSearchListItemUI*>(NewRow(record, true));
        row->SetSearchText(text);
        if (m_ui.list->Add(row)) row->SetInternVisible(true);
        m_listFilled = true;
    }
    m_ui.list->RelayoutList();
}

void MyPhoneSmsUI::LeaveSearch(bool quiet) {
    if (!quiet && m_threadOpen) SlideOutThread();
    ShowSearchTools(false);
    CListHeaderUI* header = m_ui.list->GetHeader();
    if (header) {
        RECT padding = header->GetPadding();
        padding.top = 0;
        m_ui.list->SetPadding(padding);
    }
    m_ui.list->HomeUp();
    const int headerHeight = header ? header->GetFixedHeight() : 0;
    // Undoes the shrinking of EnterSearch without a check of its own, so it must run only once for
    // each search entered.
    GrowBy(m_ui.threadArea, headerHeight);
    GrowBy(m_ui.thread, headerHeight);
    if (m_ui.thread) m_ui.thread->SetUserData(L"");
    // Brings back one row per cached record, which restores the match between row positions and
    // cache indexes.
    if (!quiet) ReloadList(1);
    m_searchMode = false;
    if (m_ui.searchEdit) m_ui.searchEdit->SetText(L"");
    m_searchPlaceholder = true;
}

}  // namespace kesto::pages
