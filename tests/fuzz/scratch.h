#pragma once
// Files for harnesses of readers that take a path: one temporary folder per process, removed at
// exit, and the input written to a file in it.

#include <filesystem>
#include <string>
#include <string_view>

namespace kesto::fuzz {

const std::filesystem::path& ScratchFolder();

// Writes the bytes to <scratch folder>/<name> (replacing it) and returns the path.
std::filesystem::path WriteScratchFile(const std::string& name, std::string_view bytes);

}  // namespace kesto::fuzz
