// Which addresses pages may have opened: web addresses only, and in a tab only on its hosts.
#include "webview/web_address.h"

#include <gtest/gtest.h>

#include "shell/app/web_origins.h"
#include "webview/external_tools_delegate.h"

namespace kesto::webview {
namespace {

TEST(WebAddress, OnlyHttpAndHttpsWithAHost) {
    const struct {
        const char* address;
        const char* host;  // null: refused
        int port;
    } cases[] = {
        {"https://Store.Example.com/a?b#c", "store.example.com", 443},
        {"http://h:8080", "h", 8080},
        {"HTTP://h/", "h", 80},
        {"https://evil.com@store.example.com/", "store.example.com", 443},
        {"https://store.example.com@evil.com/", "evil.com", 443},
        {"http://[::1]:81/x", "::1", 81},
        {"https://h:99999/", nullptr, 0},
        {"https://h:/", "h", 443},
        {"https:///path", nullptr, 0},
        {"https:h", nullptr, 0},
        {"file:///etc/passwd", nullptr, 0},
        {"javascript:alert(1)", nullptr, 0},
        {"kesto://app/x", nullptr, 0},
        {"", nullptr, 0},
    };
    for (const auto& c : cases) {
        const auto parsed = ParseWebAddress(c.address);
        EXPECT_EQ(parsed.has_value(), c.host != nullptr) << c.address;
        if (parsed && c.host) {
            EXPECT_EQ(parsed->host, c.host) << c.address;
            EXPECT_EQ(parsed->port, c.port) << c.address;
        }
    }
    // The scheme comes back in lower case without its colon, and empty when the text has no colon.
    EXPECT_EQ(SchemeOf("JavaScript:x"), "javascript");
    EXPECT_EQ(SchemeOf("no scheme"), "");
}

TEST(WebAddress, ATabOpensOnlyItsOwnHosts) {
    kesto::shell::SetWebOrigins({{"https://store.example.com"}, {"http://music.example.com:8080"}, {}});
    const struct {
        const char* key;
        const char* url;
        bool allowed;
    } cases[] = {
        {"game", "https://store.example.com/game/1", true},
        {"software", "http://store.example.com:81/x", true},
        {"app_center", "https://music.example.com/x", false},
        {"music", "http://music.example.com/x", true},
        {"talvo", "https://store.example.com/x", false},
        {"antivirus", "https://store.example.com/x", false},
        {"unknown", "https://store.example.com/x", false},
        {"game", "javascript://store.example.com/x", false},
    };
    for (const auto& c : cases) EXPECT_EQ(AllowedInTab(c.key, c.url), c.allowed) << c.key << " " << c.url;
    // The origins outlive this test, so they are emptied again for the tests that follow.
    kesto::shell::SetWebOrigins({});
}

}  // namespace
}  // namespace kesto::webview
