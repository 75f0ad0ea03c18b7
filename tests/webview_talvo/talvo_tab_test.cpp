// The IM tab in a main-window stand-in with real pages: what a selection shows for each passport
// user and portal answer, one portal login for quick selections, the catch of the IM client's own
// login address and the session-timeout round trip, the sign-out paths, and what is asked for
// before the view's browser arrives.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "cloud/passport/login.h"
#include "cloud/passport/talvo_portal.h"
#include "cloud/settings/cloud_settings.h"
#include "connection/bus/window_message_ids.h"
#include "connection/bus/window_messages.h"
#include "shell/app/ui_poster.h"
#include "shell/app/web_origins.h"
#include "support/fake_cloud/fake_passport.h"
#include "support/gui_support.h"
#include "support/log_capture.h"
#include "support/main_loop_pump.h"
#include "support/temp_dirs.h"
#include "tabs_host_window.h"
#include "web_world.h"
#include "webview/local_pages.h"
#include "webview/talvo_pages.h"
#include "webview/talvo_settings.h"
#include "webview/talvo_threads.h"
#include "webview/talvo_ui.h"
#include "webview/web_view_ui.h"

namespace kesto::webview {
namespace {

using namespace std::chrono_literals;
using kesto::test::FakeHttpServer;
using kesto::test::FakeResponse;
using kesto::test::PumpFor;
using kesto::test::PumpUntil;
using kesto::test::WebWorld;

// The bound of a wait for what a page or a thread does: generous, for a machine with every core busy.
constexpr auto kStateLimit = 30s;

// The main window's tab strip (the IM option switches to the fourth page) over the real IM page.
constexpr const wchar_t* kHostSkin = LR"(<Window size="800,560">
  <Font id="0" name="WenQuanYi Micro Hei" size="12" default="true" />
  <VerticalLayout bkcolor="#FFF4F7F5">
    <HorizontalLayout height="40" bkcolor="#FF8FC320">
      <Option name="OptionMyPhone" text="我的手机" group="main_tabs" selected="true" width="90" height="40" align="center" valign="center" textcolor="#FFFFFFFF" selectedbkcolor="#FF6FA514" />
      <Option name="OptionBusinessOffice" text="即时通讯" group="main_tabs" width="90" height="40" align="center" valign="center" textcolor="#FFFFFFFF" selectedbkcolor="#FF6FA514" />
    </HorizontalLayout>
    <TabLayout name="MainContentPanelTabs">
      <VerticalLayout /><VerticalLayout /><VerticalLayout />
      <BusinessOffice name="TalvoPanel" />
    </TabLayout>
  </VerticalLayout>
</Window>)";

constexpr const char* kBoundAccount = "13800001234";
constexpr const char* kUnboundAccount = "13900005678";

FakeResponse Html(const std::string& body) {
    return {200, {{"Content-Type", "text/html; charset=utf-8"}}, "<!DOCTYPE html><meta charset=\"utf-8\">" + body};
}

// The assistant server's portal login: answers a code and an address, optionally held until released.
// A held reply keeps its transfer alive (its headers at once, then a space every quarter second):
// the program's transfers give up on a reply that sends nothing for 3 s, and a busy machine can
// make a hold last much longer than that.
class PortalStandIn {
public:
    void Answer(int code, std::string url) {
        std::lock_guard lock(mutex_);
        code_ = code;
        url_ = std::move(url);
    }
    void Hold() {
        std::lock_guard lock(mutex_);
        held_ = true;
    }
    void Release() {
        {
            std::lock_guard lock(mutex_);
            held_ = false;
        }
        changed_.notify_all();
    }
    int Requests() const { return requests_; }

    kesto::test::HeldResponse operator()(const kesto::test::RecordedRequest&) {
        ++requests_;
        // Ends with the test's release (its tear-down releases too), the program's whole-transfer
        // limit or the server's stop.
        return {200, {{"Content-Type", "application/json"}}, [this](std::chrono::milliseconds wait) {
                    std::unique_lock lock(mutex_);
                    std::optional<std::string> body;
                    if (changed_.wait_for(lock, wait, [this] { return !held_; }))
                        body = R"({"code":)" + std::to_string(code_) + R"(,"phone":"13800001234","url":")" + url_ +
                               R"("})";
                    return body;
                }};
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int code_ = 10003;
    std::string url_;
    bool held_ = false;
    std::atomic<int> requests_{0};
};

