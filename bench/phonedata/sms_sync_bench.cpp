// SMS sync of 20,000 messages from the simulated phone on loopback, each comparison alternated in
// pairs after a warm-up (bench/harness/compare.h):
//   - first sync (into a new cache file each time) against the same work written plainly: the
//     same list request answered by the same phone, each page parsed as it arrives with the JSON
//     reader and its messages bound straight from the parsed members (texts to UTF-16 as the
//     cache stores them) with one prepared statement in one transaction through the sqlite3 C
//     API, into a new file set up as the cache's (WAL, synchronous NORMAL);
//   - re-sync with 100 new messages against a re-sync with no change;
//   - the CSV export of the 20,000 messages against writing the same bytes in one call.
// Both sides are checked: rows stored, messages known to the cache, files identical.

#include <sqlite3.h>

#include <cstdio>
#include <deque>
#include <filesystem>
#include <sstream>
#include <thread>

#include "connection/adb/adb_device.h"
#include "connection/socket/device_connection_manager.h"
#include "foundation/json/elements.h"
#include "foundation/json/reader.h"
#include "foundation/text/digest.h"
#include "harness/compare.h"
#include "phonedata/cache/device_database.h"
#include "phonedata/cache/sms_db_operator.h"
#include "phonedata/export/csv_export.h"
#include "phonedata/sms/sms_db_manager.h"
#include "phonedata/sms/sms_protocol.h"
#include "phonedata/sync/sync_manager.h"
#include "phonesim/link/link_server.h"
#include "phonesim/sms/sms_phone.h"
#include "platform/os/encoding.h"
#include "support/temp_dirs.h"

using namespace kesto::phonedata;
using kesto::bench::Require;
using kesto::bench::Seconds;

