#pragma once
// Usage statistics and error reports to the assistant server. The builders run on the caller's
// thread and only queue a finished report (URL and body); one worker thread,
// "statistics_report_thread", posts the queued reports one at a time in their order. A failed
// post is logged and dropped; the next report is sent all the same.
//
// Every value a report carries is computed for that report alone, so producers on several
// threads never share a half-built field.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "connection/bus/window_messages.h"

namespace kesto::services {

struct reportItem {
    reportItem(std::string u, std::string b) : url(std::move(u)), body(std::move(b)) {}
    virtual ~reportItem() = default;
    std::string url;
    std::string body;
};

// Unbounded queue of reports; Pop blocks until an item arrives or the queue is woken.
class ReportsQueue {
public:
    // Appends the item (null only wakes a waiting Pop).
    void Push(std::unique_ptr<reportItem> item);
    // Waits while the queue is empty and not woken; returns the front item or null.
    std::unique_ptr<reportItem> Pop();
    void Clear();
    // Makes every waiting and later Pop return at once.
    void Wake();

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::unique_ptr<reportItem>> items_;
    bool woken_ = false;
};

// The current phone's product and vendor IDs; nullopt when no phone is current.
struct PhoneIds {
    std::string pid;
    std::string vid;
};
using CurrentPhoneFunction = std::function<std::optional<PhoneIds>()>;

struct ReportSettings {
    // "scheme://host[:port]" of the assistant server; empty: the configured server address.
    std::string serverAddress;
    // The constant shared with the server, appended last to every md5 input.
    std::string signingConstant;
    // Empty: the phone link's current device.
    CurrentPhoneFunction currentPhone;
};

// The settings file of the program folder ("services.ini", section "Reports", key
// "SigningConstant").
ReportSettings LoadReportSettings(const std::filesystem::path& programFolder);

class StatisticsReport : public kesto::connection::IErrorReporter {
public:
    // The process-wide instance, built from the program folder's settings on first use.
    static StatisticsReport& GetInstance();

    explicit StatisticsReport(ReportSettings settings);
    virtual ~StatisticsReport();
    StatisticsReport(const StatisticsReport&) = delete;
    StatisticsReport& operator=(const StatisticsReport&) = delete;

    void AddReport(std::string url, std::string body);

    void ReportModuleAction(const std::string& module, const std::string& moduleSubtag);
    void ReportUser();
    void SetAndroidVersion(const std::string& version);
    void ReportDevice(bool connected);
    // The error report; not sent when no phone is current. A null message does nothing.
    void ReportErrorToServer(int32_t code, const char* message) override;

    // Makes this object the phone link's error reporter (and removes it again on destruction).
    void InstallAsErrorReporter();
    // Ends the sender for good (program shutdown): the error reporter is removed, reports not yet
    // sent are dropped, later ones are not queued, and the sender thread is joined after the
    // report it may be posting. Later calls do nothing.
    void Stop();

    // The URL of an error report, every query value encoded.
    std::string ErrorReportUrl(const PhoneIds& phone, int32_t code, const std::string& mac) const;

private:
    struct Common {
        std::string pcOs;
        std::string mac;
        PhoneIds phone;
    };
    Common CollectCommon() const;
    std::string ServerAddress() const;
    void Run();

    ReportSettings settings_;
    mutable std::mutex androidMutex_;
    std::string androidOs_;
    ReportsQueue queue_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> installed_{false};
    std::mutex stopMutex_;
    std::thread worker_;
};

// The error report through the process-wide instance.
void ReportErrorToServer(int32_t code, const char* message);

// The MAC text of the first adapter ("%02X-" pairs; all zero when there is none).
std::string MacText();

}  // namespace kesto::services
