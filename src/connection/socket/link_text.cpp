/*
 * Converts text between the link's encodings through the platform's transcoder, and reads decimal
 * numbers so that long input saturates instead of wrapping.
 */
#include "connection/socket/link_text.h"

#include <cctype>
#include <limits>

#include "platform/os/encoding.h"

namespace kesto::connection {

using kesto::platform::Charset;

std::string Utf8ToAnsi(std::string_view utf8) {
    return kesto::platform::Transcode(utf8, Charset::Utf8, Charset::Gb18030);
}

std::string AnsiToUtf8(std::string_view ansi) {
    return kesto::platform::Transcode(ansi, Charset::Gb18030, Charset::Utf8);
}

// U+4E2D becomes the bytes 2D 4E; a character above U+FFFF takes two units, so four bytes. No byte
// order mark or terminator is added here.
std::string Utf8ToUtf16LeBytes(std::string_view utf8) {
    const std::u16string units =
        kesto::platform::WideToU16(kesto::platform::DecodeToWide(utf8, Charset::Utf8));
    std::string bytes;
    bytes.reserve(units.size() * 2);
    for (char16_t unit : units) {
        bytes.push_back(static_cast<char>(unit & 0xFF));
        bytes.push_back(static_cast<char>(unit >> 8));
    }
    return bytes;
}

long long ParseDecimal(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    unsigned long long value = 0;
    // The largest magnitude allowed, one higher for negative numbers because -9223372036854775808
    // has no positive counterpart in 64 bits.
    const unsigned long long limit =
        static_cast<unsigned long long>(std::numeric_limits<long long>::max()) + (negative ? 1 : 0);
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        const unsigned digit = static_cast<unsigned>(text[i] - '0');
        // The test comes before the multiplication, so the product cannot wrap. Once value equals
        // limit it stays there for the remaining digits.
        value = value > (limit - digit) / 10 ? limit : value * 10 + digit;
    }
    if (negative)
        return value == limit ? std::numeric_limits<long long>::min() : -static_cast<long long>(value);
    return static_cast<long long>(value);
}

}  // namespace kesto::connection
