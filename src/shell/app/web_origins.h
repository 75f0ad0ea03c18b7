#pragma once
// The operator's page origins ("https://host[:port]"), from the [Web] section of the program
// folder's services.ini: the app store (app centre, recommendations), the music store and the
// IM service. Their top frames get the page bridge, and "view_client_internal_url" opens only
// addresses on their hosts in the matching tab. Set once at start-up, before the browser starts.

#include <filesystem>
#include <string>
#include <vector>

namespace kesto::shell {

struct WebOrigins {
    std::vector<std::string> appStore;
    std::vector<std::string> music;
    std::vector<std::string> im;

    // Every origin, for the browser layer's bridge list.
    std::vector<std::string> All() const;
};

// Keys AppStore, Music and Im, each a list of origins separated by blanks.
WebOrigins LoadWebOrigins(const std::filesystem::path& programFolder);

void SetWebOrigins(WebOrigins origins);
WebOrigins CurrentWebOrigins();

}  // namespace kesto::shell
