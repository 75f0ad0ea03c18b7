/*
 * Finds the program folder and the per-user data and cache homes. The program folder is the
 * override if one is set, else the executable's folder; the override is process-wide, and its
 * reader and writer take the same mutex. The user folders come from the environment first and from
 * HomeFolder after that. An unknown folder is answered with an empty path, which callers must
 * check for.
 */
#include "platform/os/folders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

namespace kesto::platform {
namespace {

std::mutex& OverrideMutex() {
    static std::mutex mutex;
    return mutex;
}

std::optional<std::filesystem::path>& Override() {
    static std::optional<std::filesystem::path> folder;
    return folder;
}

std::filesystem::path ExecutableFolder() {
    std::error_code error;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return {};
    return exe.parent_path();
}

std::filesystem::path HomeFolder() {
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/') return home;
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when it knows no limit, hence the fallback size. The strings of `entry` lie
    // in this buffer, so the return copies the path before it goes.
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* result = nullptr;
    // A user without an entry gives 0 with a null result, so both are tested.
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &result) == 0 && result != nullptr &&
        result->pw_dir != nullptr)
        return result->pw_dir;
    return {};
}

}  // namespace

std::filesystem::path ProgramDirectory() {
    {
        std::lock_guard lock(OverrideMutex());
        if (Override()) return *Override();
    }
    // Looked up once, on the first call without an override, and kept for later calls.
    static const std::filesystem::path own = ExecutableFolder();
    return own;
}

void SetProgramDirectoryOverride(std::optional<std::filesystem::path> folder) {
    std::lock_guard lock(OverrideMutex());
    Override() = std::move(folder);
}

std::filesystem::path UserDataHome() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    // The base-directory rules ignore a relative value.
    if (xdg != nullptr && xdg[0] == '/') return xdg;
    std::filesystem::path home = HomeFolder();
    if (home.empty()) return {};
    return home / ".local" / "share";
}

std::filesystem::path UserCacheHome() {
    const char* xdg = std::getenv("XDG_CACHE_HOME");
    if (xdg != nullptr && xdg[0] == '/') return xdg;
    std::filesystem::path home = HomeFolder();
    if (home.empty()) return {};
    return home / ".cache";
}

}  // namespace kesto::platform
