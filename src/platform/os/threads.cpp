/*
 * Keeps a count of running loose threads under one mutex and wraps the pthread calls for thread
 * names. A ticket raises the count when taken and lowers it when its last copy goes; the drop to
 * zero wakes whoever waits in WaitForLooseThreads, on which EndLooseThreads builds.
 */
#include "platform/os/threads.h"

#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <mutex>

#include "platform/os/log.h"

namespace kesto::platform {
namespace {

struct LooseThreads {
    std::mutex mutex;
    std::condition_variable ended;
    int running = 0;
};

// Never destroyed: a loose thread may end while exit runs.
LooseThreads& Loose() {
    static auto* loose = new LooseThreads;
    return *loose;
}

}  // namespace

namespace internal {

std::shared_ptr<void> TakeLooseThreadTicket() {
    LooseThreads& loose = Loose();
    {
        std::lock_guard<std::mutex> lock(loose.mutex);
        ++loose.running;
    }
    // The pointer owns nothing: its deleter only counts down, once for all copies together.
    return std::shared_ptr<void>(&loose, [](void* counted) {
        auto* threads = static_cast<LooseThreads*>(counted);
        std::lock_guard<std::mutex> lock(threads->mutex);
        if (--threads->running == 0) threads->ended.notify_all();
    });
}

}  // namespace internal

int LooseThreadsRunning() {
    LooseThreads& loose = Loose();
    std::lock_guard<std::mutex> lock(loose.mutex);
    return loose.running;
}

bool WaitForLooseThreads(std::chrono::milliseconds limit) {
    LooseThreads& loose = Loose();
    std::unique_lock<std::mutex> lock(loose.mutex);
    // At the time limit this returns the condition's value at that moment.
    return loose.ended.wait_for(lock, limit, [&] { return loose.running == 0; });
}

void EndLooseThreads(int exitCode, std::chrono::milliseconds limit) {
    if (WaitForLooseThreads(limit)) return;
    KLOG_INFO("%d threads still run at the program's end: the process ends without destroying its objects",
              LooseThreadsRunning());
    // _exit runs no exit handlers or static destructors and flushes no streams, hence the flush
    // before it.
    std::fflush(nullptr);
    _exit(exitCode);
}

std::string ThreadNameFor(std::string_view name) {
    if (name.size() <= kMaxThreadNameBytes) return std::string(name);
    // name[cut] is the first byte dropped. With 14 ASCII letters and a two-byte character,
    // name[15] is a continuation byte, so the cut moves to 14 and the whole character goes.
    std::size_t cut = kMaxThreadNameBytes;
    // Step back over continuation bytes so the cut falls on a character boundary.
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    return std::string(name.substr(0, cut));
}

bool SetThreadName(pthread_t thread, std::string_view name) {
    return pthread_setname_np(thread, ThreadNameFor(name).c_str()) == 0;
}

bool SetCurrentThreadName(std::string_view name) { return SetThreadName(pthread_self(), name); }

std::string GetThreadName(pthread_t thread) {
    char buffer[kMaxThreadNameBytes + 1] = {};
    if (pthread_getname_np(thread, buffer, sizeof(buffer)) != 0) return {};
    return buffer;
}

}  // namespace kesto::platform
