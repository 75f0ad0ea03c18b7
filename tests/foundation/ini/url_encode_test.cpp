/*
 * Checks that encoding works on raw bytes: unreserved characters stay, a space becomes a plus, and
 * other bytes become uppercase %XX.
 */
#include "foundation/ini/url_encode.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(UrlEncode, EncodesByteByByte) {
    // The case with a NUL passes its length, since a plain literal would stop there.
    const std::pair<std::string, std::string> cases[] = {
        {"a b&c", "a+b%26c"},
        {"~.", "~."},
        {"\xD6\xD0", "%D6%D0"},
        {"AZaz09-_.~", "AZaz09-_.~"},
        {"", ""},
        {"a+b=c/d?e", "a%2Bb%3Dc%2Fd%3Fe"},
        {"%", "%25"},
        {std::string("\0\x7F\xFF", 3), "%00%7F%FF"},
        {"\xE4\xB8\xAD \n", "%E4%B8%AD+%0A"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(UrlEncode(in), out) << in;
}

}  // namespace
