#pragma once
// A private copy of the staged program folder for tests that write beside the program (logs,
// settings) or that must not depend on the build's own folder.

#include <filesystem>
#include <initializer_list>
#include <string>

#include "support/temp_dirs.h"

namespace kesto::test {

// Copies the staged program folder (the files the build puts there, or only the named entries of
// it) into a temporary folder and makes platform::ProgramDirectory() answer that folder until the
// object goes away. What a run of the program left in the staged folder is not copied.
class ProgramDirCopy {
public:
    ProgramDirCopy();
    explicit ProgramDirCopy(std::initializer_list<std::string> entries);
    ~ProgramDirCopy();
    ProgramDirCopy(const ProgramDirCopy&) = delete;
    ProgramDirCopy& operator=(const ProgramDirCopy&) = delete;

    const std::filesystem::path& path() const { return dir_.path(); }
    std::filesystem::path operator/(const std::string& name) const { return dir_.path() / name; }

private:
    TempDir dir_;
};

}  // namespace kesto::test
