#pragma once
// What the program says about a crash: one error log line describing the exception code, and the
// crash report (error code 201) to the assistant server. The codes are those the crash handler
// gives the signals (platform/os/crash_handler.h).

#include <cstdint>
#include <string>

namespace kesto::shell {

// The error code of the crash report.
inline constexpr int32_t kCrashReportCode = 201;

// The description format of `code` (one "%x" for the code, ending in "\n").
const char* ExceptionCodeFormat(uint32_t code);

// "kesto crash, the error code is: " and the code as a signed 32-bit decimal number.
std::string CrashReportText(uint32_t code);

// Logs the description at error level, reports the crash and returns 1.
int DescribeExceptionCode(uint32_t code);

}  // namespace kesto::shell
