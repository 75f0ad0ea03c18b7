// The app-store page bridge with the store stand-in in an app-centre view, against the simulated
// phone: status checks, batches, installs, the login state and dialog, phone notices, the address
// messages and the download and install pushes.
#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <chrono>
#include <thread>

#include "cloud/passport/login.h"
#include "connection/bus/window_message_ids.h"
#include "connection/link_fixture.h"
#include "phonesim/apps/apps_model.h"
#include "platform/os/encoding.h"
#include "services/download/download_manager.h"
#include "support/fake_desktop_services.h"
#include "support/gate.h"
#include "support/main_loop_pump.h"
#include "support/temp_dirs.h"
#include "web_world.h"
#include "webview/store_requests.h"
#include "webview/store_services.h"

namespace kesto::webview {
namespace {

using namespace std::chrono_literals;
using kesto::services::DownloadManager;
using kesto::test::PageMessage;
using kesto::test::PumpFor;
using kesto::test::PumpUntil;
using kesto::test::WebWorld;
using kesto::webview::CWebViewUI;

// The label repeats the package name, so a test has only the package and the version to tell apps
// apart by.
kesto::phonesim::SimApp PhoneApp(const std::string& package, int versionCode) {
    kesto::phonesim::SimApp app;
    app.package = package;
    app.label = package;
    app.versionCode = versionCode;
    return app;
}

// Each test calls StartStore() itself instead of leaving it to SetUp(), so that it can first
// replace the phone's request hook, set duringInstall or leave the phone unconnected. After that
// the tests talk to the bridge as a page does, through messages sent from and received by the
// browser, and reach into the download manager only to seed records or report changes on the
// phone.
class AppStoreBridgeTest : public kesto::test::LinkTest {
protected:
    void SetUp() override {
        LinkTest::SetUp();
        // Version 120 is one below the 121 that Install() and readBadging give, so installing this
        // package counts as an upgrade, and a reply shows by its number whose version it carries.
        apps.Install(PhoneApp("com.a.installed", 120));
        server->SetRequestHook(apps.Hook());
        // 192 * 1024 is 196608, the size that Install() states in its request; the two must change
        // together.
        WebWorld::Store().file("/apps/app.apk", 192 * 1024, kesto::test::PatternContent);
        // The store is shared by the tests of this program, so TearDown() puts the throttle back
        // to 0.
        WebWorld::Store().setThrottle(256 * 1024);
    }
    void TearDown() override {
        // The pages go first, so that none is left to send a request while the objects behind the
        // bridge are taken down.
        host.reset();
        StoreRequests().Reopen();  // the request under way ends before its download manager goes
        // The bridge's pointer is cleared before the manager it points to is destroyed; the other
        // way round it would dangle.
        SetStoreDownloadManager(nullptr);
        downloads.reset();
        WebWorld::Store().setThrottle(0);
        LinkTest::TearDown();
    }

    // The download manager over the simulated phone, installing over Wi-Fi through a stand-in.
    void StartStore(bool connectPhone = true) {
        if (connectPhone) {
            ASSERT_TRUE(ConnectAll());
        }
        kesto::services::DownloadManagerSettings settings;
        settings.downloadRoot = kesto::platform::WideFromPath(root.path());
        settings.iconFolder = kesto::platform::WideFromPath(root / "icons");
        settings.connection = manager.get();
        settings.readyForInstall = [] { return true; };
        settings.currentSerial = [] { return std::wstring(L"SIM-1"); };
        settings.connectType = [] { return 0; };
        // Stands in for the transfer to the phone and succeeds each time. Whatever duringInstall
        // reports therefore comes before the install's end, and the short sleep keeps the install
        // under way for a moment.
        settings.linkInstall = [this](const std::wstring&, int* result) {
            if (duringInstall) duringInstall();
            std::this_thread::sleep_for(50ms);
            *result = 0;
            return true;
        };
        // The downloaded file holds pattern bytes and not a real package, so its identity is made
        // up here: the same package and version 121 for whatever path is asked.
        settings.readBadging = [](const std::wstring&, std::string& package, int& versionCode) {
            package = "com.a.installed";
            versionCode = 121;
            return true;
        };
        downloads = std::make_unique<DownloadManager>(settings);
        // Registered before the app centre opens, so the manager is there when the browser and its
        // listeners come up.
        SetStoreDownloadManager(downloads.get());
        host = std::make_unique<kesto::test::MainWindowStandIn>();
        browser = host->ShowAppCenter();
        ASSERT_TRUE(browser);
        host->view().LoadUrl(WebWorld::StoreUrl(), true);
        ASSERT_TRUE(kesto::test::WaitForPage(browser, WebWorld::StoreUrl()));
    }

