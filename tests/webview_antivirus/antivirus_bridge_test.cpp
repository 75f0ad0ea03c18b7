// The anti-virus bridge without a browser: reading the page's removal list, the limit to what the
// scan reported, the push texts, and the skins of the web tab pages.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "support/skin_contract.h"
#include "webview/antivirus_delegates.h"
#include "webview/antivirus_pushes.h"
#include "webview/antivirus_verdicts.h"
#include "webview/page_threads.h"
#include "webview/web_views.h"

namespace kesto::webview {
namespace {

using Strings = std::vector<std::string>;

// The list starts with "kept" in each case, so the expected values show that packages are appended
// and that unreadable text leaves the list as it was. Reading is all or nothing: with
// [{"package":"com.a"},"com.b"] the good first element is not appended either. An object without
// "package" is no error; it adds an empty string, which KeepReported drops later.
TEST(ParseKillPackageList, AppendsThePackagesOfAReadableArrayOnly) {
    const struct {
        const char* what;
        std::string text;
        Strings packages;
    } cases[] = {
        {"in order", R"([{"package":"com.b"},{"package":"com.a","name":"A"}])", {"kept", "com.b", "com.a"}},
        {"without package", R"([{"name":"A"},{"package":"com.a"}])", {"kept", "", "com.a"}},
        {"empty text", "", {"kept"}},
        {"not JSON", "[{\"package\":\"com.a\"}", {"kept"}},
        {"an object", R"({"package":"com.a"})", {"kept"}},
        {"a bad element after a good one", R"([{"package":"com.a"},"com.b"])", {"kept"}},
        {"package not a text", R"([{"package":7}])", {"kept"}},
    };
    for (const auto& c : cases) {
        Strings packages{"kept"};
        ParseKillPackageList(c.text, packages);
        EXPECT_EQ(packages, c.packages) << c.what;
    }
}

// The result follows the request, not the order of Add: "worse" was added second and comes back
// first. A name asked for twice is returned twice, and the empty name that the parser can produce
// is dropped.
TEST(InfectedPackages, KeepsOnlyReportedPackageNamesInRequestOrder) {
    InfectedPackages infected;
    infected.Add("com.example.bad");
    infected.Add("com.example.worse");
    infected.Add("com.x;reboot");  // never reported by a scan, but not taken even so
    EXPECT_EQ(infected.KeepReported({"com.example.worse", "com.example.clean", "", "com.x;reboot",
                                     "com.example.bad", "com.example.bad"}),
              (Strings{"com.example.worse", "com.example.bad", "com.example.bad"}));
    infected.Clear();
    EXPECT_TRUE(infected.KeepReported({"com.example.bad"}).empty());
}

TEST(AntiVirusPushes, TextsCarryTheirMembersInOrder) {
    const services::VirusScanItem item{"com.a", "应用", "/icons/com.a.png", true};
    const services::VirusScanItem other{"com.b", "B", "", true};
    const struct {
        std::string text;
        const char* expected;
    } cases[] = {
        {ScannedAppPush(item, 0.25f, kResultInfected),
         R"({"status":1,"data":{"progress":0.25,"app":{"package":"com.a","name":"应用","pic":"/icons/com.a.png","result":2}}})"},
        {ScanFailedPush(item, 0.6f),
         R"({"status":4,"data":{"progress":0.6,"virus":{"package":"com.a","name":"应用","pic":"/icons/com.a.png","result":2}}})"},
        {ScanEndPush({item, other}, 1.0f),
         R"({"status":2,"data":{"progress":1,"total":2,"virus":[{"package":"com.a","name":"应用","pic":"/icons/com.a.png"},{"package":"com.b","name":"B","pic":""}]}})"},
        {ScanEndPush({}, -1.0f), R"({"status":3,"data":{"progress":-1,"total":0,"virus":[]}})"},
        {RemovalEndPush(1, 1.0f), R"({"status":2,"data":{"progress":1,"kill":1}})"},
        {StatusPush(2), R"({"status":2})"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.text, c.expected);
}

// The sleeps are 0, 20 or 40 ms (i % 3), so threads 2, 5 and others are normally still asleep when
// the join starts; a join that missed one would leave the count below 8.
TEST(PageThreads, JoinWaitsForEveryThreadStillRunning) {
    std::atomic<int> finished{0};
    for (int i = 0; i < 8; ++i) {
        StartPageThread([&finished, i] {
            std::this_thread::sleep_for(std::chrono::milliseconds(20 * (i % 3)));
            ++finished;
        });
    }
    // The threads hold a reference to the local counter, so they must have ended before this
    // function returns.
    JoinPageThreads();
    EXPECT_EQ(finished, 8);
    JoinPageThreads();  // nothing left: returns at once
}

TEST(WebTabPageSkins, HoldTheViewsThePagesLookFor) {
    RegisterWebViews();
    const struct {
        const wchar_t* skin;
        const wchar_t* view;
    } cases[] = {{L"AppCenter.xml", L"AppCenterWebView"},
                 {L"AntiVirusUI.xml", L"AntiVirusWebView"},
                 {L"Recommand.xml", L"RecommandWebView"}};
    for (const auto& c : cases) {
        test::SkinContract skin(c.skin);
        ASSERT_TRUE(skin.Built());
        EXPECT_THAT(skin.Check({{c.view, L"WebView"}}), testing::IsEmpty());
    }
    // The SkinContract is a temporary that lasts until the end of this statement, so the view
    // found in it is used here and not kept in a variable.
    EXPECT_STREQ(static_cast<CWebViewUI*>(test::SkinContract(L"Recommand.xml").Find(L"RecommandWebView"))
                     ->GetWindowClassName(),
                 L"RecommandWebViewUI");
}

}  // namespace
}  // namespace kesto::webview
