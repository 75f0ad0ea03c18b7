#pragma once
// The summary page's greeting side against a fake assistant server that is also the fake
// passport: the greeting and like routes, the highlighted-app route that tells the like state of
// "?user=", one passport user ("13800001234", PassID "P1001"), local time at UTC+8, and helpers
// that sign in and out as the login dialog and the user-info window tell the main window.

#include <optional>
#include <string>
#include <vector>

#include "../myphone/myphone_test_support.h"
#include "pages/myphone/my_phone_sum_ui.h"
#include "support/fake_cloud/fake_passport.h"
#include "support/fake_http/fake_greeting_routes.h"

namespace kesto::test {

class GreetingTest : public MyPhoneTest {
protected:
    static constexpr const char* kAccount = "13800001234";
    static constexpr const char* kPassId = "P1001";
    static constexpr const wchar_t* kSkinMotto = L"欢迎使用Kesto手机助手";
    // 2014-12-15 00:00 UTC.
    static constexpr int64_t kDecember15 = 1418601600;

    // The page fetches once it is built: a fixture's constructor sets the routes it needs first.
    void SetUp() override;
    void TearDown() override;

    pages::MyPhoneSumUI& Page() { return *Find<pages::MyPhoneSumUI>(L"PhoneContentPanelHome"); }
    std::wstring Text(const wchar_t* name) { return std::wstring(Find(name)->GetText()); }
    bool WaitText(const wchar_t* name, const std::wstring& text, int ms = 5000);
    void Click(const wchar_t* name);
    // Runs the UI loop for a while (for what must not happen).
    void Settle(int ms = 300);
    // The requests of one path, in arrival order.
    std::vector<RecordedRequest> Requests(const std::string& path);
    bool WaitRequests(const std::string& path, size_t count);

    void SignIn();
    void SignOut();

    std::optional<std::string> savedTz_;
    FakePassport passport_{"im.test"};
    FakeGreetingRoutes routes_{passport_.server()};
    std::string likedBy_;  // the highlighted-app route says "like":true to this account only
};

}  // namespace kesto::test
