// Package and file operations against the fake adb server.

#include <gtest/gtest.h>

#include <boost/thread/thread.hpp>
#include <fstream>
#include <future>
#include <set>
#include <string>
#include <vector>

#include "connection/adb/adb_client.h"
#include "connection/adb/adb_server_port.h"
#include "connection/adb/adb_shell_text.h"
#include "support/fake_adb_server.h"
#include "support/temp_dirs.h"

namespace kesto::connection {
namespace {

using test::FakeAdbServer;

// Checks the exact requests the adb client sends and how it reads the answers, against a scripted
// server. SetUp points the client at the fixture's own server. A test therefore registers answers
// with On or OnPrefix first, then runs a CAdb or a free function, and last compares the result,
// the code and the recorded requests. The name and quoting checks at the top need no server. The
// two closing tests run client calls on an interrupted boost thread and read the outcome once that
// thread has ended.
class AdbPackageOps : public ::testing::Test {
protected:
    void SetUp() override { SetAdbServerPort(server_.port()); }

    // The temporary stream is destroyed at the end of its statement, which flushes and closes the
    // file, so the bytes can be read back before the path is returned. Writing the same name again
    // replaces the content, which the push test relies on for each size.
    std::wstring WriteFile(const std::string& name, const std::string& bytes) {
        auto path = dir_ / name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path.wstring();
    }
    // Leaves out transport selection and sync requests and keeps the recorded order. Entries keep
    // their "shell:" prefix, so expected strings must carry it too.
    std::vector<std::string> ShellRequests() const {
        std::vector<std::string> shell;
        for (const auto& r : server_.Requests())
            if (r.rfind("shell:", 0) == 0) shell.push_back(r);
        return shell;
    }

