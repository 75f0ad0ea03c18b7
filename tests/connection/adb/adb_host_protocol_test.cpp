// The host-protocol client against the fake adb server: replies, failure texts and device lists.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "connection/adb/adb_client.h"
#include "connection/adb/adb_server_port.h"
#include "support/fake_adb_server.h"

namespace kesto::connection {
namespace {

using test::FakeAdbServer;

// Each test gets its own fake server, and SetUp points the process-wide adb port at it, so clients
// made in the test, and the free functions that make their own, connect there. Replies must be
// registered with On before the request that needs them.
class AdbHostProtocol : public ::testing::Test {
protected:
    void SetUp() override { SetAdbServerPort(server_.port()); }
    FakeAdbServer server_;
};

// The process's adb read deadlines for one test.
class ScopedReadDeadlines {
public:
    // The deadlines are process-wide. The old ones are saved before the body replaces them and put
    // back by the destructor, so a test that returns early from a failed ASSERT doesn't leave
    // short deadlines to the next one.
    explicit ScopedReadDeadlines(const AdbReadDeadlines& deadlines) : saved_(CurrentAdbReadDeadlines()) {
        SetAdbReadDeadlines(deadlines);
    }
    ~ScopedReadDeadlines() { SetAdbReadDeadlines(saved_); }

private:
    AdbReadDeadlines saved_;
};

using std::chrono::milliseconds;

TEST(AdbFailText, MapsToCodes) {
    struct Case {
        std::string text;
        int code;
    };
    // The order of the checks shows in the text that has both phrases: "not found" wins over
    // "unauthorized". A serial may stand between "device" and "not found", while a text that only
    // resembles these, such as "no devices/emulators found", falls back to kAdbFailed.
    const Case cases[] = {
        {"", kAdbFailed},
        {"device offline", kAdbFailed},
        {"device not found", kAdbDeviceNotFound},
        {"device 'emulator-5554' not found", kAdbDeviceNotFound},
        {"device unauthorized.\nThis adb server's $ADB_VENDOR_KEYS is not set", kAdbUnauthorized},
        {"device not found, and unauthorized", kAdbDeviceNotFound},
        {"cannot bind socket", kAdbCannotBind},
        {"cannot bind to socket", kAdbCannotBind},
        {"cannot bind listener: Address already in use", kAdbCannotBind},
        {"no devices/emulators found", kAdbFailed},
        {"device '' is something", kAdbFailed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(CAdb::ErrorCodeFromFailText(c.text), c.code);
    }
}

// A shell command takes two exchanges on one connection: the transport request that picks the
// phone, then the command itself. Either can fail, so each case gives a reply for both; when the
// transport is refused the command reply is left empty because it isn't reached.
TEST_F(AdbHostProtocol, ShellRepliesAndFailuresGiveOutputAndCode) {
    struct Case {
        std::string name;
        std::string transportReply;
        std::string commandReply;
        std::wstring output;
        int code;
    };
    // Longer than the 499 bytes of fail text that the client keeps, so the cut must not disturb
    // the result.
    const std::string longFail(2000, 'x');
    // The last three cases fix when an OKAY reply still counts as a failure: the output must have
    // both the error prefix, in either case, and the question about the system running. The output
    // is handed back unchanged along with the code, and an error without the question stays
    // kAdbOk.
    const Case cases[] = {
        {"ok", "OKAY", "OKAYhello\n", L"hello\n", kAdbOk},
        {"utf-8 output", "OKAY", "OKAY\xE4\xB8\xAD\xE6\x96\x87", L"\u4e2d\u6587", kAdbOk},
        {"transport fail unauthorized", FakeAdbServer::Fail("device unauthorized."), "", L"",
         kAdbUnauthorized},
        {"transport fail not found", FakeAdbServer::Fail("device 'X1' not found"), "", L"",
         kAdbDeviceNotFound},
        {"transport fail offline", FakeAdbServer::Fail("device offline"), "", L"", kAdbFailed},
        {"transport short status", "OK", "", L"", kAdbFailed},
        {"transport odd status", "WHAT", "", L"", kAdbFailed},
        {"command fail text", "OKAY", FakeAdbServer::Fail("closed"), L"", kAdbFailed},
        {"command fail without text", "OKAY", "FAIL", L"", kAdbFailed},
        {"command fail bad length", "OKAY", "FAILzz", L"", kAdbFailed},
        {"command long fail", "OKAY", FakeAdbServer::Fail(longFail), L"", kAdbFailed},
        {"command nothing", "OKAY", "", L"", kAdbFailed},
        {"system not running", "OKAY",
         "OKAYError: Could not access the Package Manager.  Is the system running?\n",
         L"Error: Could not access the Package Manager.  Is the system running?\n", kAdbSystemNotRunning},
        {"system not running lower case", "OKAY", "OKAYerror: x Is the system running?",
         L"error: x Is the system running?", kAdbSystemNotRunning},
        {"error without the question", "OKAY", "OKAYError: something else", L"Error: something else", kAdbOk},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server_.SetTransportReply(c.transportReply);
        server_.On("shell:echo", c.commandReply);
        CAdb adb(L"X1");
        // A value that no case expects, so a call that forgets to set the code fails the check.
        int code = -99;
        EXPECT_EQ(adb.ExecuteShellCommand(L"shell:echo", code), c.output);
        EXPECT_EQ(code, c.code);
    }
    auto requests = server_.Requests();
    ASSERT_FALSE(requests.empty());
    // The transport request goes out first and carries the serial given to the constructor.
    EXPECT_EQ(requests.front(), "host:transport:X1");
}

TEST_F(AdbHostProtocol, ShellOutputStopsAt16384Bytes) {
    server_.On("shell:cat big", "OKAY" + std::string(20000, 'a'));
    CAdb adb(L"X1");
    int code = -1;
    // The limit counts output only: the OKAY in front is not part of the 16384. Reaching the limit
    // drops the remaining 3616 bytes and is not an error.
    EXPECT_EQ(adb.ExecuteShellCommand(L"shell:cat big", code).size(), 16384u);
    EXPECT_EQ(code, kAdbOk);
}

TEST_F(AdbHostProtocol, EmptyCommandTouchesNothing) {
    CAdb adb(L"X1");
    int code = -1;
    // An empty command returns before any request is sent, yet still sets the code, from -1 to
    // kAdbOk.
    EXPECT_EQ(adb.ExecuteShellCommand(L"", code), L"");
    EXPECT_EQ(code, kAdbOk);
    EXPECT_TRUE(server_.Requests().empty());
}

TEST_F(AdbHostProtocol, LongFailTextIsCutTo499Bytes) {
    server_.On("host:version", FakeAdbServer::Fail(std::string(1000, 'f')));
    CAdb adb;
    // The three steps build on each other: ReadStatus reads the answer to the request just sent on
    // the open connection. On FAIL it returns false and puts the server's text in its argument.
    ASSERT_TRUE(adb.Connect());
    ASSERT_TRUE(adb.SendRequest("host:version"));
    std::string text;
    EXPECT_FALSE(adb.ReadStatus(text));
    EXPECT_EQ(text, std::string(499, 'f'));
}

TEST_F(AdbHostProtocol, RequestIsFramedWithFourLowerCaseHexDigits) {
    server_.On("host:devices", FakeAdbServer::OkayWithLength(""));
    CAdb adb;
    int code = -1;
    // QueryDevices needs no phone, so its request goes out without a transport request before it,
    // and one request is all the server sees.
    adb.QueryDevices(code);
    ASSERT_EQ(server_.Requests().size(), 1u);
    EXPECT_EQ(server_.Requests()[0], "host:devices");  // the fake read "000c" as the length
}

TEST_F(AdbHostProtocol, ForwardSendsTheRequestAndMapsFailures) {
    struct Case {
        std::string reply;
        bool ok;
        int code;
    };
    const Case cases[] = {
        {"OKAYOKAY", true, kAdbOk},
        {FakeAdbServer::Fail("cannot bind listener: Address already in use"), false, kAdbCannotBind},
        {FakeAdbServer::Fail("device 'X1' not found"), false, kAdbDeviceNotFound},
        {"", false, kAdbFailed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply);
        // The first port is the one on this computer and the second the one on the phone, in the
        // same order as the arguments of Forward. The serial is part of the request, so no
        // transport request is used here.
        server_.On("host-serial:X1:forward:tcp:35987;tcp:26187", c.reply);
        CAdb adb(L"X1");
        int code = -1;
        EXPECT_EQ(adb.Forward(35987, 26187, code), c.ok);
        EXPECT_EQ(code, c.code);
    }
}

// A server that holds the connection silent ends the operation with the time-out code at the read
// deadline; before this the device query came back as an empty success once the server let go.
TEST_F(AdbHostProtocol, SilentServerEndsEveryOperationWithTheTimeOutCode) {
    // Both deadlines are far below the 3 seconds for which the server holds the connection, so the
    // client's own deadline has to end the wait, not the server's close.
    const ScopedReadDeadlines deadlines({milliseconds(150), milliseconds(150)});
    server_.SetHoldBeforeClose(std::chrono::seconds(3));
    enum class Operation { Devices, Shell, Forward };
    struct Case {
        const char* name;
        Operation operation;
        std::string transportReply;
        std::string reply;
    };
    const std::string forward = "host-serial:X1:forward:tcp:35987;tcp:26187";
    // Each reply stops at a different point of the read. In "half the list" the length 0020
    // promises 32 bytes and only 6 arrive. Shell output has no length and ends with the close of
    // the connection, so "hel" can't be taken as complete and is dropped in favour of the time-out
    // code.
    const Case cases[] = {
        {"devices, no status", Operation::Devices, "OKAY", ""},
        {"devices, status only", Operation::Devices, "OKAY", "OKAY"},
        {"devices, half a length", Operation::Devices, "OKAY", "OKAY00"},
        {"devices, half the list", Operation::Devices, "OKAY", "OKAY0020X1\tdev"},
        {"shell, silent transport", Operation::Shell, "", ""},
        {"shell, no status", Operation::Shell, "OKAY", ""},
        {"shell, output not ended", Operation::Shell, "OKAY", "OKAYhel"},
        {"forward, no status", Operation::Forward, "OKAY", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server_.SetTransportReply(c.transportReply);
        // The same reply is registered for all three requests; the operation of the case decides
        // which one is asked for.
        server_.On("host:devices", c.reply);
        server_.On("shell:echo", c.reply);
        server_.On(forward, c.reply);
        CAdb adb(L"X1");
        int code = -99;
        switch (c.operation) {
            case Operation::Devices:
                EXPECT_EQ(adb.QueryDevices(code), L"");
                break;
            case Operation::Shell:
                EXPECT_EQ(adb.ExecuteShellCommand(L"shell:echo", code), L"");
                break;
            case Operation::Forward:
                EXPECT_FALSE(adb.Forward(35987, 26187, code));
                break;
        }
        EXPECT_EQ(code, kAdbTimedOut);
    }
}

TEST_F(AdbHostProtocol, PackageManagerCommandsHaveTheLongDeadline) {
    // The reply delay of 500 ms lies between the two deadlines. Installing and uninstalling wait
    // up to 20 seconds and succeed, while an ordinary command such as getprop gives up after 100
    // ms.
    const ScopedReadDeadlines deadlines({milliseconds(100), milliseconds(20000)});
    server_.SetReplyDelay(milliseconds(500));
    server_.On("shell:pm install -s -r '/data/local/tmp/a.apk'", "OKAYSuccess\n");
    server_.On("shell:pm uninstall -k a.b", "OKAYSuccess\n");
    server_.On("shell:getprop ro.product.model", "OKAYM1\n");
    CAdb adb(L"X1");
    int code = -99;
    // The path is quoted in the command the client builds, so the text registered above must match
    // it to the letter, quotes included.
    EXPECT_TRUE(adb.InstallPackage(L"/data/local/tmp/a.apk", code));
    EXPECT_EQ(code, kAdbOk);
    EXPECT_TRUE(UninstallPackageWithAdb(L"a.b", adb));
    EXPECT_EQ(adb.GetProp(L"ro.product.model", code), L"");
    EXPECT_EQ(code, kAdbTimedOut);
}

TEST(AdbDeviceListParser, ReadsLineByLine) {
    struct Case {
        std::wstring reply;
        std::vector<AdbDeviceEntry> entries;
    };
    // Ready phones come first and the rest follow in adb's order: A offline, B device, C
    // unauthorized gives B, A, C. The flag marks a phone that can't be used and 2 one that waits
    // for authorisation. The "no permissions" text has the word device in its address, so the
    // state must not be judged by finding that word anywhere. Blank lines are skipped, but a line
    // without a serial also discards the good line after it.
    const Case cases[] = {
        {L"0123456789ABCDEF\tdevice\n", {{L"0123456789ABCDEF", false, 0}}},
        {L"A\tunauthorized\n", {{L"A", false, 2}}},
        // The unauthorised phone is kept, behind the ready one.
        {L"A\tunauthorized\nB\tdevice\n", {{L"B", false, 0}, {L"A", false, 2}}},
        {L"A\toffline\nB\tdevice\nC\tunauthorized\n", {{L"B", false, 0}, {L"A", true, 0}, {L"C", false, 2}}},
        // Debian's adb words a phone it may not open like this: never a ready phone.
        {L"D\tno permissions (user in plugdev group; are your udev rules wrong?); see "
         L"[http://developer.android.com/tools/device.html]\n",
         {{L"D", true, 0}}},
        {L"E\tauthorizing\n", {{L"E", false, 2}}},
        {L"127.0.0.1:5555\tdevice\r\n", {{L"127.0.0.1:5555", false, 0}}},
        {L"  F  \tdevice", {{L"F", false, 0}}},
        {L"\tdevice\nG\tdevice\n", {}},  // a state without a serial ends the list
        {L"G\tdevice\n\n\nH\tdevice\n", {{L"G", false, 0}, {L"H", false, 0}}},
        {L"", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.reply.begin(), c.reply.end()));
        EXPECT_EQ(ParseAdbDeviceList(c.reply), c.entries);
    }
}

TEST_F(AdbHostProtocol, GetDevicesReadsTheServersList) {
    server_.On("host:devices", FakeAdbServer::OkayWithLength("A\tunauthorized\nB\tdevice\n"));
    CAdb adb;
    int code = -1;
    std::vector<AdbDeviceEntry> list;
    adb.GetDevices(code, list);
    EXPECT_EQ(code, kAdbOk);
    EXPECT_EQ(list, (std::vector<AdbDeviceEntry>{{L"B", false, 0}, {L"A", false, 2}}));
    // The probe asks the server again by itself and reports 1 because a ready phone is listed,
    // although the unauthorised one came first.
    EXPECT_EQ(ProbeAdbDeviceState(), 1);
}

TEST_F(AdbHostProtocol, EmptyDeviceListGivesCode20AndLeavesTheListAlone) {
    server_.On("host:devices", FakeAdbServer::OkayWithLength(""));
    CAdb adb;
    int code = -1;
    // Starts with an entry to show that an empty reply doesn't clear the caller's list, so a
    // caller must look at the code before using the entries.
    std::vector<AdbDeviceEntry> list = {{L"kept", false, 0}};
    adb.GetDevices(code, list);
    EXPECT_EQ(code, kAdbEmptyDeviceList);
    EXPECT_EQ(list.size(), 1u);
    EXPECT_EQ(ProbeAdbDeviceState(), 0);
}

TEST_F(AdbHostProtocol, ProbeClassifiesTheFirstPhone) {
    struct Case {
        std::string list;
        std::wstring serial;  // empty: any phone
        int state;
    };
    // The states are 0 for not listed, 1 for ready, 2 for offline and 4 for unauthorised. With A
    // unauthorised and B ready, an empty serial gives 1, as a ready phone is preferred, but asking
    // for A gives 4.
    const Case cases[] = {
        {"A\tdevice\n", L"", 1},
        {"A\toffline\n", L"", 2},
        {"A\tunauthorized\n", L"", 4},
        {"A\tunauthorized\nB\tdevice\n", L"", 1},
        // The phone of a serial: another phone adb lists is not it.
        {"A\tdevice\n", L"B", 0},
        {"A\tdevice\nB\toffline\n", L"B", 2},
        {"A\tdevice\nB\tunauthorized\n", L"B", 4},
        {"A\toffline\nB\tdevice\n", L"A", 2},
        {"A\tunauthorized\nB\tdevice\n", L"A", 4},
        {"", L"A", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.list + " serial " + std::string(c.serial.begin(), c.serial.end()));
        server_.On("host:devices", FakeAdbServer::OkayWithLength(c.list));
        EXPECT_EQ(ProbeAdbDeviceState(c.serial), c.state);
    }
}

// A look at adb's list that the server holds silent ends soon after its stop, long before the read
// deadline (the close stops the watch's look this way).
TEST_F(AdbHostProtocol, AStoppedProbeEndsBeforeTheReadDeadline) {
    // The deadline of 5 seconds and the hold of 6 are both well beyond the 1500 ms allowed below,
    // so only the stop flag can end the probe in time.
    const ScopedReadDeadlines deadlines({milliseconds(5000), milliseconds(5000)});
    server_.SetHoldBeforeClose(std::chrono::seconds(6));
    server_.On("host:devices", "");
    // Declared before the thread and read by the probe through a pointer, so it must outlive the
    // probe; the join below sees to that.
    std::atomic<bool> stop{false};
    std::atomic<bool> ended{false};
    int state = -1;
    const auto start = std::chrono::steady_clock::now();
    std::thread probe([&] {
        state = ProbeAdbDeviceState(L"A", &stop);
        ended.store(true);
    });
    // Gives the probe time to reach its wait. If it had ended by now, the time measured below
    // would say nothing about the stop flag.
    std::this_thread::sleep_for(milliseconds(200));
    EXPECT_FALSE(ended.load()) << "the server's silence was not waited for";
    stop.store(true);
    probe.join();
    // The clock started before the 200 ms pause, so about 1300 ms remain for the probe to notice
    // the flag.
    EXPECT_LT(std::chrono::steady_clock::now() - start, milliseconds(1500));
    // state is a plain int, which is sound to read here because the thread has been joined. A
    // stopped probe gives 0, the same as a phone that isn't listed, so the caller has to know that
    // it asked for the stop.
    EXPECT_EQ(state, 0);
}

}  // namespace
}  // namespace kesto::connection
