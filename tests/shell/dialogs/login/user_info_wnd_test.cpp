// The user's floating window, headless, against the fake passport: the cached record shown at
// once with the bind buttons it needs, the details fetched on a worker when nothing is cached,
// the page buttons and the sign-out.

#include "shell/dialogs/user_info_wnd.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "cloud/passport/login.h"
#include "connection/bus/window_message_ids.h"
#include "login_test_support.h"
#include "shell/dialogs/passport_workers.h"

namespace kesto::test {
namespace {

using namespace DuiLib;
using shell::UserInfoWnd;

class UserInfoWndTest : public PassportUiTest {
protected:
    // Signs in; with `cached`, the user's details are fetched once so that the window finds them.
    void SignIn(const char* account, bool cached) {
        ASSERT_EQ(cloud::CLogin::GetInstance().Login(account, kPassword, false), 0);
        if (cached) {
            ASSERT_TRUE(cloud::CLogin::GetInstance().GetUserInfo().has_value());
        }
    }
    CPaintManagerUI& Open() {
        window_ = new UserInfoWnd(120, 90, 380, 120);
        EXPECT_TRUE(IsWindow(window_->GetHWND()));
        return *window_->GetPaintManager();
    }
    void TearDown() override {
        if (window_ && IsWindow(window_->GetHWND())) DestroyWindow(window_->GetHWND());  // deletes it
        PassportUiTest::TearDown();
    }
    void Click(const wchar_t* name) {
        CPaintManagerUI& pm = *window_->GetPaintManager();
        pm.SendNotify(pm.FindControl(name), DUI_MSGTYPE_CLICK);
    }

    UserInfoWnd* window_ = nullptr;
};

TEST_F(UserInfoWndTest, CachedRecordShowsAtOnceWithTheBindButtonsItNeeds) {
    struct Case {
        const char* account;
        const char* passId;
        const char* phone;
        const char* email;
        bool bindButtons;  // both shown, or both hidden
    };
    const Case cases[] = {
        {kNumberAccount, "P1001", "13800138000", "lee@mail.example.cn", false},
        {kMailAccount, "P2002", "未绑定", "未绑定", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.account);
        SignIn(c.account, true);
        const int queries = passport->calls("UserInfoRequest");
        CPaintManagerUI& pm = Open();
        // Filled while the window was built, without another query.
        EXPECT_EQ(TextOf(pm, L"passID"), c.passId);
        EXPECT_EQ(TextOf(pm, L"phone"), c.phone);
        EXPECT_EQ(TextOf(pm, L"email"), c.email);
        EXPECT_EQ(pm.FindControl(L"bind_phone")->IsVisible(), c.bindButtons);
        EXPECT_EQ(pm.FindControl(L"bind_email")->IsVisible(), c.bindButtons);
        shell::JoinPassportWorkers();
        EXPECT_EQ(passport->calls("UserInfoRequest"), queries);
        RECT rc{};
        GetWindowRect(window_->GetHWND(), &rc);
        const SIZE size = pm.GetInitSize();
        EXPECT_EQ(rc.left, 120);
        EXPECT_EQ(rc.top, 90);
        EXPECT_EQ(RectWidth(rc), size.cx);
        EXPECT_EQ(RectHeight(rc), size.cy);
        DestroyWindow(window_->GetHWND());
        window_ = nullptr;
        cloud::CLogin::GetInstance().Logout();
    }
}

// Without a cached record the window opens at once and the labels fill when the worker's
// answer arrives; the UI thread never waits for the passport.
TEST_F(UserInfoWndTest, DetailsArriveFromTheWorker) {
    SignIn(kNumberAccount, false);
    passport->hold();
    const auto before = std::chrono::steady_clock::now();
    CPaintManagerUI& pm = Open();
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(2));
    EXPECT_EQ(TextOf(pm, L"passID"), "");
    EXPECT_EQ(TextOf(pm, L"phone"), "未绑定");
    EXPECT_TRUE(pm.FindControl(L"bind_phone")->IsVisible());
    passport->release();
    ASSERT_TRUE(RunUntil([&] { return TextOf(pm, L"passID") == "P1001"; }, std::chrono::seconds(10)));
    EXPECT_EQ(TextOf(pm, L"phone"), "13800138000");
    EXPECT_EQ(TextOf(pm, L"email"), "lee@mail.example.cn");
    EXPECT_FALSE(pm.FindControl(L"bind_phone")->IsVisible());
    EXPECT_FALSE(pm.FindControl(L"bind_email")->IsVisible());
}

TEST_F(UserInfoWndTest, PageButtonsOpenTheirPassportPages) {
    SignIn(kMailAccount, true);
    Open();
    const std::pair<const wchar_t*, const char*> cases[] = {
        {L"bind_email", "&optype=4&"},
        {L"bind_phone", "&optype=6&"},
        {L"change_password", "&optype=12&"},
        {L"set_pwd_protection", "&optype=13&"},
    };
    for (const auto& [button, optype] : cases) {
        SCOPED_TRACE(WideToUtf8(button));
        Click(button);
        shell::JoinPassportWorkers();
        ASSERT_FALSE(opened.empty());
        EXPECT_NE(opened.back().find(optype), std::string::npos) << opened.back();
        EXPECT_NE(opened.back().find("&passid=P2002&artifact=ART-U2&"), std::string::npos) << opened.back();
    }
    EXPECT_EQ(opened.size(), 4u);
}

TEST_F(UserInfoWndTest, SignOutTellsTheMainWindowEvenWithThePassportDown) {
    SignIn(kNumberAccount, true);
    Open();
    PassportDown();
    Click(L"sign_out");
    ASSERT_TRUE(
        RunUntil([&] { return !mainWindow().Messages(WM_ACCOUNT_STATE).empty(); }, std::chrono::seconds(10)));
    EXPECT_EQ(mainWindow().Messages(WM_ACCOUNT_STATE),
              (std::vector<Posted>{{WM_ACCOUNT_STATE, static_cast<WPARAM>(ACCOUNT_SIGNED_OUT), 0}}));
    EXPECT_FALSE(cloud::CLogin::GetInstance().IsLoggedIn());
    EXPECT_TRUE(IsWindow(window_->GetHWND()));  // the main window decides what to close
}

}  // namespace
}  // namespace kesto::test
