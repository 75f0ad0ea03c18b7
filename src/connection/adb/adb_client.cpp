/*
 * Talks to the local adb server over TCP to list devices, run shell commands and set up port
 * forwards. Each operation opens its own connection, sends a length-prefixed request, reads an
 * OKAY or FAIL status and then any payload, and closes the socket. Shell commands first select the
 * device's transport on that same connection. Failures travel as kAdb codes through the `code`
 * argument, and timedOut_ records that a read ran out of time or was stopped, which takes
 * precedence over the server's text.
 */
#include "connection/adb/adb_client.h"

#include <poll.h>

#include <algorithm>
#include <boost/asio/connect.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <boost/thread/thread.hpp>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cwctype>
#include <string>

#include "connection/adb/adb_server.h"
#include "connection/adb/adb_server_port.h"
#include "foundation/log.h"
#include "platform/os/encoding.h"

namespace kesto::connection {

using boost::asio::ip::tcp;
using kesto::platform::Charset;

namespace {

std::string ToWire(std::wstring_view text) { return platform::EncodeFromWide(text, Charset::Utf8); }
std::wstring FromWire(std::string_view bytes) { return platform::DecodeToWide(bytes, Charset::Utf8); }

bool ContainsNoCase(std::string_view text, std::string_view word) {
    auto it = std::search(text.begin(), text.end(), word.begin(), word.end(), [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
    });
    return it != text.end();
}

// "device not found", or the wording of newer servers: "device '<serial>' not found".
bool SaysDeviceNotFound(std::string_view text) {
    if (text.find("device not found") != std::string_view::npos) return true;
    std::size_t start = text.find("device '");
    while (start != std::string_view::npos) {
        // The 8 is the length of "device '". In "device 'ab12' not found" the search from 8 finds
        // the closing quote at 12, so the serial is the 4 characters between; a line break among
        // them means the two parts belong to different lines.
        std::size_t end = text.find("' not found", start + 8);
        if (end != std::string_view::npos &&
            text.substr(start + 8, end - start - 8).find('\n') == std::string_view::npos)
            return true;
        start = text.find("device '", start + 1);
    }
    return false;
}

std::wstring Trim(std::wstring_view text) {
    std::size_t begin = 0, end = text.size();
    while (begin < end && std::iswspace(text[begin])) ++begin;
    while (end > begin && std::iswspace(text[end - 1])) --end;
    return std::wstring(text.substr(begin, end - begin));
}

bool IsReady(const AdbDeviceEntry& entry) { return !entry.offline && entry.authorisation == 0; }

}  // namespace

bool IsSystemNotRunningOutput(std::string_view output) {
    // The slice is exactly as long as "error:", so the search amounts to a case-insensitive prefix
    // test. Output that mentions the phrase without starting this way is taken as ordinary command
    // output.
    if (output.size() < 6 || !ContainsNoCase(output.substr(0, 6), "error:")) return false;
    return output.find("Is the system running?", 1) != std::string_view::npos;
}

// Turns the reply into entries, one for each line of serial, separator and state:
// "ab12\tdevice\r\n" gives serial "ab12" with authorisation 0. Blank lines are skipped, and a last
// line without a line break still counts.
std::vector<AdbDeviceEntry> ParseAdbDeviceList(std::wstring_view reply) {
    std::vector<AdbDeviceEntry> entries;
    std::size_t pos = 0;
    while (pos < reply.size()) {
        std::size_t eol = reply.find(L'\n', pos);
        std::wstring_view line =
            reply.substr(pos, eol == std::wstring_view::npos ? std::wstring_view::npos : eol - pos);
        pos = eol == std::wstring_view::npos ? reply.size() : eol + 1;
        if (!line.empty() && line.back() == L'\r') line.remove_suffix(1);
        if (Trim(line).empty()) continue;

        std::size_t split = line.find(L'\t');
        // A space is tried only when there is no tab, so a serial that contains spaces stays whole
        // in the tab-separated form.
        if (split == std::wstring_view::npos) split = line.find_first_of(L" ");
        std::wstring serial = Trim(line.substr(0, split == std::wstring_view::npos ? 0 : split));
        // A line without any separator is taken as a state with an empty serial, which ends the
        // parsing below.
        std::wstring state = split == std::wstring_view::npos ? Trim(line) : Trim(line.substr(split + 1));
        if (serial.empty()) break;  // a state without a serial: the list ends here

        AdbDeviceEntry entry;
        entry.serial = serial;
        if (state == L"device") {
            entry.authorisation = 0;
        } else if (state == L"unauthorized" || state.rfind(L"auth", 0) == 0) {
            entry.authorisation = 2;  // "unauthorized", "authorizing"
        } else {
            // "offline", "no permissions (...)", "connecting", "recovery", "bootloader", ...:
            // present but not usable, never a ready phone.
            entry.offline = true;
        }
        entries.push_back(std::move(entry));
    }
    // Ready phones move to the front while both groups keep the server's order.
    // ProbeAdbDeviceState relies on this when it takes the first entry for an empty serial.
    std::stable_partition(entries.begin(), entries.end(), IsReady);
    return entries;
}

CAdb::CAdb() = default;

CAdb::CAdb(std::wstring serial) : serial_(std::move(serial)) {}

CAdb::~CAdb() { Close(); }

// Opens a fresh connection, closing any earlier one. It also clears timedOut_ and restores the
// normal reply deadline, so neither an old timeout nor the long-command deadline carries over into
// the next operation.
bool CAdb::Connect() {
    timedOut_ = false;
    readDeadline_ = CurrentAdbReadDeadlines().reply;
    try {
        Close();
        tcp::resolver resolver(io_);
        auto endpoints = resolver.resolve("127.0.0.1", std::to_string(AdbServerPort()));
        // Starts as an error so that an empty endpoint list is reported as a failure instead of
        // success.
        boost::system::error_code error = boost::asio::error::host_not_found;
        for (const auto& entry : endpoints) {
            // A new socket is made for each endpoint, since the one from a failed attempt has been
            // closed and dropped.
            socket_ = std::make_unique<tcp::socket>(io_);
            socket_->connect(entry.endpoint(), error);
            if (!error) break;
            boost::system::error_code ignored;
            socket_->close(ignored);
            socket_.reset();
        }
        if (error || !socket_) {
            KLOG_DEBUG("=====Connect() with error %d, %s", error.value(), error.message().c_str());
            socket_.reset();
            return false;
        }
        socket_->set_option(tcp::no_delay(true));
        KLOG_DEBUG("ADB socket has been connected!");
        return true;
    } catch (const std::exception&) {
        KLOG_DEBUG("Unexcepted exception when connect to ADB interface.");
        socket_.reset();
        return false;
    }
}

// May be called repeatedly or without a connection. Shutdown and close errors are ignored because
// the peer may already be gone, and the result is always true.
bool CAdb::Close() {
    if (socket_) {
        boost::system::error_code ignored;
        socket_->shutdown(tcp::socket::shutdown_both, ignored);
        socket_->close(ignored);
        socket_.reset();
        KLOG_DEBUG("ADB socket has been closed!");
    }
    return true;
}

// Writes until everything is sent or an error occurs, so callers detect failure by a count smaller
// than n.
std::size_t CAdb::Write(const void* bytes, std::size_t n) {
    if (!socket_) return 0;
    boost::system::error_code error;
    return boost::asio::write(*socket_, boost::asio::buffer(bytes, n), error);
}

// Reads until n bytes have arrived, the peer closes, an error occurs or time runs out, and returns
// the bytes it got. The deadline is fixed once at the start, so a server that trickles data can't
// extend it with every chunk.
std::size_t CAdb::Read(void* buffer, std::size_t n) {
    if (!socket_) return 0;
    const Clock::time_point deadline = Clock::now() + readDeadline_;
    auto* bytes = static_cast<char*>(buffer);
    std::size_t got = 0;
    while (got < n && WaitReadable(deadline)) {
        boost::system::error_code error;
        got += socket_->read_some(boost::asio::buffer(bytes + got, n - got), error);
        if (error) break;
    }
    return got;
}

// Waits until the socket has something to report. It returns false with timedOut_ set on a stop or
// a passed deadline, and false without it when poll itself fails.
bool CAdb::WaitReadable(Clock::time_point deadline) {
    // With a stop the wait is sliced, so that the stop is seen while the server is silent.
    constexpr int64_t kStopSliceMs = 50;
    for (;;) {
        if (Stopped()) {
            timedOut_ = true;
            KLOG_DEBUG("the wait for the adb server was stopped");
            return false;
        }
        // Rounded up, so that 0.4 ms left becomes a 1 ms wait; truncation would give 0 and declare
        // the deadline passed too early.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            timedOut_ = true;
            KLOG_DEBUG("the adb server was silent past the read deadline");
            return false;
        }
        // With a stop flag and 120 ms left the waits are 50, 50 and 20 ms, and the flag is checked
        // before each. Without a flag one wait covers all the remaining time.
        const int64_t wait = stop_ ? std::min<int64_t>(left.count(), kStopSliceMs) : left.count();
        pollfd p{socket_->native_handle(), POLLIN, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(std::min<int64_t>(wait, INT_MAX)));
        // A hang-up or socket error also makes poll return a positive count; the read that follows
        // then reports it.
        if (ready > 0) return true;
        // An ended slice or an interrupting signal goes round again, where the stop and the
        // remaining time are checked afresh.
        if (ready < 0 && errno != EINTR) return false;
    }
}