class TalvoTabTest : public testing::Test {
protected:
    void SetUp() override {
        passport_.addUser(kBoundAccount, {"pw", "U1", "ID1", "P1001", kBoundAccount, "", "李"});
        passport_.addUser(kUnboundAccount, {"pw", "U2", "ID2", "P2002", "", "", "王"});
        passport_.server().routeHeld("/talvo/api/login", [this](const auto& request) { return portal_(request); });
        savedCloud_ = kesto::cloud::GetCloudSettings();
        kesto::cloud::CloudSettings cloud = savedCloud_;
        cloud.assistantServer = passport_.base();
        kesto::cloud::SetCloudSettings(cloud);

        im_.route("/iov-web-mini/index.jsp", Html("<title>即时通讯</title><h1>即时通讯网页版</h1>"));
        im_.route("/account/login", Html("<title>账号登录</title><h1>账号登录</h1>"));
        kesto::shell::SetWebOrigins({{WebWorld::StoreUrl("")}, {}, {im_.url("")}});
        SetTalvoCaughtAddresses({LoginAddress(), im_.url("/iov-web-mini/common/error/global_sessionInvalid.jsp")});
        kesto::cloud::ResetTalvoLoginStatus(kesto::cloud::GetTalvoLoginStatus());
        kesto::connection::SetMainWindowPoster(&poster_);  // sign-outs tell the main window

        DuiLib::CPaintManagerUI::SetResourcePath(
            DuiLib::Utf8ToWide((kesto::test::StagedProgramDir() / "skins/green/").string()).c_str());
        OpenHost();
        ASSERT_TRUE(WaitForBrowser());
    }

    void TearDown() override {
        portal_.Release();
        JoinTalvoThreads();
        kesto::cloud::CLogin& login = kesto::cloud::CLogin::GetInstance();
        if (login.IsLoggedIn()) login.Logout();
        CloseHost();
        SetTalvoCaughtAddresses({});
        kesto::connection::SetMainWindowPoster(nullptr);
        kesto::shell::SetWebOrigins({{WebWorld::StoreUrl("")}, {}, {}});
        kesto::cloud::SetCloudSettings(savedCloud_);
    }

    // The main-window stand-in, shown; its view asks for its browser after the first frame.
    void OpenHost() {
        host_ = std::make_unique<kesto::test::TabsHostWindow>(kHostSkin, L"KestoPhoneHelperWnd");
        ASSERT_NE(host_->Create(0, L"Kesto手机助手", DuiLib::WS_POPUP | DuiLib::WS_VISIBLE, 0, 0, 0, 800, 560), 0u);
        host_->pm().LayoutIfNeeded();
        view_ = host_->Find<CWebViewUI>(L"TalvoWebView");
        ASSERT_TRUE(view_);
    }
    bool WaitForBrowser() { return PumpUntil([&] { return bool(browser_ = view_->GetBrowser()); }); }
    void CloseHost() {
        CefRefPtr<CCefWebClient> client = view_ ? view_->GetClient() : nullptr;
        host_.reset();
        view_ = nullptr;
        browser_ = nullptr;
        PumpUntil([&] { return !client || !client->GetBrowser(); }, 5s);
        PumpFor(50ms);
    }

    std::string LoginAddress() const {
        return im_.url("/account/login?returnurl=" + im_.url("/iov-web-mini/index.jsp?source=web"));
    }
    void SignIn(const char* account) {
        ASSERT_EQ(kesto::cloud::CLogin::GetInstance().Login(account, "pw", false), 0);
    }
    // Selects the IM tab (leaving it first when it is selected) and waits for what it started.
    void SelectTab() {
        host_->Find<DuiLib::COptionUI>(L"OptionMyPhone")->Selected(true);
        host_->Find<DuiLib::COptionUI>(L"OptionBusinessOffice")->Selected(true);
        host_->pm().LayoutIfNeeded();
    }
    void SelectTabAndWait() {
        SelectTab();
        JoinTalvoThreads();
    }
    // Whether the page shown (loaded) is at exactly this address.
    bool ShownIs(const std::string& url) const {
        return kesto::test::Evaluate(browser_, "document.readyState === 'complete' && location.href === " +
                                                   kesto::test::JsString(url)) == "true";
    }
    bool WaitForShown(const std::string& url) { return kesto::test::WaitForShown(browser_, url, kStateLimit); }
    bool WaitForTalvoPage(const char* page) { return WaitForShown(TalvoPageUrl(page)); }
    // The address shown and how far it loaded, for a failure's message.
    std::string Shown() const { return kesto::test::Evaluate(browser_, "location.href + ' ' + document.readyState"); }

