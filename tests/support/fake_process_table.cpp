/*
 * Keeps made-up processes in a list behind a mutex, so a test and the code under test may use it
 * from different threads, and swaps that list in as the process-wide table for a scope.
 */
#include "support/fake_process_table.h"

#include <algorithm>

namespace kesto::test {

pid_t FakeProcessTable::Add(const std::filesystem::path& executable) {
    std::lock_guard lock(mutex_);
    pid_t pid = next_++;
    entries_.push_back({pid, executable, executable.filename().string()});
    return pid;
}

std::vector<platform::ProcessEntry> FakeProcessTable::List() {
    std::lock_guard lock(mutex_);
    return entries_;
}

// Both pid and executable must match, so an entry with the right pid but another path is left
// alone and gives false, as does a second call for the same process.
bool FakeProcessTable::Terminate(const platform::ProcessEntry& process) {
    std::lock_guard lock(mutex_);
    auto it = std::find_if(entries_.begin(), entries_.end(), [&](const platform::ProcessEntry& e) {
        return e.pid == process.pid && e.executable == process.executable;
    });
    if (it == entries_.end()) return false;
    terminated_.push_back(it->pid);
    entries_.erase(it);
    return true;
}

std::vector<pid_t> FakeProcessTable::Terminated() const {
    std::lock_guard lock(mutex_);
    return terminated_;
}

// table_ is declared before previous_ and so is ready when it is installed. Nested scopes must end
// in reverse order to restore the right table.
ScopedFakeProcessTable::ScopedFakeProcessTable()
    : table_(std::make_shared<FakeProcessTable>()), previous_(platform::SetProcessTable(table_)) {}

ScopedFakeProcessTable::~ScopedFakeProcessTable() { platform::SetProcessTable(previous_); }

}  // namespace kesto::test
