// The scan page in the anti-virus tab with real JavaScript: scans, failures, stops and removals
// against the simulated phone, a scan service and an adb server on loopback, as the page sees
// them; the store links; and the screenshot of the page after a scan that found one infected app.
#include <gtest/gtest.h>

#include "antivirus_world.h"
#include "connection/bus/window_message_ids.h"
#include "support/fake_desktop_services.h"
#include "support/gui_support.h"
#include "support/main_loop_pump.h"
#include "tab_page_standin.h"
#include "web_world.h"
#include "webview/main_window_manager.h"

namespace kesto::test {
namespace {

using Lines = std::vector<std::string>;
const std::string kScan = "scan_app_message";
const std::string kKill = "kill_virus_message";

// These helpers work through the fixture's browser and host, so a test has to call OpenPage, or
// set both itself, before using them.
class AntiVirusPage : public AntiVirusWorld {
protected:
    // Scans through the page's button and waits for the scan's end.
    Lines ScanAndWait(size_t pushes) {
        // The count passed on covers the scan pushes recorded since the recorder was installed,
        // not those of this click alone. It is a minimum: surplus pushes come back too and make an
        // exact comparison fail.
        EXPECT_TRUE(Run("document.getElementById('scan').click(); true"));
        return WaitForPushes(kScan, pushes);
    }
    // The value comes back as JSON, so a text keeps its quotes: expected titles are written
    // "\"...\"", while a number such as the list length is plain "4".
    std::string Text(const std::string& id) {
        return Evaluate(browser, "document.getElementById(" + JsString(id) + ").textContent");
    }
    bool Shown(const std::string& id) {
        return Run("!document.getElementById(" + JsString(id) + ").hidden");
    }
    // The music tab's stand-in, which records the addresses it is asked to locate.
    TabPageStandIn* MusicPage() {
        // The cast is unchecked: it relies on the host's skin having placed a TabPageStandIn under
        // this name.
        return static_cast<TabPageStandIn*>(host->pm().FindControl(L"MusicCenterPanel"));
    }
    // Sends straight through the page's bridge, past its buttons, so a test can pass texts the
    // page itself would not build. JsString quotes the text, which keeps broken JSON inside one
    // string argument.
    void Send(const std::string& name, const std::string& text) {
        Run("kestopc.sendMessage(" + JsString(name) + ", [" + JsString(text) + "]); true");
    }
};

TEST_F(AntiVirusPage, ScanOfFourAppsReportsEachAppThenTheInfectedOne) {
    InstallApps(4);
    service.MarkMalicious(Package(2));
    ConnectAndLoad();
    ASSERT_TRUE(OpenPage());

    // Five pushes are four apps and the end. Progress is the app's position over the count, 1/4 to
    // 4/4; r=1 marks a clean app and r=2 an infected one, and the end lists only the infected one.
    EXPECT_EQ(ScanAndWait(5), (Lines{"1 p=0.25 app=com.example.a1 r=1", "1 p=0.5 app=com.example.a2 r=2",
                                     "1 p=0.75 app=com.example.a3 r=1", "1 p=1 app=com.example.a4 r=1",
                                     "2 p=1 total=1 virus=[com.example.a2/应用2]"}));
    EXPECT_EQ(Text("title"), "\"发现 1 个病毒应用\"");
    EXPECT_TRUE(Shown("remove"));
    EXPECT_EQ(Evaluate(browser, "document.querySelectorAll('#apps li').length"), "4");
    PumpFor(std::chrono::milliseconds(300));
    GdkPixbuf* screen = Screenshot();
    // The area is the size TabPagesHost gives its window. The sub-pixbuf shares the screenshot's
    // pixels and holds its own reference to it, so both are released below.
    GdkPixbuf* window = gdk_pixbuf_new_subpixbuf(screen, 0, 0, 962, 632);  // the host sits at 0, 0
    gdk_pixbuf_save(window, (ArtifactDir() / "antivirus_page_after_scan.png").c_str(), "png", nullptr, nullptr);
    g_object_unref(window);
    g_object_unref(screen);
}

TEST_F(AntiVirusPage, WithoutAPhoneTheScanEndsAtOnceAndTheWizardOpens) {
    ASSERT_TRUE(OpenPage());
    // Loading the page already asked for the connection, so what the bus holds from that is
    // dropped; the single wizard message counted below then belongs to the scan.
    bus.Clear();
    EXPECT_EQ(ScanAndWait(1), (Lines{"3 p=-1 total=0 virus=[]"}));
    EXPECT_EQ(bus.Messages(kesto::ASYNC_UM_SHOW_CONNECT_WIZARD).size(), 1u);
    EXPECT_EQ(Text("title"), "\"未连接手机\"");
}

TEST_F(AntiVirusPage, ConnectionCheckAnswersWhetherAPhoneIsThere) {
    ASSERT_TRUE(OpenPage());
    bus.Clear();
    Send("check_connection_status", "");
    EXPECT_EQ(WaitForPushes("check_connection_status", 1), (Lines{"status=2"}));
    EXPECT_EQ(bus.Messages(kesto::ASYNC_UM_SHOW_CONNECT_WIZARD).size(), 1u);

    ASSERT_TRUE(ConnectAll());
    bus.Clear();
    Send("check_connection_status", "");
    // The recorded pushes pile up over the test, so the first answer, 2 for no phone, is still in
    // the list before the new 1, and the wait is for two.
    EXPECT_EQ(WaitForPushes("check_connection_status", 2), (Lines{"status=2", "status=1"}));
    EXPECT_TRUE(bus.Messages(kesto::ASYNC_UM_SHOW_CONNECT_WIZARD).empty());
}

TEST_F(AntiVirusPage, NetworkFailureAtTheThirdOfFiveEndsTheScanWithoutMore) {
    InstallApps(5);
    service.FailAt(Package(3));
    ConnectAndLoad();
    ASSERT_TRUE(OpenPage());
    // The third of five apps gives 3/5 = 0.6. The status 4 push takes the place of the usual end
    // push, so three pushes are the whole scan.
    EXPECT_EQ(ScanAndWait(3), (Lines{"1 p=0.2 app=com.example.a1 r=1", "1 p=0.4 app=com.example.a2 r=1",
                                     "4 p=0.6 virus=com.example.a3 r=2"}));
    // Apps four and five would report within this pause if the scan went on, and an end push would
    // show as well.
    PumpFor(std::chrono::milliseconds(500));
    EXPECT_EQ(Pushes(kScan).size(), 3u);
    EXPECT_EQ(Text("title"), "\"扫描中断\"");
    // The app the service gave no answer for is named by its label, as the scanned ones are.
    EXPECT_EQ(Evaluate(browser, "Array.prototype.map.call(document.querySelectorAll('#apps .name span'), "
                                "function (e) { return e.textContent; }).join(',')"),
              "\"应用1,应用2,应用3\"");
}

TEST_F(AntiVirusPage, RemovalAfterConfirmationReportsEachAppAndGoesOnAfterAFailure) {
    InstallApps(3);
    service.MarkMalicious(Package(1));
    service.MarkMalicious(Package(3));
    // Both answers begin with OKAY, so the failure shows only in the command's output after it.
    // That text alone makes the result of a1 differ from that of a3.
    adb.On("shell:pm uninstall -k com.example.a1", "OKAYFailure [DELETE_FAILED_INTERNAL_ERROR]");
    adb.On("shell:pm uninstall -k com.example.a3", "OKAYSuccess");
    ConnectAndLoad();
    ASSERT_TRUE(OpenPage());
    ASSERT_EQ(ScanAndWait(4).back(), "2 p=1 total=2 virus=[com.example.a1/应用1,com.example.a3/应用3]");

    // Cancelling the confirmation sends nothing.
    ASSERT_TRUE(Run("document.getElementById('remove').click(); true"));
    EXPECT_TRUE(Shown("confirm"));
    EXPECT_EQ(Text("confirmNames"), "\"应用1、应用3\"");
    ASSERT_TRUE(Run("document.getElementById('confirmNo').click(); true"));
    // Nothing can be awaited when no push is expected, so a fixed pause gives a wrongly sent
    // request time to show.
    PumpFor(std::chrono::milliseconds(300));
    EXPECT_TRUE(Pushes(kKill).empty());

    ASSERT_TRUE(Run("document.getElementById('remove').click(); document.getElementById('confirmYes').click(); true"));
    // Each app gives two pushes, r=3 as its removal starts and then its outcome: r=2 for the
    // failed a1, r=1 for the removed a3. With the end push that makes five, and kill=1 counts the
    // success only.
    EXPECT_EQ(WaitForPushes(kKill, 5),
              (Lines{"1 p=0 virus=com.example.a1 r=3", "1 p=0.5 virus=com.example.a1 r=2",
                     "1 p=0.5 virus=com.example.a3 r=3", "1 p=0.5 virus=com.example.a3 r=1", "2 p=1 kill=1"}));
    // The second request shows that the failed first uninstall did not end the run.
    EXPECT_EQ(ShellRequests(), (Lines{"shell:pm uninstall -k com.example.a1", "shell:pm uninstall -k com.example.a3"}));
    EXPECT_EQ(Text("title"), "\"清除完成\"");
}

TEST_F(AntiVirusPage, RemovalTakesOnlyThePackagesTheLastScanReportedInfected) {
    InstallApps(3);
    service.MarkMalicious(Package(3));
    adb.On("shell:pm uninstall -k com.example.a3", "OKAYSuccess");
    ConnectAndLoad();
    ASSERT_TRUE(OpenPage());
    ASSERT_EQ(ScanAndWait(4).back(), "2 p=1 total=1 virus=[com.example.a3/应用3]");

    // The infected list comes from the one scan above and serves all three cases. A request with
    // nothing left after parsing and filtering still gets its end push, with kill=0, and sends no
    // command to the phone.
    const struct {
        const char* what;
        std::string request;
        Lines pushes;
        Lines uninstalls;
    } cases[] = {
        {"a clean app asked for", R"([{"package":"com.example.a2"},{"package":"com.example.a3"}])",
         {"1 p=0 virus=com.example.a3 r=3", "1 p=0 virus=com.example.a3 r=1", "2 p=1 kill=1"},
         {"shell:pm uninstall -k com.example.a3"}},
        {"not JSON", R"([{"package":"com.example.a3"})", {"2 p=1 kill=0"}, {}},
        {"a command in the name", R"([{"package":"com.example.a3;reboot"}])", {"2 p=1 kill=0"}, {}},
    };
    for (const auto& c : cases) {
        adb.ClearRecords();
        // The recorder looks up window.pushes at each push, so replacing the array is enough to
        // start the next case from zero.
        Run("window.pushes = []; true");
        Send(kKill, c.request);
        EXPECT_EQ(WaitForPushes(kKill, c.pushes.size()), c.pushes) << c.what;
        EXPECT_EQ(ShellRequests(), c.uninstalls) << c.what;
    }
}

TEST_F(AntiVirusPage, StopWhileTheScanWaitsForTheAppListPushesNothing) {
    ASSERT_TRUE(ConnectAll());  // connected, but the app list never loaded
    ASSERT_TRUE(OpenPage());
    ASSERT_TRUE(Run("document.getElementById('scan').click(); true"));
    // The pause lets the scan begin and reach its wait for the app list; an immediate stop could
    // come before there was anything to stop.
    PumpFor(std::chrono::milliseconds(200));
    ASSERT_TRUE(Run("document.getElementById('stop').click(); true"));
    PumpFor(std::chrono::milliseconds(500));
    EXPECT_TRUE(Pushes(kScan).empty());
    EXPECT_TRUE(service.Scanned().empty());
}

TEST_F(AntiVirusPage, AScanAfterThePageClosedReachesNoPage) {
    InstallApps(2);
    // Two apps are installed and loaded, so the empty scan record at the end comes from the
    // missing handler and not from an empty app list.
    ConnectAndLoad();
    ASSERT_TRUE(OpenPage());
    browser = nullptr;
    host->Close();  // the page's browser closes: the manager has no status handler any more
    virus->StartScan();
    PumpFor(std::chrono::milliseconds(500));
    virus->StopScan();
    EXPECT_TRUE(service.Scanned().empty());  // a scan with nobody to report to does not start
}

TEST_F(AntiVirusPage, StoreLinksOpenTheirWebTab) {
    ASSERT_TRUE(OpenPage());
    const std::string store = WebWorld::StoreUrl("/www/plain");
    auto* music = MusicPage();
    // The three texts fail in different ways: a string and object that are never closed, no text
    // at all, and an array where an object is needed. None may switch the tab or reach the music
    // page.
    for (const std::string& unreadable : {R"({"url":")" + store, std::string(), std::string(R"(["x"])")})
        Send("view_browser_page_by_js", unreadable);
    PumpFor(std::chrono::milliseconds(300));
    EXPECT_TRUE(music->located.empty());
    EXPECT_TRUE(host->window().Find<DuiLib::COptionUI>(L"OptionAntiVirus")->IsSelected());

    Send("view_browser_page_by_js", R"({"url":")" + store + R"(","type":3})");
    ASSERT_TRUE(PumpUntil([&] { return !music->located.empty(); }));
    EXPECT_EQ(music->located, (Lines{store + "|1"}));
    EXPECT_TRUE(host->window().Find<DuiLib::COptionUI>(L"OptionMusicCenter")->IsSelected());

    CefRefPtr<CefBrowser> appCenter = host->WaitForBrowser(L"AppCenterWebView");
    // The message still goes through the anti-virus page's browser, although the music tab is the
    // selected one by now.
    Send("view_browser_page_by_js", R"({"url":")" + store + R"(","type":2})");
    EXPECT_TRUE(WaitForShown(appCenter, store));
    EXPECT_TRUE(host->window().Find<DuiLib::COptionUI>(L"OptionAppCenter")->IsSelected());

    // The page's own link leads to the store page.
    ASSERT_TRUE(Run("document.getElementById('store').click(); true"));
    EXPECT_TRUE(WaitForPage(appCenter, WebWorld::StoreUrl()));

    // A web address on another host goes to the desktop's browser; no other address goes anywhere.
    FakeDesktopServices desktop;
    Send("view_browser_page_by_js", R"({"url":")" + WebWorld::ForeignUrl("/x") + R"(","type":2})");
    Send("view_browser_page_by_js", R"({"url":"file:///etc/passwd","type":1})");
    ASSERT_TRUE(PumpUntil([&] { return !desktop.Calls().empty(); }));
    // The file address was sent after the web address, so the first desktop call says nothing
    // about it yet; the pause gives a second call time to appear.
    PumpFor(std::chrono::milliseconds(300));
    EXPECT_EQ(desktop.Calls(), (std::vector<std::wstring>{L"open " + DuiLib::Utf8ToWide(WebWorld::ForeignUrl("/x"))}));
    EXPECT_EQ(music->located.size(), 1u);
}

TEST_F(AntiVirusPage, StoreLinksDoNothingBeforeTheTabWasSelected) {
    // The host is built here because OpenPage would select the tab. No recorder is installed
    // either, so Pushes and WaitForPushes cannot be used in this test.
    host = std::make_unique<TabPagesHost>();
    browser = host->WaitForBrowser(L"AntiVirusWebView");  // on the waiting page, tab never selected
    ASSERT_TRUE(WaitForShown(browser, "kesto://app/waiting.html"));
    const std::string store = WebWorld::StoreUrl("/www/plain");
    Send("view_browser_page_by_js", R"({"url":")" + store + R"(","type":3})");
    PumpFor(std::chrono::milliseconds(500));
    EXPECT_TRUE(MusicPage()->located.empty());
    EXPECT_TRUE(host->window().Find<DuiLib::COptionUI>(L"OptionMyPhone")->IsSelected());
    // The pointer is global to the process; TearDown sets it back to null, so an earlier test's
    // window cannot show up here.
    EXPECT_EQ(kesto::webview::MainWindowPaintManager(), nullptr);
}

}  // namespace
}  // namespace kesto::test
