/*
 * Reads the two caught addresses from services.ini and keeps them in one process-wide copy behind
 * a mutex, from which callers get copies of their own.
 */
#include "webview/talvo_settings.h"

#include <mutex>
#include <optional>

#include "foundation/ini/ini_file.h"
#include "platform/os/encoding.h"
#include "platform/os/folders.h"

namespace kesto::webview {
namespace {

std::mutex g_mutex;
std::optional<TalvoCaughtAddresses> g_addresses;

std::string ReadAddress(const CIni& ini, const wchar_t* key) {
    return platform::EncodeFromWide(ini.GetString(L"Web", key), platform::Charset::Utf8);
}

}  // namespace

bool TalvoCaughtAddresses::Catches(const std::string& url) const {
    // Without the empty test, an address left empty in the settings would match an empty `url`.
    return !url.empty() && (url == loginPage || url == sessionInvalidPage);
}

TalvoCaughtAddresses LoadTalvoCaughtAddresses(const std::filesystem::path& programFolder) {
    const CIni ini(platform::WideFromPath(programFolder / "services.ini"));
    return {ReadAddress(ini, L"ImLoginPage"), ReadAddress(ini, L"ImSessionInvalidPage")};
}

TalvoCaughtAddresses CurrentTalvoCaughtAddresses() {
    std::lock_guard lock(g_mutex);
    // The file is read at most once, and not at all when SetTalvoCaughtAddresses came first; a
    // later set changes only the copies taken after it.
    if (!g_addresses) g_addresses = LoadTalvoCaughtAddresses(platform::ProgramDirectory());
    return *g_addresses;
}

void SetTalvoCaughtAddresses(TalvoCaughtAddresses addresses) {
    std::lock_guard lock(g_mutex);
    g_addresses = std::move(addresses);
}

}  // namespace kesto::webview
