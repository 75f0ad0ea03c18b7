// CApkImpl against a stand-in for the adb tool in a private program folder: outputs the real tool
// cannot be made to print, a tool that never ends, and what the tool is given.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <future>
#include <sstream>
#include <thread>

#include "apkutils/apk_impl.h"
#include "apkutils/status_recorder.h"
#include "platform/os/encoding.h"
#include "support/program_copy.h"
#include "support/temp_dirs.h"
#include "support/wait_until.h"

namespace kesto::apkutils {
namespace {

namespace fs = std::filesystem;
using Statuses = std::vector<std::pair<int, std::wstring>>;

// The stand-in logs its arguments (one a line, "--" after each run) and prints devices.out for
// "devices"; for an install it prints install.out, then 10 MB with "big", or never ends with "hang".
constexpr const char* kToolScript = R"(#!/bin/sh
dir=$(dirname "$0")
{ printf '%s\n' "$@"; echo --; } >> "$dir/args.log"
if [ "$3" = devices ]; then cat "$dir/devices.out"; exit 0; fi
[ -f "$dir/hang" ] && exec sleep 600
cat "$dir/install.out"
[ -f "$dir/big" ] && head -c 10485760 /dev/zero
exit 0
)";

// The script stands where CApkImpl looks for its adb tool, and the private home takes the APK
// copies. Tests steer the script by writing files beside it with Put, before the run that should
// see them, and read its log through Args.
class ApkImplToolTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(tools());
        // The stream must be closed before the script is run, since Linux refuses to execute a
        // file that is open for writing. The permissions then add the execute bit.
        std::ofstream(tools() / "kestotool") << kToolScript;
        fs::permissions(tools() / "kestotool", fs::perms::owner_all);
        // One ready phone is the default, so tests that are not about the listing get as far as
        // the install. There is no default install.out.
        Put("devices.out", "List of devices attached\n0123ABCD\tdevice\n\n");
        std::ofstream(apk, std::ios::binary) << "APK bytes";
    }
    fs::path tools() const { return program / "AndroidInterface"; }
    void Put(const std::string& name, const std::string& text) { std::ofstream(tools() / name) << text; }
    // Before the tool's first run there is no log and the result is empty, so a test can poll this
    // while it waits.
    std::string Args() {
        std::ifstream in(tools() / "args.log");
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    fs::path CopyFolder() const { return home.dataHome() / "KestoPCAssistant" / "P2" / "tmp" / "file"; }

    test::TempHome home;
    test::ProgramDirCopy program{"log4cpp.properties"};
    test::TempDir dir;
    // The space and quotes would split or end a word if a shell read the command. The initialiser
    // uses dir, which must therefore stay declared above.
    fs::path apk = dir / "a b \"c\".apk";
    StatusRecorder recorder;
};

TEST_F(ApkImplToolTest, InstallOutcomesFromTheToolsOutput) {
    struct Case {
        const char* name;
        std::string devices, install;
        bool big;
        Statuses statuses;
    };
    // Ten megabytes are far more than a pipe holds, so that row passes only if the output is read
    // to its end; otherwise the tool would block while writing. In the last row the listing yields
    // no serial, so the "Success" in install.out is never asked for.
    const Case cases[] = {
        {"success", "List of devices attached\n0123ABCD\tdevice\n\n", "Success\n", false,
         {{kApkInstalling, L""}, {kApkInstalled, L""}}},
        {"ten megabytes after the answer", "List of devices attached\nx\tdevice\n", "Success\n", true,
         {{kApkInstalling, L""}, {kApkInstalled, L""}}},
        {"failure without brackets", "List of devices attached\nx\tdevice\n", "Failure\n", false,
         {{kApkInstalling, L""}, {kApkInstallFailed, L""}}},
        {"neither word", "List of devices attached\nx\tdevice\n", "adb: error\n", false,
         {{kApkInstalling, L""}, {kApkInstallFailed, L"Unkown error."}}},
        {"devices without a line end", "List of devices attached\n0123ABCD\tdevice", "Success\n", false,
         {{kApkNoDevice, L""}}},
    };
    for (const Case& c : cases) {
        Put("devices.out", c.devices);
        Put("install.out", c.install);
        // The marker file outlives its row, so it has to be removed for the next one.
        if (c.big) Put("big", "");
        else fs::remove(tools() / "big");
        StatusRecorder sink;
        CApkImpl impl(platform::WideFromPath(apk), sink);
        EXPECT_EQ(impl.InstallApk(L""), c.statuses.back().first == kApkInstalled) << c.name;
        EXPECT_EQ(sink.Statuses(), c.statuses) << c.name;
    }
}

