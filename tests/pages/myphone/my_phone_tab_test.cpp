// The my-phone tab: which option shows which page, what a page is told when it comes to the front,
// the connect wizard asked for while no phone is connected, and the tab's reaction to phones coming
// and going and to the two messages it takes.

#include <gtest/gtest.h>

#include "connection/bus/window_message_ids.h"
#include "myphone_test_support.h"
#include "page_stand_in.h"
#include "platform/ui/ui_test_support.h"
#include "shell/controls/popup_dialog_impl_base.h"
#include "shell/dialogs/wizard_popups.h"

using namespace DuiLib;

namespace kesto::test {
namespace {

class MyPhoneTab : public MyPhoneTest {
protected:
    MyPhoneTab() { pageStandIns_ = true; }
    void SetUp() override {
        MyPhoneTest::SetUp();
        window_->swallowed = {ASYNC_UM_SHOW_CONNECT_WIZARD};  // the tab asks; the summary page is not under test
    }
    void Select(const wchar_t* option) {
        Find<COptionUI>(option)->Selected(true);
        Pump();
    }
    const PageStandIn* StandIn(const wchar_t* name) { return Find<PageStandIn>(name); }
};

TEST_F(MyPhoneTab, WithoutAPhoneAContentOptionAsksForTheWizardAndReturnsHome) {
    Select(L"OptionMyPhoneMusic");
    EXPECT_EQ(window_->Count(ASYNC_UM_SHOW_CONNECT_WIZARD), 1u);
    EXPECT_TRUE(Find<COptionUI>(L"OptionMyPhoneHome")->IsSelected());
    EXPECT_EQ(ContentTab(), 0);
}

TEST_F(MyPhoneTab, WithoutAPhoneTheHomeOptionShowsTheSummaryWithoutAWizard) {
    Find<CTabLayoutUI>(L"PhoneContentPanelTabs")->SelectItem(3);
    Find<COptionUI>(L"OptionMyPhoneHome")->Selected(false);
    Select(L"OptionMyPhoneHome");
    EXPECT_EQ(ContentTab(), 0);
    EXPECT_EQ(window_->Count(ASYNC_UM_SHOW_CONNECT_WIZARD), 0u);
}

// The pages still standing in record what they are told; the media pages are real by now and
// only their tab is checked.
TEST_F(MyPhoneTab, WithAPhoneEachOptionShowsItsPageAndTellsIt) {
    struct Case {
        const wchar_t* option;
        int tab;
        const wchar_t* page;
        const wchar_t* told;  // null: not a stand-in
    };
    const Case cases[] = {
        {L"OptionMyPhoneSMS", 5, L"PhoneContentPanelSms", DUI_MSGTYPE_USER_SMS},
        {L"OptionMyPhoneContacts", 6, L"PhoneContentPanelContacts", DUI_MSGTYPE_USER_CONTACTS},
        {L"OptionMyPhoneApps", 1, L"PhoneContentPanelApps", DUI_MSGTYPE_USER_APPMANAGER},
        {L"OptionMyPhonePictures", 2, L"PhoneContentPanelPictures", nullptr},
        {L"OptionMyPhoneVideo", 4, L"PhoneContentPanelVideo", nullptr},
    };
    Connect();
    Post(ASYNC_UM_PHONE_INFO_READY);  // the media options can be chosen
    for (const Case& c : cases) {
        SCOPED_TRACE(WideToUtf8(c.option));
        Select(c.option);
        EXPECT_EQ(ContentTab(), c.tab);
        if (!c.told) continue;
        ASSERT_NE(StandIn(c.page), nullptr);
        ASSERT_EQ(StandIn(c.page)->told().size(), 1u);
        EXPECT_EQ(StandIn(c.page)->told()[0].type, c.told);
        EXPECT_EQ(StandIn(c.page)->told()[0].wParam, 1u);
    }
    EXPECT_EQ(window_->Count(ASYNC_UM_SHOW_CONNECT_WIZARD), 0u);
}

TEST_F(MyPhoneTab, WithoutAPhoneOnlyTheEightExemptChoicesGoWithoutTheWizard) {
    struct Case {
        const wchar_t* sender;
        size_t wizards;
    };
    const Case cases[] = {
        {L"OptionAntiVirus", 1}, {L"include_shell", 1},     {L"some_check_box", 1},   {L"OptionMyPhone", 0},
        {L"OptionAppCenter", 0}, {L"OptionMusicCenter", 0}, {L"download_ringtone", 0}, {L"backup_restore", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(WideToUtf8(c.sender));
        window_->received.clear();
        CControlUI sender;
        sender.SetName(c.sender);
        pm().SendNotify(&sender, DUI_MSGTYPE_SELECTCHANGED);
        Pump();
        EXPECT_EQ(window_->Count(ASYNC_UM_SHOW_CONNECT_WIZARD), c.wizards);
    }
}

TEST_F(MyPhoneTab, APhoneRenamesTheMainTabAndItsDepartureResetsTheTab) {
    Connect();
    EXPECT_EQ(std::wstring(Find(L"OptionMyPhone")->GetText()), L"我的手机");
    Select(L"OptionMyPhoneSMS");
    ASSERT_EQ(ContentTab(), 5);
    Disconnect();
    EXPECT_EQ(ContentTab(), 0);
    EXPECT_TRUE(Find<COptionUI>(L"OptionMyPhoneHome")->IsSelected());
    EXPECT_EQ(std::wstring(Find(L"OptionMyPhone")->GetText()), L"欢迎使用");
    Select(L"OptionMyPhoneSMS");  // no phone any more
    EXPECT_EQ(ContentTab(), 0);
    EXPECT_EQ(window_->Count(ASYNC_UM_SHOW_CONNECT_WIZARD), 1u);
}

// A popup open when the phone goes is closed with it, unless it asked to stay.
TEST_F(MyPhoneTab, ThePhoneGoingClosesThePopupsThatAllowIt) {
    constexpr UINT kDisconnectNow = WM_USER + 901, kLookNow = WM_USER + 902;
    struct Case {
        bool closeWithOthers;
        bool closed;
    };
    for (const Case c : {Case{true, true}, Case{false, false}}) {
        SCOPED_TRACE(c.closeWithOthers ? "closes with others" : "stays");
        Connect();
        HWND popup = 0;
        bool stillOpen = false;
        window_->onReceived = [&](UINT message) {
            if (message == kDisconnectNow) {
                popup = FindWindow(L"WizardDialogOffline", nullptr);
                pm().SendNotify(pm().FindControl(L"TextPhoneModel"), DUI_MSGTYPE_USER_DISCONNECTED);
                PostMessage(hwnd(), kLookNow, 0, 0);
            } else if (message == kLookNow) {
                stillOpen = IsWindow(popup);
                if (stillOpen) PostMessage(popup, WM_CLOSE, 1, 0);
            }
        };
        PostMessage(hwnd(), kDisconnectNow, 0, 0);  // arrives inside the popup's modal loop
        auto* offline = new shell::WizardDialogOffline();
        offline->SetCloseWithOthers(c.closeWithOthers);
        shell::PopupDialogImplBase::ShowPopup(hwnd(), offline, true);
        Pump();
        EXPECT_NE(popup, 0u);
        EXPECT_EQ(stillOpen, !c.closed);
        EXPECT_EQ(ContentTab(), 0);
    }
}

TEST_F(MyPhoneTab, UpgradableAppsShowTheAppsPageInItsUpgradableMode) {
    Post(ASYNC_UM_SHOW_UPGRADABLE_APPS);
    EXPECT_EQ(ContentTab(), 1);
    ASSERT_EQ(StandIn(L"PhoneContentPanelApps")->told().size(), 1u);
    EXPECT_EQ(StandIn(L"PhoneContentPanelApps")->told()[0].type, DUI_MSGTYPE_USER_APPMANAGER);
    EXPECT_EQ(StandIn(L"PhoneContentPanelApps")->told()[0].wParam, 4u);
}

TEST_F(MyPhoneTab, ThePhoneInformationEnablesTheMediaOptions) {
    const wchar_t* media[] = {L"OptionMyPhonePictures", L"OptionMyPhoneMusic", L"OptionMyPhoneVideo"};
    for (const wchar_t* option : media) EXPECT_FALSE(Find(option)->IsEnabled()) << WideToUtf8(option);
    Post(ASYNC_UM_PHONE_INFO_READY);
    for (const wchar_t* option : media) EXPECT_TRUE(Find(option)->IsEnabled()) << WideToUtf8(option);
}

}  // namespace
}  // namespace kesto::test
