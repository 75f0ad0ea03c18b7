/*
 * Keeps a list of the phone's apps, has the scan service judge a copy of it on one thread, and
 * uninstalls picked packages on another. LoadAppList fills the list; StartScan may come first,
 * because ScanThread waits until a load has finished. All reports go through Notify, which holds
 * the handler's lock during the call. The flag stop_ is shared by scan, clear and icon lookup,
 * while destroying_ is set once by Close and keeps new work from starting. Separate mutexes guard
 * the threads, the list, the running request and the handler, so a slow phone request does not
 * block list changes.
 */
#include "services/virusscan/anti_virus_mrg.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <filesystem>
#include <sstream>
#include <thread>

#include "connection/adb/adb_client.h"
#include "connection/adb/adb_device.h"
#include "connection/adb/framebuffer.h"
#include "connection/bus/window_messages.h"
#include "connection/dev_conn_configuration.h"
#include "connection/socket/device_connection_manager.h"
#include "connection/socket/request_command.h"
#include "foundation/folders/app_folders.h"
#include "foundation/json/members.h"
#include "foundation/json/reader.h"
#include "foundation/log.h"
#include "foundation/system/system_helpers.h"
#include "foundation/text/text_convert.h"
#include "platform/os/encoding.h"
#include "services/apps/package_name.h"
#include "services/apps/package_processors.h"

