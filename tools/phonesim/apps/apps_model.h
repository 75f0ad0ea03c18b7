#pragma once
// The simulated phone's applications: the installed packages the companion app reports, and its
// answers on the apps side of the link: the app list (0x100/0x1; with APK checksums 0x100/0x50),
// app information for a list of packages (0x100/0x60), icon batches (0x50/0x90, raw PNGs), and the pushed
// package additions (0x100/0x70) and removals (0x100/0x90) on "apps_channel". Thread-safe.
//
// Use: AppsModel apps; apps.Install({...}); server.SetRequestHook(apps.Hook());

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "phonesim/link/link_server.h"

namespace kesto::phonesim {

struct SimApp {
    std::string package;
    std::string label;  // UTF-8
    bool system = false;
    std::string versionName = "1.0";
    int versionCode = 1;
    std::string location = "/data/app/base.apk";
    int64_t size = 1024;
    double modified = 1400000000000.0;
    std::string md5 = "0123456789abcdef0123456789abcdef";
    std::string icon;  // PNG bytes; empty: no icon
};

class AppsModel {
public:
    void Install(const SimApp& app);
    bool Remove(const std::string& package);
    std::vector<SimApp> Apps() const;

    // The JSON object of one app as the companion app writes it (with "md5" when asked).
    static std::string AppJson(const SimApp& app, bool withMd5);
    std::string AppListJson(bool withMd5 = false) const;
    // Objects of the installed packages among the comma-separated names.
    std::string AppInfoJson(const std::string& packages) const;
    // The icon reply for names separated by "," or ":": meta "pkg:len|...", content the PNGs.
    LinkPacket IconReply(const std::string& packages) const;

    // Answers the apps requests (nullopt for any other packet).
    std::optional<std::vector<LinkPacket>> Handle(const ReceivedPacket& received) const;
    // Answers the apps requests and hands any other packet to `next`.
    LinkServer::RequestHook Hook(LinkServer::RequestHook next = {}) const;

    // Installs/removes and pushes the event on "apps_channel".
    bool PushInstalled(LinkServer& server, const SimApp& app);
    bool PushRemoved(LinkServer& server, const std::string& package);

private:
    mutable std::mutex mutex_;
    std::map<std::string, SimApp> apps_;
};

}  // namespace kesto::phonesim
