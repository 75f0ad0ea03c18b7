#pragma once
// Thread names shown by debuggers, top and /proc/<pid>/task/<tid>/comm; and the count of the
// threads that nobody joins, which the program's end waits for.

#include <pthread.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

namespace kesto::platform {

// The kernel keeps at most 15 bytes of a thread name: longer names are cut there, never inside
// a UTF-8 sequence.
constexpr std::size_t kMaxThreadNameBytes = 15;

std::string ThreadNameFor(std::string_view name);

// Names `thread` (ThreadNameFor(name)); false when the system refuses.
bool SetThreadName(pthread_t thread, std::string_view name);
bool SetCurrentThreadName(std::string_view name);

// The name of `thread` as the system keeps it; empty when it cannot be read.
std::string GetThreadName(pthread_t thread);

// Loose threads: threads that their starter does not join, because it may be gone before they end
// (a window whose worker waits on the phone, a job that outlives its page). Each counts from the
// moment its work is wrapped until that work has run and what it held is gone (or until the work
// is dropped unrun), so that the program's end can wait for them before exit destroys the static
// objects they may use (EndLooseThreads).
namespace internal {
// Counts one loose thread until the last copy of the answer goes.
std::shared_ptr<void> TakeLooseThreadTicket();
}  // namespace internal

// `work` wrapped to count as a loose thread: for a thread its caller starts itself (a member
// std::thread detached later, a boost::thread). Copyable when `work` is.
template <class Work>
class CountedWork {
public:
    explicit CountedWork(Work work) : work_(std::move(work)), ticket_(internal::TakeLooseThreadTicket()) {}
    void operator()() {
        if (!work_) return;
        (*work_)();
        work_.reset();  // what the work holds goes before the count says it has ended
        ticket_.reset();
    }

private:
    std::optional<Work> work_;
    std::shared_ptr<void> ticket_;
};

// Starts `work` on a counted thread of its own that nobody joins.
template <class Work>
void StartLooseThread(Work work) {
    std::thread(CountedWork<Work>(std::move(work))).detach();
}

// How long the program's end waits for its loose threads: the close has ended the links, requests
// and servers they may wait on by then.
inline constexpr std::chrono::milliseconds kLooseThreadsPatience{2000};

// The loose threads running now.
int LooseThreadsRunning();
// Waits until no loose thread runs, `limit` at most; true when none runs.
bool WaitForLooseThreads(std::chrono::milliseconds limit);
// The program's last step: returns once no loose thread runs (waiting `limit` at most). When some
// still run then, it says so in the log and ends the process at once with `exitCode`, standard
// streams flushed, so that exit never destroys objects a running thread may use.
void EndLooseThreads(int exitCode, std::chrono::milliseconds limit);

}  // namespace kesto::platform
