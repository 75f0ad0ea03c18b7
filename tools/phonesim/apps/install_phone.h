#pragma once
// The companion app's installs and uninstalls over the link, as the simulated phone plays them:
//   0x50/0x202 on "file_channel": delete of the temporary APK; answered "success" (or a scripted
//              answer such as "failed");
//   0x100/0x30 on "apps_channel": install of the pushed APK at the path in the content; answered
//              at once, then the user's decision is played: accept (the app is installed and the
//              package-added push 0x100/0x70 follows), cancel (device message type 4) or silence;
//   0x100/0x31 on "apps_channel": uninstall of the package in the content; answered at once, then
//              accept (device message type 5 and the package-removed push 0x100/0x90), cancel
//              (device message type 3) or silence.
// Decisions are taken from a queue (accept once it runs out). Events are pushed from a thread of
// their own after the answer. Thread-safe.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "phonesim/apps/apps_model.h"
#include "phonesim/link/link_server.h"

namespace kesto::phonesim {

enum class PhoneDecision { Accept, Cancel, Silent };

class InstallPhone {
public:
    explicit InstallPhone(AppsModel& apps) : apps_(apps) {}
    ~InstallPhone();
    InstallPhone(const InstallPhone&) = delete;
    InstallPhone& operator=(const InstallPhone&) = delete;

    // The server the events are pushed on.
    void Attach(LinkServer& server);
    LinkServer::RequestHook Hook(LinkServer::RequestHook next = {});

    void SetDeleteAnswer(std::string answer);
    // The app an accepted install puts on the phone, from the APK's path (default:
    // "com.phonesim.pushed").
    void SetInstalledApp(std::function<SimApp(const std::string& apkPath)> app);
    void QueueInstallDecision(PhoneDecision decision);
    void QueueUninstallDecision(PhoneDecision decision);
    // Delay before a decision is played.
    void SetDecisionDelay(std::chrono::milliseconds delay);

    std::vector<std::string> DeletedPaths() const;
    std::vector<std::string> InstallRequests() const;    // APK paths
    std::vector<std::string> UninstallRequests() const;  // packages
    // Waits until every decision played so far has been pushed.
    bool WaitIdle(std::chrono::milliseconds timeout) const;

private:
    // Events are pushed without holding the lock (the server may call the hook meanwhile).
    LinkServer* Server() const;
    void Play(std::function<void()> event);
    void RunEvents();
    PhoneDecision Next(std::deque<PhoneDecision>& queue);

    AppsModel& apps_;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    LinkServer* server_ = nullptr;
    std::string deleteAnswer_ = "success";
    std::function<SimApp(const std::string&)> installedApp_;
    std::deque<PhoneDecision> installDecisions_;
    std::deque<PhoneDecision> uninstallDecisions_;
    std::chrono::milliseconds delay_{20};
    std::vector<std::string> deleted_;
    std::vector<std::string> installs_;
    std::vector<std::string> uninstalls_;
    std::deque<std::function<void()>> events_;
    bool busy_ = false;
    bool stopping_ = false;
    std::thread worker_;
};

// The device message the companion app pushes for a user decision (type 3, 4 or 5).
std::string DeviceMessageJson(int type, const std::string& package);

}  // namespace kesto::phonesim
