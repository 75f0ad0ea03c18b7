#pragma once
// The program's own local adb server: the adb tool copy "AndroidInterface/kestotool" in the
// program folder, always run with "-P <adb server port>". Other tools' adb servers and stale
// processes of our own tools are ended through the platform process table: only processes of our
// own user, recognised by the path of their executable.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace kesto::connection {

// The program folder (platform::ProgramDirectory; tests point it at the staged copy).
std::filesystem::path ProgramFolder();

// The adb tool copy and the aapt copies in the program folder.
std::filesystem::path AdbToolPath();
std::filesystem::path AaptToolPath(const std::string& name);

// True when something listens on the adb server port (any local address, IPv4 or IPv6).
bool IsAdbServerListening();
// Waits (bounded) until the adb server port listens; true when it does.
bool WaitForAdbServerListening(std::chrono::milliseconds limit = std::chrono::seconds(10));

void EnsureAdbServerStarted();
void StartAdbServer();
void KillAdbServer();
// Starts "<tool> -P <port> start-server" and returns at once, or runs "... kill-server" and waits
// (bounded) for its end, so that a start right after it is never undone by it.
void RunAdbServerCommand(const std::filesystem::path& toolPath, bool start);

// The executable names of other phone tools' adb servers (compared without regard to case; the
// Windows names without their ".exe").
const std::vector<std::string>& OtherAdbServerNames();

// These use the process-wide platform process table (tests install a fake one).
// Ends our own user's processes whose executable name is on the list above.
void KillOtherAdbServers();
// Our own user's processes running the program's adb tool copy.
void FindAdbToolProcesses(std::vector<pid_t>& pids);
// Ends every process of the program's adb tool copy.
void TerminateAdbServer();

}  // namespace kesto::connection