    FakeAdbServer server_;
    test::TempDir dir_;
};

TEST(AdbShellText, ChecksNamesAndQuotesPaths) {
    struct NameCase {
        std::wstring name;
        bool package;
        bool component;
        bool action;
    };
    // A package name needs at least one dot, no empty part and no part that starts with a digit.
    // An action name is looser: "kesto", "com..kesto" and "com.1kesto" all pass. A component needs
    // text on both sides of the slash. Shell characters, spaces and the empty name fail all three
    // checks.
    const NameCase names[] = {
        {L"com.zorvik.kesto", true, false, true},
        {L"com.zorvik.kesto/.KestoHomeActivity", false, true, false},
        {L"com.zorvik.kesto/com.zorvik.kesto.Home$Inner", false, true, false},
        {L"com.zorvik.kesto.receiver.START_SERVER", true, false, true},
        {L"a.b_1.C2", true, false, true},
        {L"kesto", false, false, true},
        {L"com..kesto", false, false, true},
        {L"com.1kesto", false, false, true},
        {L"com.kesto;reboot", false, false, false},
        {L"com.kesto reboot", false, false, false},
        {L"com.kesto/.A;rm", false, false, false},
        {L"com.kesto/", false, false, false},
        {L"$(reboot).a", false, false, false},
        {L"", false, false, false},
    };
    for (const auto& c : names) {
        // Narrowing character by character is enough here because the names in the table are plain
        // ASCII.
        SCOPED_TRACE(std::string(c.name.begin(), c.name.end()));
        EXPECT_EQ(IsValidAndroidPackageName(c.name), c.package);
        EXPECT_EQ(IsValidComponentName(c.name), c.component);
        EXPECT_EQ(IsValidActionOrPropertyName(c.name), c.action);
    }
    EXPECT_EQ(QuoteForDeviceShell(L"/sdcard/a b.txt"), L"'/sdcard/a b.txt'");
    // Nothing can be escaped inside single quotes, so a quote in the path closes the string, adds
    // an escaped quote and opens a new string: it's becomes 'it'\''s'.
    EXPECT_EQ(QuoteForDeviceShell(L"/sdcard/it's"), L"'/sdcard/it'\\''s'");
    EXPECT_EQ(QuoteForDeviceShell(L"/sdcard/$(reboot)"), L"'/sdcard/$(reboot)'");
    // Line breaks and NUL have no quoted form here: the result is empty, and the caller has to
    // give up the command.
    EXPECT_FALSE(QuoteForDeviceShell(L"/sdcard/a\nreboot"));
    EXPECT_FALSE(QuoteForDeviceShell(L"/sdcard/a\rb"));
    // The explicit length of 4 keeps the NUL and the b after it; without it the string would end
    // at "/a".
    EXPECT_FALSE(QuoteForDeviceShell(std::wstring(L"/a\0b", 4)));
}

TEST_F(AdbPackageOps, PushSplitsIntoChunksOf65536) {
    struct Case {
        std::size_t size;
        std::vector<uint32_t> chunks;
    };
    // An empty file is still pushed, with no data chunk at all. 200000 bytes give three full
    // chunks (196608 bytes) and a last one of 3392.
    const Case cases[] = {
        {0, {}}, {1, {1}}, {65536, {65536}}, {65537, {65536, 1}}, {200000, {65536, 65536, 65536, 3392}}};
    server_.On("sync:", "OKAY");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        // Records are cleared for each size so that exactly one push is expected below; the sync
        // answer registered before the loop has to outlast this.
        server_.ClearRecords();
        std::string bytes(c.size, '\0');
        // The bytes run 3, 10, 17 and so on, wrapping at 256, so a shift at a chunk border shows
        // up, which a file of equal bytes would hide.
        for (std::size_t i = 0; i < c.size; ++i) bytes[i] = static_cast<char>(i * 7 + 3);
        CAdb adb(L"X1");
        EXPECT_TRUE(adb.pushFile(WriteFile("f.apk", bytes), L"/data/local/tmp/f.apk"));
        auto pushes = server_.Pushes();
        ASSERT_EQ(pushes.size(), 1u);
        // The sync protocol sends the file mode in decimal after the path: 420 is octal 0644.
        EXPECT_EQ(pushes[0].path, "/data/local/tmp/f.apk,420");
        EXPECT_EQ(pushes[0].chunks, c.chunks);
        EXPECT_EQ(pushes[0].bytes, bytes);
        // The time differs between runs, so only a lower bound is checked; a zero or unset time
        // fails it.
        EXPECT_GT(pushes[0].mtime, 1600000000u);
        // The whole push uses one connection: the device is selected once, then sync is opened,
        // with no other request before or after.
        EXPECT_EQ(server_.Requests(), (std::vector<std::string>{"host:transport:X1", "sync:"}));
    }
}

TEST_F(AdbPackageOps, PushFailsOnFailReplyOrRefusedSync) {
    CAdb adb(L"X1");
    const std::wstring local = WriteFile("f.apk", "abc");
    server_.On("sync:", "OKAY");
    // Here sync is accepted and the refusal comes only as the answer to the finished transfer, so
    // the client must read that last reply before it reports success.
    server_.SetSyncDoneReply(FakeAdbServer::Fail("secure_mkdirs failed"));
    EXPECT_FALSE(adb.pushFile(local, L"/data/local/tmp/f.apk"));
    server_.On("sync:", FakeAdbServer::Fail("closed"));
    EXPECT_FALSE(adb.pushFile(local, L"/data/local/tmp/f.apk"));
    EXPECT_FALSE(adb.pushFile(L"", L"/data/local/tmp/f.apk"));
}

TEST_F(AdbPackageOps, InstallMapsPackageManagerAnswers) {
    struct Case {
        std::string name;
        std::string first;
        std::string second;
        bool ok;
        int code;
        int installs;
    };
    // The installs column counts shell commands: 1 means the second form was not tried after a
    // success. A failure without brackets or with an unknown name gives -1, while known names give
    // their own number, such as 5 for missing storage. In the second case Success stands on the
    // second output line and must still be found.
    const Case cases[] = {
        {"first succeeds", "OKAYSuccess\n", "", true, 0, 1},
        {"second succeeds", "OKAYFailure [INSTALL_FAILED_INVALID_INSTALL_LOCATION]\n",
         "OKAY\tpkg: x\nSuccess\n", true, 0, 2},
        {"both out of storage", "OKAYFailure [INSTALL_FAILED_INSUFFICIENT_STORAGE]\n",
         "OKAYFailure [INSTALL_FAILED_INSUFFICIENT_STORAGE]\n", false, 5, 2},
        {"no brackets", "OKAYFailure\n", "OKAYFailure\n", false, -1, 2},
        {"unknown name", "OKAYFailure [INSTALL_FAILED_NEW]\n", "OKAYFailure [INSTALL_FAILED_NEW]\n", false,
         -1, 2},
        {"incompatible, not the companion", "OKAYFailure [INSTALL_FAILED_UPDATE_INCOMPATIBLE]\n",
         "OKAYFailure [INSTALL_FAILED_UPDATE_INCOMPATIBLE]\n", false, 13, 2},
    };
    const std::wstring remote = L"/data/local/tmp/a.apk";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server_.ClearRecords();
        // The first attempt carries -s and the second does not. Both are matched as full text, so
        // each attempt gets its own answer.
        server_.On("shell:pm install -s -r '/data/local/tmp/a.apk'", c.first);
        server_.On("shell:pm install -r '/data/local/tmp/a.apk'", c.second);
        CAdb adb(L"X1");
        // No case expects -99, so a call that leaves the code unset fails the check.
        int code = -99;
        EXPECT_EQ(adb.InstallPackage(remote, code), c.ok);
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(ShellRequests().size(), static_cast<std::size_t>(c.installs));
        // An incompatible package is removed only when the caller passes true as third argument;
        // without it no uninstall may be sent.
        for (const auto& r : ShellRequests()) EXPECT_EQ(r.find("uninstall"), std::string::npos);
    }
}

