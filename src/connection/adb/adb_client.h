#pragma once
// The adb host-protocol client: talks to the local adb server over TCP on 127.0.0.1 (port of
// adb_server_port.h). Every whole operation opens its own connection, does its exchange and closes
// the connection before it returns; calls block the calling thread. One instance is used by one
// thread at a time.
//
// Request: four lower-case hex digits giving the byte length of the command, then the command.
// Status: "OKAY" or "FAIL" (+ four hex digits + message). Texts travel as UTF-8.
//
// Every read has a deadline (AdbReadDeadlines): a server that holds the connection silent past it
// ends the operation with kAdbTimedOut, never with an empty success.

#include <boost/asio/io_context.hpp>
#include <atomic>
#include <boost/asio/ip/tcp.hpp>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kesto::connection {

// Result codes of the adb operations (0 = nothing failed).
enum AdbCode : int {
    kAdbOk = 0,
    kAdbFailed = 1,        // status not OKAY, no known cause in the text
    kAdbUnauthorized = 2,  // the phone has not authorised this PC
    kAdbDeviceNotFound = 3,
    kAdbCannotBind = 4,          // a forward could not bind its local port
    kAdbConnectFailed = 5,       // the adb server could not be reached
    kAdbSendFailed = 6,          // a request was not sent completely
    kAdbShellFailed = 7,         // unexpected failure while running a shell command
    kAdbApkFileError = 8,        // the local APK could not be opened or read
    kAdbInstallInterrupted = 9,  // the install was stopped by interrupting the thread
    kAdbCompanionUninstallFailed = 10,
    kAdbEmptyDeviceList = 20,
    kAdbSystemNotRunning = 30,  // "Error: ... Is the system running?"
    // The server fell silent past the read deadline. Outside -1 to 29, the install-result indexes
    // that an install reports in the same code.
    kAdbTimedOut = 40,
};

// How long one read from the adb server may take before the operation fails with kAdbTimedOut.
struct AdbReadDeadlines {
    // Statuses, lengths, host replies and the output of ordinary shell commands.
    std::chrono::milliseconds reply{15000};
    // Commands that may run for minutes: package installs and uninstalls, and the phone's answer
    // once a pushed file is complete.
    std::chrono::milliseconds longCommand{600000};
};

// The deadlines every CAdb created afterwards uses (a process-wide setting).
AdbReadDeadlines CurrentAdbReadDeadlines();
void SetAdbReadDeadlines(const AdbReadDeadlines& deadlines);

// One line of the server's device list.
struct AdbDeviceEntry {
    std::wstring serial;
    bool offline = false;
    int authorisation = 0;  // 0 authorised, 2 unauthorised

    bool operator==(const AdbDeviceEntry&) const = default;
};

// Parses the reply of "host:devices" line by line ("serial<TAB>state"). Ready phones come first,
// the others keep their order behind them; nothing is dropped. A line whose state has no serial in
// front ends the list.
std::vector<AdbDeviceEntry> ParseAdbDeviceList(std::wstring_view reply);

// A shell output that says the phone's package manager is not up yet.
bool IsSystemNotRunningOutput(std::string_view output);

class CAdb {
public:
    static constexpr std::size_t kFailTextLimit = 499;  // a FAIL text is cut to this many bytes
    static constexpr std::size_t kDefaultContentLength = 16384;

    CAdb();
    explicit CAdb(std::wstring serial);
    virtual ~CAdb();
    CAdb(const CAdb&) = delete;
    CAdb& operator=(const CAdb&) = delete;

    const std::wstring& Serial() const { return serial_; }
    // Once `*stop` is true every wait for the server ends within about 50 ms and the operation
    // fails as if the server had been silent (kAdbTimedOut); null: no stop.
    void SetStop(const std::atomic<bool>* stop) { stop_ = stop; }
    bool Stopped() const { return stop_ && stop_->load(); }

    // Connection to the adb server.
    bool Connect();
    bool Close();
    std::size_t Write(const void* bytes, std::size_t n);
    // Reads until n bytes have arrived, the connection ends or fails, or the read deadline passes
    // (then TimedOut() is true until the next Connect).
    std::size_t Read(void* buffer, std::size_t n);
    bool TimedOut() const { return timedOut_; }

    // Protocol steps on an open connection.
    bool SendRequest(std::string_view command);
    bool ReadStatus(std::string& failText);
    unsigned ReadLength();
    std::wstring ReadContent(std::size_t length);
    std::string ReadContentBytes(std::size_t length);
    static int ErrorCodeFromFailText(std::string_view text);
    bool SelectTransport(int& code);
    bool SendServiceRequest(std::string_view request, int& code);
    std::wstring ReadHostReply(int& code);

    // Whole operations.
    std::wstring QueryDevices(int& code);
    std::wstring ExecuteShellCommand(const std::wstring& command, int& code);
    // The same for a command that may run for minutes: its reply has the long deadline.
    std::wstring ExecuteLongShellCommand(const std::wstring& command, int& code);
    bool Forward(int localPort, int remotePort, int& code);
    void GetDevices(int& code, std::vector<AdbDeviceEntry>& list);

    // Package and file operations on the phone of the serial.
    std::wstring GetProp(const std::wstring& name, int& code);
    std::wstring GetModel(int& code);
    bool IsPackageInstalled(const std::wstring& package, int& code);
    bool StartActivity(const std::wstring& component, int& code);
    bool SendBroadcast(const std::wstring& action, int& code);
    bool RemoveFile(const std::wstring& remotePath);
    bool pushFile(const std::wstring& localPath, const std::wstring& remotePath);
    // Installs an APK already on the phone. Only the companion app's own install may uninstall the
    // companion first when the phone refuses the update as incompatible.
    bool InstallPackage(const std::wstring& remotePath, int& code, bool companionRecovery = false);

private:
    using Clock = std::chrono::steady_clock;

    std::string RunShell(std::string_view request, int& code, bool longCommand);
    std::string ReadShellReply(const std::string& command, int& code);
    bool WaitReadable(Clock::time_point deadline);
    // The code of a failed status: the time-out, or what the failure text says.
    int FailureCode(std::string_view failText) const;

    std::wstring serial_;
    boost::asio::io_context io_;
    std::unique_ptr<boost::asio::ip::tcp::socket> socket_;
    std::chrono::milliseconds readDeadline_{AdbReadDeadlines{}.reply};
    bool timedOut_ = false;
    const std::atomic<bool>* stop_ = nullptr;
};

// The state of the phone of `serial` in adb's list, or of the first phone (a ready one when adb lists
// one) for an empty serial: 0 not listed (or failure), 1 ready, 2 offline, 4 unauthorised. `stop`
// as for CAdb::SetStop.
int ProbeAdbDeviceState(const std::wstring& serial = {}, const std::atomic<bool>* stop = nullptr);

// Package-manager operations built on CAdb.
bool UninstallPackageWithAdb(const std::wstring& package, CAdb& adb);
bool InstallApkWithAdb(const std::wstring& localApkPath, int& code, CAdb& adb,
                       bool companionRecovery = false);
int FindInstallResultIndex(std::string_view name);

// A remote temporary APK path of its own for each install (two installs at once never share one).
std::wstring NewRemoteTempApkPath();

}  // namespace kesto::connection
