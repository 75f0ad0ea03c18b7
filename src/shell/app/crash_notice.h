#pragma once
// The crash notice: after a crash the handler (platform/os/crash_handler.h) starts the program
// again as "KestoPCAssistant --crash-notice <dump> <code>". That process ends the crashed
// program's tools, logs the description of the code, queues the crash report and tells the user.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kesto::shell {

inline constexpr const char* kCrashNoticeSwitch = "--crash-notice";

struct CrashNoticeRequest {
    std::filesystem::path dump;
    uint32_t code = 0;
};

// The request of a command line "<program> --crash-notice <dump> <code>"; nullopt for any other.
std::optional<CrashNoticeRequest> ParseCrashNoticeArguments(const std::vector<std::string>& arguments);

// Installs the process's crash handler: dumps go to the program folder, the notice is this
// executable started with the switch above. False when it could not be installed.
bool InstallProgramCrashHandler();

enum class NoticeMode { Dialog, LogOnly };

// Shows the notice box ("结束提醒") and returns once the user has closed it; nothing without a
// display (logged).
void ShowCrashNoticeBox();

// Runs the notice (the logger is already configured). Returns the process's exit code.
int RunCrashNotice(const CrashNoticeRequest& request, NoticeMode mode);

}  // namespace kesto::shell
