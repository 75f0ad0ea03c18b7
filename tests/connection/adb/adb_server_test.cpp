// Local adb server management: the listening check and ending processes through the fake
// process table (never the machine's own processes).

#include "connection/adb/adb_server.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <boost/asio.hpp>
#include <chrono>
#include <filesystem>
#include <fstream>

#include "connection/adb/adb_server_port.h"
#include "connection/adb/apk_badging.h"
#include "platform/os/folders.h"
#include "support/fake_process_table.h"
#include "support/temp_dirs.h"
#include "support/wait_until.h"

namespace kesto::connection {
namespace {

class AdbServerProcesses : public ::testing::Test {
protected:
    void SetUp() override { platform::SetProgramDirectoryOverride(program_.path()); }
    void TearDown() override { platform::SetProgramDirectoryOverride(std::nullopt); }

    test::TempDir program_;
    test::ScopedFakeProcessTable fake_;
};

TEST_F(AdbServerProcesses, EndsOnlyTheProcessesTheyAreMeantFor) {
    auto& table = fake_.table();
    const auto tools = program_.path() / "AndroidInterface";
    struct Process {
        std::filesystem::path exe;
        bool otherServer;  // ended by KillOtherAdbServers
        bool ownTool;      // ended by TerminateAdbServer
        bool staleAapt;    // ended by KillAaptProcesses
        pid_t pid = 0;
    };
    std::vector<Process> processes = {
        {"/usr/lib/android-sdk/platform-tools/adb", true, false, false},
        {"/opt/other/ADB", true, false, false},
        {"/opt/tool/kadb", true, false, false},
        {"/opt/tool/Wandoujia_Helper", true, false, false},
        {"/opt/tool/myadb", false, false, false},
        {tools / "kestotool", false, true, false},
        {"/usr/bin/kestotool", false, false, false},  // same name, not our copy
        {tools / "aaptd", false, false, true},
        {tools / "aaptbd", false, false, false},
        {"/usr/bin/aaptd", false, false, false},
    };
    for (auto& p : processes) p.pid = table.Add(p.exe);
    auto pidsWhere = [&](bool Process::*flag) {
        std::vector<pid_t> pids;
        for (const auto& p : processes)
            if (p.*flag) pids.push_back(p.pid);
        return pids;
    };

    std::vector<pid_t> own;
    FindAdbToolProcesses(own);
    EXPECT_EQ(own, pidsWhere(&Process::ownTool));
    std::vector<pid_t> aapt;
    FindAaptProcesses(aapt);
    EXPECT_EQ(aapt, pidsWhere(&Process::staleAapt));

    KillOtherAdbServers();
    EXPECT_EQ(table.Terminated(), pidsWhere(&Process::otherServer));
    KillAaptProcesses();
    TerminateAdbServer();
    auto expected = pidsWhere(&Process::otherServer);
    for (pid_t pid : pidsWhere(&Process::staleAapt)) expected.push_back(pid);
    for (pid_t pid : pidsWhere(&Process::ownTool)) expected.push_back(pid);
    EXPECT_EQ(table.Terminated(), expected);

    TerminateAdbServer();  // nothing left of ours: nothing more ended
    EXPECT_EQ(table.Terminated().size(), expected.size());
}

// The adb server's port: ANDROID_ADB_SERVER_PORT when it names one, else the program folder's
// adb_server.ini (a program started from its desktop entry, without the variable, still reaches
// the server the program of that folder uses), else 5037.
TEST_F(AdbServerProcesses, ThePortComesFromTheVariableThenTheProgramFoldersSettingThen5037) {
    const char* before = std::getenv("ANDROID_ADB_SERVER_PORT");
    const std::string saved = before ? before : "";
    struct Case {
        const char* variable;  // null: unset
        const char* ini;       // null: no file
        int port;
    };
    for (const Case& c : {Case{nullptr, nullptr, 5037}, Case{nullptr, "[Adb]\nServerPort=27183\n", 27183},
                          Case{"31337", "[Adb]\nServerPort=27183\n", 31337},
                          Case{"", "[adb]\nserverport = 27184\n", 27184},
                          Case{"junk", "[Adb]\nServerPort=27183\n", 27183},
                          Case{nullptr, "[Adb]\nServerPort=70000\n", 5037},
                          Case{nullptr, "[Adb]\nServerPort=12ab\n", 5037},
                          Case{nullptr, "[Other]\nServerPort=27183\n", 5037}}) {
        SCOPED_TRACE(std::string(c.variable ? c.variable : "(unset)") + " / " + (c.ini ? c.ini : "(no file)"));
        if (c.variable) setenv("ANDROID_ADB_SERVER_PORT", c.variable, 1);
        else unsetenv("ANDROID_ADB_SERVER_PORT");
        std::filesystem::remove(program_.path() / "adb_server.ini");
        if (c.ini) std::ofstream(program_.path() / "adb_server.ini") << c.ini;
        EXPECT_EQ(ConfiguredAdbServerPort(), c.port);
    }
    if (before) setenv("ANDROID_ADB_SERVER_PORT", saved.c_str(), 1);
    else unsetenv("ANDROID_ADB_SERVER_PORT");
}

TEST(AdbServerListening, SeesAListenerOnAnyAddressOnly) {
    boost::asio::io_context io;
    {
        boost::asio::ip::tcp::acceptor v4(io, {boost::asio::ip::address_v4::loopback(), 0});
        SetAdbServerPort(v4.local_endpoint().port());
        EXPECT_TRUE(IsAdbServerListening());
        // A connection to it is not a second listener; closing the listener leaves none.
        boost::asio::ip::tcp::socket client(io);
        client.connect(v4.local_endpoint());
        boost::asio::ip::tcp::socket accepted(io);
        v4.accept(accepted);
        v4.close();
        EXPECT_FALSE(IsAdbServerListening());
    }
    boost::system::error_code error;
    boost::asio::ip::tcp::acceptor v6(io);
    v6.open(boost::asio::ip::tcp::v6(), error);
    if (!error) v6.bind({boost::asio::ip::address_v6::any(), 0}, error);
    if (!error) v6.listen(5, error);
    if (error) GTEST_SKIP() << "no IPv6 here";
    SetAdbServerPort(v6.local_endpoint().port());
    EXPECT_TRUE(IsAdbServerListening());
}

TEST(AdbServerTool, PathsAreInTheProgramFolder) {
    test::TempDir program;
    platform::SetProgramDirectoryOverride(program.path());
    EXPECT_EQ(AdbToolPath(), program.path() / "AndroidInterface" / "kestotool");
    EXPECT_EQ(AaptToolPath("aaptbd"), program.path() / "AndroidInterface" / "aaptbd");
    platform::SetProgramDirectoryOverride(std::nullopt);
}

// A restart is a kill followed at once by a start: the kill must be over before the start, or it
// may end the new server. The stand-in tool marks each command's end; a start only ends once the
// test lets it.
TEST(AdbServerTool, KillServerIsWaitedForAndStartServerIsNot) {
    namespace fs = std::filesystem;
    test::TempDir program;
    platform::SetProgramDirectoryOverride(program.path());
    const fs::path tools = program.path() / "AndroidInterface";
    fs::create_directories(tools);
    std::ofstream(tools / "kestotool") << "#!/bin/sh\n"
                                          "dir=$(dirname \"$0\")\n"
                                          "if [ \"$3\" = start-server ]; then\n"
                                          "  i=0; while [ ! -e \"$dir/go\" ] && [ $i -lt 200 ]; do sleep 0.05; i=$((i+1)); done\n"
                                          "fi\n"
                                          "sleep 0.2\n"
                                          "touch \"$dir/$3.done\"\n";
    fs::permissions(tools / "kestotool", fs::perms::owner_all);

    KillAdbServer();
    EXPECT_TRUE(fs::exists(tools / "kill-server.done"));
    StartAdbServer();
    EXPECT_FALSE(fs::exists(tools / "start-server.done"));

    std::ofstream(tools / "go").put('\n');
    test::WaitUntil([&] { return fs::exists(tools / "start-server.done"); }, std::chrono::seconds(10),
                    std::chrono::milliseconds(20));
    EXPECT_TRUE(fs::exists(tools / "start-server.done"));
    platform::SetProgramDirectoryOverride(std::nullopt);
}

}  // namespace
}  // namespace kesto::connection