    // Sends a request and answers the page's next message of that name.
    std::optional<std::string> Ask(const std::string& name, const std::optional<std::string>& text) {
        // The number of earlier messages is also the index of the reply: with two already
        // received, this waits for a third and answers received[2].
        const size_t before = kesto::test::ReceivedNamed(browser, name).size();
        kesto::test::SendFromPage(browser, name, text);
        const auto received = kesto::test::WaitForReceived(browser, name, before + 1);
        // Nothing came within the wait. The caller gets nullopt, the same as for a message that
        // came without text.
        if (received.size() <= before) return std::nullopt;
        return received[before].text;
    }

    // Sends a request and waits for `reply` among the page's later messages of that name (an
    // install's first pushes may come before its reply).
    bool AskFor(const std::string& name, const std::string& text, const std::string& reply) {
        const size_t before = kesto::test::ReceivedNamed(browser, name).size();
        kesto::test::SendFromPage(browser, name, text);
        // The whole text must match, so key order and spacing count. Pushes with other texts are
        // passed over until the reply turns up or the wait ends.
        return PumpUntil([&] {
            const auto received = kesto::test::ReceivedNamed(browser, name);
            // The lower of the two counts keeps the start iterator inside the list even if it is
            // shorter than it was before the request.
            return std::any_of(
                received.begin() + static_cast<std::ptrdiff_t>(std::min(before, received.size())),
                received.end(), [&](const PageMessage& m) { return m.text == reply; });
        });
    }

    // The arguments are pasted in without escaping, so they must hold no quote, backslash or
    // control character. The page claims version 1, which lets a test see that a reply carries the
    // phone's version instead.
    static std::string Check(const std::string& package, const std::string& contentId) {
        return R"({"appinfo":{"package":")" + package + R"(","name":"名","versioncode":1,"contentid":")" +
               contentId + R"("}})";
    }
    static std::string Install(const std::string& package, const std::string& contentId,
                               const std::string& url, const std::string& category = "software") {
        // Pasted in unescaped as well. The category is what tells a software request from a game
        // request, and with it which listeners hear the download.
        return R"({"appinfo":{"package":")" + package +
               R"(","name":"应用","versioncode":121,"versioname":"1.2.1",)"
               R"("size":196608,"app_url":")" +
               url + R"(","img_url":"","checksum":"","contentid":")" + contentId + R"(","catename":")" +
               category + R"("}})";
    }

    kesto::phonesim::AppsModel apps;
    std::function<void()> duringInstall;  // what the phone does while an install runs
    kesto::test::TempDir root;
    std::unique_ptr<DownloadManager> downloads;
    std::unique_ptr<kesto::test::MainWindowStandIn> host;
    CefRefPtr<CefBrowser> browser;
};

TEST_F(AppStoreBridgeTest, ChecksAnswerWhatThePhoneReports) {
    // In the replies install_status 1 is an app the phone has and 2 one it lacks. The version is
    // the phone's: 120 for the installed app, not the 1 that the page sent, and 0 for the unknown
    // one.
    StartStore();
    const struct {
        std::optional<std::string> argument;
        const char* reply;
    } cases[] = {
        {Check("com.a.installed", "c1"),
         R"({"response":{"install_status":1,"progress":0,"package":"com.a.installed","contentid":"c1","versioncode":120}})"},
        {Check("com.b.unknown", "c2"),
         R"({"response":{"install_status":2,"progress":0,"package":"com.b.unknown","contentid":"c2","versioncode":0}})"},
        {std::nullopt, R"({"response":{}})"},
        {std::string("not json"), R"({"response":{}})"},
    };
    // Each case waits for its own reply before the next is sent, so the replies stand in the order
    // of the table.
    for (const auto& c : cases) EXPECT_EQ(Ask("check_app_status_message", c.argument), c.reply);

    // Calls the page's function directly, because SendFromPage() can pass only a string or
    // nothing, and this case needs a number as the argument.
    kesto::test::Evaluate(browser, "kestopc.sendMessage('check_app_status_message', [5]); true");
    const auto replies = kesto::test::WaitForReceived(browser, "check_app_status_message", 5);
    // Four replies from the table and this one make five, so the number's reply is at index 4.
    ASSERT_EQ(replies.size(), 5u);
    EXPECT_EQ(replies[4].text, R"({"response":{}})");
}

