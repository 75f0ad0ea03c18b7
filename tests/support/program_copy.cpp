#include "support/program_copy.h"

#include "platform/os/folders.h"

namespace kesto::test {
namespace {
constexpr auto kCopyOptions =
    std::filesystem::copy_options::recursive | std::filesystem::copy_options::copy_symlinks;
}

ProgramDirCopy::ProgramDirCopy() : dir_("kesto-program") {
    std::filesystem::copy(StagedProgramDir(), dir_.path(), kCopyOptions);
    platform::SetProgramDirectoryOverride(dir_.path());
}

ProgramDirCopy::ProgramDirCopy(std::initializer_list<std::string> entries) : dir_("kesto-program") {
    for (const std::string& entry : entries)
        std::filesystem::copy(StagedProgramDir() / entry, dir_.path() / entry, kCopyOptions);
    platform::SetProgramDirectoryOverride(dir_.path());
}

ProgramDirCopy::~ProgramDirCopy() { platform::SetProgramDirectoryOverride(std::nullopt); }

}  // namespace kesto::test
