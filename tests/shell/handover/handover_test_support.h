#pragma once
// Helpers of the hand-over tests: private names for the shared block, a private runtime
// folder for the single-instance socket and lock, one-key-install arguments and a recording
// stand-in for the download manager.

#include <optional>
#include <string>
#include <vector>

#include "foundation/records/download_task_info.h"
#include "shell/app/command_line_arguments.h"
#include "shell/app/shared_command_line.h"
#include "support/temp_dirs.h"

namespace kesto::shell::test {

// The program's block names with a suffix of this test alone; removed again at the end.
class PrivateBlock {
public:
    PrivateBlock();
    ~PrivateBlock();
    PrivateBlock(const PrivateBlock&) = delete;
    PrivateBlock& operator=(const PrivateBlock&) = delete;

    const CommandLineBlockNames& names() const { return names_; }
    const std::string& suffix() const { return suffix_; }
    // The block's bytes as they are in shared memory; nullopt when there is none.
    std::optional<std::vector<unsigned char>> Bytes() const;
    // Whether the named mutex exists.
    bool MutexExists() const;
    // Puts `bytes` into the block as a writer of this user would.
    void Put(const std::vector<unsigned char>& bytes) const;

private:
    std::string suffix_;
    CommandLineBlockNames names_;
};

// Points XDG_RUNTIME_DIR at a private 0700 folder while the object lives.
class PrivateRuntime {
public:
    PrivateRuntime();
    ~PrivateRuntime();
    PrivateRuntime(const PrivateRuntime&) = delete;
    PrivateRuntime& operator=(const PrivateRuntime&) = delete;

    std::string folder() const { return (dir_.path() / "run").string(); }

private:
    kesto::test::TempDir dir_;
    std::optional<std::string> saved_;
};

// "url=<scheme>://<Base64 of rest>".
std::wstring OneKeyArgument(const std::string& rest, const std::string& scheme = "kestoinstall");

// Keeps a copy of every task it is given.
struct RecordingDownloads {
    std::vector<DownloadTaskInfo> tasks;
    DownloadStarter Starter() {
        return [this](DownloadTaskInfo& task) { tasks.push_back(task); };
    }
};

}  // namespace kesto::shell::test