namespace kesto::services {

namespace {

constexpr std::size_t kIconBatchSize = 10;
constexpr auto kListReadyPoll = std::chrono::milliseconds(10);
// "status" values of the connection answer.
constexpr int32_t kPhoneConnected = 1;
constexpr int32_t kNoPhone = 2;

using json::NumberMember;
using json::StringMember;

// Progress as a fraction: item 1 of 4 gives 0.25. The whole must not be 0; both callers use it
// only inside a loop over a non-empty list.
float Share(std::size_t part, std::size_t whole) {
    return static_cast<float>(part) / static_cast<float>(whole);
}

}  // namespace

// ---- the phone's app list ----

void ScanAppListHandler::Process(int32_t, int32_t, int32_t, int32_t, std::string,
                                 const std::string& content) {
    // Entries are stored as they are decoded, so an exception at the third entry still leaves the
    // first two in apps_.
    try {
        json::Array array;
        std::istringstream in(content);
        json::Reader::Read(array, in);
        for (auto it = array.Begin(); it != array.End(); ++it) {
            const json::Object& object = it->AsConstObject();
            if (NumberMember(object, "sy") == 1) continue;
            ScanAppInfo app{StringMember(object, "pn"), AnsiToUtf8(StringMember(object, "la")),
                            StringMember(object, "md5")};
            // The package name later becomes part of an icon file name and of the colon-separated
            // icon request, so anything that fails the check is dropped here, before it reaches
            // either.
            if (!IsValidPackageName(app.package)) {
                KLOG_ERROR("ScanAppListHandler: skipped an entry whose name is not a package name");
                continue;
            }
            apps_.push_back(std::move(app));
        }
    } catch (const std::exception& error) {
        KLOG_ERROR("ScanAppListHandler: the app list is not readable (%s); %zu apps kept", error.what(),
                   apps_.size());
    }
    // Set after the catch as well, so an unreadable answer also marks the request as finished.
    SetFinished(true);
}

std::vector<std::string> IconRequestBatches(const std::vector<std::string>& packages) {
    std::vector<std::string> batches;
    for (std::size_t i = 0; i < packages.size(); ++i) {
        // Every tenth index opens a new batch and the others append to the last one. With 12
        // names, index 0 opens the first batch, 1 to 9 join it with colons, and 10 opens the
        // second, giving batches of 10 and 2. An empty input gives no batch, so no request is
        // sent.
        if (i % kIconBatchSize == 0) {
            batches.emplace_back();
        } else {
            batches.back() += ":";
        }
        batches.back() += packages[i];
    }
    return batches;
}

// ---- the manager ----

AntiVirusMrg& AntiVirusMrg::GetInstance() {
    // The null link and the empty serial function make Link and CurrentSerial fall back to the
    // process-wide objects.
    static AntiVirusMrg instance(AntiVirusSettings{
        LoadScanServiceSettings(
            kesto::platform::FsPath(kesto::connection::DevConnConfiguration::getInstance().programFolder)),
        nullptr,
        {}});
    return instance;
}

AntiVirusMrg::AntiVirusMrg(AntiVirusSettings settings) : settings_(std::move(settings)) {}

AntiVirusMrg::~AntiVirusMrg() {
    Close();
    {
        // Held while joining: StartScan and StartKill test destroying_ under this same mutex, so
        // neither can start a thread once the joins here are done. The block ends before the
        // loader is waited for.
        std::lock_guard threads(threadsMutex_);
        scanThread_.interrupt();
        if (scanThread_.joinable()) scanThread_.join();
        killThread_.interrupt();
        if (killThread_.joinable()) killThread_.join();
    }
    // A loader still running ends with its cancelled request.
    std::lock_guard loader(loaderMutex_);
}

void AntiVirusMrg::Close() {
    // The flag is set before the request mutex is taken. FetchAppList publishes its handler under
    // that mutex and then tests the flag, so either this method finds the handler and cancels it,
    // or the loader sees the flag and cancels the handler itself.
    destroying_ = true;
    stop_ = true;
    std::lock_guard request(requestMutex_);
    if (appListHandler_) appListHandler_->SetCanceled(true);
}

kesto::connection::DeviceConnectionManager& AntiVirusMrg::Link() const {
    return settings_.link ? *settings_.link : kesto::connection::DeviceConnectionManager::getInstance();
}

std::wstring AntiVirusMrg::CurrentSerial() const {
    if (settings_.currentSerial) return settings_.currentSerial();
    return kesto::connection::AdbDeviceList::getInstance().getCurrentSerial();
}

std::string AntiVirusMrg::IconPath(const std::string& package) const {
    return kesto::platform::EncodeFromWide(
        kesto::GetDeviceIconsFolder(std::wstring_view(CurrentSerial())) + Utf8ToUnicode(package) + L".png",
        kesto::platform::Charset::Utf8);
}

bool AntiVirusMrg::Notify(const std::function<void(IAntiVirusStatusHandler&)>& call) {
    // The lock stays held while the handler runs. A handler must therefore not call
    // SetStatusHandler, or a method that notifies, from inside its callback on the same thread,
    // since the mutex is not recursive.
    std::lock_guard lock(handlerMutex_);
    if (!handler_) return false;
    call(*handler_);
    return true;
}

void AntiVirusMrg::SetStatusHandler(IAntiVirusStatusHandler* handler) {
    std::lock_guard lock(handlerMutex_);
    handler_ = handler;
}

void AntiVirusMrg::SetPhoneInfo(std::string osVersion, std::string imei, std::string model) {
    std::lock_guard lock(phoneMutex_);
    phone_ = ScanPhoneInfo{"Android: " + osVersion, std::move(imei), std::move(model)};
}

// ---- the scan list ----

void AntiVirusMrg::LoadAppList() {
    // Loads run one after another, because a second one would clear the recorded changes and
    // replace the request handler of the first. The destructor takes this mutex too, to wait for a
    // load in progress.
    std::lock_guard loader(loaderMutex_);
    {
        std::lock_guard lock(listMutex_);
        listReady_ = false;
        loading_ = true;
        scanList_.clear();
        changesWhileLoading_.clear();
    }
    // The fetch runs without the list mutex, so apps can be added or removed meanwhile; loading_
    // sends those changes to changesWhileLoading_. After Close the fetch is skipped and the list
    // becomes ready with only such changes in it.
    std::vector<ScanAppInfo> apps = destroying_ ? std::vector<ScanAppInfo>() : FetchAppList();
    std::lock_guard lock(listMutex_);
    // Changes are replayed in the order they came. Dropping the old entry first makes an addition
    // replace the phone's entry instead of doubling it. If the phone lists A and B, and B is added
    // again and then A removed, the list goes from A, B to A, new B and ends as new B alone.
    for (ListChange& change : changesWhileLoading_) {
        auto same = std::find_if(apps.begin(), apps.end(), [&change](const ScanAppInfo& app) {
            return app.package == change.app.package;
        });
        if (same != apps.end()) apps.erase(same);
        if (change.add) apps.push_back(std::move(change.app));
    }
    changesWhileLoading_.clear();
    scanList_ = std::move(apps);
    loading_ = false;
    // Set even when the fetch returned nothing, for example without a phone; otherwise a waiting
    // scan would go on polling until it is stopped.
    listReady_ = true;
}

std::vector<ScanAppInfo> AntiVirusMrg::FetchAppList() {
    kesto::InitMfcSocketThreadState();
    kesto::connection::DeviceConnectionManager& link = Link();
    if (!link.IsConnected()) return {};
    ScanAppListHandler* handler = nullptr;
    {
        // The handler is a member so that Close can reach it, but the request below uses a plain
        // pointer outside the lock; holding the mutex would make Close wait for the phone. The
        // pointer stays valid because only this method resets the handler and loaderMutex_ admits
        // one load at a time.
        std::lock_guard request(requestMutex_);
        appListHandler_ = std::make_unique<ScanAppListHandler>();
        handler = appListHandler_.get();
        if (destroying_) handler->SetCanceled(true);
    }
    const kesto::connection::CAppsListCommand command;
    link.DoRequest(&command, handler);
    std::vector<ScanAppInfo> apps;
    {
        std::lock_guard request(requestMutex_);
        // The apps are copied out before the handler is destroyed. After a cancelled request this
        // is whatever had been decoded by then.
        apps = appListHandler_->Apps();
        appListHandler_.reset();
    }
    RequestMissingIcons(apps);
    return apps;
}

void AntiVirusMrg::RequestMissingIcons(const std::vector<ScanAppInfo>& apps) {
    kesto::connection::DeviceConnectionManager& link = Link();
    if (!link.IsConnected()) return;
    const std::filesystem::path folder =
        kesto::platform::FsPath(kesto::GetDeviceIconsFolder(std::wstring_view(CurrentSerial())));
    std::vector<std::string> missing;
    for (const ScanAppInfo& app : apps) {
        if (stop_) break;
        // With an error code, exists does not throw, so one unreadable path does not abort the
        // whole load.
        std::error_code error;
        if (!std::filesystem::exists(folder / (app.package + ".png"), error)) missing.push_back(app.package);
    }
    for (const std::string& batch : IconRequestBatches(missing)) {
        const kesto::connection::ReqPkgIconCommands command(batch);
        link.ExecuteCommand(&command, kAppsChannel);
    }
}

void AntiVirusMrg::AddToScanList(const ScanAppInfo& app) {
    if (!IsValidPackageName(app.package)) {
        KLOG_ERROR("AntiVirusMrg: refused to list an app whose name is not a package name");
        return;
    }
    std::lock_guard lock(listMutex_);
    // During a load scanList_ is about to be replaced, so a change written to it would be lost; it
    // is recorded for the replay in LoadAppList instead.
    if (loading_) {
        changesWhileLoading_.push_back({true, app});
    } else {
        scanList_.push_back(app);
    }
}

void AntiVirusMrg::RemoveFromScanList(const std::string& package) {
    std::lock_guard lock(listMutex_);
    if (loading_) {
        changesWhileLoading_.push_back({false, ScanAppInfo{package, {}, {}}});
        return;
    }
    auto found = std::find_if(scanList_.begin(), scanList_.end(),
                              [&package](const ScanAppInfo& app) { return app.package == package; });
    if (found != scanList_.end()) scanList_.erase(found);
}

std::vector<ScanAppInfo> AntiVirusMrg::ScanList() const {
    std::lock_guard lock(listMutex_);
    return scanList_;
}

// ---- scan ----

void AntiVirusMrg::StartScan() {
    if (!Link().IsConnected()) {
        kesto::connection::PostToMainWindow(kesto::ASYNC_UM_SHOW_CONNECT_WIZARD, 0, 0);
        // The -1 and the empty list tell the page that no scan took place, so it is not left
        // waiting for an end.
        Notify([](IAntiVirusStatusHandler& handler) { handler.OnFinished({}, kScanAppMessage, -1.0f); });
        return;
    }
    std::lock_guard threads(threadsMutex_);
    // Only one scan exists at a time: a previous one is waited for, not interrupted, before its
    // thread object is reused.
    if (scanThread_.joinable()) scanThread_.join();
    if (destroying_) return;
    stop_ = false;
    scanThread_ = boost::thread([this] { ScanThread(); });
    kesto::SetDebuggerThreadName(scanThread_.native_handle(), "virus_scan_thread");
}

bool AntiVirusMrg::TakeScanListWhenReady(std::vector<ScanAppInfo>& copy) {
    for (;;) {
        {
            std::lock_guard lock(listMutex_);
            // Readiness is tested before stop_, so a finished list is returned even when a stop
            // was requested. The wait is a plain sleep that a boost interruption does not end;
            // stop_ is what gets the thread out of it.
            if (listReady_) {
                copy = scanList_;
                return true;
            }
        }
        if (stop_) return false;
        std::this_thread::sleep_for(kListReadyPoll);
    }
}

void AntiVirusMrg::ScanThread() {
    std::vector<ScanAppInfo> apps;
    if (!TakeScanListWhenReady(apps)) return;
    {
        std::lock_guard lock(handlerMutex_);
        // Without a handler nobody would receive the verdicts, so the service is not asked at all.
        if (!handler_) return;
    }
    std::vector<VirusScanItem> results;
    const auto finish = [this, &results](float progress) {
        Notify([&](IAntiVirusStatusHandler& handler) {
            handler.OnFinished(results, kScanAppMessage, progress);
        });
        results.clear();
    };
    try {
        Notify([](IAntiVirusStatusHandler& handler) { handler.OnItemStart({}, kScanAppMessage, 0.0f); });
        if (apps.empty()) {
            KLOG_INFO("mAppScanList.size() is 0, and will finish soon.");
            if (!stop_) finish(0.0f);
            return;
        }
        ScanPhoneInfo phone;
        {
            std::lock_guard lock(phoneMutex_);
            phone = phone_;
        }
        float progress = 0.0f;
        // Counting from 1 makes the progress cover the app being scanned: four apps report 0.25,
        // 0.5, 0.75 and 1. The stop flag is tested before each app, and the interruption points
        // add two more exits per round.
        for (std::size_t k = 1; k <= apps.size() && !stop_; ++k) {
            boost::this_thread::interruption_point();
            const ScanAppInfo& app = apps[k - 1];
            progress = Share(k, apps.size());
            VirusScanItem item{app.package, app.label, IconPath(app.package), false};
            bool malicious = false;
            // False means that no verdict was obtained, not that the app is harmless. The first
            // such app ends the scan, with OnItemFailure as its last report.
            if (!ScanApp(settings_.service, phone, app, malicious)) {
                Notify([&](IAntiVirusStatusHandler& handler) {
                    handler.OnItemFailure(item, kScanFailedMessage, progress);
                });
                KLOG_ERROR("failed to visit the virus server.");
                return;
            }
            item.virus = malicious;
            if (malicious) results.push_back(item);
            Notify([&](IAntiVirusStatusHandler& handler) {
                handler.OnItemSuccess(item, kScanAppMessage, progress);
            });
            boost::this_thread::interruption_point();
        }
        // A stopped scan reports what it found so far, like an interrupted one.
        finish(stop_ ? 1.0f : std::min(progress, 1.0f));
    } catch (const boost::thread_interrupted&) {
        KLOG_INFO("meet boost::thread_interrupted exception, stop scan");
        finish(1.0f);
    } catch (const std::exception&) {
        KLOG_ERROR("meet unexpect exception, stop scan");
        finish(1.0f);
    }
}

void AntiVirusMrg::StopScan() {
    std::lock_guard threads(threadsMutex_);
    // Both signals are needed: the flag ends the wait for the list and the loop, the interruption
    // takes effect at the next interruption point. Neither cuts off a service request in progress,
    // so the join can last as long as that request.
    stop_ = true;
    scanThread_.interrupt();
    if (scanThread_.joinable()) scanThread_.join();
}

// ---- clear ----

void AntiVirusMrg::StartKill(const std::vector<std::string>& packages) {
    std::lock_guard threads(threadsMutex_);
    killThread_.interrupt();
    if (killThread_.joinable()) killThread_.join();
    if (destroying_) return;
    stop_ = false;
    // The packages are captured by value, since the caller's vector may be gone before the thread
    // reads it.
    killThread_ = boost::thread([this, packages] { KillThread(packages); });
    kesto::SetDebuggerThreadName(killThread_.native_handle(), "virus_clear_thread");
}

void AntiVirusMrg::KillThread(std::vector<std::string> packages) {
    KLOG_INFO("start to clear virus...");
    kesto::InitMfcSocketThreadState();
    std::vector<VirusScanItem> removed;
    const std::size_t total = packages.size();
    std::size_t done = 0;
    try {
        for (const std::string& package : packages) {
            if (stop_) break;
            // Only the package is filled in; label and icon path stay empty in all reports of a
            // clear.
            const VirusScanItem item{package, {}, {}, false};
            Notify([&](IAntiVirusStatusHandler& handler) {
                // Counts the packages already dealt with, failed ones included: four packages
                // start at 0, 0.25, 0.5 and 0.75.
                handler.OnItemStart(item, kKillVirusMessage, Share(done, total));
            });
            bool uninstalled = false;
            // The name is handed to adb, so one that is not a package name is refused and reported
            // as a failure; the loop then goes on with the next package.
            if (IsValidPackageName(package)) {
                kesto::connection::CAdb adb(CurrentSerial());
                uninstalled = kesto::connection::UninstallPackageWithAdb(Utf8ToUnicode(package), adb);
                if (!uninstalled) KLOG_ERROR("failed to uninstall %s!", package.c_str());
            } else {
                KLOG_ERROR("failed to uninstall: refused a name that is not a package name");
            }
            if (!uninstalled) {
                ++done;
                Notify([&](IAntiVirusStatusHandler& handler) {
                    handler.OnItemFailure(item, kKillVirusMessage, Share(done, total));
                });
                continue;
            }
            removed.push_back(item);
            Notify([&](IAntiVirusStatusHandler& handler) {
                handler.OnItemSuccess(item, kKillVirusMessage, Share(done, total));
            });
            ++done;
        }
        // Reached after a stop too, so the page learns which packages were really removed; failed
        // ones are not in the list.
        Notify(
            [&](IAntiVirusStatusHandler& handler) { handler.OnFinished(removed, kKillVirusMessage, 1.0f); });
    } catch (const boost::thread_interrupted&) {
        KLOG_INFO("the virus clear was interrupted");
    } catch (const std::exception&) {
        KLOG_ERROR("the virus clear met an unexpected exception");
    }
}

// ---- connection answers ----

void AntiVirusMrg::CheckConnectionStatus() {
    if (Link().IsConnected()) {
        Notify([](IAntiVirusStatusHandler& handler) {
            handler.SendStatus(kCheckConnectionMessage, kPhoneConnected);
        });
        return;
    }
    // Without a phone the page gets its status answer and the main window is also asked to show
    // the connect wizard.
    kesto::connection::PostToMainWindow(kesto::ASYNC_UM_SHOW_CONNECT_WIZARD, 0, 0);
    Notify([](IAntiVirusStatusHandler& handler) { handler.SendStatus(kCheckConnectionMessage, kNoPhone); });
}

void AntiVirusMrg::NotifyKillInterrupted() {
    // Only sends the report; the list is empty because the clear thread's own results are not
    // available here.
    Notify([](IAntiVirusStatusHandler& handler) { handler.OnFinished({}, kKillVirusMessage, -1.0f); });
}

}  // namespace kesto::services
