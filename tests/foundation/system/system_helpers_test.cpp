/*
 * Tests small system helpers: naming Windows versions, logging a system error and naming a thread.
 * The version table is checked with made-up version records, so it doesn't depend on the host,
 * while the logging and thread tests work on a real log file and a live thread.
 */
#include "foundation/system/system_helpers.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <future>
#include <thread>

#include "foundation/logging/logger.h"
#include "platform/os/files.h"
#include "platform/os/threads.h"
#include "support/temp_dirs.h"

namespace kesto {
namespace {

TEST(OsVersionName, KnownVersionsAndTheirKeys) {
    struct Case {
        WindowsVersion version;
        const char* key;   // nullptr: unknown, output untouched
        const char* name;
    };
    // Flags left out take the struct's defaults. The numbers alone don't settle the name: 5.2 is
    // XP x64, Server 2003 R2 or Server 2003 depending on the flags, and 4.0 is NT or 95.
    const Case cases[] = {
        {{4, 0, true}, "winnt", "Microsoft Windows NT 4.0"},
        {{4, 0, false}, "win95", "Microsoft Windows 95"},
        {{4, 10}, "win98", "Microsoft Windows 98"},
        {{4, 90}, "winme", "Microsoft Windows Me"},
        {{5, 0}, "win2k", "Microsoft Windows 2000"},
        {{5, 1}, "winxp", "Microsoft Windows XP"},
        {{5, 2, true, true, true}, "winxp", "Microsoft Windows XP Professional x64 Edition"},
        {{5, 2, true, false, false, true}, "winserver2k3", "Microsoft Windows Server 2003 R2"},
        {{5, 2, true, false}, "winserver2k3", "Microsoft Windows Server 2003"},
        {{6, 0, true, true}, "winvista", "Microsoft Windows Vista"},
        {{6, 0, true, false}, "winserver2k8", "Microsoft Windows Server 2008"},
        {{6, 1, true, true}, "win7", "Microsoft Windows 7"},
        {{6, 1, true, false}, "win2k8", "Microsoft Windows Server 2008 R2"},
        {{10, 0}, "win", "Windows"},
        {{6, 2}, nullptr, nullptr},
        {{6, 3}, nullptr, nullptr},
        {{5, 3}, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        // The second argument picks the short key (true) or the display name (false); an unknown
        // version gives neither.
        auto key = WindowsVersionName(c.version, true);
        auto name = WindowsVersionName(c.version, false);
        const std::string label = std::to_string(c.version.major) + "." + std::to_string(c.version.minor);
        if (c.key == nullptr) {
            EXPECT_FALSE(key) << label;
            EXPECT_FALSE(name) << label;
        } else {
            EXPECT_EQ(key, c.key) << label;
            EXPECT_EQ(name, c.name) << label;
        }
    }
    std::string out = "caller's text";
    GetOsVersionName(out, true);
    EXPECT_EQ(out, "caller's text");
}

TEST(SystemHelpers, LogWin32ErrorWritesOperationCodeAndMessage) {
    test::TempDir dir;
    // The temporary stream closes at the end of this statement, so the settings are on disk before
    // InitLogger reads them.
    std::ofstream(dir / "log.properties") << "log4cpp.rootCategory=DEBUG, A\n"
                                          << "log4cpp.appender.A=FileAppender\n"
                                          << "log4cpp.appender.A.fileName=errors.log\n"
                                          << "log4cpp.appender.A.layout=PatternLayout\n"
                                          << "log4cpp.appender.A.layout.ConversionPattern=%m%n\n";
    ASSERT_TRUE(InitLogger((dir / "log.properties").string()));
    LogWin32Error(ENOENT, L"DriverInstall");
    // Shut down before reading, so that the log file is complete.
    ShutdownLogger();
    EXPECT_EQ(platform::ReadRegularFile(dir / "errors.log", 64 << 20),
              "DriverInstall failed with error 2: No such file or directory\n");
}

TEST(SystemHelpers, SetDebuggerThreadNameNamesTheGivenThread) {
    // The promise keeps the worker alive while it is named and read back; without set_value before
    // join, the test would hang.
    std::promise<void> done;
    std::thread worker([finished = done.get_future()] { finished.wait(); });
    SetDebuggerThreadName(worker.native_handle(), "io_service_thread");
    // Linux keeps at most 15 characters of a thread name, so the 17 given lose their last two.
    EXPECT_EQ(platform::GetThreadName(worker.native_handle()), "io_service_thre");
    done.set_value();
    worker.join();
    // A 64-bit process implies a 64-bit system; a 32-bit one proves nothing, so it is not checked.
    if (sizeof(void*) == 8) {
        EXPECT_TRUE(Is64BitWindows());
    }
}

}  // namespace
}  // namespace kesto
