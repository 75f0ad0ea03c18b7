#pragma once
// What the SMS page tests share: a temporary home with a current phone (the cache database), the
// SMS and contacts managers over a phone link that stays down, and a headless stand-in for the
// main window (its class and title, so the page's posts reach it) holding the page and the tab's
// unread marker, built from the program's staged skins.

#include <ctime>
#include <functional>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "../../phonedata/cache/cache_fixture.h"
#include "connection/socket/device_connection_manager.h"
#include "phonedata/contacts/contacts_manager.h"
#include "phonedata/sms/sms_db_manager.h"
#include "pages/sms/my_phone_sms_ui.h"
#include "phonedata/cache/sms_info.h"
#include "platform/ui/UIlib.h"
#include "shell/app/ui_poster.h"

namespace kesto::test {

// The production skins (staged program folder), the shell's tags and the headless backend.
void UseSmsSkins();
// Pumps posted messages until none is left.
void PumpAll();
// Local noon of 15 Dec 2026: "today" of the tests.
std::time_t TestToday();
// A record: `daysAgo` days before TestToday, at 10:00 local time.
phonedata::SmsInfo Sms(int32_t id, std::string address, int daysAgo, int32_t read = 1, int32_t type = 1,
                       std::string body = "body");

// The main window's stand-in: the page (tag "SmsTab") and "UnreadSmsImg".
class SmsHostWindow : public DuiLib::WindowImplBase {
public:
    explicit SmsHostWindow(pages::SmsPageServices services) : services_(std::move(services)) {}
    DuiLib::LPCTSTR GetWindowClassName() const override { return L"KestoPhoneHelperWnd"; }
    DuiLib::CDuiString GetSkinFolder() override { return L"skins/green/"; }
    DuiLib::CDuiString GetSkinFile() override;
    DuiLib::CControlUI* CreateControl(DuiLib::LPCTSTR pstrClass) override;
    DuiLib::CPaintManagerUI& pm() { return m_PaintManager; }
    pages::MyPhoneSmsUI* page() const { return page_; }

private:
    pages::SmsPageServices services_;
    pages::MyPhoneSmsUI* page_ = nullptr;
};

class SmsPageTest : public CacheTest {
protected:
    void SetUp() override;
    void TearDown() override;
    // Real windows (gui tests) keep the backend their environment chose.
    virtual bool Headless() const { return true; }

    // Stores the records in the cache database (before Open builds the manager on them).
    void Store(const std::vector<phonedata::SmsInfo>& records);
    // Builds the managers and the window; `shown` tells the page its tab was chosen.
    void Open(bool shown = true);
    // `photo`: the contact's photo file, none when empty.
    void AddContact(int32_t id, const std::string& name, const std::vector<std::string>& numbers, const std::string& sortKey = "",
                    const std::wstring& photo = L"");

    // The services the page and its windows get: the test's managers.
    pages::SmsPageServices Services();
    // Creates a dialog without a modal loop and lays it out; it deletes itself when closed.
    DuiLib::HWND OpenDialog(DuiLib::WindowImplBase* dialog);
    static DuiLib::CControlUI* DialogControl(DuiLib::HWND window, const wchar_t* name);
    static void ClickIn(DuiLib::HWND window, const wchar_t* name);

    pages::MyPhoneSmsUI& Page() { return *host_->page(); }
    DuiLib::CControlUI* Control(const wchar_t* name) const;
    DuiLib::HWND Window() const { return host_->GetHWND(); }
    void Note(const wchar_t* type, const wchar_t* sender, DuiLib::WPARAM wParam = 0);
    void Click(const wchar_t* name) { Note(DuiLib::DUI_MSGTYPE_CLICK, name); }
    // Selects row `index` alone, or adds it to the selection (a Ctrl+click).
    void SelectRow(int index, bool add = false);
    // The ids the rows of "SmsList" (or the bubbles of "SmsThread") show, top down.
    std::vector<int32_t> RowIds() const;
    std::vector<int32_t> BubbleIds() const;
    std::vector<int32_t> CacheIds() const;
    // Runs the slide to its end on the virtual clock.
    void FinishSlide();

    std::deque<std::string> channels_;
    std::unique_ptr<connection::DeviceConnectionManager> link_;
    std::unique_ptr<phonedata::ContactsManager> contacts_;
    std::unique_ptr<phonedata::SmsDBManager> sms_;
    shell::UiWindowPoster poster_;
    std::unique_ptr<SmsHostWindow> host_;
    int syncState_ = 3;
    // The CSV writer the page uses (empty: the program's).
    std::function<bool(const std::wstring&, const std::vector<phonedata::SmsInfo*>&)> exportSms_;
};

}  // namespace kesto::test