// Puts four hex digits of length before the command: "host:devices" has 12 characters and goes out
// as "000chost:devices". Four digits can't express more than 0xFFFF, so a longer command is
// refused before anything is written.
bool CAdb::SendRequest(std::string_view command) {
    if (command.size() > 0xFFFF) return false;
    char prefix[5];
    std::snprintf(prefix, sizeof prefix, "%04x", static_cast<unsigned>(command.size()));
    std::string framed = std::string(prefix, 4);
    framed.append(command);
    return Write(framed.data(), framed.size()) == framed.size();
}

// True only for OKAY. On FAIL, failText gets the server's message, cut to kFailTextLimit; after a
// short read or an unknown word it stays empty, which ErrorCodeFromFailText maps to the general
// kAdbFailed.
bool CAdb::ReadStatus(std::string& failText) {
    failText.clear();
    char status[4];
    if (Read(status, 4) != 4) return false;
    std::string_view word(status, 4);
    if (word == "OKAY") return true;
    if (word != "FAIL") return false;
    unsigned length = ReadLength();
    std::string message = ReadContentBytes(length == 0 ? 0 : length);
    if (length == 0) message.clear();
    failText = message.substr(0, kFailTextLimit);
    KLOG_DEBUG("adb response error:%s", failText.c_str());
    return false;
}

