/*
 * Polls a condition on the calling thread, testing it before the clock so that even a zero limit
 * gives it one look.
 */
#include "support/wait_until.h"

#include <thread>

namespace kesto::test {

bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit,
               std::chrono::milliseconds step) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(step);
    }
    return true;
}

}  // namespace kesto::test
