/*
 * Reads where download notices go, checks the settings and builds the address of a notice.
 * ProgramNotifyService gives callers the service, loaded on first need and kept, while a test
 * override takes precedence over it. One mutex guards both the override and that first load.
 */
#include "pages/downloads/notify_service.h"

#include <algorithm>
#include <cctype>
#include <mutex>

#include "connection/dev_conn_configuration.h"
#include "foundation/ini/ini_file.h"
#include "foundation/log.h"
#include "platform/os/encoding.h"

namespace kesto::pages {

namespace {

std::mutex g_mutex;
// Kept apart from g_override so that a test can install "no service": nullopt there is a valid
// answer, not a missing override.
bool g_overridden = false;
std::optional<NotifyService> g_override;

bool IsHostName(const std::string& host) {
    // The unsigned char parameter matters: isalnum is undefined for negative char values. A colon
    // or slash fails, so "host:81" is refused as a host.
    return !host.empty() && std::all_of(host.begin(), host.end(), [](unsigned char c) {
        return std::isalnum(c) || c == '.' || c == '-';
    });
}

std::optional<int> PortOf(const std::string& text) {
    if (text.empty()) return 58080;
    // Five digits at most keeps stoi from overflowing, and digits only keeps it from throwing;
    // "70000" gets through here and fails the range check below.
    if (text.size() > 5 || !std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); }))
        return std::nullopt;
    const int port = std::stoi(text);
    return port >= 1 && port <= 65535 ? std::optional<int>(port) : std::nullopt;
}

}  // namespace

std::optional<NotifyService> LoadNotifyService(const std::filesystem::path& programFolder) {
    CIni ini(kesto::platform::WideFromPath(programFolder / "services.ini"));
    const auto read = [&ini](const wchar_t* key) {
        return kesto::platform::EncodeFromWide(ini.GetString(L"Notify", key), kesto::platform::Charset::Utf8);
    };
    NotifyService service;
    service.host = read(L"Host");
    // Returns before the error log, because a missing host means the service is simply not
    // configured.
    if (service.host.empty()) return std::nullopt;
    const std::string scheme = read(L"Scheme");
    const std::optional<int> port = PortOf(read(L"Port"));
    if (!scheme.empty()) service.scheme = scheme;
    // The scheme comparison is case-sensitive, so "HTTPS" is refused.
    if ((service.scheme != "https" && service.scheme != "http") || !IsHostName(service.host) || !port) {
        KLOG_ERROR("services.ini [Notify] is not a plain scheme, host and port; no download notices are sent");
        return std::nullopt;
    }
    service.port = *port;
    return service;
}

std::string NotifyAddress(const NotifyService& service, const std::string& downloadUrl) {
    const size_t query = downloadUrl.find('?');
    return service.scheme + "://" + service.host + ":" + std::to_string(service.port) + "/downloadNotify" +
           (query == std::string::npos ? std::string() : downloadUrl.substr(query));
}

std::optional<NotifyService> ProgramNotifyService() {
    std::lock_guard lock(g_mutex);
    if (g_overridden) return g_override;
    // Initialised on the first call without an override; later edits of services.ini are not seen
    // until the program restarts.
    static const std::optional<NotifyService> program = LoadNotifyService(
        kesto::platform::FsPath(kesto::connection::DevConnConfiguration::getInstance().programFolder));
    return program;
}

void SetNotifyServiceForTests(std::optional<NotifyService> service) {
    std::lock_guard lock(g_mutex);
    g_overridden = true;
    g_override = std::move(service);
}

}  // namespace kesto::pages
