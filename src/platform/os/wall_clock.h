#pragma once
// The wall clock behind dates and names the program shows or writes (export file names, "today"
// in lists): the system clock unless a test installs its own. Timers and time-outs keep their
// own clocks (the UI kit's, steady clocks) and never read this one.

#include <chrono>
#include <functional>

namespace kesto::platform {

using WallTime = std::chrono::system_clock::time_point;

WallTime WallClockNow();
// Installs a clock (an empty function puts the system clock back). Callable from any thread.
void SetWallClock(std::function<WallTime()> clock);

}  // namespace kesto::platform
