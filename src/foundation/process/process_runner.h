#pragma once
// Running the program's tool programs (the APK badging reader, the driver-package installer, the
// adb copy) without a window. A command is an argument vector: argv[0] is the program (a path,
// or a name looked up on PATH), the rest are its arguments, passed unchanged; nothing goes
// through a shell. Text is wide here and UTF-8 at the system call.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kesto {

using CommandLine = std::vector<std::wstring>;

// Runs the program and waits for its end (or the optional time-out, after which it is killed with
// every program it started: its process group).
// true with the exit code when it ran to its end; false when it could not start or timed out
// (the exit code is then untouched).
bool RunProcessAndWait(const CommandLine& command, std::uint32_t& exitCode,
                       std::optional<std::chrono::milliseconds> timeout = std::nullopt);

// Runs the program with its standard output on a pipe, read while it runs, and returns the
// output converted from UTF-8 (undecodable bytes become '?', so the text is never longer than the
// bytes read): the first `keepBytes` bytes, the rest read and dropped (then the last, possibly
// cut, line is left out). false when it could not start, timed out or was stopped (`stop`, asked
// every 50 ms, said so; the output is then untouched).
bool RunProcessAndReadOutput(const CommandLine& command, std::wstring& output,
                             std::optional<std::chrono::milliseconds> timeout = std::nullopt,
                             std::size_t keepBytes = static_cast<std::size_t>(-1),
                             const std::function<bool()>& stop = {});

// Starts the program and returns at once without waiting; the child is reaped when it ends.
bool StartProcess(const CommandLine& command);

}  // namespace kesto