TEST_F(AdbPackageOps, IncompatibleCompanionIsUninstalledThenInstalled) {
    server_.On("shell:pm install -s -r '/data/local/tmp/a.apk'",
               "OKAYFailure [INSTALL_FAILED_UPDATE_INCOMPATIBLE]\n");
    server_.On("shell:pm install -r '/data/local/tmp/a.apk'",
               "OKAYFailure [INSTALL_FAILED_UPDATE_INCOMPATIBLE]\n");
    // A failed uninstall ends the attempt with its own code instead of the installer's 13, so the
    // caller can tell the two apart.
    server_.On("shell:pm uninstall com.zorvik.kesto", "OKAYFailure\n");
    CAdb adb(L"X1");
    int code = -99;
    EXPECT_FALSE(adb.InstallPackage(L"/data/local/tmp/a.apk", code, true));
    EXPECT_EQ(code, kAdbCompanionUninstallFailed);

    server_.ClearRecords();
    server_.On("shell:pm uninstall com.zorvik.kesto", "OKAYSuccess\n");
    // After the uninstall the third install answers Success.
    server_.On("shell:pm install -r '/data/local/tmp/a.apk'",
               "OKAYFailure [INSTALL_FAILED_UPDATE_INCOMPATIBLE]\n");
    EXPECT_FALSE(adb.InstallPackage(L"/data/local/tmp/a.apk", code, true));
    // The code comes from the last install. The same command text gets the same answer before and
    // after the uninstall, so the retry ends with 13 as well.
    EXPECT_EQ(code, 13);
    // The retry after the uninstall uses the form without -s and happens once, so a phone that
    // keeps refusing cannot cause a loop.
    EXPECT_EQ(ShellRequests(), (std::vector<std::string>{"shell:pm install -s -r '/data/local/tmp/a.apk'",
                                                         "shell:pm install -r '/data/local/tmp/a.apk'",
                                                         "shell:pm uninstall com.zorvik.kesto",
                                                         "shell:pm install -r '/data/local/tmp/a.apk'"}));
}

