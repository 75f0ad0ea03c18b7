/*
 * Hands out the current time from a replaceable clock guarded by a mutex.
 */
#include "platform/os/wall_clock.h"

#include <mutex>
#include <utility>

namespace kesto::platform {

namespace {
std::mutex g_clockLock;
std::function<WallTime()> g_clock;
}  // namespace

WallTime WallClockNow() {
    // The copy is called after the lock is released, so a clock may itself call SetWallClock
    // without deadlock.
    std::function<WallTime()> clock;
    {
        std::lock_guard<std::mutex> guard(g_clockLock);
        clock = g_clock;
    }
    return clock ? clock() : std::chrono::system_clock::now();
}

void SetWallClock(std::function<WallTime()> clock) {
    std::lock_guard<std::mutex> guard(g_clockLock);
    g_clock = std::move(clock);
}

}  // namespace kesto::platform
