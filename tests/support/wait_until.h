#pragma once
// The bounded wait of the tests on a plain thread: a condition looked at now and then until it
// holds or the time is up. A condition may do a step of work itself (pump a queue, say); tests that
// must run a UI loop meanwhile use RunUntil (support/gui_support.h) or, for the main context
// alone, PumpUntil (support/main_loop_pump.h).

#include <chrono>
#include <functional>

namespace kesto::test {

// Looks at `done` every `step` until it holds; false when `limit` passed first.
bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit,
               std::chrono::milliseconds step = std::chrono::milliseconds(100));

}  // namespace kesto::test
