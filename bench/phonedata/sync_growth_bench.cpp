// How the contacts and SMS syncs and the contacts search grow with the phone's records: at 5,000,
// 20,000 and 80,000 (or the counts given as arguments, with "contacts" or "sms" to run only that
// part), from the simulated phone on loopback:
//   - contacts: first sync into a new cache file and re-sync with 1 % of the contacts changed,
//     alternated in pairs (bench/harness/compare.h; the ratio is first sync / re-sync, aim at
//     80,000: at least 6.7, a re-sync at most 15 % of the first), then the peak memory each one
//     adds to the process (the simulated phone's reply buffers included);
//   - contacts search: the first keystroke after a sync (the search index is built then) and the
//     worst median keystroke of the search benchmark's queries, against the 16.7 ms frame;
//   - SMS: first sync and re-sync with 1 % of the messages changed (read flag), alternated in
//     pairs, then the peak memory of each (the sync alone: the phone's changes are made and the
//     stored rows counted outside it) and of the list request's keys alone.
// Every run is checked: contacts cached and announced, the phone asked for what changed, rows
// stored.

#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "connection/adb/adb_device.h"
#include "connection/socket/device_connection_manager.h"
#include "harness/compare.h"
#include "phonedata/cache/sms_db_operator.h"
#include "phonedata/contacts/contacts_manager.h"
#include "phonedata/sms/sms_db_manager.h"
#include "phonedata/sms/sms_protocol.h"
#include "phonedata/sync/sync_manager.h"
#include "phonesim/contacts/contacts_phone.h"
#include "phonesim/link/link_server.h"
#include "phonesim/model/phone_model.h"
#include "phonesim/sms/sms_phone.h"
#include "support/recording_bus.h"
#include "support/temp_dirs.h"

using namespace kesto::phonedata;
using kesto::bench::Require;
using kesto::bench::Seconds;

namespace {

constexpr int kChangedEvery = 100;  // 1 %
constexpr int kPairs = 3;
constexpr double kFrameSeconds = 1.0 / 60;

// A line of /proc/self/status in KiB ("VmRSS", "VmHWM").
long StatusKiB(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field + ":", 0) == 0) return std::atol(line.c_str() + field.size() + 1);
    return -1;
}

// The resident memory `work` adds at its peak, in MiB: the peak is reset first (clear_refs 5),
// and freed heap is given back before, so that the growth is the work's own.
template <typename Work>
double PeakGrowthMiB(Work&& work) {
    malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
    const long before = StatusKiB("VmRSS");
    work();
    return static_cast<double>(StatusKiB("VmHWM") - before) / 1024;
}

std::string MiB(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f MiB", value);
    return text;
}

std::string Ms(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f ms", seconds * 1e3);
    return text;
}

class ContactsGrowth {
public:
    explicit ContactsGrowth(int count)
        : count_(count), server_(model_), phone_(kesto::phonesim::ContactsPhone::Generated(count)) {
        server_.SetRequestHook(phone_.Hook());
        link_.SetAddress("127.0.0.1", server_.Listen());
        manager_.SetMessageHandler(&bus_);
        for (int32_t id = 1; id <= count; id += kChangedEvery) changed_.push_back(id);
    }
    ~ContactsGrowth() { server_.Stop(); }

