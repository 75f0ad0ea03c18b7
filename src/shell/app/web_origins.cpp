/*
 * Reads the three origin lists from the ini file and keeps the current set in one global. The
 * mutex guards that global, and readers get a copy, so a list in use does not change under them.
 */
#include "shell/app/web_origins.h"

#include <mutex>
#include <sstream>

#include "foundation/ini/ini_file.h"
#include "platform/os/encoding.h"

namespace kesto::shell {
namespace {

std::mutex g_mutex;
WebOrigins g_origins;

std::vector<std::string> ReadList(CIni& ini, const wchar_t* key) {
    std::istringstream words(platform::EncodeFromWide(ini.GetString(L"Web", key), platform::Charset::Utf8));
    std::vector<std::string> origins;
    // Stream extraction skips runs of blanks, so "a  b" gives two entries and a blank value gives
    // an empty list.
    for (std::string origin; words >> origin;) origins.push_back(origin);
    return origins;
}

}  // namespace

std::vector<std::string> WebOrigins::All() const {
    std::vector<std::string> all = appStore;
    all.insert(all.end(), music.begin(), music.end());
    all.insert(all.end(), im.begin(), im.end());
    return all;
}

WebOrigins LoadWebOrigins(const std::filesystem::path& programFolder) {
    CIni ini(platform::WideFromPath(programFolder / "services.ini"));
    // The initialisers are positional and must follow the member order of WebOrigins.
    return {ReadList(ini, L"AppStore"), ReadList(ini, L"Music"), ReadList(ini, L"Im")};
}

void SetWebOrigins(WebOrigins origins) {
    std::lock_guard lock(g_mutex);
    g_origins = std::move(origins);
}

WebOrigins CurrentWebOrigins() {
    std::lock_guard lock(g_mutex);
    return g_origins;
}

}  // namespace kesto::shell