TEST_F(AppStoreBridgeTest, WithoutAPhoneChecksAnswerNotInstalled) {
    StartStore(false);
    // The phone's model still holds this app at version 120, but with no connection the answer is
    // status 2 and version 0, while the page's package and content id still come back.
    EXPECT_EQ(
        Ask("check_app_status_message", Check("com.a.installed", "c1")),
        R"({"response":{"install_status":2,"progress":0,"package":"com.a.installed","contentid":"c1","versioncode":0}})");
}

TEST_F(AppStoreBridgeTest, AwkwardNamesRoundTripThroughTheirJson) {
    StartStore();
    // A quote, a backslash, a control character and Chinese text: the first three must be escaped
    // in JSON, and the last must survive as UTF-8.
    const std::string awkward = std::string("q\"b\\s") + '\x01' + "应用";
    // JSON.stringify does the escaping in the page, since Check() would paste the name in raw and
    // break the request.
    kesto::test::Evaluate(browser, "send('check_app_status_message', JSON.stringify({appinfo: {package: " +
                                       kesto::test::JsString(awkward) +
                                       ", contentid: " + kesto::test::JsString(awkward) + "}})); true");
    ASSERT_EQ(kesto::test::WaitForReceived(browser, "check_app_status_message", 1).size(), 1u);
    // Compared inside the page after parsing, so it does not matter which of the valid escapes the
    // reply used.
    EXPECT_EQ(
        kesto::test::Evaluate(
            browser, "received[0].parsed.response.package === " + kesto::test::JsString(awkward) +
                         " && received[0].parsed.response.contentid === " + kesto::test::JsString(awkward)),
        "true");
}

TEST_F(AppStoreBridgeTest, BatchesAnswerEveryAppInOrder) {
    StartStore();
    // The record goes straight into the manager's list, with no transfer behind it, so its status
    // and progress stay put while the batch is answered.
    auto downloading = std::make_shared<DownloadTaskInfo>();
    downloading->id = "dl-1";
    downloading->category = "software";
    downloading->status = 5;
    downloading->progressType = 1;
    // A float 0.4 widened to a double is 0.4000000059604645, which is the number that the page
    // reads below.
    downloading->progress = 0.4f;
    auto app = std::make_shared<AppInfo>();
    app->packageName = "com.c.downloading";
    downloading->app = app;
    downloads->GetDownloadingTasksList()->Add(downloading);

    const auto reply =
        Ask("batch_apps_status_message", R"([{"package":"com.a.installed","versioncode":1,"contentid":"c1"},)"
                                         R"({"package":"com.c.downloading","versioncode":1,"contentid":""},)"
                                         R"({"package":"com.d.unknown","versioncode":1,"contentid":"c3"}])");
    ASSERT_TRUE(reply);
    // Only four fields per app are compared, in the order of the request. The downloading app
    // gives its record's status 5 and progress, but version 0, because the phone does not have it.
    EXPECT_EQ(
        kesto::test::Evaluate(
            browser,
            "received[0].parsed.map(function (a) { return [a.package, a.install_status, a.progress, "
            "a.versioncode]; })"),
        R"([["com.a.installed",1,0,120],["com.c.downloading",5,0.4000000059604645,0],["com.d.unknown",2,0,0]])");
    // An empty list and a missing argument both answer an empty array, where the single check
    // answers an object with an empty response.
    EXPECT_EQ(Ask("batch_apps_status_message", std::string("[]")), "[]");
    EXPECT_EQ(Ask("batch_apps_status_message", std::nullopt), "[]");
}

