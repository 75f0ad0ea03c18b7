#pragma once
// Runs the GTK (GLib) main context of the calling thread until something happened, for tests and
// benchmarks with real windows and browsers.

#include <chrono>
#include <functional>

namespace kesto::test {

// Runs the default main context until `done` holds or the time is up; answers `done()`.
bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(20));
// Runs the default main context for a while.
void PumpFor(std::chrono::milliseconds time);

}  // namespace kesto::test
