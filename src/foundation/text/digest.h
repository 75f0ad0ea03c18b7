#pragma once
// Message digests as hex text (MD5, SHA-1, SHA-256), of bytes in memory or of a file.

#include <filesystem>
#include <string>
#include <string_view>

namespace kesto {

enum class HexCase { kLower, kUpper };

std::string Md5Hex(std::string_view bytes, HexCase hexCase = HexCase::kLower);
std::string Sha1Hex(std::string_view bytes, HexCase hexCase = HexCase::kLower);
std::string Sha256Hex(std::string_view bytes, HexCase hexCase = HexCase::kLower);

// Lower-case hex of a file's content; empty when the file cannot be read.
std::string FileMd5Hex(const std::filesystem::path& file);
std::string FileSha256Hex(const std::filesystem::path& file);

}  // namespace kesto