// The phone holds its answer to the page's status request: meanwhile the web pages' other
// messages are answered, and the close ends the request at once, without answering the page.
TEST_F(AppStoreBridgeTest, AStatusRequestThePhoneHoldsStopsNeitherOtherMessagesNorTheClose) {
    auto phone = std::make_shared<kesto::test::Gate>(20s);  // the server's threads may outlive the test body
    // Replaces the hook from SetUp() and wraps it: the requests still get the model's answers,
    // only later where the gate holds them.
    server->SetRequestHook([phone, answer = apps.Hook()](const kesto::phonesim::ReceivedPacket& received) {
        // Only the status request waits at the gate. Connecting uses other requests, which must
        // pass, or StartStore() would hang on it.
        if (received.channel.empty() && received.packet.cmd == 0x100 && received.packet.subcmd == 0x60)
            phone->Pass();
        return answer(received);
    });
    StartStore();
    kesto::test::SendFromPage(browser, "batch_apps_status_message",
                              std::string(R"([{"package":"com.a.installed","versioncode":1,"contentid":"c1"}])"));
    // From here the request is known to be held by the phone, so what follows really happens while
    // it is under way.
    ASSERT_TRUE(phone->WaitForCalls(1));
    kesto::test::SendFromPage(browser, "software_login_status_message", std::string());
    // The gate is still closed, so an answer here shows that the login message does not queue
    // behind the held request.
    EXPECT_EQ(kesto::test::WaitForReceived(browser, "software_login_status_message", 1, 3s).size(), 1u);

    const auto closing = std::chrono::steady_clock::now();
    // The phone still holds its answer, so Close() can return this soon only by giving up the
    // wait.
    StoreRequests().Close();
    EXPECT_LT(std::chrono::steady_clock::now() - closing, 2s);
    // Gives a late answer time to reach the page before the check that none did.
    PumpFor(300ms);
    EXPECT_TRUE(kesto::test::ReceivedNamed(browser, "batch_apps_status_message").empty());
    // Lets the held server thread go on before the tear-down.
    phone->Open();
}

TEST_F(AppStoreBridgeTest, InstallsStartDownloadsOnlyForWebAddressesAndNewContent) {
    StartStore();
    // An empty request: nothing is answered and nothing starts.
    kesto::test::SendFromPage(browser, "install_app_message", std::string("{}"));
    // There is no reply to wait for, so a fixed time has to pass before the silence means
    // something.
    PumpFor(400ms);
    EXPECT_TRUE(kesto::test::ReceivedNamed(browser, "install_app_message").empty());

    // An address that is not a web address is answered, unlike the empty request, but with an
    // empty response and without a task.
    EXPECT_EQ(Ask("install_app_message", Install("com.e.new", "c-new", "file:///etc/passwd")),
              R"({"response":{}})");
    EXPECT_TRUE(downloads->GetDownloadingTasksList()->GetTaskIds().empty());

    auto running = std::make_shared<DownloadTaskInfo>();
    running->id = "running";
    // The request below shares only this content id and names another package, so the id alone
    // must mark it as a duplicate.
    running->contentId = "dup";
    running->status = 5;
    running->category = "software";
    running->app = std::make_shared<AppInfo>();
    downloads->GetDownloadingTasksList()->Add(running);
    const auto duplicate =
        Ask("install_app_message", Install("com.f.dup", "dup", WebWorld::StoreUrl("/apps/app.apk")));
    ASSERT_TRUE(duplicate);
    // The page gets the running task's status 5, and the list still holds that one task.
    EXPECT_NE(duplicate->find(R"("install_status":5)"), std::string::npos);
    EXPECT_EQ(downloads->GetDownloadingTasksList()->GetTaskIds().size(), 1u);
    // The seeded record would otherwise be counted among the real downloads that follow.
    downloads->GetDownloadingTasksList()->Clear();

    // The version in a reply is the one on the phone: 0 for this new package and 120 for the
    // installed one below, never the 121 requested. AskFor() is used because pushes of the started
    // download can arrive ahead of the reply.
    EXPECT_TRUE(AskFor(
        "install_app_message", Install("com.g.fresh", "c-g", WebWorld::StoreUrl("/apps/app.apk")),
        R"({"response":{"install_status":5,"type":1,"progress":0,"package":"com.g.fresh","contentid":"c-g","versioncode":0}})"));
    EXPECT_TRUE(AskFor(
        "install_app_message", Install("com.a.installed", "c-a", WebWorld::StoreUrl("/apps/app.apk")),
        R"({"response":{"install_status":5,"type":0,"progress":0,"package":"com.a.installed","contentid":"c-a","versioncode":120}})"));
    for (const std::string& id : downloads->GetDownloadingTasksList()->GetTaskIds()) {
        DownloadTaskInfo task;
        ASSERT_TRUE(downloads->GetDownloadingTasksList()->FindTask(id, task));
        EXPECT_TRUE(task.cookies.empty());
    }
}

// Counts of the pushes a page received, by their text.
std::map<std::string, int> CountTexts(const std::vector<PageMessage>& messages) {
    // A message without text is counted under the empty string.
    std::map<std::string, int> counts;
    for (const PageMessage& message : messages) ++counts[message.text.value_or("")];
    return counts;
}

