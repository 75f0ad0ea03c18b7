/*
 * Builds the page under test and gives the tests their way to drive and read it. A test fills the
 * cache database and the contacts, then opens the host window, whose skin makes the page from
 * services that point at the test's managers. Actions are sent as control notifications or list
 * calls and then pumped, so their effects are in place when a helper returns. Reading goes through
 * the visible lists or the manager, which lets a test compare the two. The window, the managers
 * and the link depend on one another and are taken down in the reverse order.
 */
#include "sms_page_fixture.h"

#include <deque>

#include "connection/socket/device_connection_manager.h"
#include "pages/sms/sms_list_item.h"
#include "pages/sms/sms_thread_list_item.h"
#include "phonedata/cache/sms_db_operator.h"
#include "phonedata/contacts/contacts_manager.h"
#include "phonedata/sms/sms_db_manager.h"
#include "platform/ui/ui_test_support.h"
#include "shell/app/post_helpers.h"
#include "shell/controls/multi_select_list.h"
#include "shell/controls/shell_controls.h"

namespace kesto::test {

using namespace DuiLib;

void UseSmsSkins() {
    shell::RegisterShellControls();
    UseHeadlessBackend();
    CPaintManagerUI::SetInstancePath(Utf8ToWide(StagedProgramDir().string()).c_str());
}

void PumpAll() { Pump(); }

std::time_t TestToday() {
    // Years count from 1900 and months from 0, so 11 is December. A daylight saving value of -1
    // leaves that question to `mktime`.
    std::tm noon{};
    noon.tm_year = 2026 - 1900;
    noon.tm_mon = 11;
    noon.tm_mday = 15;
    noon.tm_hour = 12;
    noon.tm_isdst = -1;
    return std::mktime(&noon);
}

phonedata::SmsInfo Sms(int32_t id, std::string address, int daysAgo, int32_t read, int32_t type, std::string body) {
    std::tm day{};
    const std::time_t today = TestToday();
    localtime_r(&today, &day);
    // The day may fall to zero or below; `mktime` carries it into earlier months. With `daysAgo`
    // 30 the day is 15 - 30 = -15 of December, which becomes 15 November.
    day.tm_mday -= daysAgo;
    day.tm_hour = 10;
    day.tm_isdst = -1;
    phonedata::SmsInfo r;
    r.id = id;
    r.address = std::move(address);
    // `mktime` returns seconds and the record holds milliseconds. Two messages of the same day
    // thus differ by the difference of their ids in milliseconds.
    r.sentDate = static_cast<double>(std::mktime(&day)) * 1000 + id;  // ids break ties
    r.read = read;
    r.type = type;
    r.body = std::move(body);
    return r;
}

CDuiString SmsHostWindow::GetSkinFile() {
    // This is the skin's XML itself, not a file name. `SmsTab` is no tag of the kit, so building
    // it ends up in `CreateControl`.
    return L"<Window size=\"900,560\">"
           L"<Font name=\"WenQuanYi Micro Hei\" size=\"12\" default=\"true\" />"
           L"<Font name=\"WenQuanYi Micro Hei\" size=\"13\" />"
           L"<Font name=\"WenQuanYi Micro Hei\" size=\"14\" />"
           L"<VerticalLayout><HorizontalLayout height=\"24\" bkcolor=\"#FF8FC320\">"
           L"<Control name=\"UnreadSmsImg\" width=\"10\" height=\"10\" bkcolor=\"#FFFF0000\" visible=\"false\" /></HorizontalLayout>"
           L"<SmsTab name=\"PhoneContentPanelSms\" /></VerticalLayout></Window>";
}

CControlUI* SmsHostWindow::CreateControl(LPCTSTR pstrClass) {
    if (std::wstring_view(pstrClass) != L"SmsTab") return nullptr;
    // The new page goes into the window's control tree, which deletes it; `page_` only points at
    // it and is good no longer than the window.
    page_ = new pages::MyPhoneSmsUI(services_);
    return page_;
}

void SmsPageTest::SetUp() {
    CacheTest::SetUp();
    if (Headless()) UseSmsSkins();
    else shell::RegisterShellControls();
    // Fixes the day the rows compare with, so that texts such as "today" do not depend on the date
    // of the run. `TearDown` sets it back with 0.
    pages::SmsListItemUI::SetToday(TestToday());
    connection::SetMainWindowPoster(&poster_);
    shell::SetWindowPoster(&poster_);
    channels_.assign(connection::DataChannelNames().begin(), connection::DataChannelNames().end());
    link_ = std::make_unique<connection::DeviceConnectionManager>(channels_);
    contacts_ = std::make_unique<phonedata::ContactsManager>(*link_);
}

void SmsPageTest::TearDown() {
    // The window goes first, while the managers its page uses still exist, and the pump handles
    // what closing it posted. `sms_` was built on the contacts and the link, and the contacts on
    // the link, so they follow in that order. A test that never opened a window has no host.
    if (host_ && IsWindow(host_->GetHWND())) DestroyWindow(host_->GetHWND());
    Pump();
    host_.reset();
    sms_.reset();
    contacts_.reset();
    link_.reset();
    connection::SetMainWindowPoster(nullptr);
    shell::SetWindowPoster(nullptr);
    pages::SmsListItemUI::SetToday(0);
    CacheTest::TearDown();
}

void SmsPageTest::Store(const std::vector<phonedata::SmsInfo>& records) {
    // The operator takes pointers to records that are not const, so it gets copies, which live
    // only until this call returns.
    std::vector<phonedata::SmsInfo> copies = records;
    std::vector<phonedata::SmsInfo*> raw;
    for (auto& r : copies) raw.push_back(&r);
    phonedata::SmsDBOperator::GetInstance()->add(raw);
}

pages::SmsPageServices SmsPageTest::Services() {
    if (!sms_) sms_ = std::make_unique<phonedata::SmsDBManager>(*link_, contacts_.get());
    pages::SmsPageServices services;
    services.sms = sms_.get();
    services.contacts = contacts_.get();
    services.link = link_.get();
    // The state is read through `this` on each call, so a test may change `syncState_` after
    // opening. `exportSms_` is copied instead and must be set before.
    services.smsSyncState = [this] { return syncState_; };
    services.exportSms = exportSms_;
    return services;
}

HWND SmsPageTest::OpenDialog(WindowImplBase* dialog) {
    const HWND h = dialog->Create(0, L"dialog", WS_POPUP | WS_VISIBLE, 0, 0, 0, 0, 0);
    EXPECT_NE(h, 0u);
    if (h) dialog->GetPaintManager()->LayoutIfNeeded();
    Pump();
    return h;
}

CControlUI* SmsPageTest::DialogControl(HWND window, const wchar_t* name) {
    CWindowWnd* wnd = CWindowWnd::FromHandle(window);
    return wnd ? wnd->GetPaintManager()->FindControl(name) : nullptr;
}

void SmsPageTest::ClickIn(HWND window, const wchar_t* name) {
    CControlUI* control = DialogControl(window, name);
    // An ASSERT in a helper leaves only the helper; the test goes on after it.
    ASSERT_NE(control, nullptr) << WideToUtf8(name);
    CWindowWnd::FromHandle(window)->GetPaintManager()->SendNotify(control, DUI_MSGTYPE_CLICK);
    Pump();
}

void SmsPageTest::Open(bool shown) {
    host_ = std::make_unique<SmsHostWindow>(Services());
    ASSERT_NE(host_->Create(0, L"Kesto手机助手", WS_POPUP | WS_VISIBLE, 0, 0, 0, 900, 560), 0u);
    Pump();
    host_->pm().LayoutIfNeeded();
    ASSERT_NE(host_->page(), nullptr);
    // Tells the page its tab was chosen, as the main window would. Without it a test sees the page
    // built but not yet shown.
    if (shown) Note(DUI_MSGTYPE_USER_SMS, L"PhoneContentPanelSms", 1);
    Pump();
    host_->pm().LayoutIfNeeded();
}

void SmsPageTest::AddContact(int32_t id, const std::string& name, const std::vector<std::string>& numbers,
                             const std::string& sortKey, const std::wstring& photo) {
    auto contact = std::make_unique<phonedata::CContact>();
    contact->SetId(id);
    if (!photo.empty()) {
        phonedata::CPhoto file(id, 0, nullptr, false);
        file.SetPath(photo);
        contact->SetPhotoIfPresent(file);
    }
    contact->SetName(name);
    // Without a sort key the name serves as one.
    contact->SetSortKey(sortKey.empty() ? name : sortKey);
    for (const std::string& number : numbers) contact->GetNumbers().push_back(std::make_unique<phonedata::Token>(2, "", number, false));
    contacts_->AddCachedContact(std::move(contact));
}

CControlUI* SmsPageTest::Control(const wchar_t* name) const { return host_->pm().FindControl(name); }

void SmsPageTest::Note(const wchar_t* type, const wchar_t* sender, WPARAM wParam) {
    CControlUI* control = Control(sender);
    ASSERT_NE(control, nullptr) << WideToUtf8(sender);
    host_->pm().SendNotify(control, type, wParam, 0);
    Pump();
}

void SmsPageTest::SelectRow(int index, bool add) {
    auto* list = static_cast<shell::MultiSelectListUI*>(Control(L"SmsList"));
    // The pump lets the page react to the new selection, for example by filling the conversation,
    // before the test looks at it.
    if (add) list->AddToSelection(index, false);
    else list->SelectItem(index, false);
    Pump();
}

std::vector<int32_t> SmsPageTest::RowIds() const {
    auto* list = static_cast<CListUI*>(Control(L"SmsList"));
    std::vector<int32_t> ids;
    for (int i = 0; i < list->GetCount(); ++i) {
        auto* row = static_cast<pages::SmsListItemUI*>(list->GetItemAt(i)->GetInterface(pages::SmsListItemUI::kInterfaceName));
        // A row without a record gives -1, so it shows up as a wrong id in the comparison and does
        // not crash the test.
        ids.push_back(row && row->GetSmsInfo() ? row->GetSmsInfo()->id : -1);
    }
    return ids;
}

std::vector<int32_t> SmsPageTest::BubbleIds() const {
    auto* list = static_cast<CListUI*>(Control(L"SmsThread"));
    std::vector<int32_t> ids;
    for (int i = 0; i < list->GetCount(); ++i) {
        auto* bubble = static_cast<pages::SmsThreadListItemUI*>(list->GetItemAt(i)->GetInterface(pages::SmsThreadListItemUI::kInterfaceName));
        ids.push_back(bubble && bubble->GetSmsInfo() ? bubble->GetSmsInfo()->id : -1);
    }
    return ids;
}

std::vector<int32_t> SmsPageTest::CacheIds() const {
    std::vector<int32_t> ids;
    // Reads the manager, which exists only once `Open` or `Services` has run.
    for (int i = 0; i < sms_->GetCount(); ++i) ids.push_back(sms_->GetIdAt(i));
    return ids;
}

void SmsPageTest::FinishSlide() {
    // Each step moves the virtual clock by one slide period and lets the timer run. The limit of
    // 40 steps keeps a slide that never ends from hanging the test.
    for (int i = 0; i < 40 && Page().IsSliding(); ++i) {
        VirtualClock::Advance(pages::MyPhoneSmsUI::kSlidePeriodMs);
        Pump();
    }
    host_->pm().LayoutIfNeeded();
}

}  // namespace kesto::test
