/*
 * Polls the default GLib context against a steady-clock deadline.
 */
#include "support/main_loop_pump.h"

#include <glib.h>

#include <thread>

namespace kesto::test {

bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        // Does not block, so the deadline is checked even when no event arrives.
        if (!g_main_context_iteration(nullptr, FALSE))
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

void PumpFor(std::chrono::milliseconds time) {
    const auto deadline = std::chrono::steady_clock::now() + time;
    // The spare second lets the predicate end the wait: 50 ms gets a limit of 1050.
    PumpUntil([&] { return std::chrono::steady_clock::now() >= deadline; }, time + std::chrono::seconds(1));
}

}  // namespace kesto::test
