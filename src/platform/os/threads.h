#pragma once
// Thread names shown by debuggers, top and /proc/<pid>/task/<tid>/comm.

#include <pthread.h>

#include <string>
#include <string_view>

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

}  // namespace kesto::platform
