#pragma once
// The virus scan and clear manager behind the anti-virus page: it keeps the phone's user apps with
// their APK checksums (loaded from the phone when it connects, kept current by the apps
// controller), scans them one by one with the virus-scan service on a thread of its own, and
// removes the apps the user picks through adb on another. Every step is reported to the page's
// status handler.
//
// Threads: the list loader (the caller's, normally a detached thread of the page), the scan thread,
// the clear thread, and the callers of the interface (page, apps controller on the link's threads).
// The scan works on a copy of the list, so list changes never wait for a scan; the status handler
// is taken under its own lock for every call, so after SetStatusHandler returns the previous
// handler is no longer called.

#include <atomic>
#include <boost/thread/thread.hpp>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "connection/socket/command_processor.h"
#include "services/virusscan/scan_protocol.h"

namespace kesto::connection {
class DeviceConnectionManager;
}

namespace kesto::services {

// Message names the page knows.
inline constexpr const char* kScanAppMessage = "scan_app_message";
inline constexpr const char* kKillVirusMessage = "kill_virus_message";
inline constexpr const char* kScanFailedMessage = "scan_failed_neteor";
inline constexpr const char* kCheckConnectionMessage = "check_connection_status";

// One app as the status handler sees it. Texts are UTF-8.
struct VirusScanItem {
    std::string package;
    std::string name;  // the app's label
    std::string pic;   // icon file: <data root>/<serial>/icons/<package>.png
    bool virus = false;

    bool operator==(const VirusScanItem&) const = default;
};

// The page's side (its web adapter lives above this library). Items and lists are valid only
// during the call; the handler copies what it keeps. Progress: 0 to 1, or -1 when the work did
// not start or was cut off.
class IAntiVirusStatusHandler {
public:
    virtual ~IAntiVirusStatusHandler() = default;
    virtual void OnItemStart(const VirusScanItem& item, const std::string& kind, float progress) = 0;
    virtual void OnItemSuccess(const VirusScanItem& item, const std::string& kind, float progress) = 0;
    virtual void OnItemFailure(const VirusScanItem& item, const std::string& kind, float progress) = 0;
    virtual void OnFinished(const std::vector<VirusScanItem>& items, const std::string& kind,
                            float progress) = 0;
    virtual void SendStatus(const std::string& kind, int32_t status) = 0;
};

// Receives the phone's answer to the app-list request (cmd 0x100, subcmd 0x50): a JSON array of
// {"sy", "pn", "la", "md5"}; system apps ("sy" 1) and names that are not package names are left
// out. Decoding stops at the first entry that is not of that form; what was decoded before stays.
class ScanAppListHandler : public kesto::connection::IProcessorHandler {
public:
    void Process(int32_t cmd, int32_t subcmd, int32_t mimetype, int32_t version, std::string meta,
                 const std::string& content) override;
    const std::vector<ScanAppInfo>& Apps() const { return apps_; }

private:
    std::vector<ScanAppInfo> apps_;
};

// The contents of the icon requests for apps whose icons are missing: batches of at most ten
// names joined by ":", the last batch holding what is left.
std::vector<std::string> IconRequestBatches(const std::vector<std::string>& packages);

struct AntiVirusSettings {
    ScanServiceSettings service;
    // The phone link; null: the process-wide one.
    kesto::connection::DeviceConnectionManager* link = nullptr;
    // The current phone's serial (icon folder, adb); empty function: the adb list's current serial.
    std::function<std::wstring()> currentSerial;
};

class AntiVirusMrg {
public:
    // The process-wide instance, built from the program folder's settings on first use.
    static AntiVirusMrg& GetInstance();

    explicit AntiVirusMrg(AntiVirusSettings settings);
    ~AntiVirusMrg();
    AntiVirusMrg(const AntiVirusMrg&) = delete;
    AntiVirusMrg& operator=(const AntiVirusMrg&) = delete;

    // Null stops the reports; waits for a call in progress to the previous handler.
    void SetStatusHandler(IAntiVirusStatusHandler* handler);
    // Kept for the scan requests as "Android: " + osVersion, imei, model.
    void SetPhoneInfo(std::string osVersion, std::string imei, std::string model);

    // Rebuilds the scan list from the phone and asks the phone for the missing icons. Blocks for
    // the request; the page runs it on a thread of its own when the phone connects.
    void LoadAppList();
    void AddToScanList(const ScanAppInfo& app);
    void RemoveFromScanList(const std::string& package);
    std::vector<ScanAppInfo> ScanList() const;

    void StartScan();
    // Ends a running scan (the handler gets the malicious apps found so far) and waits for it;
    // a running clear stops after its current package.
    void StopScan();
    // Uninstalls the given packages one by one on a thread of its own.
    void StartKill(const std::vector<std::string>& packages);
    void CheckConnectionStatus();
    // The phone went away during a clear.
    void NotifyKillInterrupted();
    // The program closes: a list request waiting for the phone ends now (the page thread running
    // it is joined before the link goes), and no later load, scan or clear starts.
    void Close();

private:
    kesto::connection::DeviceConnectionManager& Link() const;
    std::wstring CurrentSerial() const;
    std::string IconPath(const std::string& package) const;
    std::vector<ScanAppInfo> FetchAppList();
    void RequestMissingIcons(const std::vector<ScanAppInfo>& apps);
    void ScanThread();
    void KillThread(std::vector<std::string> packages);
    bool TakeScanListWhenReady(std::vector<ScanAppInfo>& copy);
    // Calls the handler under its lock; false when none is set.
    bool Notify(const std::function<void(IAntiVirusStatusHandler&)>& call);

    struct ListChange {
        bool add;
        ScanAppInfo app;  // the package alone for a removal
    };

    const AntiVirusSettings settings_;
    std::mutex handlerMutex_;
    IAntiVirusStatusHandler* handler_ = nullptr;
    std::mutex threadsMutex_;
    boost::thread scanThread_;
    boost::thread killThread_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> destroying_{false};
    mutable std::mutex phoneMutex_;
    ScanPhoneInfo phone_;
    // Loaders run one at a time; the running request's handler can be cancelled at destruction.
    std::mutex loaderMutex_;
    std::mutex requestMutex_;
    std::unique_ptr<ScanAppListHandler> appListHandler_;
    // The scan list; while a load runs, changes are kept in order and applied to the new list.
    mutable std::mutex listMutex_;
    std::vector<ScanAppInfo> scanList_;
    std::vector<ListChange> changesWhileLoading_;
    bool loading_ = false;
    bool listReady_ = false;
};

}  // namespace kesto::services
