#pragma once
// The SMS tab of the my-phone page (skin "Sms.xml"): every message of the phone as one row of a
// multi-select list, newest first; one selected row slides in the conversation with its number as
// chat bubbles and a reply box; a search box filters the rows; the tool bar refreshes, deletes,
// exports, imports and composes.
//
// The page owns no message: row i shows entry i of the SMS cache (outside search mode) and rows
// and bubbles point at cache records. The cache tells the page about changes with WM_SMS_EVENT
// posted to the main window, where the page is a message filter. Everything here runs on the UI
// thread.

#include <future>
#include <string>
#include <vector>

#include "pages/sms/sms_page_services.h"
#include "connection/bus/window_messages.h"
#include "shell/controls/basic_panel.h"

namespace kesto::shell {
class CMultiCheckBoxUI;
class MultiSelectListUI;
}  // namespace kesto::shell

namespace kesto::pages {

class SmsListItemUI;

class MyPhoneSmsUI : public shell::BasicPanel,
                     public DuiLib::IDialogBuilderCallback,
                     public connection::IWindowsMessageHandler {
public:
    static constexpr const wchar_t* kSkinFile = L"Sms.xml";
    static constexpr DuiLib::UINT kSlideTimer = 101;
    static constexpr DuiLib::UINT kSlidePeriodMs = 32;
    static constexpr int kSlideStep = 35;
    static constexpr DuiLib::UINT kScrollTimer = 300;
    static constexpr DuiLib::UINT kScrollPeriodMs = 10;

    explicit MyPhoneSmsUI(SmsPageServices services = {});
    ~MyPhoneSmsUI() override;

    DUI_DECLARE_CONTROL(MyPhoneSmsUI, shell::BasicPanel, L"MyPhoneSmsUI", L"MyPhoneSmsUI")

    void Init() override;
    // The custom tags of "Sms.xml".
    static DuiLib::CControlUI* CreateSkinControl(DuiLib::LPCTSTR pstrClass);
    DuiLib::CControlUI* CreateControl(DuiLib::LPCTSTR pstrClass) override { return CreateSkinControl(pstrClass); }
    void Notify(DuiLib::TNotifyUI& msg) override;
    DuiLib::LRESULT MessageHandler(DuiLib::UINT uMsg, DuiLib::WPARAM wParam, DuiLib::LPARAM lParam, bool& bHandled) override;
    void DoEvent(DuiLib::TEventUI& event) override;

    // The cache manager and the delete task post here (any thread): to the main window.
    void PostWindowMessage(uint32_t message, int32_t wParam, intptr_t lParam) override;
    void PostWindowMessage(uint32_t message, int32_t wParam, connection::WindowPayload payload) override;

    // State, for the main window's relays and for tests.
    bool IsWaiting() const { return m_waiting; }
    bool IsListFilled() const { return m_listFilled; }
    bool IsThreadOpen() const { return m_threadOpen; }
    bool IsSliding() const { return m_sliding; }
    bool IsSearchMode() const { return m_searchMode; }
    bool IsSearchPlaceholder() const { return m_searchPlaceholder; }

    // Sends `text` to `number` through the cache manager; the replies come to the main window.
    void SendSms(const std::wstring& number, const std::wstring& text);

private:
    // The controls of "Sms.xml" the page works with (null when the skin lacks one).
    struct Controls {
        DuiLib::CControlUI* waiting = nullptr;
        DuiLib::CCheckBoxUI* selectAll = nullptr;
        DuiLib::CControlUI* threadArea = nullptr;
        shell::MultiSelectListUI* list = nullptr;
        DuiLib::CListUI* thread = nullptr;
        DuiLib::CRichEditUI* replyEdit = nullptr;
        DuiLib::CControlUI* wordCount = nullptr;
        DuiLib::CEditUI* searchEdit = nullptr;
        DuiLib::CControlUI* searchRemove = nullptr;
        DuiLib::CControlUI* resultCount = nullptr;
        DuiLib::CControlUI* empty = nullptr;
    };
    using NotifyHandler = void (MyPhoneSmsUI::*)(DuiLib::TNotifyUI& msg);

    // my_phone_sms_ui.cpp: notifications and messages
    bool Owns(const DuiLib::CControlUI* control) const;
    NotifyHandler HandlerFor(const DuiLib::TNotifyUI& msg) const;
    bool OnSmsEvent(DuiLib::WPARAM code, DuiLib::LPARAM lParam);
    bool OnKeyDown(DuiLib::WPARAM key);
    void OnShown(DuiLib::TNotifyUI& msg);
    void OnDisconnectedNote(DuiLib::TNotifyUI&) { OnDisconnected(); }
    void OnStartWaitingNote(DuiLib::TNotifyUI&) { StartWaiting(); }
    void OnStopWaitingNote(DuiLib::TNotifyUI&) { StopWaiting(); }
    void SendPageNote(const wchar_t* type);
    phonedata::SmsDBManager& Sms();
    DuiLib::CControlUI* Find(const wchar_t* name) const;
    using BasicPanel::SetEnabled;
    void SetEnabled(std::initializer_list<const wchar_t*> names, bool enabled);
    void SetShown(std::initializer_list<const wchar_t*> names, bool shown);
    DuiLib::HWND Window() const;

    // sms_page_list.cpp: the rows
    void StartWaiting();
    void StopWaiting();
    void LoadOnShow();
    void ReloadList(int mode);
    void OnNewMessages(const std::vector<phonedata::SmsInfo*>& records);
    void InsertNewRows(const std::vector<phonedata::SmsInfo*>& records);
    void DeleteSms(std::vector<int32_t> indexes);
    void AfterRowsChanged(bool scrollThread);
    void OnSelectionChanged(DuiLib::TNotifyUI& msg);
    void OnSelectAll(DuiLib::TNotifyUI& msg);
    void SyncSelectAll();
    void OnDisconnected();
    SmsListItemUI* NewRow(phonedata::SmsInfo* record, bool search);

    // sms_page_thread.cpp: the conversation
    void ShowThread(const std::wstring& number, bool scrollToEnd);
    void MarkThreadRead(const phonedata::SmsInfo& record);
    void MarkNewMessagesRead(const std::vector<phonedata::SmsInfo*>& records);
    bool UpdateUnreadIndicator();
    void SlideInThread();
    void SlideOutThread();
    void OnSlideTick();
    void OnSmsSentStatus(int32_t id, int32_t status);
    std::wstring OpenNumber() const;
    void ShowUnreadMark(bool show);

    // sms_page_search.cpp: the search box and search mode
    void OnSearchFocus(DuiLib::TNotifyUI& msg);
    // The box's text was edited (typed, composed by an input method, pasted, deleted): the clear
    // button and the placeholder state follow it.
    void OnSearchTextChanged(DuiLib::TNotifyUI& msg);
    void ResetSearchBox(DuiLib::TNotifyUI& msg);
    void OnSearchClick(DuiLib::TNotifyUI&) { EnterSearch(); }
    void OnReturnClick(DuiLib::TNotifyUI&) { LeaveSearch(false); }
    void EnterSearch();
    void Search();
    void LeaveSearch(bool quiet);
    void ShowSearchTools(bool search);

    // sms_page_actions.cpp: what the buttons do
    void Refresh();
    void OnRefreshClick(DuiLib::TNotifyUI&) { Refresh(); }
    void DeleteSelectedSms(DuiLib::TNotifyUI&);
    void OnDeleteFinished();
    void OnDeleteOneClick(DuiLib::TNotifyUI& msg);
    void DeleteOneSms(int32_t id);
    void Reply(DuiLib::TNotifyUI&);
    void Resend(DuiLib::TNotifyUI& msg);
    void NewSms(DuiLib::TNotifyUI&);
    void OpenExportWindow(DuiLib::TNotifyUI&);
    void ExportSms(const std::wstring& path, bool selectedOnly);
    void ImportSms(DuiLib::TNotifyUI&);
    void OnImportFailed(int code);
    void OnRestoreEnded();
    // The reply box's text was edited (typed, composed by an input method, pasted, deleted): the
    // counter follows it.
    void OnReplyTextChanged(DuiLib::TNotifyUI& msg);
    int ShowNotice(const wchar_t* text, bool question);

    SmsPageServices m_services;
    bool m_programSms;
    Controls m_ui;
    bool m_waiting = false;
    bool m_listFilled = false;
    bool m_sliding = false;
    bool m_threadOpen = false;
    int m_slideRemaining = 0;
    bool m_searchMode = false;
    bool m_searchPlaceholder = true;
    std::vector<std::future<void>> m_sends;  // replies and resends on their way to the phone
};

}  // namespace kesto::pages
