// SMS sync of 20,000 messages from the simulated phone on loopback, and a re-sync after 100
// changes, against a floor measured in the same run: the raw fetch of the same list pages (no
// decoding) plus a prepared insert of 20,000 rows in one transaction with the sqlite3 C API.
// Then the CSV export of the 20,000 messages in MB/s.

#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <deque>
#include <thread>
#include <filesystem>

#include "connection/adb/adb_device.h"
#include "connection/socket/device_connection_manager.h"
#include "phonedata/cache/device_database.h"
#include "phonedata/cache/sms_db_operator.h"
#include "phonedata/export/csv_export.h"
#include "phonedata/sms/sms_db_manager.h"
#include "phonedata/sync/sync_manager.h"
#include "phonesim/link/link_server.h"
#include "phonesim/sms/sms_phone.h"
#include "platform/os/encoding.h"
#include "support/temp_dirs.h"

using namespace kesto::phonedata;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kCount = 20000;

template <typename F>
double Seconds(F&& run) {
    const auto start = Clock::now();
    run();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Keeps the list pages without decoding them.
class RawPages : public kesto::connection::ICommandProcessor {
public:
    RawPages() : ICommandProcessor(0x30, 0x01, 1, 1) {}
    void Process(int32_t, int32_t, int32_t, int32_t, std::string, const std::string& content) override {
        bytes += content.size();
        if (++pages == kCount / 500) SetFinished(true);  // the phone's pages of 500 changes
    }
    void Detach() override {}
    size_t bytes = 0;
    int pages = 0;
};

double PreparedInsert(const std::filesystem::path& file) {
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    sqlite3_exec(db,
                 "CREATE TABLE sms (id INTEGER PRIMARY KEY, address TEXT, person INTEGER, date_sent INTEGER, "
                 "protocol INTEGER, read INTEGER, status INTEGER, type INTEGER, reply_path_present INTEGER, "
                 "subject TEXT, body TEXT, service_center TEXT, locked INTEGER);",
                 nullptr, nullptr, nullptr);
    const double s = Seconds([&] {
        sqlite3_exec(db, "begin transaction;", nullptr, nullptr, nullptr);
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, "insert or replace into sms values(?,?,?,?,?,?,?,?,?,?,?,?,?);", -1, &st, nullptr);
        for (int i = 1; i <= kCount; ++i) {
            sqlite3_bind_int(st, 1, i);
            sqlite3_bind_text16(st, 2, u"+8613800138000", -1, SQLITE_TRANSIENT);
            sqlite3_bind_int(st, 3, 0);
            sqlite3_bind_double(st, 4, 1.4e12 + i);
            for (int c = 5; c <= 9; ++c) sqlite3_bind_int(st, c, 0);
            sqlite3_bind_text16(st, 10, u"", -1, SQLITE_TRANSIENT);
            sqlite3_bind_text16(st, 11, u"Meeting moved to 4pm #12345", -1, SQLITE_TRANSIENT);
            sqlite3_bind_text16(st, 12, u"+8613800100500", -1, SQLITE_TRANSIENT);
            sqlite3_bind_int(st, 13, 0);
            sqlite3_step(st);
            sqlite3_reset(st);
        }
        sqlite3_finalize(st);
        sqlite3_exec(db, "commit transaction;", nullptr, nullptr, nullptr);
    });
    sqlite3_close(db);
    return s;
}

}  // namespace

int main() {
    kesto::test::TempHome home;
    kesto::test::TempDir dir;
    kesto::connection::AdbDeviceList::getInstance().createCurrentDevice(L"BENCHSMS", L"phone");
    kesto::phonesim::PhoneModel model;
    kesto::phonesim::LinkServer server(model);
    const uint16_t port = server.Listen();
    kesto::phonesim::SmsPhone phone;
    phone.Generate(kCount);
    phone.Attach(server);
    server.SetRequestHook(phone.Hook());

    std::deque<std::string> names(kesto::connection::DataChannelNames().begin(), kesto::connection::DataChannelNames().end());
    kesto::connection::DeviceConnectionManager link(names);
    link.SetAddress("127.0.0.1", port);
    link.StartAllConnections();
    for (int i = 0; i < 500 && !link.IsConnected(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!link.IsConnected()) {
        std::fprintf(stderr, "link not connected\n");
        return 1;
    }

    // Floor: raw fetch + prepared inserts.
    RawPages raw;
    const double fetch = Seconds([&] {
        kesto::connection::CRequestCommand request(0x30, 0x01, 1, 1, "json", "[]");
        link.DoRequest(&request, &raw);
    });
    const double insert = PreparedInsert(dir.path() / "floor.db");
    const double floor = fetch + insert;

    {
    SmsDBManager cache(link);
    SmsSyncSource source(&link, &cache);
    const double first = Seconds([&] { source.startSync(nullptr); });
    for (int i = 1; i <= 100; ++i) {
        kesto::phonesim::SimSms s;
        s.id = kCount + i;
        s.sentDate = 2e12 + i;
        s.body = "new";
        phone.Put(s);
    }
    const double resync = Seconds([&] { source.startSync(nullptr); });

    std::printf("SMS first sync of %d: %.3f s; floor (raw fetch %.3f s of %.1f MB + prepared insert %.3f s) %.3f s; ratio %.2f\n",
                kCount, first, fetch, raw.bytes / 1048576.0, insert, floor, first / floor);
    std::printf("SMS re-sync with 100 changes: %.3f s (%.2f of the first sync)\n", resync, resync / first);

    cache.Reload();
    const auto path = dir.path() / "sms.csv";
    const double csv = Seconds([&] { ExportSmsToCsv(path.wstring(), *cache.GetAll()); });
    const double mb = std::filesystem::file_size(path) / 1048576.0;
    std::printf("CSV export of %d SMS: %.3f s, %.2f MB, %.1f MB/s\n", cache.GetCount(), csv, mb, mb / csv);
    }  // the cache takes its processors off the link before the link shuts down

    link.Shutdown();
    server.Stop();
    ReleaseDatabase();
    return 0;
}
