/*
 * Builds usage and error reports and posts them to the assistant server. A report method gathers
 * the PC's details, makes a URL and a body, and passes both to AddReport, which queues them for
 * the thread in Run. The JSON reports also carry an MD5 that ends in the signing constant, while
 * error reports put their fields in the query and send the message as the body. The stop flag has
 * to be set before the queue is cleared and woken, because Run reads it as soon as Pop returns.
 */
#include "services/reports/statistics_report.h"

#include <cstdio>
#include <sstream>

#include "connection/adb/adb_device.h"
#include "connection/dev_conn_configuration.h"
#include "connection/driver/cloud_driver_manager.h"
#include "foundation/http/curl_request.h"
#include "foundation/ini/ini_file.h"
#include "foundation/ini/url_encode.h"
#include "foundation/json/writer.h"
#include "foundation/log.h"
#include "foundation/system/system_helpers.h"
#include "foundation/text/digest.h"
#include "platform/os/encoding.h"
#include "platform/os/network_state.h"
#include "services/update/local_version.h"

namespace kesto::services {

namespace {

// Default source of the phone's IDs when the settings name none. The device holds them as wide
// text, while the JSON and the URL need UTF-8.
std::optional<PhoneIds> LinkCurrentPhone() {
    auto device = kesto::connection::AdbDeviceList::getInstance().getCurrentDevice();
    if (!device) return std::nullopt;
    using kesto::platform::Charset;
    return PhoneIds{kesto::platform::EncodeFromWide(device->GetPid(), Charset::Utf8),
                    kesto::platform::EncodeFromWide(device->GetVid(), Charset::Utf8)};
}

std::string JsonText(const json::Object& object) {
    std::ostringstream out;
    json::Writer::WriteObject(object, out);
    return out.str();
}

}  // namespace

// ---- queue ----

void ReportsQueue::Push(std::unique_ptr<reportItem> item) {
    {
        std::lock_guard lock(mutex_);
        if (item) items_.push_back(std::move(item));
    }
    // Notified after the lock is released, so the woken thread does not run straight into a held
    // mutex. After a null item the wait condition is still false and Pop goes back to waiting.
    changed_.notify_one();
}

// The wake flag is not reset. After Wake, items still queued come out first, and from then on an
// empty queue gives null without waiting.
std::unique_ptr<reportItem> ReportsQueue::Pop() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return woken_ || !items_.empty(); });
    if (items_.empty()) return nullptr;
    auto item = std::move(items_.front());
    items_.pop_front();
    return item;
}

void ReportsQueue::Clear() {
    std::lock_guard lock(mutex_);
    items_.clear();
}

void ReportsQueue::Wake() {
    {
        std::lock_guard lock(mutex_);
        woken_ = true;
    }
    changed_.notify_all();
}

// ---- helpers ----

std::string MacText() {
    // Six pairs of hex digits and five dashes make 17 characters, so the buffer of 18 just holds
    // them and the closing null.
    const auto mac = kesto::platform::GetFirstAdapterMac();
    char text[18];
    std::snprintf(text, sizeof text, "%02X-%02X-%02X-%02X-%02X-%02X", mac[0], mac[1], mac[2], mac[3], mac[4],
                  mac[5]);
    return text;
}

// Sets only the signing constant. The server address and the phone function stay empty, which
// selects their defaults. An empty constant is logged but does not stop the object from being
// built.
ReportSettings LoadReportSettings(const std::filesystem::path& programFolder) {
    ReportSettings settings;
    CIni ini(kesto::platform::WideFromPath(programFolder / "services.ini"));
    settings.signingConstant =
        kesto::platform::EncodeFromWide(ini.GetString(L"Reports", L"SigningConstant"), kesto::platform::Charset::Utf8);
    if (settings.signingConstant.empty()) KLOG_ERROR("StatisticsReport: no signing constant configured");
    return settings;
}

// ---- reports ----

StatisticsReport& StatisticsReport::GetInstance() {
    // A local static is built once even when several threads arrive together. Its destructor runs
    // at program exit and joins the worker there.
    static StatisticsReport instance(LoadReportSettings(
        kesto::platform::FsPath(kesto::connection::DevConnConfiguration::getInstance().programFolder)));
    return instance;
}

StatisticsReport::StatisticsReport(ReportSettings settings) : settings_(std::move(settings)) {
    if (!settings_.currentPhone) settings_.currentPhone = LinkCurrentPhone;
    // Started in the constructor body, when the queue and the stop flag that Run uses at once
    // already exist.
    worker_ = std::thread([this] { Run(); });
    kesto::SetDebuggerThreadName(worker_.native_handle(), "statistics_report_thread");
}

StatisticsReport::~StatisticsReport() {
    Stop();
    KLOG_DEBUG("End of ~StatisticsReport!");
}

void StatisticsReport::Stop() {
    // The exchange lets one call at most remove the reporter, and only if this object installed
    // it, so an instance that was not installed leaves another's registration alone.
    if (installed_.exchange(false)) kesto::connection::SetErrorReporter(nullptr);
    stop_ = true;
    queue_.Clear();
    queue_.Wake();
    // Two threads may stop at the same time: the second waits here until the first has joined,
    // then finds nothing left to join. The worker itself must not call Stop, as a thread cannot
    // join itself.
    std::lock_guard lock(stopMutex_);
    if (worker_.joinable()) worker_.join();
}

