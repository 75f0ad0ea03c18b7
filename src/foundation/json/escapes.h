#pragma once
// Internal: the two-character escapes the writer produces and the reader understands.

#include <array>
#include <utility>

namespace json::detail {

// Each escape as the byte it stands for and the letter that follows the backslash.
inline constexpr std::pair<char, char> kEscapePairs[] = {
    {'\b', 'b'}, {'\t', 't'}, {'\n', 'n'}, {'\f', 'f'}, {'\r', 'r'}, {'"', '"'}, {'\\', '\\'},
};

// A table by byte: the letter that escapes it (writing) or the byte a letter stands for (reading);
// 0 for every other byte.
constexpr std::array<char, 256> MakeEscapeTable(bool byLetter) {
    std::array<char, 256> table{};
    for (const auto& [byte, letter] : kEscapePairs) {
        if (byLetter) {
            table[static_cast<unsigned char>(letter)] = byte;
        } else {
            table[static_cast<unsigned char>(byte)] = letter;
        }
    }
    return table;
}

}  // namespace json::detail
