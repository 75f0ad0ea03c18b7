/*
 * Splits an address into scheme, host and port and tells whether its host is among a tab's
 * configured ones. ParseWebAddress takes the scheme from SchemeOf, cuts out the authority and
 * leaves host and port to SplitHostPort. IsOnOriginHost runs that same parser over both sides, so
 * they are compared in one lower-case form.
 */
#include "webview/web_address.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace kesto::webview {
namespace {

std::string Lower(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    return lower;
}

// "host", "host:port", "[v6]" or "[v6]:port" (user information already removed).
bool SplitHostPort(std::string_view authority, WebAddress& address) {
    std::string_view host = authority;
    std::string_view port;
    if (authority.starts_with('[')) {
        const auto close = authority.find(']');
        if (close == std::string_view::npos) return false;
        // In "[::1]:8080" the closing bracket is at 4, so the three characters "::1" are the host
        // and "8080" is the port.
        host = authority.substr(1, close - 1);
        const std::string_view rest = authority.substr(close + 1);
        if (!rest.empty() && !rest.starts_with(':')) return false;
        if (!rest.empty()) port = rest.substr(1);
    } else if (const auto colon = authority.rfind(':'); colon != std::string_view::npos) {
        host = authority.substr(0, colon);
        port = authority.substr(colon + 1);
    }
    if (host.empty()) return false;
    address.host = Lower(host);
    // A colon with nothing after it counts as no port: it stays 0 for ParseWebAddress to fill.
    if (port.empty()) return true;
    // "80x" stops short of the end and is refused, as are 0, 65536 and numbers too large for an
    // int.
    const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), address.port);
    return error == std::errc() && end == port.data() + port.size() && address.port > 0 &&
           address.port < 65536;
}

}  // namespace

std::string SchemeOf(std::string_view address) {
    const auto colon = address.find(':');
    if (colon == std::string_view::npos || colon == 0) return {};
    const std::string_view scheme = address.substr(0, colon);
    const bool valid = std::all_of(scheme.begin(), scheme.end(), [](unsigned char c) {
        return std::isalnum(c) || c == '+' || c == '-' || c == '.';
    });
    return valid ? Lower(scheme) : std::string();
}

std::optional<WebAddress> ParseWebAddress(std::string_view address) {
    WebAddress parsed;
    parsed.scheme = SchemeOf(address);
    if (parsed.scheme != "http" && parsed.scheme != "https") return std::nullopt;
    // Lowering keeps the length, so this skips exactly the scheme and its colon.
    std::string_view rest = address.substr(parsed.scheme.size() + 1);
    if (!rest.starts_with("//")) return std::nullopt;
    rest.remove_prefix(2);
    // A backslash ends the authority as a slash does, so "a\@b" names host a, not b.
    std::string_view authority = rest.substr(0, rest.find_first_of("/?#\\"));
    if (const auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
    if (!SplitHostPort(authority, parsed)) return std::nullopt;
    if (parsed.port == 0) parsed.port = parsed.scheme == "https" ? 443 : 80;
    return parsed;
}

bool IsOnOriginHost(std::string_view address, const std::vector<std::string>& origins) {
    const auto parsed = ParseWebAddress(address);
    if (!parsed) return false;
    return std::any_of(origins.begin(), origins.end(), [&](const std::string& origin) {
        const auto allowed = ParseWebAddress(origin);
        // Scheme and port play no part here, and an origin that does not parse matches nothing.
        return allowed && allowed->host == parsed->host;
    });
}

}  // namespace kesto::webview