void StatisticsReport::InstallAsErrorReporter() {
    kesto::connection::SetErrorReporter(this);
    installed_ = true;
}

void StatisticsReport::AddReport(std::string url, std::string body) {
    if (stop_) return;
    queue_.Push(std::make_unique<reportItem>(std::move(url), std::move(body)));
}

std::string StatisticsReport::ServerAddress() const {
    // Trailing slashes are cut because callers append paths that begin with one: "host//" plus
    // "/service" gives "host/service".
    std::string address =
        settings_.serverAddress.empty() ? kesto::connection::AssistantServerAddress() : settings_.serverAddress;
    while (!address.empty() && address.back() == '/') address.pop_back();
    return address;
}

StatisticsReport::Common StatisticsReport::CollectCommon() const {
    Common common;
    // Without a current phone both IDs stay empty and the report is still built.
    if (auto phone = settings_.currentPhone()) common.phone = std::move(*phone);
    kesto::GetOsVersionName(common.pcOs, false);
    common.mac = MacText();
    return common;
}

void StatisticsReport::ReportModuleAction(const std::string& module, const std::string& moduleSubtag) {
    const Common common = CollectCommon();
    json::Object object;
    object["pc_os"] = json::String(common.pcOs);
    object["mac"] = json::String(common.mac);
    object["kesto_version"] = json::String(kLocalVersionName);
    object["module"] = json::String(module);
    object["module_subtag"] = json::String(moduleSubtag);
    // The parts are joined without separators and in this order: module "app" with subtag "open"
    // gives "appopen", then the MAC text, then the constant.
    object["md5"] = json::String(Md5Hex(module + moduleSubtag + common.mac + settings_.signingConstant, HexCase::kUpper));
    AddReport(ServerAddress() + "/service/api/reportma", JsonText(object));
}

void StatisticsReport::ReportUser() {
    const Common common = CollectCommon();
    json::Object object;
    object["pc_os"] = json::String(common.pcOs);
    object["mac"] = json::String(common.mac);
    object["kesto_version"] = json::String(kLocalVersionName);
    object["md5"] = json::String(
        Md5Hex(common.pcOs + common.mac + std::string(kLocalVersionName) + settings_.signingConstant, HexCase::kUpper));
    AddReport(ServerAddress() + "/service/api/reportu", JsonText(object));
}

// Kept until the next call and sent by later device reports. A device report made before the first
// call carries an empty android_os.
void StatisticsReport::SetAndroidVersion(const std::string& version) {
    std::lock_guard lock(androidMutex_);
    androidOs_ = "Android: " + version;
}

void StatisticsReport::ReportDevice(bool connected) {
    const Common common = CollectCommon();
    std::string androidOs;
    {
        // Copied under the lock, so that building and queueing the report do not hold up
        // SetAndroidVersion.
        std::lock_guard lock(androidMutex_);
        androidOs = androidOs_;
    }
    json::Object object;
    object["pc_os"] = json::String(common.pcOs);
    object["mac"] = json::String(common.mac);
    object["kesto_version"] = json::String(kLocalVersionName);
    object["android_os"] = json::String(androidOs);
    object["pid"] = json::String(common.phone.pid);
    object["vid"] = json::String(common.phone.vid);
    object["connected"] = json::Boolean(connected);
    object["md5"] = json::String(
        Md5Hex(common.phone.pid + common.phone.vid + common.mac + settings_.signingConstant, HexCase::kUpper));
    AddReport(ServerAddress() + "/service/api/reportd", JsonText(object));
}

// Sends the numeric version code as app_ver, where the JSON reports send the version name.
std::string StatisticsReport::ErrorReportUrl(const PhoneIds& phone, int32_t code, const std::string& mac) const {
    std::string url = ServerAddress() + "/service/feedback/report";
    url += "?pid=" + UrlEncode(phone.pid);
    url += "&vid=" + UrlEncode(phone.vid);
    url += "&ua=ua&os=windows";
    url += "&app_ver=" + UrlEncode(kLocalVersionCode);
    url += "&err_code=" + UrlEncode(std::to_string(code));
    url += "&driver_info=unknown";
    url += "&mac=" + UrlEncode(mac);
    return url;
}

void StatisticsReport::ReportErrorToServer(int32_t code, const char* message) {
    // Tested first because the message becomes a std::string, which must not be built from a null
    // pointer.
    if (message == nullptr) return;
    const auto phone = settings_.currentPhone();
    if (!phone) return;
    AddReport(ErrorReportUrl(*phone, code, MacText()), message);
}

void StatisticsReport::Run() {
    while (!stop_) {
        std::unique_ptr<reportItem> item = queue_.Pop();
        // Read again because Stop may have set the flag while Pop was waiting. An item pushed just
        // after Stop cleared the queue is dropped here instead of being posted.
        if (stop_) break;
        if (!item) continue;
        // The answer's text is collected but not looked at; the return code alone decides whether
        // a failure is logged.
        std::ostringstream answer;
        if (kesto::doPost(item->url, item->body, answer) != 0) {
            KLOG_ERROR("StatisticsReport: failed to report statistic info to server!");
        }
    }
}

// The first call builds the instance and starts its worker, even if the message is null.
void ReportErrorToServer(int32_t code, const char* message) {
    StatisticsReport::GetInstance().ReportErrorToServer(code, message);
}

}  // namespace kesto::services
