// The companion app's version check and reinstall: which reported versions start an update, that
// one runs at a time and once per run, and what the user is told about the install's result.

#include "foundation/text/text_convert.h"
#include "main_window_fixture.h"
#include "shell/controls/popup_dialog_impl_base.h"
#include "shell/mainwnd/companion_update.h"
#include "support/log_capture.h"
#include "support/modal_answers.h"

#include <gmock/gmock.h>

using namespace DuiLib;
using namespace kesto;
using namespace kesto::test;
using shell::CompanionUpdateState;
using testing::ElementsAre;

namespace {

struct VersionCase {
    long version;
    bool update;
};

void PrintTo(const VersionCase& c, std::ostream* os) { *os << "version " << c.version; }

class VersionTable : public testing::TestWithParam<VersionCase> {};

TEST_P(VersionTable, UpdatesOutsideTheSpokenRange) {
    EXPECT_EQ(shell::CompanionNeedsUpdate(GetParam().version), GetParam().update) << GetParam().version;
    CompanionUpdateState state;
    EXPECT_EQ(state.OnVersionReport(GetParam().version), GetParam().update);
}

INSTANTIATE_TEST_SUITE_P(Companion, VersionTable,
                         testing::Values(VersionCase{305, false}, VersionCase{400, false}, VersionCase{350, false},
                                         VersionCase{304, true}, VersionCase{401, true}, VersionCase{0, true},
                                         VersionCase{-1, true}));

TEST(CompanionUpdateState, OneUpdateAtATimeAndOncePerRun) {
    CompanionUpdateState state;
    EXPECT_TRUE(state.OnVersionReport(304));
    EXPECT_TRUE(state.Running());
    EXPECT_FALSE(state.OnVersionReport(0));  // one runs
    state.Finished();
    EXPECT_FALSE(state.Running());
    EXPECT_FALSE(state.OnVersionReport(304));  // ignored for the rest of the run
    EXPECT_FALSE(state.OnVersionReport(401));
}

// A reported version 304 through the window: the reinstall and what the user is told.
struct InstallCase {
    const char* name;
    int result;
    std::vector<std::wstring> popupTexts;
    std::wstring logged;  // after "failed to install client APK : ", empty for none
};

void PrintTo(const InstallCase& c, std::ostream* os) { *os << c.name; }

class InstallTable : public MainWindowTest, public testing::WithParamInterface<InstallCase> {};

TEST_P(InstallTable, ReinstallsAndTellsTheResult) {
    const InstallCase& c = GetParam();
    CompanionUpdateState::Instance().Reset();
    services_->firstDevice = MakeDevice(L"SER1");
    services_->installResult = c.result;
    OpenWindow();
    LogCapture log;
    ModalAnswers answers;
    if (!c.popupTexts.empty()) answers.PressButton(L"PopupDialog", L"btnYes");
    RunScript({[&] { Post(WM_SOCKET_CONNECTION_EVENT, SOCKET_CLIENT_VERSION, 304); }});
    EXPECT_THAT(services_->CallsOf({"IsClientApkInstalled", "UninstallClientApk", "InstallClientApk", "StartClientServer"}),
                ElementsAre("IsClientApkInstalled:SER1", "UninstallClientApk:SER1", "InstallClientApk:SER1", "StartClientServer:SER1"));
    EXPECT_TRUE(services_->Called("DisconnectAll"));  // 2427 closed the link (the double runs the thread at once)
    EXPECT_EQ(answers.PopupTexts(), c.popupTexts);
    if (!c.logged.empty()) EXPECT_TRUE(log.Contains("failed to install client APK : " + UnicodeToUtf8(c.logged)));
    else EXPECT_FALSE(log.Contains("failed to install client APK : "));
    EXPECT_FALSE(CompanionUpdateState::Instance().Running());
    EXPECT_TRUE(CompanionUpdateState::Instance().Updated());

    services_->ClearCalls();  // later reports are ignored
    RunScript({[&] { Post(WM_SOCKET_CONNECTION_EVENT, SOCKET_CLIENT_VERSION, 0); }});
    EXPECT_FALSE(services_->Called("InstallClientApk:SER1"));
    CompanionUpdateState::Instance().Reset();
}

INSTANTIATE_TEST_SUITE_P(
    Companion, InstallTable,
    testing::Values(InstallCase{"NoSpace", 5, {L"亲！您的手机已经没有空间让我们建立沟通的桥梁了，请腾出点空间再试吧。"}, L"没有足够的存储空间"},
                    InstallCase{"Replug", 29, {L"亲！手机连接出了点问题，请重新插拔手机进行连接吧！"}, L"未知错误"},
                    InstallCase{"Installed", 0, {}, L""}),
    [](const testing::TestParamInfo<InstallCase>& info) { return std::string(info.param.name); });

// The link closing after a refused install closes the other popups (the my-phone page does on
// "user_message_disconnected"); the notice that tells why stays until the user closes it.
TEST_F(MainWindowTest, TheInstallNoticeOutlivesTheDisconnection) {
    constexpr UINT kLookedAt = WM_USER + 0x3A1;
    OpenWindow();
    ModalAnswers answers;
    answers.CloseAfterMessage(L"PopupDialog", kLookedAt);
    bool open = false;
    RunScript({[&] { Post(ASYNC_UM_PHONE_NO_SPACE, 0); }, [] { shell::PopupDialogImplBase::CloseAllPopups(); },
               [&] {
                   const HWND notice = FindWindow(L"PopupDialog", nullptr);
                   open = notice != 0;
                   if (notice) PostMessage(notice, kLookedAt, 0, 0);
               }});
    EXPECT_TRUE(open);
    EXPECT_EQ(answers.PopupTexts(),
              std::vector<std::wstring>{L"亲！您的手机已经没有空间让我们建立沟通的桥梁了，请腾出点空间再试吧。"});
}

TEST_F(MainWindowTest, AcceptedVersionStartsNothing) {
    CompanionUpdateState::Instance().Reset();
    services_->firstDevice = MakeDevice(L"SER1");
    OpenWindow();
    RunScript({[&] { Post(WM_SOCKET_CONNECTION_EVENT, SOCKET_CLIENT_VERSION, 305); }});
    EXPECT_FALSE(services_->Called("InstallClientApk:SER1"));
    EXPECT_FALSE(CompanionUpdateState::Instance().Updated());
}

}  // namespace
