/*
 * Lists this user's processes by walking the numeric folders of a proc tree and reading each one's
 * exe link, and kills a process once its pid is seen to run the listed executable still. The two
 * Find functions filter what List returns, and Terminate checks such an entry anew, since it may
 * be stale by then. A replacement table, guarded by a mutex, takes the place of the /proc one in
 * both accessors.
 */
#include "platform/os/process_table.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <mutex>
#include <system_error>

namespace kesto::platform {
namespace {

namespace fs = std::filesystem;

// The kernel appends this to the exe link's target once the program's file has been unlinked.
const std::string kDeletedSuffix = " (deleted)";

// The executable of a process; empty when it cannot be read (another user, a kernel thread, gone).
fs::path ExecutableOf(const fs::path& procDir) {
    std::error_code error;
    fs::path target = fs::read_symlink(procDir / "exe", error);
    if (error) return {};
    std::string text = target.string();
    if (text.size() > kDeletedSuffix.size() &&
        text.compare(text.size() - kDeletedSuffix.size(), kDeletedSuffix.size(), kDeletedSuffix) == 0)
        text.resize(text.size() - kDeletedSuffix.size());  // replaced on disk while running
    return text;
}

// Passes over entries such as "self" and "meminfo", and keeps text without digits away from
// std::stol in List.
bool IsPid(const std::string& name) {
    return !name.empty() && std::all_of(name.begin(), name.end(), [](unsigned char c) { return std::isdigit(c); });
}

bool EqualsIgnoringCase(const std::string& a, const std::string& b) {
    // The sizes are compared first because std::equal reads as many characters of b as a has.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
               return std::tolower(x) == std::tolower(y);
           });
}

// weakly_canonical also accepts a path whose last parts do not exist, so a program deleted while
// running can still be looked for.
fs::path Resolved(const fs::path& path) {
    std::error_code error;
    fs::path resolved = fs::weakly_canonical(path, error);
    return error ? path : resolved;
}

std::mutex gTableMutex;
std::shared_ptr<IProcessTable> gReplacement;

}  // namespace

ProcProcessTable::ProcProcessTable(fs::path procRoot) : procRoot_(std::move(procRoot)) {}

std::vector<ProcessEntry> ProcProcessTable::List() {
    std::vector<ProcessEntry> entries;
    const uid_t user = getuid();
    std::error_code error;
    // When the root cannot be opened, the iterator starts at its end and the list comes back
    // empty.
    for (const fs::directory_entry& entry : fs::directory_iterator(procRoot_, error)) {
        const std::string name = entry.path().filename().string();
        if (!IsPid(name)) continue;
        struct stat info {};
        // A process can end between the folder read and this stat; it is then skipped, not treated
        // as an error.
        if (stat(entry.path().c_str(), &info) != 0 || info.st_uid != user) continue;
        fs::path executable = ExecutableOf(entry.path());
        if (executable.empty()) continue;
        entries.push_back({static_cast<pid_t>(std::stol(name)), executable, executable.filename().string()});
    }
    std::sort(entries.begin(), entries.end(), [](const ProcessEntry& a, const ProcessEntry& b) { return a.pid < b.pid; });
    return entries;
}

bool ProcProcessTable::Terminate(const ProcessEntry& process) {
    if (process.pid <= 0 || process.pid == getpid()) return false;
    // Hold the process through a pidfd, then check that the pid still runs the same program, so a
    // recycled pid is never hit.
    const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, process.pid, 0));
    if (pidfd < 0) return false;
    const fs::path procDir = procRoot_ / std::to_string(process.pid);
    struct stat info {};
    bool same = stat(procDir.c_str(), &info) == 0 && info.st_uid == getuid() &&
                ExecutableOf(procDir) == process.executable;
    // True means the signal was accepted; the process may take a moment longer to disappear. If
    // the pid was recycled after the pidfd was opened, the send fails, as the pidfd still means
    // the old process.
    bool ended = same && syscall(SYS_pidfd_send_signal, pidfd, SIGKILL, nullptr, 0) == 0;
    close(pidfd);
    return ended;
}

IProcessTable& ProcessTable() {
    static ProcProcessTable procTable;
    std::lock_guard lock(gTableMutex);
    // The lock covers the choice, not the later use: a replacement must be kept alive by some
    // shared_ptr while this reference is in use.
    return gReplacement ? *gReplacement : static_cast<IProcessTable&>(procTable);
}

std::shared_ptr<IProcessTable> SharedProcessTable() {
    {
        std::lock_guard lock(gTableMutex);
        if (gReplacement) return gReplacement;
    }
    return std::make_shared<ProcProcessTable>();
}

std::shared_ptr<IProcessTable> SetProcessTable(std::shared_ptr<IProcessTable> table) {
    std::lock_guard lock(gTableMutex);
    std::swap(gReplacement, table);
    return table;
}

std::vector<ProcessEntry> FindProcessesByExecutable(IProcessTable& table, const fs::path& executable) {
    // Exe links name resolved paths, so a path given through a link matches only in this form. The
    // path as given is compared too, for when it has since become a link to another file.
    const fs::path wanted = Resolved(executable);
    std::vector<ProcessEntry> found;
    for (ProcessEntry& entry : table.List())
        if (entry.executable == wanted || entry.executable == executable) found.push_back(std::move(entry));
    return found;
}

std::vector<ProcessEntry> FindProcessesByImageName(IProcessTable& table, const std::vector<std::string>& names) {
    std::vector<ProcessEntry> found;
    for (ProcessEntry& entry : table.List()) {
        for (const std::string& name : names) {
            if (EqualsIgnoringCase(entry.imageName, name)) {
                found.push_back(std::move(entry));
                // The entry has been moved from, so it must not be compared with further names;
                // this also lists a process once when names repeat.
                break;
            }
        }
    }
    return found;
}

}  // namespace kesto::platform