// Reads four hex digits, so "001c" gives 28. A short read or a non-hex character gives 0, which
// callers can't tell from a real zero length except through timedOut_. Checking the digits first
// keeps stoul from throwing.
unsigned CAdb::ReadLength() {
    char digits[5] = {};
    if (Read(digits, 4) != 4) return 0;
    for (int i = 0; i < 4; ++i) {
        if (!std::isxdigit(static_cast<unsigned char>(digits[i]))) return 0;
    }
    return static_cast<unsigned>(std::stoul(digits, nullptr, 16));
}

// A length of 0 stands for "not known": it reads until the server closes the connection or
// kDefaultContentLength bytes have arrived. The result is shrunk to the bytes received, so it may
// be shorter than asked.
std::string CAdb::ReadContentBytes(std::size_t length) {
    if (length == 0) length = kDefaultContentLength;
    std::string bytes(length, '\0');
    bytes.resize(Read(bytes.data(), length));
    return bytes;
}

std::wstring CAdb::ReadContent(std::size_t length) {
    std::string bytes = ReadContentBytes(length);
    KLOG_DEBUG("get response content: %zu bytes", bytes.size());
    return FromWire(bytes);
}

// The timeout is checked first because a timed-out read leaves failText empty or cut off, and the
// text alone would then give a misleading code.
int CAdb::FailureCode(std::string_view failText) const {
    return timedOut_ ? kAdbTimedOut : ErrorCodeFromFailText(failText);
}

// The first match wins, so a message that says the device is missing is reported as such even if
// it contains "unauthorized" too.
int CAdb::ErrorCodeFromFailText(std::string_view text) {
    if (text.empty()) return kAdbFailed;
    if (SaysDeviceNotFound(text)) {
        KLOG_DEBUG("device not found......1");
        return kAdbDeviceNotFound;
    }
    if (text.find("cannot bind socket") != std::string_view::npos ||
        text.find("cannot bind to socket") != std::string_view::npos ||
        text.find("cannot bind listener") != std::string_view::npos) {
        KLOG_DEBUG("cannot bind socket");
        return kAdbCannotBind;
    }
    if (text.find("unauthorized") != std::string_view::npos) return kAdbUnauthorized;
    return kAdbFailed;
}

