#pragma once
// Questions about the system, error logging and thread naming.

#include <pthread.h>

#include <optional>
#include <string>
#include <string_view>

namespace kesto {

// True when the machine runs a 64-bit processor architecture.
bool Is64BitWindows();

// A Windows version as the servers know it, described by the numbers of the version record.
struct WindowsVersion {
    unsigned major = 0;
    unsigned minor = 0;
    bool ntPlatform = true;   // 4.0 only: NT rather than the 9x family
    bool workstation = true;  // workstation rather than server product
    bool amd64 = false;       // processor architecture AMD64 (5.2 only)
    bool serverR2 = false;    // 5.2 only: Server 2003 R2
};

// The short key ("win7") or long name ("Microsoft Windows 7") of a version; std::nullopt for a
// version the table does not know (for example 6.2).
std::optional<std::string> WindowsVersionName(const WindowsVersion& version, bool shortKey);

// Writes the running system's version name into `out`. This system is not Windows, so there is
// no version of the table to report and `out` is left as the caller passed it.
void GetOsVersionName(std::string& out, bool shortKey);

// Logs "<operation> failed with error <code>: <message>" at debug priority, the message being
// the system's text for the error number `code`.
void LogWin32Error(unsigned long code, std::wstring_view operation);

// Sockets need no per-thread preparation here; kept so that worker threads keep one start-up.
inline void InitMfcSocketThreadState() {}

// Names a thread for debuggers and process lists (at most 15 bytes are kept).
void SetDebuggerThreadName(pthread_t thread, const std::string& name);

}  // namespace kesto
