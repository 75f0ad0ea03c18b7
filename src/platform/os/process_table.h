#pragma once
// The running processes of the current user, as the program needs them to find and end its own
// tools and other tools' adb servers. Processes are told apart by their executable path (from
// /proc/<pid>/exe), never by the kernel's 15-byte command name. Tests replace the table with a
// fake through SetProcessTable, so they never end real processes.

#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace kesto::platform {

struct ProcessEntry {
    pid_t pid = 0;
    std::filesystem::path executable;  // absolute path of the running program
    std::string imageName;             // the executable's file name
};

class IProcessTable {
public:
    virtual ~IProcessTable() = default;
    // The processes of the current user whose executable can be read.
    virtual std::vector<ProcessEntry> List() = 0;
    // Ends the process at once (like a forced termination), but only while its pid still belongs to
    // the same executable; false when it is gone, belongs to something else or cannot be ended.
    virtual bool Terminate(const ProcessEntry& process) = 0;
};

// The table over /proc.
class ProcProcessTable : public IProcessTable {
public:
    explicit ProcProcessTable(std::filesystem::path procRoot = "/proc");
    std::vector<ProcessEntry> List() override;
    bool Terminate(const ProcessEntry& process) override;

private:
    std::filesystem::path procRoot_;
};

// The process-wide table (a ProcProcessTable unless replaced).
IProcessTable& ProcessTable();
// The process-wide table as an object of its own: the replacement, or a table over /proc that
// belongs to the caller (and so outlives the process-wide one).
std::shared_ptr<IProcessTable> SharedProcessTable();
// Replaces the process-wide table (null restores /proc); returns the previous replacement.
std::shared_ptr<IProcessTable> SetProcessTable(std::shared_ptr<IProcessTable> table);

// The processes whose executable is this file (compared after resolving links).
std::vector<ProcessEntry> FindProcessesByExecutable(IProcessTable& table, const std::filesystem::path& executable);
// The processes whose image name equals one of the names, ignoring ASCII case.
std::vector<ProcessEntry> FindProcessesByImageName(IProcessTable& table, const std::vector<std::string>& names);

}  // namespace kesto::platform
