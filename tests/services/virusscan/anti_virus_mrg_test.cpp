// The scan manager without a phone: app-list decoding, icon batches, settings, the clear through
// adb and the answers when no phone is connected.
#include "services/virusscan/anti_virus_mrg.h"

#include <gtest/gtest.h>

#include <deque>
#include <fstream>

#include "connection/adb/adb_server_port.h"
#include "connection/socket/device_connection_manager.h"
#include "foundation/text/text_convert.h"
#include "support/scan_fakes.h"
#include "support/fake_adb_server.h"
#include "support/recording_bus.h"
#include "support/temp_dirs.h"

namespace kesto::services {
namespace {

using test::HandlerCall;

// Numbers start at 1, so Names(3) gives p1, p2, p3 and Names(0) gives an empty list.
std::vector<std::string> Names(int count) {
    std::vector<std::string> names;
    for (int i = 1; i <= count; ++i) names.push_back("p" + std::to_string(i));
    return names;
}

TEST(IconRequestBatches, TenNamesPerBatchAndTheRestInTheLast) {
    struct Case {
        int count;
        std::vector<std::string> batches;
    };
    // The counts sit on the edges of the batch size: 10 names fill one batch with no empty one
    // after it, 12 spill two names into a second, and 25 split as 10 + 10 + 5. No names give no
    // batches at all, not one empty string.
    for (const Case& c : std::vector<Case>{
             {0, {}},
             {2, {"p1:p2"}},
             {10, {"p1:p2:p3:p4:p5:p6:p7:p8:p9:p10"}},
             {12, {"p1:p2:p3:p4:p5:p6:p7:p8:p9:p10", "p11:p12"}},
             {25,
              {"p1:p2:p3:p4:p5:p6:p7:p8:p9:p10", "p11:p12:p13:p14:p15:p16:p17:p18:p19:p20",
               "p21:p22:p23:p24:p25"}},
         }) {
        EXPECT_EQ(IconRequestBatches(Names(c.count)), c.batches) << c.count;
    }
}

TEST(ScanAppListHandler, KeepsUserAppsUntilTheFirstUnreadableEntry) {
    const std::string gbLabel =
        Utf8ToAnsi("\xe6\xb8\xb8\xe6\x88\x8f");  // the phone's label, ANSI after the link
    struct Case {
        const char* what;
        std::string content;
        std::vector<ScanAppInfo> apps;
    };
    // The label is spliced in as raw ANSI bytes, so this entry is not valid UTF-8 as a whole. The
    // handler has to convert it, because the expected label below is the UTF-8 form.
    const std::string user = R"({"sy":0,"pn":"com.a.one","la":")" + gbLabel + R"(","md5":"m1"})";
    const std::string system = R"({"sy":1,"pn":"com.android.x","la":"X","md5":"m2"})";
    const std::string other = R"({"sy":0,"pn":"com.b.two","la":"B","md5":"m3"})";
    const ScanAppInfo one{"com.a.one", "\xe6\xb8\xb8\xe6\x88\x8f", "m1"};
    const ScanAppInfo two{"com.b.two", "B", "m3"};
    // Two kinds of bad entry behave differently. A malformed package name drops just that entry,
    // so com.b.two after it is still kept. An entry without md5 stops the reading, so com.b.two is
    // lost although it is well formed, while com.a.one read before it stays.
    for (const Case& c : std::vector<Case>{
             {"system apps left out", "[" + user + "," + system + "," + other + "]", {one, two}},
             {"not a package name",
              "[" + user + R"(,{"sy":0,"pn":"../x","la":"X","md5":"m"},)" + other + "]",
              {one, two}},
             {"entry without md5 ends the list",
              "[" + user + R"(,{"sy":0,"pn":"com.c","la":"C"},)" + other + "]",
              {one}},
             {"not JSON", "phone busy", {}},
             {"empty", "", {}},
         }) {
        ScanAppListHandler handler;
        handler.Process(0x100, 0x50, 1, 1, "", c.content);
        // Finished is expected for unreadable and empty content too; those cases differ from a
        // good list only in having no apps.
        EXPECT_TRUE(handler.IsFinished()) << c.what;
        // The size check has to stop the test on a mismatch, because the loop below indexes the
        // handler's list by the expected count.
        ASSERT_EQ(handler.Apps().size(), c.apps.size()) << c.what;
        for (size_t i = 0; i < c.apps.size(); ++i) {
            EXPECT_EQ(handler.Apps()[i].package, c.apps[i].package) << c.what;
            EXPECT_EQ(handler.Apps()[i].label, c.apps[i].label) << c.what;
            EXPECT_EQ(handler.Apps()[i].md5, c.apps[i].md5) << c.what;
        }
    }
}

TEST(ScanServiceSettingsFile, KeyMustBeSixteenLowerCaseLettersOrDigits) {
    struct Case {
        const char* what;
        std::string section;
        std::string key;
    };
    // The rejected keys are mostly near misses of the good one. The non-ASCII key has 14 plain
    // characters plus a two-byte character, so it is 16 bytes long and a length check alone would
    // let it pass.
    for (const Case& c : std::vector<Case>{
             {"good", "[VirusScan]\nAesKey=abcdef0123456789\nAddress=http://127.0.0.1:1\n",
              "abcdef0123456789"},
             {"missing", "[VirusScan]\nAddress=http://127.0.0.1:1\n", ""},
             {"no section", "[Reports]\nSigningConstant=x\n", ""},
             {"fifteen", "[VirusScan]\nAesKey=abcdef012345678\n", ""},
             {"seventeen", "[VirusScan]\nAesKey=abcdef0123456789a\n", ""},
             {"upper case", "[VirusScan]\nAesKey=ABCDEF0123456789\n", ""},
             {"punctuation", "[VirusScan]\nAesKey=abcdef01234567-9\n", ""},
             {"non-ASCII", "[VirusScan]\nAesKey=abcdef01234567\xc3\xa9\n", ""},
         }) {
        test::TempDir dir;
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before the settings are loaded from it.
        std::ofstream(dir / "services.ini") << c.section;
        // A malformed key comes back as an empty string, just like a missing one, so callers have
        // a single "no key" state to handle.
        EXPECT_EQ(LoadScanServiceSettings(dir.path()).aesKey, c.key) << c.what;
    }
    // The settings in the staged program directory must carry a usable key as well, not just the
    // text written by the cases above.
    const ScanServiceSettings staged = LoadScanServiceSettings(test::StagedProgramDir());
    EXPECT_TRUE(IsValidScanServiceKey(staged.aesKey));
}

TEST(ScanServiceSettingsFile, WithoutAKeyNothingIsSentAndTheScanFails) {
    test::FakeScanService service;
    bool malicious = false;
    EXPECT_FALSE(ScanApp({service.address(), ""}, {}, {"com.a.one", "A", "m"}, malicious));
    EXPECT_TRUE(service.Scanned().empty());
    // The same request with a key does arrive, which shows that the empty list above came from the
    // missing key and not from a service that could not be reached.
    EXPECT_TRUE(ScanApp({service.address(), test::kScanKey}, {}, {"com.a.one", "A", "m"}, malicious));
    EXPECT_EQ(service.Scanned(), std::vector<std::string>{"com.a.one"});
}

// A manager whose phone link is not connected.
class AntiVirusNoPhone : public ::testing::Test {
protected:
    void SetUp() override {
        connection::SetMainWindowPoster(&bus_);
        manager_.SetStatusHandler(&handler_);
    }
    // The poster is global and points at a member of this fixture, so it is reset before the bus
    // is destroyed.
    void TearDown() override { connection::SetMainWindowPoster(nullptr); }