TEST_F(AppStoreBridgeTest, TheAppCentreHearsEveryDownloadAndInstallStep) {
    StartStore();
    ASSERT_TRUE(Ask("install_app_message",
                    Install("com.a.installed", "c-push", WebWorld::StoreUrl("/apps/app.apk"))));
    // Installed: three install listeners (software, game, music-store adapters) hear each step.
    const auto installed = [&] {
        int succeeded = 0;
        // Each match adds one. All three are waited for, so the counts below are not taken between
        // two listeners.
        for (const auto& m : kesto::test::ReceivedNamed(browser, "install_app_message"))
            succeeded += m.text && m.text->find(R"("install_status":1,"type":2)") != std::string::npos;
        return succeeded == 3;
    };
    ASSERT_TRUE(PumpUntil(installed, 30s));
    // Lets any surplus push arrive, so that a step told too often fails the counts below.
    PumpFor(300ms);

    const auto checks = kesto::test::ReceivedNamed(browser, "check_app_status_message");
    ASSERT_EQ(checks.size(), 2u);
    for (const auto& check : checks) {
        EXPECT_NE(check.text->find(R"({"response":{"install_status":5,"type":1,)"), std::string::npos);
    }

    const auto pushes = kesto::test::ReceivedNamed(browser, "install_app_message");
    int downloadSteps = 0, completed = 0;
    std::set<std::string> installStates;
    // The order of the branches matters: the completion texts with status 10 must be picked out
    // before the type 1 branch, which would otherwise count them as download steps.
    for (const auto& [text, count] : CountTexts(pushes)) {
        if (text.find(R"("type":0)") != std::string::npos) {
            EXPECT_EQ(count, 1) << text;  // the reply
        } else if (text.find(R"("install_status":10,)") != std::string::npos) {
            completed += count;
        } else if (text.find(R"("type":1)") != std::string::npos) {
            // The same text can be pushed for more than one step, so only an even count is asked
            // for: four equal texts are two steps heard by two listeners.
            EXPECT_EQ(count % 2, 0) << text;  // two software listeners
            downloadSteps += count / 2;
        } else {
            EXPECT_NE(text.find(R"("type":2)"), std::string::npos) << text;
            EXPECT_EQ(count, 3) << text;
            // The 18 characters run from the key's name to the comma after a one-digit status, as
            // in install_status":3, and give one set entry for each state.
            installStates.insert(text.substr(text.find("install_status"), 18));
        }
    }
    EXPECT_GE(downloadSteps, 1);
    EXPECT_EQ(completed, 4);  // success and the status change, each twice
    // The page must hear of the install under way (3) as well as of its end (1); a set is enough,
    // since the counts were checked above.
    EXPECT_TRUE(installStates.contains(R"(install_status":3,)")) << pushes.size();
    EXPECT_TRUE(installStates.contains(R"(install_status":1,)")) << pushes.size();
}

// The app is uninstalled while the phone answers the page's status request with what it held
// before: the page is told of the uninstall, and the request's answer, older than that, never
// comes after it; the request asks again and answers what the phone holds now.
TEST_F(AppStoreBridgeTest, AStatusAnswerOlderThanAnUninstallToldNeverComesAfterIt) {
    auto phone = std::make_shared<kesto::test::Gate>(20s);  // the server's threads may outlive the test body
    server->SetRequestHook([phone, answer = apps.Hook()](const kesto::phonesim::ReceivedPacket& received) {
        if (received.channel.empty() && received.packet.cmd == 0x100 && received.packet.subcmd == 0x60) {
            // The answer is taken before the gate, so it still lists the app. Taken after Pass()
            // it would already show the uninstall, and there would be no outdated answer to test.
            const auto reply = answer(received);  // what the phone held when the request came
            phone->Pass();
            return reply;
        }
        return answer(received);
    });
    StartStore();
    kesto::test::SendFromPage(browser, "batch_apps_status_message",
                              std::string(R"([{"package":"com.a.installed","versioncode":1,"contentid":"c1"}])"));
    ASSERT_TRUE(phone->WaitForCalls(1));
    // The app leaves the model and the uninstall is reported while the old answer is held; only
    // then does the gate open. In another order the answer would not be older than the news.
    apps.Remove("com.a.installed");
    downloads->ReportPhoneApp("com.a.installed", false, 0, "c1");
    phone->Open();
    // The last word the page hears of the app, by the answer or by a push (without white space).
    const auto last = [&]() -> std::string {
        std::string said;
        // The messages are walked in the order they came and each match replaces the one before,
        // so the last one is left. Both message names count, since the page takes either as the
        // app's state.
        for (const auto& m : kesto::test::Received(browser))
            if (m.text && m.text->find("com.a.installed") != std::string::npos &&
                (m.name == "batch_apps_status_message" || m.name == "check_app_status_message"))
                said = *m.text;
        // The cast to unsigned char matters: isspace() is undefined for negative values, which
        // UTF-8 bytes can be in a plain char.
        std::erase_if(said, [](unsigned char c) { return std::isspace(c); });
        return said;
    };
    ASSERT_EQ(kesto::test::WaitForReceived(browser, "batch_apps_status_message", 1, 10s).size(), 1u);
    // A stale message that followed the batch's answer would show up in this time.
    PumpFor(300ms);
    EXPECT_NE(last().find(R"("install_status":2)"), std::string::npos) << last();
}

// An app the phone loses or gains outside the store's installs (an uninstall from the apps page,
// an install the phone reports): the page hears its state as a check answers it, so its card
// offers 安装 again, or shows the app installed.
TEST_F(AppStoreBridgeTest, ThePageHearsAnUninstallAndAnInstallFromElsewhere) {
    StartStore();
    // The phone's model is left alone and still has the app; the push is made from this report,
    // with its content id.
    downloads->ReportPhoneApp("com.a.installed", false, 0, "c-gone");
    const std::string gone =
        R"({"response":{"install_status":2,"type":1,"progress":0,"package":"com.a.installed","contentid":"c-gone","versioncode":0}})";
    const auto told = [&](const std::string& text) {
        return PumpUntil([&] {
            int count = 0;
            for (const auto& m : kesto::test::ReceivedNamed(browser, "check_app_status_message")) count += m.text == text;
            // Waits for exactly three equal texts. Messages with another text do not count, so the
            // second call is not disturbed by the first one's pushes.
            return count == 3;  // the app centre's three listeners
        });
    };
    EXPECT_TRUE(told(gone));
    // No content id is given here, so the page gets an empty one, with the version 7 as reported.
    downloads->ReportPhoneApp("com.a.back", true, 7);
    EXPECT_TRUE(told(
        R"({"response":{"install_status":1,"type":0,"progress":0,"package":"com.a.back","contentid":"","versioncode":7}})"));
}

// The phone reports the package added while the install runs (as it does over Wi-Fi, where the
// install waits for that report), at a version other than the install's record holds (an
// upgrade's record is a copy of the app it replaces): the install's end, told after, says the
// phone's version, so the page's last word on the app is what the phone has.
TEST_F(AppStoreBridgeTest, AnInstallsEndTellsThePageTheVersionThePhoneReported) {
    // Three versions are in play: 120 on the phone before, 121 in the request and the file, and
    // 130 reported during the install. Only 130 is right at the end.
    duringInstall = [this] { downloads->ReportPhoneApp("com.a.installed", true, 130, "c-phone"); };
    StartStore();
    ASSERT_TRUE(Ask("install_app_message",
                    Install("com.a.installed", "c-phone", WebWorld::StoreUrl("/apps/app.apk"))));
    const auto ended = [&] {
        int succeeded = 0;
        for (const auto& m : kesto::test::ReceivedNamed(browser, "install_app_message"))
            succeeded += m.text && m.text->find(R"("install_status":1,"type":2)") != std::string::npos;
        return succeeded == 3;
    };
    // All three listeners have told the install's end, so the report made during the install lies
    // behind it.
    ASSERT_TRUE(PumpUntil(ended, 30s));
    PumpFor(300ms);
    std::string last;
    // Keeps the latest message that calls the app installed, whether it was a check push or an
    // install push. An end that told the record's version would replace the 130 and fail the test.
    for (const auto& m : kesto::test::Received(browser))
        if (m.text && m.text->find("com.a.installed") != std::string::npos &&
            (m.name == "install_app_message" || m.name == "check_app_status_message") &&
            m.text->find(R"("install_status":1,)") != std::string::npos)
            last = *m.text;
    EXPECT_NE(last.find(R"("versioncode":130)"), std::string::npos) << last;
}

TEST_F(AppStoreBridgeTest, AMusicViewAloneHearsNoGameDownloadAndEachInstallStepOnce) {
    StartStore();
    // The app centre's listeners go with its page, so whatever is counted below comes from the
    // music view alone.
    host->Close();  // the music view is the only page left
    // The window's layout file is looked up under this path, so it is set before the window is
    // created.
    DuiLib::CPaintManagerUI::SetResourcePath(DuiLib::Utf8ToWide(KESTO_WEBVIEW_TEST_SKINS).c_str());
    auto music = std::make_unique<kesto::test::TabsHostWindow>(L"music_host.xml", L"MusicHost");
    ASSERT_NE(music->Create(0, L"music", DuiLib::WS_POPUP | DuiLib::WS_VISIBLE, 0, 0, 0, 480, 320), 0u);
    music->pm().LayoutIfNeeded();
    auto* view = music->Find<CWebViewUI>(L"MusicWebKit");
    ASSERT_TRUE(view);
    EXPECT_STREQ(view->GetWindowClassName(), L"MusicWebViewUI");
    CefRefPtr<CefBrowser> page;
    // The browser is not there at once. The condition assigns on purpose: it stores what the view
    // has and ends the wait when that is no longer null.
    ASSERT_TRUE(PumpUntil([&] { return bool(page = view->GetBrowser()); }));
    view->LoadUrl(WebWorld::StoreUrl(), true);
    ASSERT_TRUE(kesto::test::WaitForPage(page, WebWorld::StoreUrl()));

    kesto::test::SendFromPage(
        page, "install_app_message",
        Install("com.a.installed", "c-game", WebWorld::StoreUrl("/apps/app.apk"), "game"));
    const auto installed = [&] {
        for (const auto& m : kesto::test::ReceivedNamed(page, "install_app_message"))
            if (m.text && m.text->find(R"("install_status":1,"type":2)") != std::string::npos) return true;
        return false;
    };
    ASSERT_TRUE(PumpUntil(installed, 30s));
    PumpFor(300ms);
    // The app centre hears check messages when a download starts; for a game's download this view
    // must get none.
    EXPECT_TRUE(kesto::test::ReceivedNamed(page, "check_app_status_message").empty());
    for (const auto& [text, count] : CountTexts(kesto::test::ReceivedNamed(page, "install_app_message"))) {
        // One listener means each text once, where the app centre gets the install steps three
        // times.
        EXPECT_EQ(count, 1) << text;
        EXPECT_EQ(text.find(R"("type":1)"), std::string::npos) << text;  // no download step of a game
    }
    // Held past the window's end, to see the browser go after the view that owned it is destroyed.
    auto client = view->GetClient();
    music.reset();
    EXPECT_TRUE(PumpUntil([&] { return !client->GetBrowser(); }, 5s));
}

TEST_F(AppStoreBridgeTest, AfterTheBrowserClosedTheDownloadGoesOnUnheard) {
    StartStore();
    // Waiting for the reply makes sure that the request was taken before the page closes.
    ASSERT_TRUE(
        Ask("install_app_message", Install("com.h.later", "c-h", WebWorld::StoreUrl("/apps/app.apk"))));
    host->Close();
    // Checked without pumping in between: the listeners must be gone when Close() returns, or a
    // later download step would call into a closed page.
    EXPECT_TRUE(downloads->TaskHandlers().Snapshot().empty());
    // The list becomes empty only when the task leaves it, so the download ran to its end with no
    // page listening.
    EXPECT_TRUE(PumpUntil([&] { return downloads->GetDownloadingTasksList()->GetTaskIds().empty(); }, 30s));
}

TEST_F(AppStoreBridgeTest, LoginStateDialogAndNotices) {
    StartStore();
    // With nobody signed in the fields are null and not empty strings, and the login and logout
    // messages below carry this same text.
    const char* nobody = R"({"is_login":0,"bind_phone_num":null,"user_id":null,"pass_id":null})";
    EXPECT_EQ(Ask("software_login_status_message", std::string()), nobody);

    // The login dialog opens modally on the UI thread over the main window; closing it with its
    // close button tells the page.
    kesto::test::LoginDialogCloser closer;
    kesto::test::SendFromPage(browser, "software_login_message", std::string());
    ASSERT_TRUE(closer.WaitUntilClosed());
    EXPECT_EQ(closer.owner(), host->window().GetHWND());
    const auto cancelled = kesto::test::WaitForReceived(browser, "software_login_cancel_message", 1);
    ASSERT_EQ(cancelled.size(), 1u);
    EXPECT_EQ(cancelled[0].text, "");

    const DuiLib::HWND main = host->window().GetHWND();
    // Posted and not sent, so both are handled when the waits below run the loop. The login result
    // carries no user, and the page is told the state as it is: nobody signed in.
    DuiLib::PostMessage(main, kesto::ASYNC_UM_LOGIN_RESULT, 0, 0);
    DuiLib::PostMessage(main, kesto::WM_ACCOUNT_STATE, kesto::ACCOUNT_SIGNED_OUT, 0);
    // at(0) throws when no message came in time, which fails the test instead of reading past the
    // end.
    EXPECT_EQ(kesto::test::WaitForReceived(browser, "software_login_message", 1).at(0).text, nobody);
    EXPECT_EQ(kesto::test::WaitForReceived(browser, "software_logout_message", 1).at(0).text, nobody);

    // The phone's arrival is played by the notification alone; the page gets the message with an
    // empty text.
    host->window().pm().SendNotify(host->window().pm().GetRoot(), DuiLib::DUI_MSGTYPE_USER_CONNECTED);
    const auto connected = kesto::test::WaitForReceived(browser, "device_on_connected", 1);
    ASSERT_EQ(connected.size(), 1u);
    EXPECT_EQ(connected[0].text, "");
    EXPECT_EQ(connected[0].count, 1);
}

TEST_F(AppStoreBridgeTest, ASignedInUserIsReportedOnlyUntilTheSignOut) {
    StartStore();  // the fake passport knows 13800001234 (web_world.cpp)
    // The login is one object for the whole program, so the sign-out at the end also keeps this
    // user out of the tests that follow.
    kesto::cloud::CLogin& login = kesto::cloud::CLogin::GetInstance();
    ASSERT_EQ(login.Login("13800001234", "pw", false), 0);
    login.GetUserInfo();
    EXPECT_EQ(Ask("software_login_status_message", std::string()),
              R"({"is_login":1,"bind_phone_num":"13800001234","user_id":"ID1","pass_id":"P1001"})");
    login.Logout();
    // The same question after the sign-out: the number and both ids must be null again, not left
    // over from the user before.
    EXPECT_EQ(Ask("software_login_status_message", std::string()),
              R"({"is_login":0,"bind_phone_num":null,"user_id":null,"pass_id":null})");
}

TEST_F(AppStoreBridgeTest, AddressMessagesOpenOnlyWebAddresses) {
    // Comes before StartStore(), so that it records the desktop calls from the first page message
    // on.
    kesto::test::FakeDesktopServices desktop;
    StartStore();
    // Only the https address may reach the desktop; the file and script addresses, and the text
    // below that is not JSON, must lead to no call.
    for (const char* url : {"https://example.com/a?b=1", "file:///etc/passwd", "javascript:alert(1)"}) {
        kesto::test::SendFromPage(browser, "view_ext_url", std::string(R"({"url":")") + url + R"("})");
    }
    kesto::test::SendFromPage(browser, "view_ext_url", std::string("not json"));
    EXPECT_TRUE(PumpUntil([&] { return !desktop.Calls().empty(); }));
    // The wait above ends with the first call, so the refused addresses get this time to show up
    // before the list is compared as a whole.
    PumpFor(300ms);
    EXPECT_EQ(desktop.Calls(), (std::vector<std::wstring>{L"open https://example.com/a?b=1"}));

    // Into the app-centre tab, from a page shown while another tab is selected.
    host->window().Find<DuiLib::COptionUI>(L"OptionMyPhone")->Selected(true);
    // An empty address must not even switch the tab, which is why another one was selected first.
    kesto::test::SendFromPage(browser, "view_client_internal_url",
                              std::string(R"({"type":"game","url":""})"));
    PumpFor(300ms);
    EXPECT_TRUE(host->window().Find<DuiLib::COptionUI>(L"OptionMyPhone")->IsSelected());
    const std::string game = WebWorld::StoreUrl("/www/appstore?game=1");
    kesto::test::SendFromPage(browser, "view_client_internal_url",
                              R"({"type":"game","url":")" + game + R"("})");
    // The address is on the store's own host, so it loads in the app-centre view, and that tab
    // comes to the front.
    EXPECT_TRUE(PumpUntil([&] { return browser->GetMainFrame()->GetURL().ToString() == game; }));
    EXPECT_TRUE(host->window().Find<DuiLib::COptionUI>(L"OptionAppCenter")->IsSelected());
    // An address on another host opens on the desktop instead.
    ASSERT_TRUE(kesto::test::WaitForPage(browser, game));
    // Sent from the page that has just loaded, hence the wait before it. The desktop's call list
    // is now two long: the first https address and this one.
    kesto::test::SendFromPage(browser, "view_client_internal_url",
                              std::string(R"({"type":"game","url":"https://other.example.org/x"})"));
    EXPECT_TRUE(PumpUntil([&] { return desktop.Calls().size() == 2; }));
    EXPECT_EQ(desktop.Calls().back(), L"open https://other.example.org/x");
}

}  // namespace
}  // namespace kesto::webview
