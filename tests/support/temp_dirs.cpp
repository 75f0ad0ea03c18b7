/*
 * Gives a test its own folder on disk and redirects the per-user folders into it through
 * environment variables. A TempHome owns a TempDir, and its destructor body puts the variables
 * back before that folder is deleted.
 */
#include "support/temp_dirs.h"

#include <cstdlib>
#include <stdexcept>
#include <system_error>

namespace kesto::test {

TempDir::TempDir(const std::string& prefix) {
    // mkdtemp overwrites the six X's in this buffer, so afterwards the string holds the real name.
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed for " + pattern);
    path_ = pattern;
}

TempDir::~TempDir() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

namespace {
constexpr const char* kHomeVariables[4] = {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "HOME"};
}

TempHome::TempHome() : dir_("kesto-home") {
    const std::string subfolders[4] = {"data", "config", "cache", "home"};
    for (int i = 0; i < 4; ++i) {
        saved_[i].name = kHomeVariables[i];
        // An unset variable stays without a value, which the destructor tells apart from an empty
        // one.
        if (const char* value = std::getenv(kHomeVariables[i])) saved_[i].value = value;
        auto folder = dir_.path() / subfolders[i];
        std::filesystem::create_directories(folder);
        setenv(kHomeVariables[i], folder.c_str(), 1);
    }
}

TempHome::~TempHome() {
    for (const Saved& saved : saved_) {
        if (saved.value)
            setenv(saved.name.c_str(), saved.value->c_str(), 1);
        else
            unsetenv(saved.name.c_str());
    }
}

std::filesystem::path StagedProgramDir() {
    if (const char* dir = std::getenv("KESTO_TEST_PROGRAM_DIR")) return dir;
    return KESTO_DEFAULT_PROGRAM_DIR;
}

std::filesystem::path TestsSourceDir() { return std::filesystem::path(KESTO_TESTS_SOURCE_DIR); }

}  // namespace kesto::test
