// The program's real start-up and shutdown (no UI) with a simulated phone on loopback: the link
// connects, and afterwards no thread and no child process of ours is left.
//
// Processes are ended only through a fake process table; the adb server the context starts runs
// on a private port with a temporary home and is stopped with kill-server at the end.

#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "connection/adb/adb_server.h"
#include "connection/adb/adb_server_port.h"
#include "connection/socket/device_connection_manager.h"
#include "phonesim/link/link_server.h"
#include "phonesim/model/phone_model.h"
#include "shell/app/app_context.h"
#include "shell/app/app_context_steps.h"
#include "support/adb_peer.h"
#include "support/fake_process_table.h"
#include "support/program_copy.h"
#include "support/recording_bus.h"
#include "support/wait_until.h"

namespace kesto::shell {
namespace {

namespace fs = std::filesystem;

int CountThreads() {
    int count = 0;
    for (const auto& entry : fs::directory_iterator("/proc/self/task")) {
        (void)entry;
        ++count;
    }
    return count;
}

// Processes whose parent is this process.
int CountChildren() {
    const std::string self = std::to_string(getpid());
    int count = 0;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        if (!std::getline(stat, line)) continue;
        const auto close = line.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream rest(line.substr(close + 2));
        std::string state, parent;
        if (rest >> state >> parent && parent == self) ++count;
    }
    return count;
}

bool Eventually(const std::function<bool()>& done) {
    return test::WaitUntil(done, std::chrono::seconds(15), std::chrono::milliseconds(20));
}

// The program's steps, except that the Protocol Buffers library stays up: the simulated phone in
// this same process still needs it after the program has shut down.
class PeerSteps : public ProgramSteps {
public:
    using ProgramSteps::ProgramSteps;
    void ShutdownProtobuf() override { protobufShutdownAsked = true; }
    bool protobufShutdownAsked = false;
};

TEST(AppContextPeerTest, StartUpAndShutdownLeaveNoThreadOrChildBehind) {
    kesto::test::AdbPeerServer adb;  // private port, temporary home, kill-server at the end
    kesto::test::ProgramDirCopy program;
    kesto::test::ScopedFakeProcessTable processes;
    kesto::connection::SetAdbServerPort(adb.port());
    const pid_t otherAdb = processes.table().Add("/opt/othertool/tadb");
    const pid_t ownAdb = processes.table().Add(kesto::connection::AdbToolPath());

    kesto::phonesim::PhoneModel model;
    kesto::phonesim::LinkServer phone(model);
    const uint16_t phonePort = phone.Listen();
    kesto::test::RecordingBus bus;

    const int threadsBefore = CountThreads();
    const int childrenBefore = CountChildren();
    {
        PeerSteps steps(ProgramStepsSettings{program.path()});
        AppContext context(steps);

        // The channel names once, after the link's own.
        std::vector<std::string> expected = {"device_messages"};
        for (const auto& name : kesto::connection::DataChannelNames()) expected.push_back(name);
        const auto& names = kesto::connection::SocketChannelNames();
        EXPECT_EQ(std::vector<std::string>(names.begin(), names.end()), expected);
        EXPECT_EQ(processes.table().Terminated(), std::vector<pid_t>{otherAdb});
        EXPECT_TRUE(kesto::connection::IsAdbServerListening());

        auto& link = kesto::connection::DeviceConnectionManager::getInstance();
        link.SetMessageHandler(&bus);
        link.SetAddress("127.0.0.1", phonePort);
        link.StartAllConnections();
        ASSERT_TRUE(bus.WaitForMessage(kesto::WM_SOCKET_CONNECTION_EVENT,
                                       kesto::SOCKET_CONNECTED, 0));
        EXPECT_GT(CountThreads(), threadsBefore);

        AppContextShutdown(steps);
        EXPECT_TRUE(steps.protobufShutdownAsked);
        EXPECT_EQ(processes.table().Terminated(), (std::vector<pid_t>{otherAdb, ownAdb}));
        EXPECT_FALSE(link.IsConnected());
    }
    // The adb tool's start-up command ends on its own once the server runs; nothing else is left.
    EXPECT_TRUE(Eventually([&] { return CountChildren() == childrenBefore; })) << CountChildren();
    EXPECT_TRUE(Eventually([&] { return CountThreads() == threadsBefore; }))
        << CountThreads() << " vs " << threadsBefore;
    phone.Stop();
}

}  // namespace
}  // namespace kesto::shell
