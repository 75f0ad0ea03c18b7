#pragma once
// The block in which a second start hands its command line to the running program: 2048 bytes,
// the length n in UTF-16 code units (unsigned 32-bit, little-endian), then n units of UTF-16LE
// text without a terminator, then zeros. At most 1022 units fit.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kesto::shell {

inline constexpr std::size_t kCommandLineBlockSize = 2048;
inline constexpr std::size_t kMaxCommandLineUnits = (kCommandLineBlockSize - 4) / 2;  // 1022

// The whole block for `commandLine`; nullopt when it is longer than kMaxCommandLineUnits.
std::optional<std::vector<std::uint8_t>> EncodeCommandLineBlock(std::u16string_view commandLine);

// The command line a block holds; nullopt when its length field is above kMaxCommandLineUnits or
// reaches past the bytes given.
std::optional<std::u16string> DecodeCommandLineBlock(std::span<const std::uint8_t> block);

}  // namespace kesto::shell
