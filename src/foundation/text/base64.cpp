/*
 * Turns bytes into Base64 text and back, three bytes to four characters at a time. Both directions
 * rest on one alphabet: the encoder indexes it, and the decoder looks characters up in a 256-entry
 * table built from it at compile time, so the two cannot drift apart. No state is kept between
 * calls.
 */
#include "foundation/text/base64.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace kesto {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::int8_t kSkip = -1;
constexpr std::int8_t kPad = -2;

constexpr std::array<std::int8_t, 256> MakeDecodeTable() {
    std::array<std::int8_t, 256> table{};
    for (auto& entry : table) entry = kSkip;
    for (int i = 0; i < 64; ++i)
        table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::int8_t>(i);
    // Marked apart from the skipped characters because a pad still fills one of the four places of
    // its group.
    table['='] = kPad;
    return table;
}

constexpr std::array<std::int8_t, 256> kDecode = MakeDecodeTable();

}  // namespace

bool Base64Encode(const void* data, std::string& out, std::size_t length) {
    out.clear();
    out.reserve((length + 2) / 3 * 4);
    const auto* bytes = static_cast<const unsigned char*>(data);
    std::size_t i = 0;
    for (; i + 3 <= length; i += 3) {
        std::uint32_t group = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
        out.push_back(kAlphabet[(group >> 18) & 0x3F]);
        out.push_back(kAlphabet[(group >> 12) & 0x3F]);
        out.push_back(kAlphabet[(group >> 6) & 0x3F]);
        out.push_back(kAlphabet[group & 0x3F]);
    }
    // One or two bytes may remain, and the missing low bits count as zero. The single byte 0x4D
    // splits into 010011 and 010000, which gives "TQ==".
    const std::size_t rest = length - i;
    if (rest > 0) {
        std::uint32_t group = bytes[i] << 16;
        if (rest == 2) group |= bytes[i + 1] << 8;
        out.push_back(kAlphabet[(group >> 18) & 0x3F]);
        out.push_back(kAlphabet[(group >> 12) & 0x3F]);
        out.push_back(rest == 2 ? kAlphabet[(group >> 6) & 0x3F] : '=');
        out.push_back('=');
    }
    return true;
}

bool Base64Decode(std::string_view text, void* out, std::size_t& size) {
    auto* target = static_cast<unsigned char*>(out);
    std::size_t written = 0;
    std::uint32_t group = 0;
    int accepted = 0;
    int group_bytes = 3;
    for (char ch : text) {
        std::int8_t value = kDecode[static_cast<unsigned char>(ch)];
        if (value == kSkip) continue;
        if (value == kPad) {
            // A pad counts as six zero bits, so "TQ==" still completes a group of four while
            // `group_bytes` drops from 3 to 1.
            value = 0;
            group_bytes = std::max(group_bytes - 1, 0);
        }
        group = (group << 6) | static_cast<std::uint32_t>(value);
        if (++accepted < 4) continue;
        const auto count = static_cast<std::size_t>(group_bytes);
        // Tested before the group is written, so nothing lands past the capacity. Groups decoded
        // earlier stay in `out` when this fails.
        if (written + count > size) return false;
        for (std::size_t k = 0; k < count; ++k)
            target[written++] = static_cast<unsigned char>(group >> (16 - 8 * k));
        group = 0;
        accepted = 0;
        group_bytes = 3;
    }
    size = written;
    return true;
}

}  // namespace kesto
