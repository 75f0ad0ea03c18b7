#pragma once
// The IM service's own addresses that the IM tab catches: its web account login page and the mini
// web client's session-invalid page, each a whole address (scheme, host, path and query) from the
// [Web] section of the program folder's services.ini (keys ImLoginPage and ImSessionInvalidPage).
// A request is caught only when its address equals one of them exactly; an empty key catches
// nothing.

#include <filesystem>
#include <string>

namespace kesto::webview {

struct TalvoCaughtAddresses {
    std::string loginPage;
    std::string sessionInvalidPage;

    // Whether `url` is one of the two addresses, compared as whole strings.
    bool Catches(const std::string& url) const;
};

TalvoCaughtAddresses LoadTalvoCaughtAddresses(const std::filesystem::path& programFolder);

// The process-wide addresses: read from the program folder on first use unless set before.
TalvoCaughtAddresses CurrentTalvoCaughtAddresses();
void SetTalvoCaughtAddresses(TalvoCaughtAddresses addresses);

}  // namespace kesto::webview