TEST_F(ApkImplToolTest, TheToolGetsOneArgumentPerWordAndAPrivateCopy) {
    Put("install.out", "Success\n");
    // Declared outside the block so that the path is still known after the worker is destroyed at
    // the closing brace.
    fs::path copy;
    {
        CApkImpl impl(platform::WideFromPath(apk), recorder);
        // A shell would act on the quotes and the semicolon; the serial has to arrive unchanged as
        // one argument.
        ASSERT_TRUE(impl.InstallApk(L"serial \"quoted\"; rm -rf x"));
        std::istringstream lines(Args());
        std::vector<std::string> args;
        for (std::string line; std::getline(lines, line);) args.push_back(line);
        // Two runs make twelve lines: -P, port, devices and -- at 0 to 3, then -P, port, -s,
        // serial, install, -r, copy and -- at 4 to 11.
        ASSERT_EQ(args.size(), 12u) << Args();
        EXPECT_EQ(args[0], "-P");
        EXPECT_EQ(args[2], "devices");
        EXPECT_EQ(std::vector<std::string>(args.begin() + 6, args.begin() + 10),
                  (std::vector<std::string>{"-s", "serial \"quoted\"; rm -rf x", "install", "-r"}));
        copy = args[10];
        EXPECT_EQ(copy.parent_path(), CopyFolder());
        EXPECT_EQ(copy.extension(), ".apk");
        EXPECT_EQ(fs::status(copy).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
        std::ifstream in(copy, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "APK bytes");
    }
    EXPECT_FALSE(fs::exists(copy)) << "the copy goes with the worker";
}

TEST_F(ApkImplToolTest, TwoInstallsNeverShareACopy) {
    Put("install.out", "Success\n");
    CApkImpl impl(platform::WideFromPath(apk), recorder);
    auto first = impl.CopyApkToTemp(impl.apkPath());
    auto second = impl.CopyApkToTemp(impl.apkPath());
    ASSERT_TRUE(first && second);
    // The source is the same both times, so the names cannot come from the APK's own name alone.
    EXPECT_NE(*first, *second);
    EXPECT_FALSE(impl.CopyApkToTemp(L"/nonexistent/x.apk"));
}

TEST_F(ApkImplToolTest, CancelEndsTheToolAndASecondInstallIsRefusedMeanwhile) {
    Put("hang", "");
    CApkImpl impl(platform::WideFromPath(apk), recorder);
    // InstallApk blocks until the tool ends, so it needs its own thread. The future is declared
    // after impl and its destructor waits for that thread, so impl outlives the call.
    auto running = std::async(std::launch::async, [&] { return impl.InstallApk(L""); });
    ASSERT_EQ(recorder.Statuses(1).size(), 1u);  // installing: the tool is being started
    EXPECT_TRUE(impl.IsInstalling());
    EXPECT_FALSE(impl.InstallApk(L""));
    // Let the install's tool run begin, then end it.
    test::WaitUntil([&] { return Args().find("install") != std::string::npos; }, std::chrono::seconds(5),
                    std::chrono::milliseconds(10));
    // The script writes its log before it reaches the sleep, so the pause gives it time to get
    // there.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(impl.Cancel());
    // The script would sleep for 600 seconds, so being ready within 30 shows that Cancel ended it.
    ASSERT_EQ(running.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_FALSE(running.get());
    // The hanging script never prints install.out, so the output holds neither deciding word and
    // the fallback reason applies.
    EXPECT_EQ(recorder.Statuses(2).back(), std::make_pair(int(kApkInstallFailed), std::wstring(L"Unkown error.")));
    EXPECT_FALSE(impl.IsInstalling());
}

TEST_F(ApkImplToolTest, AMissingToolFailsQuietly) {
    fs::remove(tools() / "kestotool");
    CApkImpl impl(platform::WideFromPath(apk), recorder);
    EXPECT_FALSE(impl.InstallApk(L""));
    // A tool that cannot be started is kept apart from a listing without phones, which would
    // report kApkNoDevice.
    EXPECT_TRUE(recorder.Statuses().empty());
    std::wstring reason = L"x";
    EXPECT_FALSE(impl.AdbInstall(L"", L"", reason));
    // The old text is cleared, and the fallback reason is not used because there was no output to
    // judge.
    EXPECT_EQ(reason, L"");
}

}  // namespace
}  // namespace kesto::apkutils