TEST_F(AdbPackageOps, InstallApkPushesToItsOwnNameInstallsAndRemoves) {
    server_.On("sync:", "OKAY");
    // The remote file name is chosen by the client during the call, so these answers can only be
    // matched by prefix.
    server_.OnPrefix("shell:pm install -s -r ", "OKAYSuccess\n");
    server_.OnPrefix("shell:rm -f ", "OKAY");
    CAdb adb(L"X1");
    const std::wstring local = WriteFile("app.apk", "PK-bytes");
    int code = -1;
    EXPECT_TRUE(InstallApkWithAdb(local, code, adb));
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(InstallApkWithAdb(local, code, adb));
    auto pushes = server_.Pushes();
    ASSERT_EQ(pushes.size(), 2u);
    EXPECT_NE(pushes[0].path, pushes[1].path);  // two installs never share a remote file
    EXPECT_EQ(pushes[0].path.rfind("/data/local/tmp/", 0), 0u);
    // Cuts the four characters ",420" of the file mode, leaving the path as the shell commands use
    // it.
    const std::string remote0 = pushes[0].path.substr(0, pushes[0].path.size() - 4);
    auto shell = ShellRequests();
    // Each install sends two commands, the install and the removal of its remote file. Four in
    // total also shows that an empty answer to rm -f brings no second rm.
    ASSERT_EQ(shell.size(), 4u);
    EXPECT_EQ(shell[0], "shell:pm install -s -r '" + remote0 + "'");
    EXPECT_EQ(shell[1], "shell:rm -f '" + remote0 + "'");
}

TEST_F(AdbPackageOps, InstallOfMissingLocalFileGivesCode8) {
    server_.On("sync:", "OKAY");
    CAdb adb(L"X1");
    int code = -1;
    EXPECT_FALSE(InstallApkWithAdb((dir_.path() / "missing.apk").wstring(), code, adb));
    EXPECT_EQ(code, kAdbApkFileError);
}

TEST_F(AdbPackageOps, IsPackageInstalledComparesWholeLines) {
    struct Case {
        std::string output;
        bool installed;
    };
    // The listing can contain packages whose names merely include the one asked for, so each line
    // must match as a whole after its line end is removed. The X case shows that the dots are
    // compared literally and not as a pattern.
    const Case cases[] = {
        {"package:com.zorvik.kesto\n", true},
        {"package:com.zorvik.kesto", true},
        {"package:com.zorvik.kesto\r\n", true},
        {"package:com.zorvik.kesto.plugin\n", false},
        {"package:com.zorvik.kesto.plugin\npackage:com.zorvik.kesto\n", true},
        {"package:comXzorvikXkesto\n", false},
        {"package:com.zorvik.kestoplus\n", false},
        {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.output);
        server_.On("shell:pm list packages com.zorvik.kesto", "OKAY" + c.output);
        CAdb adb(L"X1");
        int code = -1;
        EXPECT_EQ(adb.IsPackageInstalled(L"com.zorvik.kesto", code), c.installed);
        // Not being installed is an answer and not an error: the code is 0 even for empty output.
        EXPECT_EQ(code, 0);
    }
}

TEST_F(AdbPackageOps, OutsideTextNeverReachesTheShellUnchecked) {
    CAdb adb(L"X1");
    int code = 0;
    EXPECT_FALSE(adb.IsPackageInstalled(L"a.b;reboot", code));
    EXPECT_NE(code, 0);
    EXPECT_FALSE(UninstallPackageWithAdb(L"a.b && reboot", adb));
    adb.StartActivity(L"a.b/.C;reboot", code);
    EXPECT_NE(code, 0);
    adb.SendBroadcast(L"a.b `reboot`", code);
    EXPECT_NE(code, 0);
    EXPECT_EQ(adb.GetProp(L"ro.x;reboot", code), L"");
    adb.RemoveFile(L"/sdcard/a\nreboot");
    // Return values alone would not show whether a command had been sent before the failure; the
    // empty record does.
    EXPECT_TRUE(ShellRequests().empty());
}

