#pragma once
// A process table for tests: a list of made-up processes; Terminate removes one and records it.
// Tests that end processes by name use this table and never touch the machine's processes.

#include <memory>
#include <mutex>
#include <vector>

#include "platform/os/process_table.h"

namespace kesto::test {

class FakeProcessTable : public platform::IProcessTable {
public:
    // Adds a process running `executable` and returns its made-up pid.
    pid_t Add(const std::filesystem::path& executable);
    std::vector<platform::ProcessEntry> List() override;
    bool Terminate(const platform::ProcessEntry& process) override;
    std::vector<pid_t> Terminated() const;

private:
    mutable std::mutex mutex_;
    std::vector<platform::ProcessEntry> entries_;
    std::vector<pid_t> terminated_;
    pid_t next_ = 1000;
};

// Installs a fake table as the process-wide table for the lifetime of the object.
class ScopedFakeProcessTable {
public:
    ScopedFakeProcessTable();
    ~ScopedFakeProcessTable();
    ScopedFakeProcessTable(const ScopedFakeProcessTable&) = delete;
    ScopedFakeProcessTable& operator=(const ScopedFakeProcessTable&) = delete;
    FakeProcessTable& table() { return *table_; }

private:
    std::shared_ptr<FakeProcessTable> table_;
    std::shared_ptr<platform::IProcessTable> previous_;
};

}  // namespace kesto::test
