/*
 * Converts between UTF-16 text and the hand-over block with shifts on single bytes, so the layout
 * does not depend on the machine's byte order.
 */
#include "shell/app/command_line_block.h"

namespace kesto::shell {

std::optional<std::vector<std::uint8_t>> EncodeCommandLineBlock(std::u16string_view commandLine) {
    if (commandLine.size() > kMaxCommandLineUnits) return std::nullopt;
    std::vector<std::uint8_t> block(kCommandLineBlockSize, 0);
    const auto length = static_cast<std::uint32_t>(commandLine.size());
    for (int i = 0; i < 4; ++i) block[i] = static_cast<std::uint8_t>(length >> (8 * i));
    std::size_t at = 4;
    for (char16_t unit : commandLine) {
        block[at++] = static_cast<std::uint8_t>(unit & 0xFF);
        block[at++] = static_cast<std::uint8_t>(unit >> 8);
    }
    return block;
}

std::optional<std::u16string> DecodeCommandLineBlock(std::span<const std::uint8_t> block) {
    if (block.size() < 4) return std::nullopt;
    std::uint32_t length = 0;
    // Runs from the highest byte down: the bytes 05 01 00 00 give 0x105, or 261.
    for (int i = 3; i >= 0; --i) length = (length << 8) | block[i];
    // Checked before anything is allocated or read. A length of 3 needs at least 4 + 2 * 3 = 10
    // bytes.
    if (length > kMaxCommandLineUnits || 4 + 2 * std::size_t{length} > block.size()) return std::nullopt;
    std::u16string text(length, u'\0');
    for (std::size_t i = 0; i < length; ++i)
        text[i] = static_cast<char16_t>(block[4 + 2 * i] | (block[5 + 2 * i] << 8));
    return text;
}

}  // namespace kesto::shell