    PortalStandIn portal_;
    kesto::test::FakePassport passport_{"im.test"};
    FakeHttpServer im_;
    kesto::cloud::CloudSettings savedCloud_;
    kesto::shell::UiWindowPoster poster_;
    std::unique_ptr<kesto::test::TabsHostWindow> host_;
    CWebViewUI* view_ = nullptr;
    CefRefPtr<CefBrowser> browser_;
};

TEST_F(TalvoTabTest, NobodySignedInShowsTheLoginPageWithoutAskingThePortal) {
    // The page is what the tab switch by name looks for: its class and its locator, with its view
    // and no address of its own.
    DuiLib::CControlUI* page = host_->pm().FindControl(L"TalvoPanel");
    ASSERT_TRUE(page);
    EXPECT_STREQ(page->GetClass(), L"TalvoUI");
    auto* locator = static_cast<IWebLocator*>(page->GetInterface(IWebLocator::kInterfaceName));
    ASSERT_TRUE(locator);
    EXPECT_EQ(locator->GetWebView(), view_);

    SelectTabAndWait();
    ASSERT_TRUE(WaitForTalvoPage(kTalvoLoginPage));
    EXPECT_EQ(portal_.Requests(), 0);
    EXPECT_EQ(kesto::test::Evaluate(browser_, "document.querySelector('h1').textContent"),
              "\"登录后即可使用即时通讯\"");
    PumpFor(400ms);
    kesto::test::SaveScreenshot("talvo_tab_login.png");
    EXPECT_TRUE(locator->GetLocateUrl().empty());
}

TEST_F(TalvoTabTest, AUserWithoutABoundNumberIsAskedToBindOne) {
    SignIn(kUnboundAccount);
    SelectTabAndWait();
    EXPECT_TRUE(WaitForTalvoPage(kTalvoNotBoundPage));
    EXPECT_EQ(portal_.Requests(), 0);
}

TEST_F(TalvoTabTest, EachPortalAnswerShowsItsPage) {
    struct Case {
        int code;
        std::string url;
        std::string shown;
    };
    const std::string client = im_.url("/iov-web-mini/index.jsp?source=web&ticket=T1");
    const std::string foreign = "http://localhost:" + std::to_string(im_.port()) + "/iov-web-mini/index.jsp";
    const Case cases[] = {
        {10000, client, client},
        {10000, foreign, TalvoPageUrl(kTalvoLoginFailedPage)},
        {10000, "file:///etc/passwd", TalvoPageUrl(kTalvoLoginFailedPage)},
        {10001, "", TalvoPageUrl(kTalvoNotOperatorPage)},
        {10002, "", TalvoPageUrl(kTalvoNoAccountPage)},
        {10003, "", TalvoPageUrl(kTalvoLoginFailedPage)},
        {10009, "", TalvoPageUrl(kTalvoLoginPage)},
    };
    SelectTabAndWait();  // nobody signed in: the login page, no request
    ASSERT_TRUE(WaitForTalvoPage(kTalvoLoginPage));
    SignIn(kBoundAccount);
    int requests = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.code) + " " + c.url);
        kesto::cloud::ResetTalvoLoginStatus(kesto::cloud::GetTalvoLoginStatus());
        browser_->GetMainFrame()->LoadURL(WaitingPageUrl());
        ASSERT_TRUE(WaitForShown(WaitingPageUrl()));
        portal_.Answer(c.code, c.url);
        SelectTabAndWait();
        EXPECT_EQ(portal_.Requests(), ++requests);
        EXPECT_TRUE(WaitForShown(c.shown));
        EXPECT_EQ(*kesto::cloud::GetTalvoLoginStatus(), c.code);
    }
    // Signed in to the portal: a selection changes nothing.
    portal_.Answer(10000, client);
    kesto::cloud::ResetTalvoLoginStatus(kesto::cloud::GetTalvoLoginStatus());
    SelectTabAndWait();
    ASSERT_TRUE(WaitForShown(client));
    SelectTabAndWait();
    PumpFor(300ms);
    EXPECT_EQ(portal_.Requests(), requests + 1);
    EXPECT_TRUE(ShownIs(client));
}

TEST_F(TalvoTabTest, TwoQuickSelectionsMakeOnePortalRequest) {
    SignIn(kBoundAccount);
    const std::string client = im_.url("/iov-web-mini/index.jsp?source=web");
    portal_.Answer(10000, client);
    portal_.Hold();
    SelectTab();
    ASSERT_TRUE(PumpUntil([&] { return portal_.Requests() == 1; }, kStateLimit));
    const int detailQueries = passport_.calls("UserInfoRequest");
    SelectTab();  // the second run finds the first one's portal login running
    ASSERT_TRUE(PumpUntil([&] { return passport_.calls("UserInfoRequest") > detailQueries; }, kStateLimit));
    EXPECT_TRUE(WaitForTalvoPage(kTalvoPortalWaitingPage)) << "shown: " << Shown();
    PumpFor(300ms);
    portal_.Release();
    JoinTalvoThreads();
    EXPECT_EQ(portal_.Requests(), 1);
    EXPECT_TRUE(WaitForShown(client));
}

