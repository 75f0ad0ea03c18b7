// The IM tab's parts that need no browser: the caught addresses (whole strings only, read from
// the program folder's settings), the local pages' addresses, masked mobile numbers, and the
// contract of the tab's skin.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

#include "cloud/passport/talvo_portal.h"
#include "connection/bus/window_message_ids.h"
#include "support/skin_contract.h"
#include "support/temp_dirs.h"
#include "webview/talvo_pages.h"
#include "webview/talvo_settings.h"
#include "webview/talvo_ui.h"
#include "webview/talvo_user_page.h"
#include "webview/web_view_ui.h"
#include "webview/web_views.h"

namespace kesto::webview {
namespace {

TEST(TalvoCaughtAddresses, OnlyTheWholeAddressesAreCaught) {
    const TalvoCaughtAddresses caught{
        "https://im.example.com/account/login?returnurl=http://mini.example.com/iov-web-mini/index.jsp?source=web",
        "http://mini.example.com/iov-web-mini/common/error/global_sessionInvalid.jsp"};
    // The near misses show that the text is compared whole: an added parameter, http for https,
    // and even :443, the default HTTPS port, are not caught.
    const struct {
        std::string url;
        bool caught;
    } cases[] = {
        {caught.loginPage, true},
        {caught.sessionInvalidPage, true},
        {caught.loginPage + "&lang=zh", false},
        {caught.sessionInvalidPage + "?x=1", false},
        {"http://im.example.com/account/login?returnurl=http://mini.example.com/iov-web-mini/index.jsp?source=web",
         false},
        {"https://im.example.com:443/account/login?returnurl=http://mini.example.com/iov-web-mini/index.jsp?source=web",
         false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(caught.Catches(c.url), c.caught) << c.url;
    // Without settings both addresses are empty, and an empty address must not count as equal to
    // them.
    EXPECT_FALSE(TalvoCaughtAddresses{}.Catches(""));
}

TEST(TalvoCaughtAddresses, AreReadFromTheWebSectionOfTheServicesSettings) {
    kesto::test::TempDir folder;
    // The login value holds "=" signs of its own, so the reader must split the line at the first
    // one and keep the rest whole.
    std::ofstream(folder / "services.ini")
        << "[Server]\nAssistantServer=\n[Web]\nIm=https://im.example.com\n"
           "ImLoginPage=https://im.example.com/account/login?returnurl=http://m.example.com/i.jsp?source=web\n"
           "ImSessionInvalidPage=http://m.example.com/common/error/global_sessionInvalid.jsp\n";
    const TalvoCaughtAddresses read = LoadTalvoCaughtAddresses(folder.path());
    EXPECT_EQ(read.loginPage, "https://im.example.com/account/login?returnurl=http://m.example.com/i.jsp?source=web");
    EXPECT_EQ(read.sessionInvalidPage, "http://m.example.com/common/error/global_sessionInvalid.jsp");

    // A folder without services.ini gives two empty addresses, which by the test above do not
    // catch an empty one.
    kesto::test::TempDir empty;
    const TalvoCaughtAddresses none = LoadTalvoCaughtAddresses(empty.path());
    EXPECT_TRUE(none.loginPage.empty());
    EXPECT_TRUE(none.sessionInvalidPage.empty());
}

TEST(TalvoPages, TheWaitingPageIsKnownByItsAddressAlone) {
    EXPECT_EQ(TalvoPageUrl(kTalvoSessionWaitingPage), "kesto://app/talvo/waitinglogin.html");
    // A query and a fragment are ignored, while another file name, another scheme and host, or one
    // more letter after .html makes it a different page.
    const struct {
        std::string url;
        bool isPage;
    } cases[] = {
        {"kesto://app/talvo/waitinglogin.html", true},
        {"kesto://app/talvo/waitinglogin.html?from=client#top", true},
        {"kesto://app/talvo/waitinglogin_talvo.html", false},
        {"http://evil.example.com/web/talvo/waitinglogin.html", false},
        {"kesto://app/talvo/waitinglogin.htmlx", false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsTalvoPage(c.url, kTalvoSessionWaitingPage), c.isPage) << c.url;
}

TEST(TalvoUserPage, MobileNumbersKeepOnlyTheirLastFourDigits) {
    // Eleven digits give seven stars and the last four. Exactly four digits are shown whole, but
    // three are masked entirely, one star for each.
    EXPECT_EQ(MaskedMobile("13800001234"), "*******1234");
    EXPECT_EQ(MaskedMobile("1234"), "1234");
    EXPECT_EQ(MaskedMobile("123"), "***");
    EXPECT_EQ(MaskedMobile(""), "");
}

TEST(TalvoSkin, TheTabSkinHoldsTheImView) {
    // The backend is chosen and the resource path set before the skin is built, as building
    // creates controls and reads the skin from that path.
    DuiLib::UseHeadlessBackend();
    DuiLib::CPaintManagerUI::SetResourcePath(
        DuiLib::Utf8ToWide((kesto::test::StagedProgramDir() / "skins/green/").string()).c_str());
    CTalvoWebKitDialogBuilderCallback callback;
    kesto::test::SkinContract skin(L"BusinessOffice.xml",
                                   [&](DuiLib::LPCTSTR tag) { return callback.CreateControl(tag); });
    ASSERT_TRUE(skin.Built());
    EXPECT_THAT(skin.Check({{L"TalvoWebView", L"WebView"}}), testing::IsEmpty());
    // The window class name tells the IM tab's own view from a plain web view, which the shared
    // interface cannot.
    EXPECT_STREQ(static_cast<CWebViewUI*>(skin.Find(L"TalvoWebView")->GetInterface(L"WebView"))
                     ->GetWindowClassName(),
                 L"TalvoWebViewUI");
    // The callback does not build another tab's tag and answers it with null.
    EXPECT_EQ(callback.CreateControl(L"MusicWebKit"), nullptr);
}

TEST(TalvoWebView, ASignOutBeforeTheBrowserExistsForgetsThePortalLoginAndKeepsTheLoginPage) {
    *kesto::cloud::GetTalvoLoginStatus() = kesto::cloud::kTalvoLoggedIn;
    // The view is never put in a window, so it has no browser for either message below.
    CTalvoWebViewUI view;
    bool handled = false;
    EXPECT_EQ(view.MessageHandler(kesto::WM_ACCOUNT_STATE, kesto::ACCOUNT_SIGNED_OUT, 0, handled), 0);
    // The flag stays false, so the view does not claim the message for itself.
    EXPECT_FALSE(handled);
    EXPECT_EQ(*kesto::cloud::GetTalvoLoginStatus(), -1);
    // With no page to navigate, the sign-out shows in the start address instead.
    EXPECT_EQ(view.GetStartUrl(), TalvoPageUrl(kTalvoLoginPage));
    // A sign-in without a browser starts nothing.
    EXPECT_EQ(view.MessageHandler(kesto::WM_ACCOUNT_STATE, kesto::ACCOUNT_SIGNED_IN, 0, handled), 0);
    EXPECT_FALSE(handled);
}

}  // namespace
}  // namespace kesto::webview
