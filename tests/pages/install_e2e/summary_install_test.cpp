// The summary page's recommended app installed on the simulated phone: its button starts the
// download from the fake server, the completed APK goes through the download manager's install
// queue and Debian's adb server to phonesim's package manager, and the cell follows the events
// the manager reports on the way.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <tuple>

#include "../myphone_recommend/recommend_test_support.h"
#include "connection/adb/adb_device.h"
#include "platform/os/encoding.h"
#include "support/temp_dirs.h"
#include "support/usb_install_phone.h"

namespace kesto::test {
namespace {

using namespace DuiLib;

// What a cell's button shows (text, enabled) and its app's install state.
using Look = std::tuple<std::wstring, bool, int32_t>;

class SummaryInstallOnPhone : public RecommendPageTest {
protected:
    void SetUp() override {
        RecommendPageTest::SetUp();
        ASSERT_TRUE(usb.Start()) << "the adb server did not accept phonesim";
        const std::filesystem::path apk = usb.BuildApk(apks.path(), "com.k.plain");
        std::ifstream in(apk, std::ios::binary);
        std::string bytes{std::istreambuf_iterator<char>(in), {}};
        RecommendedAppEntry entry{"plain", "普通", "com.k.plain", "", "d3"};
        entry.size = static_cast<double>(bytes.size());
        recommend_.setList(RecommendListReply({entry}));
        recommend_.setTheOne(TheOneReply(TheOneEntry{"one", "精选", "com.k.one", "", "https://store.example/one", "好"}));
        server_.route("/software/api/getdownloadurl", FakeResponse{200, {}, server_.url("/apk/plain.apk")});
        server_.file("/apk/plain.apk", std::move(bytes));
        server_.setStall(1024, std::chrono::milliseconds(700));  // long enough to be seen downloading
        Open();
        ASSERT_TRUE(WaitFor([&] { return Cells(L"recommand_list").size() == 1; }));
        Connect();
    }
    void TearDown() override {
        usb.LetInstallsGo();
        server_.stop();
        RecommendPageTest::TearDown();
    }
    // Completed apps are installed at once on the phone over USB, as with a phone connected.
    void AdjustDownloads(services::DownloadManagerSettings& settings) override {
        settings.readyForInstall = [] { return true; };
        settings.currentSerial = [serial = usb.Serial()] { return serial; };
        settings.connectType = [] { return connection::kConnectionTypeUsb; };
    }
    Look Cell() {
        pages::UpgradeAppGridElementUI* cell = Cells(L"recommand_list").front();
        return {std::wstring(cell->GetInstallButton()->GetText()), cell->GetInstallButton()->IsEnabled(), cell->GetAppInfo().installState};
    }
    testing::AssertionResult WaitForLook(const Look& look) {
        if (WaitFor([&] { return Cell() == look; }, 20000)) return testing::AssertionSuccess();
        return testing::AssertionFailure() << "the cell shows " << testing::PrintToString(Cell());
    }

    UsbInstallPhone usb;
    TempDir apks;
};

struct SummaryInstallCase {
    const char* answer;  // the package manager's, "" for its success
    Look last;
};

void PrintTo(const SummaryInstallCase& c, std::ostream* os) { *os << (*c.answer ? c.answer : "success"); }

class InstallARecommendedApp : public SummaryInstallOnPhone, public testing::WithParamInterface<SummaryInstallCase> {};

TEST_P(InstallARecommendedApp, TheCellFollowsTheDownloadAndTheInstallOnThePhone) {
    const SummaryInstallCase& c = GetParam();
    usb.HoldInstalls();
    if (*c.answer) {
        usb.phone.QueueInstallAnswer(c.answer);  // "pm install -s -r"
        usb.phone.QueueInstallAnswer(c.answer);  // then "pm install -r"
    }
    EXPECT_EQ(Cell(), Look(L"安装", true, 0));
    pm().SendNotify(Cells(L"recommand_list").front()->GetInstallButton(), DUI_MSGTYPE_CLICK);
    EXPECT_TRUE(WaitForLook({L"下载中", false, 3})) << "downloading";
    EXPECT_TRUE(WaitForLook({L"安装中", false, 1})) << "installing";
    usb.LetInstallsGo();
    EXPECT_TRUE(WaitForLook(c.last)) << "after the install";
    EXPECT_EQ(usb.phone.HasPackage("com.k.plain"), !*c.answer);
    EXPECT_EQ(std::wstring(Page().FindSubControl(L"install")->GetText()), L"一键安装");  // another app's
}

INSTANTIATE_TEST_SUITE_P(Answers, InstallARecommendedApp,
                         testing::Values(SummaryInstallCase{"", {L"已安装", false, 2}},
                                         SummaryInstallCase{"Failure [INSTALL_FAILED_INSUFFICIENT_STORAGE]", {L"安装", true, 0}}),
                         [](const testing::TestParamInfo<SummaryInstallCase>& info) { return *info.param.answer ? "refused" : "installed"; });

}  // namespace
}  // namespace kesto::test
