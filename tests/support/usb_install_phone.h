#pragma once
// A phone to install on over USB: Debian's adb server on a private port with phonesim's adb
// daemon, whose package manager knows the packages of the APKs built here (real ones, made with
// the program's aapt copy). Installs can be held at the package manager until the test lets them
// go, so that a page's "installing" state is seen before the result. The program's adb port
// setting points at the server while the object lives; the program folder is the staged copy.

// Header only: it is compiled into the tests that link the simulated phone.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "apkutils/apk_builder.h"
#include "connection/adb/adb_server_port.h"
#include "phonesim/adb/adb_daemon.h"
#include "phonesim/adb/adb_phone.h"
#include "platform/os/encoding.h"
#include "support/adb_peer.h"
#include "support/temp_dirs.h"

namespace kesto::test {

// A real APK of `package` (version 3.0) built into `dir`.
inline std::filesystem::path BuildTestApk(const std::filesystem::path& dir, const std::string& package);

class UsbInstallPhone {
public:
    UsbInstallPhone();
    ~UsbInstallPhone();
    UsbInstallPhone(const UsbInstallPhone&) = delete;
    UsbInstallPhone& operator=(const UsbInstallPhone&) = delete;

    // Starts the server and has it accept the phone; true when the phone is a ready device.
    bool Start();
    // The phone's serial as the program's install queue wants it.
    std::wstring Serial() const;
    // A real APK of `package` in `dir` that this phone installs as that package.
    std::filesystem::path BuildApk(const std::filesystem::path& dir, const std::string& package);

    // From now on "pm install" waits until LetInstallsGo (at most 20 s).
    void HoldInstalls();
    void LetInstallsGo();

    phonesim::AdbPhone phone;

private:
    void WaitUntilLetGo();
    std::optional<std::string> PackageOf(const std::string& apk);

    AdbPeerServer adb_;
    phonesim::AdbDaemon daemon_{phone};
    std::mutex mutex_;
    std::condition_variable released_;
    bool holding_ = false;
    std::map<std::string, std::string> packages_;  // APK bytes to package
};

inline std::filesystem::path BuildTestApk(const std::filesystem::path& dir, const std::string& package) {
    const std::filesystem::path apk = apkutils::BuildTestApk(dir, package, "3.0", "应用");
    EXPECT_FALSE(apk.empty()) << "aapt could not build " << package;
    return apk;
}

inline UsbInstallPhone::UsbInstallPhone() {
    kesto::connection::SetAdbServerPort(adb_.port());
    phone.SetPackageResolver([this](const std::string& apk) { return PackageOf(apk); });
    phone.SetInstallHook([this] { WaitUntilLetGo(); });
}

inline UsbInstallPhone::~UsbInstallPhone() { LetInstallsGo(); }

inline bool UsbInstallPhone::Start() { return adb_.Start() && adb_.Connect(daemon_.serial()); }

inline std::wstring UsbInstallPhone::Serial() const { return platform::DecodeToWide(daemon_.serial(), platform::Charset::Utf8); }

inline std::filesystem::path UsbInstallPhone::BuildApk(const std::filesystem::path& dir, const std::string& package) {
    const std::filesystem::path apk = BuildTestApk(dir, package);
    std::ifstream in(apk, std::ios::binary);
    std::string bytes{std::istreambuf_iterator<char>(in), {}};
    std::lock_guard lock(mutex_);
    packages_[std::move(bytes)] = package;
    return apk;
}

inline void UsbInstallPhone::HoldInstalls() {
    std::lock_guard lock(mutex_);
    holding_ = true;
}

inline void UsbInstallPhone::LetInstallsGo() {
    {
        std::lock_guard lock(mutex_);
        holding_ = false;
    }
    released_.notify_all();
}

// On the daemon's thread, while "pm install" runs.
inline void UsbInstallPhone::WaitUntilLetGo() {
    std::unique_lock lock(mutex_);
    released_.wait_for(lock, std::chrono::seconds(20), [this] { return !holding_; });
}

inline std::optional<std::string> UsbInstallPhone::PackageOf(const std::string& apk) {
    std::lock_guard lock(mutex_);
    const auto found = packages_.find(apk);
    if (found == packages_.end()) return std::nullopt;
    return found->second;
}

}  // namespace kesto::test
