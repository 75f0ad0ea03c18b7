#include "platform/os/runtime_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <set>
#include <string>
#include <system_error>

#include "platform/os/folders.h"
#include "platform/os/log.h"

namespace kesto::platform {
namespace {

namespace fs = std::filesystem;

// A real folder (not a link) owned by this user and closed to everybody else.
bool IsPrivateFolder(const fs::path& folder) {
    struct stat info {};
    if (lstat(folder.c_str(), &info) != 0) return false;
    return S_ISDIR(info.st_mode) && info.st_uid == geteuid() && (info.st_mode & 077) == 0;
}

// An entry of a path that no other user can change, move or replace what it holds: this user's or
// root's, and, when a folder, closed to others' writing unless sticky (each then moves only its own).
bool HeldByUserOrRoot(const struct stat& info) {
    if (info.st_uid != geteuid() && info.st_uid != 0) return false;
    if (S_ISLNK(info.st_mode)) return true;
    return S_ISDIR(info.st_mode) && ((info.st_mode & (S_IWGRP | S_IWOTH)) == 0 || (info.st_mode & S_ISVTX) != 0);
}

// Every folder above `folder` holds it for this user alone: those of the path as written (with its
// links) and those its links lead to.
bool ParentsAreSafe(const fs::path& folder) {
    if (!folder.is_absolute()) return false;
    std::error_code error;
    const fs::path real = fs::canonical(folder.parent_path(), error);
    if (error) return false;
    for (const fs::path& path : {folder.parent_path(), real}) {
        for (fs::path at = path;; at = at.parent_path()) {
            struct stat info {};
            if (lstat(at.c_str(), &info) != 0 || !HeldByUserOrRoot(info)) return false;
            if (at == at.parent_path()) break;
        }
    }
    return true;
}

// Logs `text` about `folder` once per process: the folders are looked at on every start-up step
// that needs them, and a later start looks again while it waits.
void LogOnce(const char* text, const fs::path& folder, bool error) {
    static std::mutex mutex;
    static std::set<std::string> logged;
    std::lock_guard lock(mutex);
    if (!logged.insert(text + folder.native()).second) return;
    if (error) KLOG_ERROR("%s: %s", text, folder.c_str());
    else KLOG_INFO("%s: %s", text, folder.c_str());
}

// Whether `folder` is this user's alone and stays so: private, under parents only this user or
// root can change.
bool IsSafeFolder(const fs::path& folder) { return IsPrivateFolder(folder) && ParentsAreSafe(folder); }

// `folder`, made 0700 when missing, when it is then a safe folder of this user.
bool MakeSafeFolder(const fs::path& folder) {
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
    if (IsSafeFolder(folder)) return true;
    LogOnce("the runtime folder is not this user's alone (another user made it, it is open, or a folder above it is "
            "another user's or open to others); not used",
            folder, true);
    return false;
}

fs::path Chosen(const fs::path& folder) {
    LogOnce("the runtime folder of the locks and sockets", folder, false);
    return folder;
}

// <cache home>/kesto-runtime when it is (or can be made) a safe folder of this user; else empty.
fs::path CacheRuntimeFolder() {
    const fs::path cache = UserCacheHome();
    if (cache.empty()) return {};
    // The base-directory rules make a missing cache home 0700.
    if (mkdir(cache.c_str(), 0700) != 0 && errno != EEXIST) {
        LogOnce("the cache home cannot be made", cache, true);
        return {};
    }
    return MakeSafeFolder(cache / "kesto-runtime") ? cache / "kesto-runtime" : fs::path();
}

}  // namespace

fs::path UserRuntimeFolder() {
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && runtime[0] == '/') {
        if (IsSafeFolder(runtime)) return Chosen(runtime);
        LogOnce("XDG_RUNTIME_DIR is not a folder of this user closed to others under folders only this user or root "
                "can change; passed over",
                runtime, true);
    }
    if (fs::path cache = CacheRuntimeFolder(); !cache.empty()) return Chosen(cache);
    LogOnce("no private runtime folder of this user can be had; the one looked for",
            UserCacheHome() / "kesto-runtime", true);
    return {};
}

fs::path UserLockFolder() {
    if (fs::path cache = CacheRuntimeFolder(); !cache.empty()) return cache;
    return UserRuntimeFolder();
}

}  // namespace kesto::platform