TEST_F(TalvoTabTest, TheClientsOwnLoginAddressTurnsIntoTheSessionTimeoutRoundTrip) {
    SignIn(kBoundAccount);
    const std::string client = im_.url("/iov-web-mini/index.jsp?source=web");
    portal_.Answer(10000, client);
    SelectTabAndWait();
    ASSERT_TRUE(WaitForShown(client));

    // An address that only begins with a caught one is left alone.
    const std::string extraKey = LoginAddress() + "&lang=zh";
    browser_->GetMainFrame()->LoadURL(extraKey);
    ASSERT_TRUE(WaitForShown(extraKey));
    PumpFor(400ms);
    EXPECT_TRUE(ShownIs(extraKey));
    EXPECT_EQ(portal_.Requests(), 1);

    // The caught address: the waiting page, told of the timeout about 200 ms after it loaded, asks
    // for a new sign-in, which runs a new portal login and shows the client again.
    kesto::test::Evaluate(browser_, "location.href = " + kesto::test::JsString(LoginAddress()) + "; true");
    ASSERT_TRUE(WaitForTalvoPage(kTalvoSessionWaitingPage));
    std::string delay;
    ASSERT_TRUE(PumpUntil([&] {
        delay = kesto::test::Evaluate(
            browser_, "document.body.dataset.timedOutAt === undefined ? '' : "
                      "Number(document.body.dataset.timedOutAt) - "
                      "performance.getEntriesByType('navigation')[0].loadEventEnd");
        return !delay.empty() && delay != "\"\"";
    }, kStateLimit));
    EXPECT_GE(std::stod(delay), 150.0);
    EXPECT_LT(std::stod(delay), 5000.0);  // late only by what a busy machine adds
    ASSERT_TRUE(PumpUntil([&] { return portal_.Requests() == 2; }, kStateLimit));
    JoinTalvoThreads();
    EXPECT_TRUE(WaitForShown(client));
}

TEST_F(TalvoTabTest, AskingToSignInWhileSignedInSignsOutFirst) {
    SignIn(kBoundAccount);
    *kesto::cloud::GetTalvoLoginStatus() = kesto::cloud::kTalvoLoggedIn;
    SelectTab();
    browser_->GetMainFrame()->LoadURL(TalvoPageUrl(kTalvoNoAccountPage));
    ASSERT_TRUE(WaitForTalvoPage(kTalvoNoAccountPage));

    // The login dialog opens over the main window while the delegate thread waits; closing it
    // (from inside its own modal loop) leaves the user signed out, and the sign-out brings the
    // login page.
    kesto::test::LoginDialogCloser closer;
    kesto::test::Evaluate(browser_, "kestopc.sendMessage('talvo_login_message'); true");
    ASSERT_TRUE(closer.WaitUntilClosed(kStateLimit));
    const DuiLib::HWND owner = closer.owner();
    EXPECT_EQ(owner, host_->GetHWND());
    EXPECT_FALSE(kesto::cloud::CLogin::GetInstance().IsLoggedIn());
    EXPECT_EQ(*kesto::cloud::GetTalvoLoginStatus(), -1);
    EXPECT_TRUE(WaitForTalvoPage(kTalvoLoginPage));
    EXPECT_EQ(portal_.Requests(), 0);
}

TEST_F(TalvoTabTest, AccountMessagesShowTheUserPageOrTheLoginPage) {
    const std::string client = im_.url("/iov-web-mini/index.jsp?source=web");
    portal_.Answer(10000, client);
    SignIn(kBoundAccount);
    DuiLib::PostMessage(host_->GetHWND(), kesto::WM_ACCOUNT_STATE, kesto::ACCOUNT_SIGNED_IN, 0);
    ASSERT_TRUE(PumpUntil([&] { return portal_.Requests() == 1; }, kStateLimit));
    JoinTalvoThreads();
    ASSERT_TRUE(WaitForShown(client));
    EXPECT_EQ(*kesto::cloud::GetTalvoLoginStatus(), kesto::cloud::kTalvoLoggedIn);

    DuiLib::PostMessage(host_->GetHWND(), kesto::WM_ACCOUNT_STATE, kesto::ACCOUNT_SIGNED_OUT, 0);
    EXPECT_TRUE(WaitForTalvoPage(kTalvoLoginPage));
    EXPECT_EQ(*kesto::cloud::GetTalvoLoginStatus(), -1);
}

