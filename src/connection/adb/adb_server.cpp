#include "connection/adb/adb_server.h"

#include <chrono>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "connection/adb/adb_server_port.h"
#include "foundation/log.h"
#include "foundation/process/process_runner.h"
#include "platform/os/encoding.h"
#include "platform/os/process_table.h"

namespace kesto::connection {
namespace {

// How long the kill-server run may take (it ends when the server has closed its connection).
constexpr std::chrono::seconds kKillServerLimit{10};

// Walks one of /proc/net/tcp and /proc/net/tcp6 for a socket listening on the port.
bool TableHasListener(const char* table, int port, int& rows) {
    std::ifstream in(table);
    if (!in) return false;
    std::string line;
    std::getline(in, line);  // header
    while (std::getline(in, line)) {
        ++rows;
        std::istringstream fields(line);
        std::string slot, local, remote, state;
        if (!(fields >> slot >> local >> remote >> state)) continue;
        std::size_t colon = local.rfind(':');
        if (colon == std::string::npos) continue;
        unsigned long localPort = std::stoul(local.substr(colon + 1), nullptr, 16);
        if (static_cast<int>(localPort) == port && state == "0A") return true;
    }
    return false;
}

bool PortListens(int& rows) {
    const int port = AdbServerPort();
    return TableHasListener("/proc/net/tcp", port, rows) || TableHasListener("/proc/net/tcp6", port, rows);
}

}  // namespace

bool IsAdbServerListening() {
    int rows = 0;
    const bool listening = PortListens(rows);
    KLOG_DEBUG("Number of entries: %d", rows);
    return listening;
}

bool WaitForAdbServerListening(std::chrono::milliseconds limit) {
    // The program's start waits here before its window: the port is looked at every 10 ms without a
    // log line each time, and the last look is the logged one.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    const auto listens = [] {
        int rows = 0;
        return PortListens(rows);
    };
    while (!listens() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return IsAdbServerListening();
}

void EnsureAdbServerStarted() {
    if (!IsAdbServerListening()) StartAdbServer();
}

void StartAdbServer() { RunAdbServerCommand(AdbToolPath(), true); }

void KillAdbServer() { RunAdbServerCommand(AdbToolPath(), false); }

void RunAdbServerCommand(const std::filesystem::path& toolPath, bool start) {
    KLOG_DEBUG("begin to start ADB server......%s", start ? "start" : "stop");
    CommandLine command = {platform::WideFromPath(toolPath), L"-P", std::to_wstring(AdbServerPort()),
                           start ? L"start-server" : L"kill-server"};
    if (start) {
        if (!StartProcess(command)) KLOG_DEBUG("failed to run %s", toolPath.string().c_str());
        return;
    }
    // kill-server is waited for: left running, it could reach a server started after it (the
    // restart right behind it) and end that one instead.
    std::uint32_t exitCode = 0;
    if (!RunProcessAndWait(command, exitCode, kKillServerLimit))
        KLOG_DEBUG("failed to run %s", toolPath.string().c_str());
}

const std::vector<std::string>& OtherAdbServerNames() {
    static const std::vector<std::string> names = {
        "wandoujia_helper", "wandoujia2", "wandoujia_adb", "db_adb", "tadb", "kestoadb", "kadb", "adb"};
    return names;
}

void KillOtherAdbServers() {
    auto& table = platform::ProcessTable();
    for (const auto& process : platform::FindProcessesByImageName(table, OtherAdbServerNames())) {
        if (process.pid != 0) table.Terminate(process);
    }
}

void FindAdbToolProcesses(std::vector<pid_t>& pids) {
    pids.clear();
    for (const auto& process : platform::FindProcessesByExecutable(platform::ProcessTable(), AdbToolPath()))
        pids.push_back(process.pid);
}

void TerminateAdbServer() {
    KLOG_DEBUG("start to terminate ADB server...");
    auto& table = platform::ProcessTable();
    for (const auto& process : platform::FindProcessesByExecutable(table, AdbToolPath())) {
        if (process.pid == 0) continue;
        KLOG_DEBUG("... Process PID %ld ...", static_cast<long>(process.pid));
        KLOG_DEBUG("...Terminate PID %ld ...", static_cast<long>(process.pid));
        if (!table.Terminate(process)) KLOG_DEBUG("...Terminate Process Error: %s ...", "gone or not ours");
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
}

}  // namespace kesto::connection