    bool Run() {
        const std::string size = std::to_string(count_);
        FirstSync();  // the re-syncs start from a filled cache
        bool ok = kesto::bench::Report(
            "contacts growth " + size + ": re-sync, 1 % changed vs first sync",
            kesto::bench::Alternate([&] { return ChangedResync(); }, [&] { return FirstSync(); }, kPairs));
        kesto::bench::ReportFigure("contacts growth " + size + ": peak memory of a first sync",
                                   MiB(PeakGrowthMiB([&] { FirstSync(); })), "-");
        kesto::bench::ReportFigure("contacts growth " + size + ": peak memory of a re-sync, 1 % changed",
                                   MiB(PeakGrowthMiB([&] { ChangedResync(); })), "-");
        MeasureSearch(size);
        return ok;
    }

private:
    double TimedSync(size_t fetched) {
        const auto before = phone_.Traffic();
        const double seconds = Seconds([&] { manager_.SyncVersions(); });
        const auto after = phone_.Traffic();
        size_t asked = 0;
        for (size_t i = before.addFetches.size(); i < after.addFetches.size(); ++i)
            asked += after.addFetches[i].size();
        for (size_t i = before.updateFetches.size(); i < after.updateFetches.size(); ++i)
            asked += after.updateFetches[i].size();
        Require(asked == fetched, "the phone was asked for " + std::to_string(asked) + " contacts");
        Require(manager_.GetContactsCount() == count_, "contacts cached after a sync");
        size_t announced = 0;
        for (const auto& m : bus_.Messages())
            if (m.wParam == kesto::CONTACTS_ADDED_TO_CACHE)
                if (const auto* list = m.Payload<std::vector<int32_t>>()) announced += list->size();
        bus_.Clear();
        Require(announced == static_cast<size_t>(count_), "contacts announced by a sync");
        return seconds;
    }
    double FirstSync() {
        manager_.ClearAll();
        kesto::connection::AdbDeviceList::getInstance().createCurrentDevice(
            L"GROWTHC" + std::to_wstring(count_) + L"_" + std::to_wstring(++files_), L"bench");
        return TimedSync(count_);
    }
    double ChangedResync() {
        for (const int32_t id : changed_) phone_.Touch(id);
        return TimedSync(changed_.size());
    }
    // The first keystroke after a sync, then the worst median of the other keystrokes.
    void MeasureSearch(const std::string& size) {
        const std::vector<std::string> queries = {"z",      "zha", "zhangw", "1",     "138",
                                                  "138001", "t",   "tom",    "tomsmi"};
        std::vector<double> first;
        for (int i = 0; i < 3; ++i) {
            ChangedResync();
            first.push_back(
                Seconds([&] { Require(!manager_.SearchContacts("z").empty(), "contacts found"); }));
        }
        double worst = 0;
        for (const auto& q : queries) {
            std::vector<double> times;
            for (int i = 0; i < 5; ++i) times.push_back(Seconds([&] { manager_.SearchContacts(q); }));
            worst = std::max(worst, kesto::bench::Median(times));
        }
        kesto::bench::ReportFigure("contacts growth " + size + ": first keystroke after a sync (median of 3)",
                                   Ms(kesto::bench::Median(first)), "16.67 ms (frame)");
        kesto::bench::ReportFigure("contacts growth " + size + ": worst median keystroke", Ms(worst),
                                   "16.67 ms (frame)");
        std::printf("aim: every keystroke under one frame at %s (%s)\n", size.c_str(),
                    std::max(worst, kesto::bench::Median(first)) < kFrameSeconds ? "met" : "missed");
    }

    int count_;
    kesto::phonesim::PhoneModel model_;
    kesto::phonesim::LinkServer server_;
    kesto::phonesim::ContactsPhone phone_;
    std::deque<std::string> names_{kesto::connection::DataChannelNames().begin(),
                                   kesto::connection::DataChannelNames().end()};
    kesto::connection::DeviceConnectionManager link_{names_};
    kesto::test::RecordingBus bus_;
    ContactsManager manager_{link_};
    std::vector<int32_t> changed_;
    int files_ = 0;
};

size_t StoredSms() {
    std::vector<SmsListKey> stored;
    SmsDBOperator::GetInstance()->queryListKeys(stored);
    return stored.size();
}