TEST_F(TalvoTabTest, WhatIsAskedBeforeTheBrowserArrivesShowsAsItArrives) {
    const std::string client = im_.url("/iov-web-mini/index.jsp?source=web");
    portal_.Answer(10000, client);
    SignIn(kBoundAccount);
    const struct {
        const char* asked;
        std::vector<DuiLib::WPARAM> accountStates;  // posted to the window in this order
        bool selectTab;
        std::string shown;
        int portalLogins;
    } cases[] = {
        {"a sign-in", {kesto::ACCOUNT_SIGNED_IN}, false, client, 1},
        {"a selection of the tab", {}, true, client, 1},
        {"a sign-in, then a sign-out", {kesto::ACCOUNT_SIGNED_IN, kesto::ACCOUNT_SIGNED_OUT}, false,
         TalvoPageUrl(kTalvoLoginPage), 0},
    };
    int requests = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.asked);
        CloseHost();
        kesto::cloud::ResetTalvoLoginStatus(kesto::cloud::GetTalvoLoginStatus());
        kesto::test::DelegateThreadHold hold;  // the browser is asked for but does not arrive
        OpenHost();
        PumpFor(300ms);
        for (DuiLib::WPARAM state : c.accountStates)
            DuiLib::PostMessage(host_->GetHWND(), kesto::WM_ACCOUNT_STATE, state, 0);
        if (c.selectTab) SelectTab();
        PumpFor(200ms);
        ASSERT_FALSE(view_->GetBrowser());
        EXPECT_EQ(portal_.Requests(), requests);

        hold.Release();
        ASSERT_TRUE(WaitForBrowser());
        requests += c.portalLogins;
        EXPECT_TRUE(PumpUntil([&] { return portal_.Requests() == requests; }, kStateLimit));
        JoinTalvoThreads();
        EXPECT_TRUE(WaitForShown(c.shown));
        PumpFor(300ms);
        EXPECT_TRUE(ShownIs(c.shown));
        EXPECT_EQ(portal_.Requests(), requests);
    }
}

TEST_F(TalvoTabTest, PageMessagesReachTheirPassportAndPortalSteps) {
    std::mutex mutex;
    std::vector<std::string> opened;
    kesto::cloud::CLogin::SetBrowser([&](const std::string& url) {
        std::lock_guard lock(mutex);
        opened.push_back(url);
    });
    const auto openedCount = [&] {
        std::lock_guard lock(mutex);
        return opened.size();
    };
    const std::string client = im_.url("/iov-web-mini/index.jsp?source=web");
    portal_.Answer(10000, client);
    SelectTabAndWait();
    ASSERT_TRUE(WaitForTalvoPage(kTalvoLoginPage));
    SignIn(kBoundAccount);
    const auto send = [&](const char* name) {
        kesto::test::Evaluate(browser_, std::string("kestopc.sendMessage('") + name + "'); true");
    };

    send("talvo_register_message");
    ASSERT_TRUE(PumpUntil([&] { return openedCount() == 1; }, kStateLimit));
    send("talvo_bind_message");  // signed in: the passport's binding page
    ASSERT_TRUE(PumpUntil([&] { return openedCount() == 2; }, kStateLimit));
    EXPECT_NE(opened[0].find("optype=2&"), std::string::npos);
    EXPECT_NE(opened[1].find("optype=6&"), std::string::npos);

    kesto::test::LogCapture log;
    send("talvo_bound_message");  // re-reads the number, then the portal login
    ASSERT_TRUE(PumpUntil([&] { return portal_.Requests() == 1; }, kStateLimit));
    ASSERT_TRUE(WaitForShown(client));
    EXPECT_TRUE(log.Contains("the bound mobile is *******1234."));
    EXPECT_FALSE(log.Contains(kBoundAccount));

    kesto::cloud::ResetTalvoLoginStatus(kesto::cloud::GetTalvoLoginStatus());
    browser_->GetMainFrame()->LoadURL(TalvoPageUrl(kTalvoLoginFailedPage));
    ASSERT_TRUE(WaitForTalvoPage(kTalvoLoginFailedPage));
    kesto::test::Evaluate(browser_, "document.querySelector('button').click(); true");  // 重试
    ASSERT_TRUE(PumpUntil([&] { return portal_.Requests() == 2; }, kStateLimit));
    JoinTalvoThreads();
    EXPECT_TRUE(WaitForShown(client));
    kesto::cloud::CLogin::SetBrowser({});
}

}  // namespace
}  // namespace kesto::webview