namespace {

constexpr int kCount = 20000;
constexpr int kPageSize = 500;  // the simulated phone's list pages

// The plain first sync's receiver: each list page, as it arrives, parsed and its messages inserted
// (with a database); without one, the pages are only counted.
class PlainPages : public kesto::connection::ICommandProcessor {
public:
    explicit PlainPages(sqlite3* db = nullptr) : ICommandProcessor(0x30, 0x01, 1, 1), db_(db) {}
    void Process(int32_t, int32_t, int32_t, int32_t, std::string, const std::string& content) override;
    void Detach() override {}
    int pages = 0;

private:
    sqlite3* db_;
};

void BindText(sqlite3_stmt* st, int column, const json::UnknownElement& member) {
    const std::string& gb18030 = member.AsConstString().Value();
    const std::u16string text = kesto::platform::DecodeToU16(
        std::string_view(gb18030).substr(0, gb18030.find('\0')), kesto::platform::Charset::Gb18030);
    sqlite3_bind_text16(st, column, text.data(), static_cast<int>(text.size() * 2), SQLITE_TRANSIENT);
}

void InsertPage(sqlite3* db, const std::string& content) {
    json::Object page;
    std::istringstream in(content);
    json::Reader::ReadObject(page, in);
    sqlite3_exec(db, "begin transaction;", nullptr, nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "insert or replace into sms values(?,?,?,?,?,?,?,?,?,?,?,?,?);", -1, &st, nullptr);
    const auto number = [](const json::Object& o, const char* name) {
        return o[name].AsConstNumber().Value();
    };
    const json::Array& added = page["new_sms_array"].AsArray();
    for (auto it = added.Begin(); it != added.End(); ++it) {
        const json::Object& o = it->AsConstObject();
        sqlite3_bind_int(st, 1, static_cast<int>(number(o, "Id")));
        BindText(st, 2, o["Address"]);
        sqlite3_bind_int(st, 3, static_cast<int>(number(o, "Person")));
        sqlite3_bind_double(st, 4, number(o, "SentDate"));
        const char* numbers[] = {"Protocol", "Read", "Status", "Type", "RepPathParent"};
        for (int c = 0; c < 5; ++c) sqlite3_bind_int(st, 5 + c, static_cast<int>(number(o, numbers[c])));
        BindText(st, 10, o["Subject"]);
        BindText(st, 11, o["Content"]);
        BindText(st, 12, o["ServiceCenter"]);
        sqlite3_bind_int(st, 13, static_cast<int>(number(o, "Locked")));
        sqlite3_step(st);
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_exec(db, "commit transaction;", nullptr, nullptr, nullptr);
}

void PlainPages::Process(int32_t, int32_t, int32_t, int32_t, std::string, const std::string& content) {
    if (db_) InsertPage(db_, content);
    if (++pages == (kCount + kPageSize - 1) / kPageSize) SetFinished(true);
}

// A new file set up as the cache's.
sqlite3* NewFloorFile(const std::filesystem::path& file) {
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(file.string() + suffix);
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    sqlite3_exec(db,
                 "PRAGMA encoding = 'UTF-16'; PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; "
                 "CREATE TABLE sms (id INTEGER PRIMARY KEY, address TEXT, person INTEGER, date_sent INTEGER, "
                 "protocol INTEGER, read INTEGER, status INTEGER, type INTEGER, reply_path_present INTEGER, "
                 "subject TEXT, body TEXT, service_center TEXT, locked INTEGER);",
                 nullptr, nullptr, nullptr);
    return db;
}

int CountRows(sqlite3* db) {
    sqlite3_stmt* count = nullptr;
    sqlite3_prepare_v2(db, "select count(*) from sms;", -1, &count, nullptr);
    const int stored = sqlite3_step(count) == SQLITE_ROW ? sqlite3_column_int(count, 0) : -1;
    sqlite3_finalize(count);
    return stored;
}

size_t StoredRows() {
    std::vector<SmsListKey> stored;
    SmsDBOperator::GetInstance()->queryListKeys(stored);
    return stored.size();
}

class SmsBench {
public:
    SmsBench() : server_(model_) {
        kesto::connection::AdbDeviceList::getInstance().createCurrentDevice(L"BENCHSMS0", L"phone");
        phone_.Generate(kCount);
        phone_.Attach(server_);
        server_.SetRequestHook(phone_.Hook());
        link_.SetAddress("127.0.0.1", server_.Listen());
        link_.StartAllConnections();
        for (int i = 0; i < 500 && !link_.IsConnected(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        Require(link_.IsConnected(), "link connected");
    }
    ~SmsBench() {
        link_.Shutdown();
        server_.Stop();
        ReleaseDatabase();
    }
    bool Run();

private:
    double TimedSync();
    double FirstSync();
    double PlainFirstSync();
    double Resync(int added);
    bool MeasureCsv();

    kesto::test::TempHome home_;
    kesto::phonesim::PhoneModel model_;
    kesto::phonesim::LinkServer server_;
    kesto::phonesim::SmsPhone phone_;
    std::deque<std::string> names_{kesto::connection::DataChannelNames().begin(),
                                   kesto::connection::DataChannelNames().end()};
    kesto::connection::DeviceConnectionManager link_{names_};
    int files_ = 0;
    int nextId_ = kCount + 1;
};

// One sync into the current phone's cache file; every message of the phone must be stored.
double SmsBench::TimedSync() {
    SmsDBManager cache(link_);
    SmsSyncSource source(&link_, &cache);
    const double seconds = Seconds([&] { source.startSync(nullptr); });
    Require(StoredRows() == phone_.Count(), "rows stored by a sync");
    return seconds;
}

double SmsBench::FirstSync() {
    kesto::connection::AdbDeviceList::getInstance().createCurrentDevice(
        L"BENCHSMS" + std::to_wstring(++files_), L"phone");
    return TimedSync();
}

double SmsBench::PlainFirstSync() {
    sqlite3* db = NewFloorFile(home_.root() / "plain.db");
    PlainPages plain(db);
    const double seconds = Seconds([&] {
        kesto::connection::CRequestCommand request(0x30, 0x01, 1, 1, "json", SmsListRequestJson({}));
        link_.DoRequest(&request, &plain);
    });
    Require(CountRows(db) == static_cast<int>(phone_.Count()), "rows stored by the plain first sync");
    sqlite3_close(db);
    return seconds;
}

// A sync after `added` new messages on the phone (added untimed).
double SmsBench::Resync(int added) {
    for (int i = 0; i < added; ++i) {
        kesto::phonesim::SimSms s;
        s.id = nextId_++;
        s.sentDate = 2e12 + s.id;
        s.body = "new";
        phone_.Put(s);
    }
    return TimedSync();
}

bool SmsBench::MeasureCsv() {
    SmsDBManager cache(link_);
    cache.Reload();
    const auto ours = home_.root() / "ours.csv";
    const auto reference = home_.root() / "reference.csv";
    ExportSmsToCsv(ours.wstring(), *cache.GetAll());
    std::string bytes;
    {
        std::FILE* in = std::fopen(ours.c_str(), "rb");
        bytes.resize(std::filesystem::file_size(ours));
        Require(in && std::fread(bytes.data(), 1, bytes.size(), in) == bytes.size(), "read our CSV");
        std::fclose(in);
    }
    const auto times = kesto::bench::Alternate(
        [&] { return Seconds([&] { ExportSmsToCsv(ours.wstring(), *cache.GetAll()); }); },
        [&] {
            return Seconds([&] {
                std::FILE* out = std::fopen(reference.c_str(), "wb");
                std::fwrite(bytes.data(), 1, bytes.size(), out);
                std::fclose(out);
            });
        });
    Require(kesto::FileSha256Hex(ours) == kesto::FileSha256Hex(reference), "CSV files identical");
    return kesto::bench::Report(
        "SMS CSV export of " + std::to_string(cache.GetCount()) + " vs writing its bytes", times,
        kesto::bench::Reference::Floor);
}

bool SmsBench::Run() {
    const std::string size = std::to_string(kCount);
    bool ok = kesto::bench::Report(
        "SMS first sync of " + size + " vs plain parse + insert per page",
        kesto::bench::Alternate([&] { return FirstSync(); }, [&] { return PlainFirstSync(); }));
    ok &=
        kesto::bench::Report("SMS re-sync, 100 new of " + size + " vs no change",
                             kesto::bench::Alternate([&] { return Resync(100); }, [&] { return Resync(0); }));
    return MeasureCsv() && ok;
}

}  // namespace

int main() {
    SmsBench bench;
    return bench.Run() ? 0 : 1;
}
