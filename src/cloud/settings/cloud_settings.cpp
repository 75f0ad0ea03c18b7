/*
 * Loads the operator's settings from the user's private ini file and keeps one process-wide copy.
 * GetCloudSettings fills that copy on first use and SetCloudSettings replaces it, both under the
 * same mutex. LoadCloudSettings itself takes no lock and doesn't touch the shared copy.
 */
#include "cloud/settings/cloud_settings.h"

#include <sys/stat.h>

#include <cstdlib>
#include <mutex>
#include <optional>

#include "foundation/ini/ini_file.h"
#include "foundation/log.h"
#include "platform/os/encoding.h"

namespace kesto::cloud {
namespace {

// A function-local static is built on first call, so the settings can be used even during the
// static initialization of other source files.
std::mutex& SettingsMutex() {
    static std::mutex mutex;
    return mutex;
}
std::optional<CloudSettings>& SettingsValue() {
    static std::optional<CloudSettings> value;
    return value;
}

using platform::Utf8;

}  // namespace

std::filesystem::path CloudSettingsFile() {
    std::filesystem::path home;
    // An empty variable is treated like an unset one, so the search moves on to HOME.
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg) {
        home = xdg;
    } else if (const char* user = std::getenv("HOME"); user && *user) {
        home = std::filesystem::path(user) / ".config";
    }
    return home / "KestoPCAssistant" / "cloud.ini";
}

bool LoadCloudSettings(const std::filesystem::path& file, CloudSettings& out) {
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        KLOG_DEBUG("no cloud settings file");
        return false;
    }
    // Any single group or other bit is enough to refuse the file: 0640 leaves 040 after the mask,
    // while 0600 leaves 0.
    if ((info.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        KLOG_ERROR("cloud settings file is accessible by others; not used");
        return false;
    }
    CIni ini(platform::WideFromPath(file));
    auto value = [&ini](const wchar_t* key) { return Utf8(ini.GetString(L"cloud", key)); };
    // Filled apart and moved into `out` at the end, so the caller's object is replaced as a whole.
    CloudSettings read;
    read.assistantServer = value(L"AssistantServer");
    while (!read.assistantServer.empty() && read.assistantServer.back() == '/')
        read.assistantServer.pop_back();
    read.passportWebHost = value(L"PassportWebHost");
    read.passportCheckKey = value(L"PassportCheckKey");
    read.imDomain = value(L"ImDomain");
    read.savedLoginKey = value(L"SavedLoginKey");
    read.talvoDigestUser = value(L"TalvoDigestUser");
    read.talvoDigestPassword = value(L"TalvoDigestPassword");
    read.nimbraLoginHost = value(L"NimbraLoginHost");
    read.nimbraMessageHost = value(L"NimbraMessageHost");
    read.nimbraKeySalt = value(L"NimbraKeySalt");
    read.pernixAuthHost = value(L"PernixAuthHost");
    read.pernixApiHost = value(L"PernixApiHost");
    for (std::string* host : {&read.pernixAuthHost, &read.pernixApiHost})
        while (!host->empty() && host->back() == '/') host->pop_back();
    read.pernixAppKey = value(L"PernixAppKey");
    read.pernixSigningSecret = value(L"PernixSigningSecret");
    read.caFile = value(L"CaFile");
    out = std::move(read);
    return true;
}

CloudSettings GetCloudSettings() {
    std::lock_guard lock(SettingsMutex());
    // The load result is ignored on purpose of caching: after a failure the empty settings are
    // stored too, and the file isn't tried again until the process restarts. Holding the lock
    // during the load makes concurrent first callers wait for the one load.
    if (!SettingsValue()) {
        CloudSettings loaded;
        LoadCloudSettings(CloudSettingsFile(), loaded);
        SettingsValue() = loaded;
    }
    // Returned by value, copied while the lock is held, so a later SetCloudSettings can't change
    // what the caller is reading.
    return *SettingsValue();
}

void SetCloudSettings(const CloudSettings& settings) {
    std::lock_guard lock(SettingsMutex());
    SettingsValue() = settings;
}

}  // namespace kesto::cloud
