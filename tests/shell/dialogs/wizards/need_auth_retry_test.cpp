// The authorisation wizard's "retry" against Debian's adb server on a private port: the dialog
// closes, the server is stopped and started again on a worker, and only then does the reconnect
// request reach the main window.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "connection/adb/adb_server.h"
#include "connection/adb/adb_server_port.h"
#include "connection/bus/window_message_ids.h"
#include "platform/os/process_table.h"
#include "shell/dialogs/adb_restart.h"
#include "shell/dialogs/wizard_popups.h"
#include "support/adb_peer.h"
#include "support/gui_support.h"
#include "support/modal_answers.h"
#include "wizard_test_support.h"

using namespace DuiLib;

namespace kesto::test {
namespace {

// The adb servers of the program's tool copy that listen on `port`.
std::set<pid_t> AdbServersOn(int port) {
    std::set<pid_t> pids;
    const std::string listen = "tcp:" + std::to_string(port);
    for (const auto& process :
         platform::FindProcessesByExecutable(platform::ProcessTable(), connection::AdbToolPath())) {
        std::ifstream in("/proc/" + std::to_string(process.pid) + "/cmdline");
        const std::string cmdline((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (cmdline.find(listen) != std::string::npos) pids.insert(process.pid);
    }
    return pids;
}

bool Overlap(const std::set<pid_t>& a, const std::set<pid_t>& b) {
    return std::any_of(a.begin(), a.end(), [&](pid_t p) { return b.count(p) != 0; });
}

class NeedAuthRetry : public WizardTest {
protected:
    void TearDown() override {
        shell::WaitForAdbServerRestarts();
        connection::SetAdbServerPort(previousPort_);
        WizardTest::TearDown();
    }
    int previousPort_ = connection::AdbServerPort();
};

TEST_F(NeedAuthRetry, RestartsTheAdbServerBeforeAskingToReconnect) {
    AdbPeerServer peer;
    ASSERT_TRUE(peer.Start());
    connection::SetAdbServerPort(peer.port());
    const std::set<pid_t> before = AdbServersOn(peer.port());
    ASSERT_FALSE(before.empty());

    bool oldServerGoneAtReconnect = false;
    owner_->onWizardMessage = [&](UINT message) {
        if (message == WM_RECONNECT_PHONE)
            oldServerGoneAtReconnect = !Overlap(before, AdbServersOn(peer.port()));
    };
    ModalAnswers answers;
    answers.PressButton(L"NeedAuthDialog", L"retry");
    shell::PopupDialogImplBase::ShowPopup(owner(), new shell::NeedAuthDialog(), true);
    EXPECT_TRUE(FindWindow(L"NeedAuthDialog", nullptr) == 0);  // closed at once, the restart runs on
    ASSERT_TRUE(RunUntil([&] { return !owner_->received.empty(); }, 30000));

    EXPECT_EQ(owner_->Messages(), std::vector<UINT>{WM_RECONNECT_PHONE});
    EXPECT_TRUE(owner_->received[0].openWizards.empty());
    EXPECT_TRUE(oldServerGoneAtReconnect);
    ASSERT_TRUE(connection::WaitForAdbServerListening(std::chrono::seconds(10)));
    std::set<pid_t> after;
    RunUntil([&] { return !(after = AdbServersOn(peer.port())).empty(); }, 10000);
    EXPECT_FALSE(after.empty());
    EXPECT_FALSE(Overlap(before, after));
}

}  // namespace
}  // namespace kesto::test
