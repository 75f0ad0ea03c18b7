#pragma once
// Picture files for tests: one colour, exact dimensions and, when asked, an exact file size.

#include <cstddef>
#include <cstdint>
#include <filesystem>

namespace kesto::test {

// Writes a PNG of one colour (0xRRGGBB), padded with a comment chunk to exactly `bytes` bytes
// when given (the picture itself must be smaller).
void WriteSolidPng(const std::filesystem::path& path, int width, int height, std::uint32_t rgb, size_t bytes = 0);

}  // namespace kesto::test
