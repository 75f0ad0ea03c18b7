#pragma once
// The download-completion notify service, from the "[Notify]" section of services.ini in the
// program folder: Scheme ("https", the default, or "http"), Host and Port (default 58080). No
// host, or a value that is not a plain host name or port, means no service: no notice is sent.
// A notice is a GET of "/downloadNotify" followed by the query string of the download address
// (from its first "?"), unchanged. The address may carry tokens: it is never logged.

#include <filesystem>
#include <optional>
#include <string>

namespace kesto::pages {

struct NotifyService {
    std::string scheme = "https";
    std::string host;
    int port = 58080;
};

// The configured service; nullopt when none (or a malformed one) is configured.
std::optional<NotifyService> LoadNotifyService(const std::filesystem::path& programFolder);
// The notice address of one completed download.
std::string NotifyAddress(const NotifyService& service, const std::string& downloadUrl);

// The program's service (read once from the program folder) unless a test installed another.
std::optional<NotifyService> ProgramNotifyService();
void SetNotifyServiceForTests(std::optional<NotifyService> service);

}  // namespace kesto::pages