    // Declaration order matters: link_ is built from names_, and manager_ gets the address of
    // link_. Members are destroyed in reverse, so the manager goes first, while the link, the
    // handler and the bus still exist.
    test::RecordingBus bus_;
    test::RecordingScanHandler handler_;
    std::deque<std::string> names_;
    connection::DeviceConnectionManager link_{names_};
    AntiVirusMrg manager_{
        AntiVirusSettings{{"http://127.0.0.1:1", test::kScanKey}, &link_, [] { return L"SIM1"; }}};
};

TEST_F(AntiVirusNoPhone, ScanAndConnectionCheckAskForThePhone) {
    manager_.StartScan();
    manager_.CheckConnectionStatus();
    manager_.NotifyKillInterrupted();
    // The calls are compared without waiting, so without a phone all three answers must arrive
    // before the methods return. A scan or clear that cannot go on finishes with progress -1 and
    // no packages.
    EXPECT_EQ(handler_.Calls(),
              (std::vector<HandlerCall>{{"finished", kScanAppMessage, -1.0f, {}, false, 0},
                                        {"status", kCheckConnectionMessage, 0, {}, false, 2},
                                        {"finished", kKillVirusMessage, -1.0f, {}, false, 0}}));
    // Three calls leave two window messages, so at least one of them reports through the handler
    // alone.
    EXPECT_EQ(bus_.Messages(), (std::vector<test::PostedMessage>{{19043, 0, 0}, {19043, 0, 0}}));
}

TEST_F(AntiVirusNoPhone, ClearUninstallsOnlyValidPackageNamesAndGoesOnAfterAFailure) {
    test::FakeAdbServer adb;
    connection::SetAdbServerPort(adb.port());
    // OKAY is the adb status of the request itself; the result of the uninstall is in the text
    // after it. This reply is therefore a failed removal in spite of its OKAY.
    adb.On("shell:pm uninstall -k com.example.fail", "OKAYFailure [DELETE_FAILED_INTERNAL_ERROR]");
    adb.On("shell:pm uninstall -k com.example.ok", "OKAYSuccess");
    // This package is removed without -k, so its data goes too, whereas the others are uninstalled
    // with -k, which keeps their data.
    adb.On("shell:pm uninstall com.zorvik.kesto", "OKAYSuccess");

    manager_.StartKill({"com.example.fail", "com.example.ok", "com.example.ok;reboot", "com.zorvik.kesto"});
    // The clear reports its end through the handler, so the calls are compared only once
    // "finished" has come in.
    ASSERT_TRUE(handler_.WaitForCall("finished"));
    const std::string kill = kKillVirusMessage;
    // With four names each one is worth 0.25. A failure already counts its own app: the first
    // starts at 0 and fails at 0.25. A success repeats the value of its start, so the second app
    // stays at 0.25 and the step shows up in the next start, at 0.5. The final call lists just the
    // packages that were removed.
    EXPECT_EQ(handler_.Calls(),
              (std::vector<HandlerCall>{
                  {"start", kill, 0.0f, {"com.example.fail"}, false, 0},
                  {"failure", kill, 0.25f, {"com.example.fail"}, false, 0},
                  {"start", kill, 0.25f, {"com.example.ok"}, false, 0},
                  {"success", kill, 0.25f, {"com.example.ok"}, false, 0},
                  {"start", kill, 0.5f, {"com.example.ok;reboot"}, false, 0},
                  {"failure", kill, 0.75f, {"com.example.ok;reboot"}, false, 0},
                  {"start", kill, 0.75f, {"com.zorvik.kesto"}, false, 0},
                  {"success", kill, 0.75f, {"com.zorvik.kesto"}, false, 0},
                  {"finished", kill, 1.0f, {"com.example.ok", "com.zorvik.kesto"}, false, 0},
              }));
    std::vector<std::string> shell;
    for (const std::string& request : adb.Requests()) {
        if (request.rfind("shell:", 0) == 0) shell.push_back(request);
        if (request.rfind("host:transport", 0) == 0) {
            EXPECT_EQ(request, "host:transport:SIM1");
        }
    }
    // The name with ";reboot" got a start and a failure above but has no request here: it is
    // refused before anything is sent to the phone's shell.
    EXPECT_EQ(shell, (std::vector<std::string>{"shell:pm uninstall -k com.example.fail",
                                               "shell:pm uninstall -k com.example.ok",
                                               "shell:pm uninstall com.zorvik.kesto"}));
}

TEST_F(AntiVirusNoPhone, ScanListFollowsAddsAndRemovesAndRefusesBadNames) {
    // Of three adds the path-like name is refused, and of two removals the unlisted one changes
    // nothing, so 2 - 1 leaves com.b.two.
    manager_.AddToScanList({"com.a.one", "A", "m1"});
    manager_.AddToScanList({"com.b.two", "B", "m2"});
    manager_.AddToScanList({"../../x", "X", "m3"});
    manager_.RemoveFromScanList("com.a.one");
    manager_.RemoveFromScanList("com.not.listed");
    ASSERT_EQ(manager_.ScanList().size(), 1u);
    EXPECT_EQ(manager_.ScanList()[0].package, "com.b.two");
}

}  // namespace
}  // namespace kesto::services
