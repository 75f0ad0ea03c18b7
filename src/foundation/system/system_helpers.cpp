/*
 * Turns a Windows version record into a long name or a short key, and passes a few other requests
 * on to the platform layer: machine word size, error texts for the log and thread names. The
 * functions share no state and can be called in any order.
 */
#include "foundation/system/system_helpers.h"

#include "foundation/log.h"
#include "foundation/text/text_convert.h"
#include "platform/os/system_info.h"
#include "platform/os/threads.h"

namespace kesto {
namespace {

// Both pointers refer to string literals, so copies stay valid after Lookup returns.
struct VersionName {
    const char* shortKey;
    const char* longName;
};

// Within majors 4 to 6 an unlisted minor gives nothing, so 6.2 has no name, while any other major,
// such as 10, gets the generic "Windows".
std::optional<VersionName> Lookup(const WindowsVersion& v) {
    switch (v.major) {
        case 4:
            if (v.minor == 0)
                return v.ntPlatform ? VersionName{"winnt", "Microsoft Windows NT 4.0"}
                                    : VersionName{"win95", "Microsoft Windows 95"};
            if (v.minor == 10) return VersionName{"win98", "Microsoft Windows 98"};
            if (v.minor == 90) return VersionName{"winme", "Microsoft Windows Me"};
            return std::nullopt;
        case 5:
            if (v.minor == 0) return VersionName{"win2k", "Microsoft Windows 2000"};
            if (v.minor == 1) return VersionName{"winxp", "Microsoft Windows XP"};
            if (v.minor == 2) {
                // Version 5.2 is shared by a 64-bit workstation and the servers, so the
                // workstation is picked out before the server names are considered.
                if (v.workstation && v.amd64)
                    return VersionName{"winxp", "Microsoft Windows XP Professional x64 Edition"};
                if (v.serverR2) return VersionName{"winserver2k3", "Microsoft Windows Server 2003 R2"};
                return VersionName{"winserver2k3", "Microsoft Windows Server 2003"};
            }
            return std::nullopt;
        case 6:
            if (v.minor == 0)
                return v.workstation ? VersionName{"winvista", "Microsoft Windows Vista"}
                                     : VersionName{"winserver2k8", "Microsoft Windows Server 2008"};
            if (v.minor == 1)
                return v.workstation ? VersionName{"win7", "Microsoft Windows 7"}
                                     : VersionName{"win2k8", "Microsoft Windows Server 2008 R2"};
            return std::nullopt;
        default:
            return VersionName{"win", "Windows"};
    }
}

}  // namespace

bool Is64BitWindows() { return platform::IsMachine64Bit(); }

std::optional<std::string> WindowsVersionName(const WindowsVersion& version, bool shortKey) {
    auto name = Lookup(version);
    if (!name) return std::nullopt;
    return std::string(shortKey ? name->shortKey : name->longName);
}

void GetOsVersionName(std::string& /*out*/, bool /*shortKey*/) {}

void LogWin32Error(unsigned long code, std::wstring_view operation) {
    std::string message = platform::SystemErrorText(static_cast<int>(code));
    // The format takes narrow strings, so the operation is converted first; the temporary lives
    // until the log call has finished.
    KLOG_DEBUG("%s failed with error %d: %s", UnicodeToUtf8(operation).c_str(), static_cast<int>(code),
               message.c_str());
}

void SetDebuggerThreadName(pthread_t thread, const std::string& name) {
    platform::SetThreadName(thread, AnsiToUtf8(name));
}

}  // namespace kesto