class SmsGrowth {
public:
    explicit SmsGrowth(int count) : count_(count), server_(model_) {
        kesto::connection::AdbDeviceList::getInstance().createCurrentDevice(
            L"GROWTHS" + std::to_wstring(count_), L"bench");
        phone_.Generate(count);
        phone_.Attach(server_);
        server_.SetRequestHook(phone_.Hook());
        link_.SetAddress("127.0.0.1", server_.Listen());
        link_.StartAllConnections();
        for (int i = 0; i < 500 && !link_.IsConnected(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        Require(link_.IsConnected(), "link connected");
    }
    ~SmsGrowth() {
        link_.Shutdown();
        server_.Stop();
    }

    bool Run() {
        const std::string size = std::to_string(count_);
        bool ok = kesto::bench::Report(
            "SMS growth " + size + ": re-sync, 1 % changed vs first sync",
            kesto::bench::Alternate([&] { return ChangedResync(); }, [&] { return FirstSync(); }, kPairs));
        // The peaks are the syncs' own: the phone's changes are made and the rows checked outside.
        kesto::bench::ReportFigure("SMS growth " + size + ": peak memory of a first sync",
                                   MiB(SyncPeak([&] { NewCacheFile(); })), "-");
        kesto::bench::ReportFigure("SMS growth " + size + ": peak memory of a re-sync, 1 % changed",
                                   MiB(SyncPeak([&] { TouchPhone(); })), "-");
        // The part of a re-sync's peak that is ours before anything is sent: the stored keys and
        // the announced size of the request written from them.
        kesto::bench::ReportFigure("SMS growth " + size + ": peak memory of the list request alone",
                                   MiB(PeakGrowthMiB([&] {
                                       std::vector<SmsListKey> stored;
                                       SmsDBOperator::GetInstance()->queryListKeys(stored);
                                       Require(SmsListRequestText(std::move(stored)).Size() > 2,
                                               "list request");
                                   })),
                                   "-");
        return ok;
    }

private:
    double TimedSync() {
        SmsDBManager cache(link_);
        SmsSyncSource source(&link_, &cache);
        const double seconds = Seconds([&] { source.startSync(nullptr); });
        Require(StoredSms() == phone_.Count(), "messages stored by a sync");
        return seconds;
    }
    template <typename Prepare>
    double SyncPeak(Prepare&& prepare) {
        prepare();
        SmsDBManager cache(link_);
        SmsSyncSource source(&link_, &cache);
        const double peak = PeakGrowthMiB([&] { source.startSync(nullptr); });
        Require(StoredSms() == phone_.Count(), "messages stored by a sync");
        return peak;
    }
    void NewCacheFile() {
        kesto::connection::AdbDeviceList::getInstance().createCurrentDevice(
            L"GROWTHS" + std::to_wstring(count_) + L"_" + std::to_wstring(++files_), L"bench");
    }
    double FirstSync() {
        NewCacheFile();
        return TimedSync();
    }
    // Every hundredth message flips its read flag on the phone.
    void TouchPhone() {
        for (const auto& s : phone_.All()) {
            if (s.id % kChangedEvery != 1) continue;
            kesto::phonesim::SimSms changed = s;
            changed.read = 1 - s.read;
            phone_.Put(changed);
        }
    }
    double ChangedResync() {
        TouchPhone();  // untimed
        return TimedSync();
    }

    int count_;
    kesto::phonesim::PhoneModel model_;
    kesto::phonesim::LinkServer server_;
    kesto::phonesim::SmsPhone phone_;
    std::deque<std::string> names_{kesto::connection::DataChannelNames().begin(),
                                   kesto::connection::DataChannelNames().end()};
    kesto::connection::DeviceConnectionManager link_{names_};
    int files_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    // Arguments: counts, and "contacts" or "sms" to run only that part.
    std::vector<int> counts;
    std::string only;
    for (int i = 1; i < argc; ++i) {
        if (std::atoi(argv[i]) > 0)
            counts.push_back(std::atoi(argv[i]));
        else
            only = argv[i];
    }
    if (counts.empty()) counts = {5000, 20000, 80000};
    kesto::test::TempHome home;
    bool ok = true;
    for (const int count : counts) {
        if (only != "sms") {
            ContactsGrowth contacts(count);
            ok &= contacts.Run();
        }
        if (only != "contacts") {
            SmsGrowth sms(count);
            ok &= sms.Run();
        }
        malloc_trim(0);
    }
    return ok ? 0 : 1;
}
