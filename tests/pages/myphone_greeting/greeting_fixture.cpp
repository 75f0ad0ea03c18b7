/*
 * Brings up the summary page with its cloud and assistant addresses pointed at the fake server,
 * and undoes that afterwards. SetUp puts the time zone, settings and routes in place before the
 * base class builds the page, which fetches at once. TearDown lets sign-ins finish, takes the page
 * down, and then clears routes, login and addresses. In between, the wait helpers turn the UI loop
 * until a text or a request count is reached.
 */
#include "greeting_fixture.h"

#include <cstdlib>
#include <ctime>

#include "cloud/passport/login.h"
#include "cloud/settings/cloud_settings.h"
#include "connection/bus/window_message_ids.h"
#include "connection/driver/cloud_driver_manager.h"
#include "platform/ui/ui_test_support.h"
#include "shell/dialogs/passport_workers.h"
#include "support/gui_support.h"

namespace kesto::test {

using namespace DuiLib;

void GreetingTest::SetUp() {
    const char* tz = std::getenv("TZ");
    // Copied, because setenv may overwrite the string; an empty optional tells TearDown to unset
    // TZ.
    if (tz) savedTz_ = tz;
    // POSIX counts offsets westward, so -8 means UTC+8.
    setenv("TZ", "CST-8", 1);
    tzset();
    cloud::CloudSettings settings;
    settings.assistantServer = passport_.base();
    settings.imDomain = "im.test";
    settings.savedLoginKey = "k3y-f0r-the-saved-login-0123456789";
    cloud::SetCloudSettings(settings);
    connection::SetAssistantServerAddress(passport_.base());
    passport_.addUser(kAccount, {"pw", "U1", "ID1", kPassId, kAccount, "", "李"});
    passport_.server().route("/operation/api/recommendone", [this](const RecordedRequest& request) {
        // With likedBy_ "P1001", only the query "user=P1001" gets true; the empty check keeps a
        // bare "user=" at false.
        const bool liked = !likedBy_.empty() && request.query == "user=" + likedBy_;
        return FakeResponse{
            200,
            {},
            std::string(R"({"code":1000,"data":{"app_id":"a1","like":)") + (liked ? "true" : "false") + "}}"};
    });
    MyPhoneTest::SetUp();
}

void GreetingTest::TearDown() {
    // As the program's shutdown does: a sign-in the dialog started has ended before the routes go.
    shell::JoinPassportWorkers();
    MyPhoneTest::TearDown();
    routes_.Release();
    cloud::CLogin::GetInstance().Logout();
    connection::SetAssistantServerAddress("");
    cloud::SetCloudSettings({});
    if (savedTz_)
        setenv("TZ", savedTz_->c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

bool GreetingTest::WaitText(const wchar_t* name, const std::wstring& text, int ms) {
    return RunUntil([&] { return Text(name) == text; }, ms);
}

void GreetingTest::Click(const wchar_t* name) {
    pm().SendNotify(pm().FindControl(name), DUI_MSGTYPE_CLICK);
    Pump();
}

void GreetingTest::Settle(int ms) {
    RunUntil([] { return false; }, ms);
}

std::vector<RecordedRequest> GreetingTest::Requests(const std::string& path) {
    std::vector<RecordedRequest> out;
    for (const RecordedRequest& request : passport_.server().requests())
        if (request.path == path) out.push_back(request);
    return out;
}

bool GreetingTest::WaitRequests(const std::string& path, size_t count) {
    return RunUntil([&] { return Requests(path).size() >= count; });
}

void GreetingTest::SignIn() {
    // A failed login returns here, so no signed-in state is posted.
    ASSERT_EQ(cloud::CLogin::GetInstance().Login(kAccount, "pw", false), 0);
    Post(WM_ACCOUNT_STATE, ACCOUNT_SIGNED_IN, 0);
}

void GreetingTest::SignOut() {
    cloud::CLogin::GetInstance().Logout();
    Post(WM_ACCOUNT_STATE, ACCOUNT_SIGNED_OUT, 0);
}

}  // namespace kesto::test
