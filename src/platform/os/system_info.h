#pragma once
// Facts about the machine the program runs on.

#include <string>

namespace kesto::platform {

// The machine name the kernel reports (uname), for example "x86_64" or "aarch64".
std::string MachineName();

// True when the kernel runs on a 64-bit processor architecture.
bool IsMachine64Bit();

// The system's message for an errno value.
std::string SystemErrorText(int code);

}  // namespace kesto::platform
