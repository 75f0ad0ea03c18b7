#include "support/program_copy.h"

#include "platform/os/folders.h"

#include <fstream>
#include <vector>

namespace kesto::test {
namespace {
constexpr auto kCopyOptions =
    std::filesystem::copy_options::recursive | std::filesystem::copy_options::copy_symlinks;

// The files the build stages in the program folder (relative paths); empty when the build wrote
// no list.
std::vector<std::filesystem::path> StagedFiles() {
    std::vector<std::filesystem::path> files;
    std::ifstream in(KESTO_STAGED_LIST);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) files.emplace_back(line);
    return files;
}
}  // namespace

ProgramDirCopy::ProgramDirCopy() : dir_("kesto-program") {
    // What the build staged, and nothing an earlier run left beside it (its log, settings, databases).
    const std::filesystem::path staged = StagedProgramDir();
    const std::vector<std::filesystem::path> files = StagedFiles();
    if (files.empty()) std::filesystem::copy(staged, dir_.path(), kCopyOptions);
    for (const std::filesystem::path& file : files) {
        std::error_code absent;
        if (!std::filesystem::exists(std::filesystem::symlink_status(staged / file, absent))) continue;
        std::filesystem::create_directories((dir_.path() / file).parent_path());
        std::filesystem::copy(staged / file, dir_.path() / file, kCopyOptions);
    }
    platform::SetProgramDirectoryOverride(dir_.path());
}

ProgramDirCopy::ProgramDirCopy(std::initializer_list<std::string> entries) : dir_("kesto-program") {
    for (const std::string& entry : entries)
        std::filesystem::copy(StagedProgramDir() / entry, dir_.path() / entry, kCopyOptions);
    platform::SetProgramDirectoryOverride(dir_.path());
}

ProgramDirCopy::~ProgramDirCopy() { platform::SetProgramDirectoryOverride(std::nullopt); }

}  // namespace kesto::test
