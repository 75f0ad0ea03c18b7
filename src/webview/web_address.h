#pragma once
// Addresses that pages hand the program: only web addresses (http and https with a host) are
// opened, and an address opens inside a web tab only on a host configured for that tab.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kesto::webview {

struct WebAddress {
    std::string scheme;  // "http" or "https"
    std::string host;    // lower case, without brackets for IPv6
    int port = 0;        // the scheme's default when the address names none
};

// The parts of an http or https address with a host; nothing for any other text.
std::optional<WebAddress> ParseWebAddress(std::string_view address);
// The scheme of an address for the log ("" when it has none).
std::string SchemeOf(std::string_view address);
// Whether the address is a web address on a host of one of the origins ("https://host[:port]").
bool IsOnOriginHost(std::string_view address, const std::vector<std::string>& origins);

}  // namespace kesto::webview
