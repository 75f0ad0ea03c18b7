#pragma once
// The contacts tab of the my-phone page ("ContactsTab"): the contacts manager's cached contacts as
// rows of a multi-select list in sort-key order under letter headers, a title that counts them
// and opens the group picker, the sliding detail panel of the one selected contact, the busy state
// of a sync, the search mode, and the side-bar entries of the contact groups. The page never talks
// to the phone: it reads the manager's cache on the UI thread and follows message 2754, which the
// manager and the contacts windows post to the main window, and 21131 from the group picker.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "connection/bus/window_messages.h"
#include "pages/contacts/contacts_page_services.h"
#include "platform/ui/UIlib.h"
#include "shell/controls/basic_panel.h"
#include "shell/controls/float_wnd.h"
#include "shell/controls/list_fill_slice.h"

namespace kesto::phonedata {
class CContact;
struct ContactSearchHit;
}  // namespace kesto::phonedata

namespace kesto::shell {
class ContactMenuFloatWnd;
class MultiSelectListUI;
class SiderBarList;
class SiderBarNode;
}  // namespace kesto::shell

namespace kesto::pages {

class ContactDetailManager;
class ContactsListItemUI;
class ContactsSearchListItemUI;
struct ContactsRowContent;

class MyPhoneContactsUI : public kesto::shell::BasicPanel,
                          public DuiLib::CNotifyPump,
                          public DuiLib::IDialogBuilderCallback,
                          public kesto::connection::IWindowsMessageHandler,
                          public kesto::shell::IStatusListener {
public:
    static constexpr const wchar_t* kSkinFile = L"Contacts.xml";
    static constexpr DuiLib::UINT kSlideTimer = 11;
    static constexpr DuiLib::UINT kSlidePeriodMs = 16;
    static constexpr int kSlideStep = 24;
    // A list fill adds rows in slices, the first at the call and the others one per tick of timer
    // 12, each at most this many rows and this long, so no slice holds the UI thread for a frame.
    static constexpr DuiLib::UINT kFillTimer = 12;
    static constexpr DuiLib::UINT kFillPeriodMs = 16;
    static constexpr size_t kFillSliceRows = 1000;
    static constexpr int kFillSliceMs = 6;
    static constexpr int kPanelWidth = 250;
    static constexpr int kTitleAll = -13;
    static constexpr int kTitleUngrouped = -12;
    static constexpr int kTitleNewGroup = -11;
    static constexpr int kTitleGroup = -10;
    static constexpr int kContactsEntryId = 12;
    static constexpr int kGroupEntryBits = 0xF000;
    static constexpr int32_t kGroupChosen = INT32_MIN;  // bit 31 of groupFilter

    MyPhoneContactsUI();
    explicit MyPhoneContactsUI(ContactsPageServices services);
    ~MyPhoneContactsUI() override;

    DUI_DECLARE_CONTROL(MyPhoneContactsUI, kesto::shell::BasicPanel, L"MyPhoneContactsUI", L"MyPhoneContactsUI")

    void Init() override;
    void DoEvent(DuiLib::TEventUI& event) override;
    void Notify(DuiLib::TNotifyUI& msg) override;
    DuiLib::LRESULT MessageHandler(DuiLib::UINT uMsg, DuiLib::WPARAM wParam, DuiLib::LPARAM lParam,
                                   bool& bHandled) override;
    DuiLib::CControlUI* CreateControl(DuiLib::LPCTSTR pstrClass) override;
    void PostWindowMessage(uint32_t message, int32_t wParam, intptr_t lParam) override;
    void PostWindowMessage(uint32_t message, int32_t wParam, kesto::connection::WindowPayload payload) override;
    void ResetStatus() override;

    // ---- the list ----
    void AddContactItem(const kesto::phonedata::CContact& contact, char& lastLetter, int index);
    int FindInsertIndex(const std::string& sortKey) const;
    // The rows of all contacts, or of a group's members, filled again. With `keepSelection` the
    // contact the detail panel shows keeps its selection at its place in the new rows (a save may
    // have moved it), as long as the rows hold it; otherwise nothing stays selected.
    void ShowAllContacts(bool keepSelection = false);
    void ShowAllContactsKeepSelection();
    void ShowGroupContacts(int32_t groupId, bool keepSelection = false);
    void InsertContacts(const std::vector<int32_t>& ids);
    void RemoveContacts(const std::vector<int32_t>& ids);
    void SetEmptyState(bool empty);
    // True while a fill still has rows to add; FinishListFill adds them at once (before a change
    // of the rows or a command over all of them), CancelListFill drops them (before the rows go).
    bool IsListFilling() const { return m_fill.next < m_fill.ids.size(); }
    void FinishListFill();
    void CancelListFill();
    void UpdateSelectAllState();
    void OnSelectionChanged();

    // ---- title, picker and side bar ----
    void SetTitle(int kind, int32_t id);
    void ToggleGroupPicker();
    void ResetGroupEntries(bool selectContacts);
    void RebuildGroupEntries(bool selectContacts);
    bool IsContactsEntrySelected() const;
    void RefreshGroupsAndView(bool keepSelection = false);

    // ---- busy state and the detail panel ----
    void ShowLoading();
    void HideLoading();
    void SlideIn();
    void SlideOut();
    void ResetPage();

    // ---- search ----
    void ShowSearchPlaceholder();
    void EnterSearch();
    void DoSearch();
    void ExitSearch(bool keepList);
    // After the search box's text was edited (typed, composed by an input method, pasted,
    // deleted): the remove button and the placeholder state follow its text.
    void OnSearchTextChanged();

    // ---- state the commands and tests read ----
    kesto::shell::MultiSelectListUI* List() const { return m_list; }
    ContactDetailManager& Details() const { return *m_detail; }
    kesto::phonedata::ContactsManager& Contacts() const { return *m_services.contacts; }
    const ContactsPageServices& Services() const { return m_services; }
    bool IsLoading() const { return m_loading; }
    bool IsPanelShown() const { return m_panelShown; }
    bool IsSearchMode() const { return m_searchMode; }
    bool IsPlaceholderShown() const { return m_placeholderShown; }
    int32_t GroupFilter() const { return m_groupFilter; }
    void ClearGroupFilter() { m_groupFilter = 0; }
    kesto::shell::ContactMenuFloatWnd* GroupPicker() const { return m_groupPicker; }
    ContactsListItemUI* RowAt(int index) const;
    // The deletion in progress: the worker sets the requested count, replies add to the done count.
    void BeginDeletion(int requested);
    // The deletion's worker has ended and its last reply has been handled: the busy state ends
    // whatever the phone confirmed.
    void EndDeletion();
    int DeleteRequested() const { return m_deleteRequested.load(); }
    int DeleteDone() const { return m_deleteDone.load(); }
    // The standard notice, modal over the page's window.
    void ShowNotice(const wchar_t* text);
    // Sends the page one of its own notifications (busy state).
    void SendPageNotify(DuiLib::LPCTSTR type);
    DuiLib::CControlUI* PageControl(const wchar_t* name);

private:
    void FindControls();
    void ShowSearchResults(const std::vector<kesto::phonedata::ContactSearchHit>& results);
    bool CanRefillSearchRows(uint64_t changes) const;
    std::unordered_map<int32_t, ContactsRowContent> TakeLeavingContents(
        const std::vector<kesto::phonedata::ContactSearchHit>& results);
    void ShowInSearchRow(ContactsSearchListItemUI& row, int32_t id,
                         std::unordered_map<int32_t, ContactsRowContent>& leaving);
    void DeclarePageHandlers();
    void OnContactsTabOpened(DuiLib::TNotifyUI& msg);
    void OnDisconnected(DuiLib::TNotifyUI& msg);
    void OnStartWaiting(DuiLib::TNotifyUI& msg);
    void OnStopWaiting(DuiLib::TNotifyUI& msg);
    void OnListSelection(DuiLib::TNotifyUI& msg);
    void OnSetFocus(DuiLib::TNotifyUI& msg);
    void OnTitleClick(DuiLib::TNotifyUI& msg);
    void OnSearchClick(DuiLib::TNotifyUI& msg);
    void OnReturnClick(DuiLib::TNotifyUI& msg);
    void OnRemoveQueryClick(DuiLib::TNotifyUI& msg);
    void OnDetailSendSms(DuiLib::TNotifyUI& msg);
    void RunAction(void (ContactsPageActions::*action)(MyPhoneContactsUI&));
    void OnActionClick(DuiLib::TNotifyUI& msg);

    // Messages 2754 and 21131.
    void OnContactsEvent(int32_t code, DuiLib::LPARAM lParam);
    void OnContactsAdded(DuiLib::LPARAM lParam);
    void OnContactsDeleted(DuiLib::LPARAM lParam);
    void OnContactAdded(int32_t id);
    void OnContactEdited(int32_t id);
    // `lParam` 1: the sync ended incomplete (contacts the phone has are missing); the user is told.
    void OnSyncFinished(DuiLib::LPARAM lParam);
    void OnExportRequest(int32_t code, DuiLib::LPARAM lParam);
    void OnImportFailed(int result);
    void OnGroupDialogClosed();
    void OnDeletionEnded(bool sent);
    void OnGroupPicked(int choice, int32_t groupId);
    // Enter searches, Escape leaves search mode, while the search box has the focus.
    bool OnSearchKey(DuiLib::WPARAM key);
    void OnSearchEdited(DuiLib::TNotifyUI& msg);

    // Rows and slides.
    // Empties the list and adds a row for each id (letters restart), refreshing the panel for its
    // contact: the first slice at once, the others from the fill timer. Answers the list index of
    // the panel's contact when the first slice showed it, else -1; with `selectPanelContact` a
    // later slice that shows it selects it.
    int FillRows(std::vector<int32_t> ids, bool selectPanelContact = false);
    // Adds up to `rows` rows of the fill; answers the index of the panel's contact or -1. A list
    // changed by anything else meanwhile ends the fill.
    int FillSlice(size_t rows);
    // After a fill that looked for the panel's contact: the row it was found at (`shown`, -1 when
    // the first slice did not show it) is selected and the panel refreshed.
    void ReselectPanelContact(int shown);
    void ShowHeaderOf(ContactsListItemUI& row, bool show, char letter);
    void StartSlide(bool in);
    void SlideTick();
    void SetPanelRight(int right);
    void SetSearchModeControls(bool search);
    void SetListHeaderShown(bool shown);
    kesto::shell::SiderBarNode* ContactsEntry() const;
    void AddGroupEntry(int32_t groupId);

    ContactsPageServices m_services;
    std::unique_ptr<ContactDetailManager> m_detail;
    kesto::shell::ContactMenuFloatWnd* m_groupPicker = nullptr;
    bool m_placeholderShown = true;
    bool m_loading = false;
    bool m_panelShown = false;
    int m_panelRemaining = 0;
    bool m_searchMode = false;
    uint64_t m_searchRowsChanges = UINT64_MAX;  // the manager's change count the search rows were filled at
    int32_t m_groupFilter = 0;
    struct PendingFill {
        std::vector<int32_t> ids;
        size_t next = 0;       // the first id not shown yet
        char lastLetter = 0;   // the letter of the last row added
        kesto::shell::ListFillMark mark{};  // the list as the last slice left it
        bool selectPanelContact = false;
        std::chrono::steady_clock::time_point start;  // when the fill began
    };
    PendingFill m_fill;
    std::atomic<int> m_deleteRequested{0};
    std::atomic<int> m_deleteDone{0};

    kesto::shell::MultiSelectListUI* m_list = nullptr;
    DuiLib::CControlUI* m_listHeader = nullptr;
    DuiLib::CContainerUI* m_detailPanel = nullptr;
    DuiLib::CControlUI* m_waiting = nullptr;
    DuiLib::CControlUI* m_emptyState = nullptr;
    DuiLib::CControlUI* m_selectAll = nullptr;
    DuiLib::CControlUI* m_title = nullptr;
    DuiLib::CRichEditUI* m_searchEdit = nullptr;
    bool m_built = false;
    std::atomic<DuiLib::HWND> m_window{0};  // read by the manager's threads
};

}  // namespace kesto::pages