// After an OKAY the adb server ties this connection to the device, so the following request must
// go over the same socket. `code` is written only on failure.
bool CAdb::SelectTransport(int& code) {
    std::string request = "host:transport:" + ToWire(serial_);
    if (!SendRequest(request)) {
        code = kAdbSendFailed;
        KLOG_DEBUG("failed to send query when connecting to device!");
        return false;
    }
    std::string failText;
    if (ReadStatus(failText)) return true;
    code = FailureCode(failText);
    return false;
}

bool CAdb::SendServiceRequest(std::string_view request, int& code) {
    if (request.empty()) {
        KLOG_DEBUG("adb command can't empty!");
        return false;
    }
    // Interruption points let another thread cancel between sending and reading. They throw, so
    // the caller must be ready for boost::thread_interrupted.
    boost::this_thread::interruption_point();
    if (!SendRequest(request)) {
        code = kAdbSendFailed;
        KLOG_DEBUG("failed to send query when execute ADB command!");
        return false;
    }
    boost::this_thread::interruption_point();
    std::string failText;
    if (ReadStatus(failText)) return true;
    code = FailureCode(failText);
    return false;
}

// Reads the reply to a host request, which is a status, a hex length and that many bytes.
std::wstring CAdb::ReadHostReply(int& code) {
    std::string failText;
    if (!ReadStatus(failText)) {
        code = FailureCode(failText);
        return {};
    }
    unsigned length = ReadLength();
    std::wstring reply = length == 0 ? std::wstring() : ReadContent(length);
    // timedOut_ covers both the length and the content, so a list cut short by a timeout is
    // dropped instead of being parsed as complete.
    if (!timedOut_) return reply;
    code = kAdbTimedOut;
    return {};
}

std::wstring CAdb::QueryDevices(int& code) {
    code = kAdbOk;
    std::wstring reply;
    if (!Connect()) {
        code = kAdbConnectFailed;
        KLOG_DEBUG("failed to connect ADB socket!");
    } else if (!SendRequest("host:devices")) {
        code = kAdbSendFailed;
        KLOG_DEBUG("failed to send query when execute ADB query!");
    } else {
        reply = ReadHostReply(code);
    }
    Close();
    return reply;
}

// Runs one request on the device from connecting to closing, and returns the raw output bytes. An
// empty request returns at once with kAdbOk and no connection.
std::string CAdb::RunShell(std::string_view request, int& code, bool longCommand) {
    code = kAdbOk;
    if (request.empty()) return {};
    std::string command(request);
    KLOG_DEBUG("start to execute command '%s'......", command.c_str());
    std::string output;
    try {
        KLOG_DEBUG("start to connect adb socket......");
        if (!Connect()) {
            KLOG_DEBUG("failed to connect to ADB socket when execute '%s' command!", command.c_str());
            code = kAdbConnectFailed;
            Close();
            return {};
        }
        boost::this_thread::interruption_point();
        KLOG_DEBUG("has been connected to adb socket.");
        if (!SelectTransport(code)) {
            Close();
            return {};
        }
        KLOG_DEBUG("has been connected to adb device.");
        // Raised only now, so connecting and selecting the transport still fail within the short
        // deadline. It must come after Connect, which resets it.
        if (longCommand) readDeadline_ = CurrentAdbReadDeadlines().longCommand;
        output = ReadShellReply(command, code);
        Close();
        return output;
    } catch (const boost::thread_interrupted&) {
        KLOG_DEBUG("ADB command has been interrupted!");
        Close();
        throw;
    } catch (const std::exception&) {
        KLOG_DEBUG("failed to execute ADB command: %s!", command.c_str());
        code = kAdbShellFailed;
        Close();
        return {};
    }
}

