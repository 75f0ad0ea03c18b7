// Package and file operations on one phone: system properties, the package manager, activity
// start, broadcast, file removal and the file push over the sync service.

#include <sys/stat.h>

#include <array>
#include <atomic>
#include <boost/thread/thread.hpp>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <string>

#include "connection/adb/adb_client.h"
#include "connection/adb/adb_shell_text.h"
#include "connection/adb/companion_app.h"
#include "connection/adb/install_result_table.h"
#include "foundation/log.h"
#include "platform/os/encoding.h"
#include "platform/os/files.h"

namespace kesto::connection {
namespace {

// The largest payload the sync service takes in one DATA packet, without its 8-byte header.
constexpr std::size_t kSyncChunk = 65536;

bool Contains(const std::wstring& text, std::wstring_view word) {
    return text.find(word) != std::wstring::npos;
}
bool SaysSuccess(const std::wstring& output) {
    // Looks for the word anywhere in the output, since the package manager may print other lines
    // around it.
    return Contains(output, L"Success") || Contains(output, L"success");
}

void PutLe32(char* out, uint32_t value) {
    // Shifting instead of copying the integer gives little-endian order on any host: 65536 becomes
    // 00 00 01 00.
    for (int i = 0; i < 4; ++i) out[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// The result name between the first "[" and the first "]" of a "Failure" answer, as its code.
int CodeFromFailure(const std::wstring& output) {
    std::size_t open = output.find(L'[');
    std::size_t close = output.find(L']');
    // An answer without a usable pair of brackets gives -1. For "Failure [X_Y]" the brackets stand
    // at 8 and 12, and the three characters from 9 are the name.
    if (open == std::wstring::npos || close == std::wstring::npos || close < open) return -1;
    std::wstring name = output.substr(open + 1, close - open - 1);
    return FindInstallResultIndex(platform::EncodeFromWide(name, platform::Charset::Utf8));
}

// Reads one package-manager answer: true on success; on "Failure" sets the code from its brackets.
bool JudgeInstallOutput(const std::wstring& output, int& code) {
    // An answer with neither word leaves the code as the shell call set it, so a time-out stays
    // visible to the caller.
    if (SaysSuccess(output)) return true;
    if (Contains(output, L"Failure")) code = CodeFromFailure(output);
    return false;
}

}  // namespace

int FindInstallResultIndex(std::string_view name) { return InstallResultCode(name); }

std::wstring NewRemoteTempApkPath() {
    // The counter makes names differ within the process even when two threads read the same clock
    // value; salt, clock and process ID keep separate processes apart.
    static std::atomic<unsigned> counter{0};
    static const uint64_t salt = std::random_device{}() ^ (uint64_t(std::random_device{}()) << 32);
    uint64_t stamp = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    // The longest result has 50 characters. It holds no comma, quote or space, so both pushFile
    // and the shell commands accept it.
    wchar_t name[96];
    std::swprintf(name, sizeof name / sizeof name[0], L"/data/local/tmp/kesto_%08llx_%u_%04x.apk",
                  static_cast<unsigned long long>((salt ^ stamp) & 0xFFFFFFFFull), counter.fetch_add(1) + 1,
                  static_cast<unsigned>(::getpid() & 0xFFFF));
    return name;
}

std::wstring CAdb::GetProp(const std::wstring& name, int& code) {
    code = kAdbOk;
    // An empty name is no error: the code stays kAdbOk and the phone is not asked.
    if (name.empty()) return {};
    // The name goes into the shell command unquoted, so this check is what keeps shell characters
    // out of it.
    if (!IsValidActionOrPropertyName(name)) {
        KLOG_DEBUG("refused a property name that is not one");
        code = kAdbShellFailed;
        return {};
    }
    return ExecuteShellCommand(L"shell:getprop " + name, code);
}

// getprop ends its output with a line break, which would otherwise become part of the name:
// "X100\r\n" gives "X100". On failure the code is that of GetProp.
std::wstring CAdb::GetModel(int& code) {
    std::wstring model = GetProp(L"ro.product.model", code);
    while (!model.empty() && (model.back() == L'\n' || model.back() == L'\r')) model.pop_back();
    return model;
}

bool CAdb::IsPackageInstalled(const std::wstring& package, int& code) {
    code = kAdbOk;
    if (package.empty()) return false;
    if (!IsValidAndroidPackageName(package)) {
        KLOG_DEBUG("refused a package name that is not one");
        code = kAdbShellFailed;
        return false;
    }
    std::wstring output = ExecuteShellCommand(L"shell:pm list packages " + package, code);
    if (output.empty()) return false;
    // The package manager treats its argument as a filter on part of the name: asking for com.foo
    // also lists com.foo.bar. Only a whole line equal to "package:com.foo" counts.
    const std::wstring wanted = L"package:" + package;
    std::size_t pos = 0;
    // After a final line break pos equals the size; substr then still yields an empty line and the
    // loop ends at the missing next break.
    while (pos <= output.size()) {
        std::size_t eol = output.find(L'\n', pos);
        std::wstring line = output.substr(pos, eol == std::wstring::npos ? std::wstring::npos : eol - pos);
        while (!line.empty() && (line.back() == L'\r' || line.back() == L' ' || line.back() == L'\t'))
            line.pop_back();
        if (line == wanted) return true;
        if (eol == std::wstring::npos) break;
        pos = eol + 1;
    }
    return false;
}

// Returns true on every path, even for a refused name; the outcome is in the code, and the text
// printed by am is dropped.
bool CAdb::StartActivity(const std::wstring& component, int& code) {
    code = kAdbOk;
    if (component.empty()) return true;
    if (!IsValidComponentName(component)) {
        KLOG_DEBUG("refused a component name that is not one");
        code = kAdbShellFailed;
        return true;
    }
    ExecuteShellCommand(L"shell:am start -n " + component, code);
    return true;
}

// Reports like StartActivity: the result is always true and the code tells what happened.
bool CAdb::SendBroadcast(const std::wstring& action, int& code) {
    code = kAdbOk;
    if (action.empty()) return true;
    if (!IsValidActionOrPropertyName(action)) {
        KLOG_DEBUG("refused an action name that is not one");
        code = kAdbShellFailed;
        return true;
    }
    ExecuteShellCommand(L"shell:am broadcast -a " + action + L" -f 32", code);
    return true;
}

// A best-effort clean-up: it returns true in every case and keeps the shell's code to itself.
bool CAdb::RemoveFile(const std::wstring& remotePath) {
    auto quoted = QuoteForDeviceShell(remotePath);
    if (!quoted || remotePath.empty()) {
        KLOG_DEBUG("refused a remote path with a line break or NUL");
        return true;
    }
    int code = 0;
    std::wstring output = ExecuteShellCommand(L"shell:rm -f " + *quoted, code);
    // A phone whose rm answers with this text gets a second try without the option.
    if (Contains(output, L"rm failed")) ExecuteShellCommand(L"shell:rm " + *quoted, code);
    return true;
}

bool CAdb::pushFile(const std::wstring& localPath, const std::wstring& remotePath) {
    KLOG_DEBUG("start to push file to phone......");
    if (localPath.empty()) return false;
    std::string remote = platform::EncodeFromWide(remotePath, platform::Charset::Utf8);
    // The sync service gets path and mode as one text parted by a comma, so a comma in the path is
    // refused. The limit of 1024 counts UTF-8 bytes, not characters.
    if (remote.empty() || remote.find('\0') != std::string::npos || remote.find(',') != std::string::npos ||
        remote.size() > 1024) {
        KLOG_DEBUG("refused a remote path the sync service cannot take");
        return false;
    }
    if (!Connect()) {
        KLOG_DEBUG("failed connect to ADB socket when push file to mobile device!");
        return false;
    }
    boost::this_thread::interruption_point();
    int code = 0;
    // The order matters: the connection is first tied to the phone, then "sync:" switches it from
    // text requests to binary packets of a four-letter ID and a 32-bit number.
    if (!SelectTransport(code) || !SendServiceRequest("sync:", code)) {
        Close();
        return false;
    }
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(
        platform::OpenRegularFileStream(platform::FsPath(localPath), platform::LinkAtName::kFollow),
        &std::fclose);
    struct stat status {};
    // A local file problem is thrown and a failure on the adb side returns false;
    // InstallApkWithAdb turns the exception into kAdbApkFileError.
    if (!file || ::fstat(::fileno(file.get()), &status) != 0) {
        Close();
        throw std::ios_base::failure("cannot open " +
                                     platform::EncodeFromWide(localPath, platform::Charset::Utf8));
    }
    // Taken from the open file, not from its path, so it belongs to the very file that is read.
    // With length 0 the loop is skipped and DONE follows SEND directly.
    const uint64_t length = static_cast<uint64_t>(status.st_size);

    // The mode is written in decimal: 420 is octal 644. For "/data/local/tmp/a.apk" this text has
    // 21 + 4 = 25 bytes, so the header carries 25 and the packet is 33 bytes long.
    std::string send = remote + ",420";
    std::string header(8, '\0');
    std::memcpy(header.data(), "SEND", 4);
    PutLe32(header.data() + 4, static_cast<uint32_t>(send.size()));
    header += send;
    if (Write(header.data(), header.size()) != header.size()) {
        Close();
        return false;
    }

    // Eight bytes are kept free in front of the data so that header and payload leave in a single
    // Write.
    std::vector<char> buffer(8 + kSyncChunk);
    uint64_t sent = 0;
    try {
        while (sent < length) {
            boost::this_thread::interruption_point();
            // A file of 150000 bytes goes out as 65536, 65536 and 18928.
            std::size_t n = static_cast<std::size_t>(std::min<uint64_t>(length - sent, kSyncChunk));
            // The file must deliver the length measured above; if it shrank or cannot be read, the
            // push ends before a partial chunk is sent.
            if (std::fread(buffer.data() + 8, 1, n, file.get()) != n) {
                Close();
                throw std::ios_base::failure("cannot read the file to push");
            }
            std::memcpy(buffer.data(), "DATA", 4);
            PutLe32(buffer.data() + 4, static_cast<uint32_t>(n));
            if (Write(buffer.data(), 8 + n) != 8 + n) {
                Close();
                return false;
            }
            sent += n;
        }
    } catch (const boost::thread_interrupted&) {
        // The connection is closed before the interruption travels on to the caller, which reports
        // it as a cancelled install.
        KLOG_DEBUG("CAdb::pushFile......interrupted");
        Close();
        throw;
    }

    char done[8];
    std::memcpy(done, "DONE", 4);
    // In DONE the number is no length but the file's modification time in seconds.
    PutLe32(done + 4, static_cast<uint32_t>(std::time(nullptr)));
    bool okay = false;
    if (Write(done, 8) == 8) {
        readDeadline_ = CurrentAdbReadDeadlines().longCommand;  // the phone answers once the file is written
        char reply[8] = {};
        // The answer is a packet too, so all 8 bytes must arrive; anything but OKAY counts as
        // failure and its message is not read.
        okay = Read(reply, 8) == 8 && std::memcmp(reply, "OKAY", 4) == 0;
    }
    Close();
    return okay;
}

bool CAdb::InstallPackage(const std::wstring& remotePath, int& code, bool companionRecovery) {
    code = kAdbOk;
    auto quoted = QuoteForDeviceShell(remotePath);
    if (!quoted || remotePath.empty()) {
        KLOG_DEBUG("refused a remote path with a line break or NUL");
        code = kAdbShellFailed;
        return false;
    }
    boost::this_thread::interruption_point();
    // The first try asks for shared storage with -s; if it does not succeed, the next goes to the
    // default place. In both, -r replaces an installed version and keeps its data.
    std::wstring output = ExecuteLongShellCommand(L"shell:pm install -s -r " + *quoted, code);
    if (JudgeInstallOutput(output, code)) return true;

    boost::this_thread::interruption_point();
    output = ExecuteLongShellCommand(L"shell:pm install -r " + *quoted, code);
    if (JudgeInstallOutput(output, code)) return true;

    // Only the answer of the second try is examined here; for an ordinary install the code set
    // from it is final.
    if (!companionRecovery || !Contains(output, L"INSTALL_FAILED_UPDATE_INCOMPATIBLE")) return false;
    // The phone holds a companion app signed differently: remove it (with its data), then install.
    if (!UninstallPackageWithAdb(CompanionPackageName(), *this)) {
        code = kAdbCompanionUninstallFailed;
        KLOG_DEBUG("failed to uninstall com.zorvik.kesto");
        return false;
    }
    boost::this_thread::interruption_point();
    // The APK is still at its remote path, so it need not be pushed again.
    output = ExecuteLongShellCommand(L"shell:pm install -r " + *quoted, code);
    return JudgeInstallOutput(output, code);
}

bool UninstallPackageWithAdb(const std::wstring& package, CAdb& adb) {
    if (!IsValidAndroidPackageName(package)) {
        KLOG_DEBUG("refused a package name that is not one");
        return false;
    }
    int code = 0;
    const bool companion = package == CompanionPackageName();
    // With -k the package manager keeps the app's data; the companion goes without it, so its data
    // is removed as well.
    std::wstring output = adb.ExecuteLongShellCommand(
        (companion ? L"shell:pm uninstall " : L"shell:pm uninstall -k ") + package, code);
    return SaysSuccess(output);
}

bool InstallApkWithAdb(const std::wstring& localApkPath, int& code, CAdb& adb, bool companionRecovery) {
    code = kAdbOk;
    if (localApkPath.empty()) return false;
    bool installed = false;
    // Tells an interruption before the install's answer from one after it. If the thread is
    // stopped after a successful InstallPackage, the result is still true while the code says
    // kAdbInstallInterrupted.
    bool installReturned = false;
    try {
        boost::this_thread::interruption_point();
        const std::wstring remote = NewRemoteTempApkPath();
        if (adb.pushFile(localApkPath, remote)) {
            boost::this_thread::interruption_point();
            installed = adb.InstallPackage(remote, code, companionRecovery);
            installReturned = true;
            boost::this_thread::interruption_point();
            adb.RemoveFile(remote);
        } else {
            adb.RemoveFile(remote);  // a push cut short leaves a partial file under its own name
        }
    } catch (const boost::thread_interrupted&) {
        code = kAdbInstallInterrupted;
        KLOG_DEBUG("install process has been canceled!");
        return installReturned ? installed : false;
    } catch (const std::ios_base::failure& error) {
        // Saved first, because building the message or logging may overwrite errno.
        int lastError = errno;
        code = kAdbApkFileError;
        std::string message = std::string(error.what()).substr(0, 255);
        KLOG_DEBUG("install apk error:%d, %s", lastError, message.c_str());
        return false;
    }
    return installed;
}

}  // namespace kesto::connection
