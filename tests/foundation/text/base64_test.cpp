/*
 * Tests Base64 in both directions: encoding replaces the output string and pads to groups of four,
 * while decoding writes into a caller's buffer and tolerates foreign characters. The size argument
 * of the decoder carries the buffer's capacity in and the number of bytes written out.
 */
#include "foundation/text/base64.h"

#include <gtest/gtest.h>

#include <vector>

namespace kesto {
namespace {

TEST(Base64, Rfc4648Vectors) {
    // The last input has an explicit length because it ends in a zero byte, which would otherwise
    // cut it short.
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
        {std::string("\xFF\xFE\x00", 3), "//4A"},
    };
    for (const auto& [bytes, text] : cases) {
        std::string encoded = "old content";
        EXPECT_TRUE(Base64Encode(bytes.data(), encoded, bytes.size()));
        EXPECT_EQ(encoded, text);
        EXPECT_EQ(encoded.size() % 4, 0u);

        std::vector<unsigned char> buffer(bytes.size() + 4);
        std::size_t size = buffer.size();
        ASSERT_TRUE(Base64Decode(text, buffer.data(), size)) << text;
        EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + static_cast<long>(size)), bytes);
    }
}

TEST(Base64, DecodeSkipsForeignCharactersAndIncompleteGroups) {
    // Padding ends a group, not the text: `Zg==Zm8=` decodes to `f` and then `fo`.
    const std::pair<std::string, std::string> cases[] = {
        {"Zm9v\r\nYmFy", "foobar"},
        {" Z m 9 v ", "foo"},
        {"Zm9v\xC3\xA9YmFy", "foobar"},  // bytes of 0x80 and above are skipped
        {"Zm9vYm", "foo"},               // trailing incomplete group ignored
        {"====", ""},                    // padding alone yields nothing
        {"Zg==Zm8=", "ffo"},
    };
    for (const auto& [text, bytes] : cases) {
        unsigned char buffer[16];
        std::size_t size = sizeof(buffer);
        ASSERT_TRUE(Base64Decode(text, buffer, size)) << text;
        EXPECT_EQ(std::string(buffer, buffer + size), bytes) << text;
    }
}

TEST(Base64, ABufferOneByteTooSmallFailsAndKeepsTheSize) {
    unsigned char buffer[6];
    // Eight characters without padding hold six bytes, so five is one too few.
    std::size_t size = 5;
    EXPECT_FALSE(Base64Decode("Zm9vYmFy", buffer, size));
    EXPECT_EQ(size, 5u);
    size = 6;
    EXPECT_TRUE(Base64Decode("Zm9vYmFy", buffer, size));
    EXPECT_EQ(size, 6u);
}

}  // namespace
}  // namespace kesto