// Sends the command on a connection whose transport is selected and reads its status and output.
std::string CAdb::ReadShellReply(const std::string& command, int& code) {
    KLOG_DEBUG("start to send command to device: %s", command.c_str());
    if (!SendRequest(command)) {
        code = kAdbSendFailed;
        KLOG_DEBUG("failed to send query when execute ADB shell command!");
        return {};
    }
    KLOG_DEBUG("success to send command to adb");
    KLOG_DEBUG("start to get '%s' command response status from device...", command.c_str());
    std::string failText;
    if (!ReadStatus(failText)) {
        code = FailureCode(failText);
        return {};
    }
    KLOG_DEBUG("success to get response.");
    KLOG_DEBUG("start to get '%s' command response content from device...", command.c_str());
    // Shell output has no length prefix; it ends when the server closes the connection, hence the
    // 0.
    std::string output = ReadContentBytes(0);
    if (timedOut_) {
        code = kAdbTimedOut;
        return {};
    }
    // The output is still returned along with this code, so a caller can show the device's own
    // message.
    if (IsSystemNotRunningOutput(output)) code = kAdbSystemNotRunning;
    return output;
}

std::wstring CAdb::ExecuteShellCommand(const std::wstring& command, int& code) {
    return FromWire(RunShell(ToWire(command), code, false));
}

std::wstring CAdb::ExecuteLongShellCommand(const std::wstring& command, int& code) {
    return FromWire(RunShell(ToWire(command), code, true));
}

bool CAdb::Forward(int localPort, int remotePort, int& code) {
    KLOG_DEBUG("start to forward to phone...");
    code = kAdbOk;
    if (!Connect()) {
        code = kAdbConnectFailed;
        KLOG_DEBUG("failed to connect to adb socket when forward to phone!");
        return false;
    }
    KLOG_DEBUG("success to connect to adb socket when forward to phone.");
    // "host-serial" names the device inside the request, so no transport is selected first. Serial
    // "ab12" with ports 5000 and 6000 gives "host-serial:ab12:forward:tcp:5000;tcp:6000".
    std::string request = "host-serial:" + ToWire(serial_) + ":forward:tcp:" + std::to_string(localPort) +
                          ";tcp:" + std::to_string(remotePort);
    KLOG_DEBUG("start to send command %s......", request.c_str());
    if (!SendRequest(request)) {
        code = kAdbSendFailed;
        Close();
        KLOG_DEBUG("failed to send query when forward to phone!");
        return false;
    }
    KLOG_DEBUG("start to get adb response......");
    std::string failText;
    bool okay = ReadStatus(failText);
    if (!okay) code = FailureCode(failText);
    Close();
    return okay;
}

void CAdb::GetDevices(int& code, std::vector<AdbDeviceEntry>& list) {
    KLOG_DEBUG("start to get devices by ADB command......");
    code = kAdbOk;
    std::wstring reply = QueryDevices(code);
    // Only a failed connection suggests that no server is running, so only then is it restarted,
    // and the query is repeated just once. A requested stop skips the restart.
    if (code == kAdbConnectFailed && !Stopped()) {
        KillAdbServer();
        StartAdbServer();
        WaitForAdbServerListening();
        reply = QueryDevices(code);
    }
    // An empty reply leaves the caller's list as it was. The code becomes kAdbEmptyDeviceList only
    // if nothing else went wrong, so that a connection error or timeout isn't hidden.
    if (Trim(reply).empty()) {
        KLOG_DEBUG("ADB get devices a empty list!");
        if (code == kAdbOk) code = kAdbEmptyDeviceList;
        return;
    }
    list = ParseAdbDeviceList(reply);
    KLOG_DEBUG("getting devices by ADB command is end.");
}

// Returns 0 when the phone isn't listed or the query failed, 1 when it is ready, 2 when it is
// present but unusable, and 4 when it still awaits authorization. An empty serial means the first
// entry of the list.
int ProbeAdbDeviceState(const std::wstring& serial, const std::atomic<bool>* stop) {
    CAdb adb;
    // Must precede GetDevices, since the waits inside it look at the flag.
    adb.SetStop(stop);
    int code = 0;
    std::vector<AdbDeviceEntry> list;
    adb.GetDevices(code, list);
    const auto listed = serial.empty() ? list.begin()
                                       : std::find_if(list.begin(), list.end(),
                                                      [&](const AdbDeviceEntry& entry) { return entry.serial == serial; });
    if (listed == list.end()) return 0;
    const AdbDeviceEntry& phone = *listed;
    if (phone.offline) {
        KLOG_DEBUG("List android device, status offline.");
        return 2;
    }
    if (phone.authorisation != 2) {
        KLOG_DEBUG("List android device OK.");
        return 1;
    }
    return 4;
}

}  // namespace kesto::connection