TEST_F(AdbPackageOps, CommandsHaveTheirExactForm) {
    server_.OnPrefix("shell:", "OKAYSuccess\n");
    // The full-text answer has to win over the prefix answer above. Its output reports a failure,
    // which makes RemoveFile send a plain rm after the rm -f.
    server_.On("shell:rm -f '/sdcard/it'\\''s'", "OKAYrm failed for /sdcard/it's\n");
    CAdb adb(L"X1");
    int code = -1;
    adb.StartActivity(L"com.zorvik.kesto/.KestoHomeActivity", code);
    adb.SendBroadcast(L"com.zorvik.kesto.receiver.START_SERVER", code);
    adb.GetProp(L"ro.product.model", code);
    EXPECT_TRUE(UninstallPackageWithAdb(L"com.other.app", adb));
    EXPECT_TRUE(UninstallPackageWithAdb(L"com.zorvik.kesto", adb));
    adb.RemoveFile(L"/sdcard/it's");
    // Other packages are uninstalled with -k, which keeps their data; the companion app is removed
    // without it.
    EXPECT_EQ(ShellRequests(), (std::vector<std::string>{
                                   "shell:am start -n com.zorvik.kesto/.KestoHomeActivity",
                                   "shell:am broadcast -a com.zorvik.kesto.receiver.START_SERVER -f 32",
                                   "shell:getprop ro.product.model",
                                   "shell:pm uninstall -k com.other.app",
                                   "shell:pm uninstall com.zorvik.kesto",
                                   "shell:rm -f '/sdcard/it'\\''s'",
                                   "shell:rm '/sdcard/it'\\''s'",
                               }));
}

TEST_F(AdbPackageOps, ModelLosesItsLineEnd) {
    server_.On("shell:getprop ro.product.model", "OKAYPhonesim X1\r\n");
    CAdb adb(L"X1");
    int code = -1;
    EXPECT_EQ(adb.GetModel(code), L"Phonesim X1");
    // Only GetModel strips the line end. GetProp returns the output as it came, so its callers
    // have to trim it themselves.
    EXPECT_EQ(adb.GetProp(L"ro.product.model", code), L"Phonesim X1\r\n");
}

// Runs `work` on a boost thread that is interrupted before it starts working.
template <typename Work>
void RunInterrupted(Work work) {
    std::promise<void> go;
    auto started = go.get_future().share();
    boost::thread thread([&] {
        started.wait();  // not an interruption point
        work();
    });
    // The interrupt is requested while the thread is still held back, and stays pending until the
    // work reaches its first boost interruption point. Releasing the thread first would let short
    // work finish before the request.
    thread.interrupt();
    go.set_value();
    // The work writes to the caller's locals by reference, so they may be read only after this
    // join.
    thread.join();
}

TEST_F(AdbPackageOps, InterruptedInstallGivesCode9AndPushesNothing) {
    server_.On("sync:", "OKAY");
    const std::wstring local = WriteFile("app.apk", "PK");
    int code = -1;
    // Starts as true so that the false below must come from a normal return. If the interruption
    // escaped from the install, the assignment would be skipped and the test would fail.
    bool installed = true;
    RunInterrupted([&] {
        CAdb adb(L"X1");
        installed = InstallApkWithAdb(local, code, adb);
    });
    EXPECT_FALSE(installed);
    EXPECT_EQ(code, kAdbInstallInterrupted);
    EXPECT_TRUE(server_.Pushes().empty());
}

TEST_F(AdbPackageOps, InterruptedShellCommandClosesAndPropagates) {
    server_.On("shell:echo", "OKAYhi");
    bool propagated = false;
    RunInterrupted([&] {
        CAdb adb(L"X1");
        int code = 0;
        // Boost ends a thread quietly when this exception leaves its function, so it has to be
        // caught inside the work to be seen at all.
        try {
            adb.ExecuteShellCommand(L"shell:echo", code);
        } catch (const boost::thread_interrupted&) {
            propagated = true;
        }
    });
    EXPECT_TRUE(propagated);
    // The connection was opened and closed without a transport request.
    EXPECT_TRUE(server_.Requests().empty());
}

}  // namespace
}  // namespace kesto::connection
