#pragma once
// Debian's adb server on a private port (the staged program folder's tool copy; the program's port
// setting points at it) with phonesim phones registered through "adb connect", and real APKs built with aapt
// whose packages the phones know.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "apkutils/apk_builder.h"
#include "connection/adb/adb_server_port.h"
#include "phonesim/adb/adb_daemon.h"
#include "support/adb_peer.h"
#include "support/temp_dirs.h"

namespace kesto::apkutils {

inline std::string ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class PhonePeers {
public:
    PhonePeers() { connection::SetAdbServerPort(adb.port()); }

    // start-server; true when the server answers.
    bool Start() { return adb.Start(); }

    // A phone the server lists; it knows the packages of the APKs built here.
    phonesim::AdbPhone& AddPhone() {
        auto& phone = *phones.emplace_back(std::make_unique<phonesim::AdbPhone>());
        // Called on the phone's threads while the test may still be building APKs.
        phone.SetPackageResolver([this](const std::string& bytes) -> std::optional<std::string> {
            std::lock_guard lock(packagesMutex);
            auto found = packages.find(bytes);
            return found == packages.end() ? std::nullopt : std::optional<std::string>(found->second);
        });
        auto& daemon = *daemons.emplace_back(std::make_unique<phonesim::AdbDaemon>(phone));
        EXPECT_TRUE(adb.Connect(daemon.serial())) << "the adb server did not accept phonesim";
        return phone;
    }

    // A real APK the phones know the package of.
    std::filesystem::path BuildApk(const std::string& package, const std::string& versionName,
                                   const std::string& label = "应用安装") {
        const std::filesystem::path apk = BuildTestApk(dir.path(), package, versionName, label);
        EXPECT_FALSE(apk.empty());
        std::string bytes = ReadAll(apk);
        std::lock_guard lock(packagesMutex);
        packages[std::move(bytes)] = package;
        return apk;
    }

    // How many files each phone was given.
    std::vector<std::size_t> PushCounts() const {
        std::vector<std::size_t> counts;
        for (const auto& phone : phones) counts.push_back(phone->Pushes().size());
        return counts;
    }

    test::TempHome home;
    test::TempDir dir;
    test::AdbPeerServer adb;
    std::mutex packagesMutex;
    std::map<std::string, std::string> packages;  // APK bytes -> package, under packagesMutex
    std::vector<std::unique_ptr<phonesim::AdbPhone>> phones;
    std::vector<std::unique_ptr<phonesim::AdbDaemon>> daemons;
};

}  // namespace kesto::apkutils
