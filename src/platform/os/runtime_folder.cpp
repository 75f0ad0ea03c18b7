#include "platform/os/runtime_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <set>
#include <string>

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

// `folder`, made 0700 when missing, when it is then a private folder of this user.
bool MakePrivateFolder(const fs::path& folder) {
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
    if (IsPrivateFolder(folder)) return true;
    LogOnce("the runtime folder is not this user's alone (another user made it, or it is open); passed over",
            folder, true);
    return false;
}

fs::path Chosen(const fs::path& folder) {
    LogOnce("the runtime folder of the locks and sockets", folder, false);
    return folder;
}

}  // namespace

fs::path UserRuntimeFolder() {
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && runtime[0] == '/') {
        if (IsPrivateFolder(runtime)) return Chosen(runtime);
        LogOnce("XDG_RUNTIME_DIR is not a folder of this user closed to others; passed over", runtime, true);
    }
    const fs::path shared = "/tmp/kesto-runtime-" + std::to_string(geteuid());
    if (MakePrivateFolder(shared)) return Chosen(shared);
    const fs::path cache = UserCacheHome();
    if (!cache.empty()) {
        // The base-directory rules make a missing cache home 0700.
        if (mkdir(cache.c_str(), 0700) != 0 && errno != EEXIST) {
            LogOnce("the cache home cannot be made", cache, true);
        } else if (MakePrivateFolder(cache / "kesto-runtime")) {
            return Chosen(cache / "kesto-runtime");
        }
    }
    LogOnce("no private runtime folder of this user can be had; the last one tried", cache / "kesto-runtime", true);
    return {};
}

}  // namespace kesto::platform
