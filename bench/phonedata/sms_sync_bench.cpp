// SMS sync of 20,000 messages from the simulated phone on loopback, each comparison alternated in
// pairs after a warm-up (bench/harness/compare.h):
//   - first sync (into a new cache file each time) against its floor on the same data: the same
//     list request answered by the same phone, each page kept raw and the rows it holds (decoded
//     beforehand) inserted as it arrives with one prepared statement in one transaction through
//     the sqlite3 C API, into a file set up as the cache's (WAL, synchronous NORMAL);
//   - re-sync with 100 new messages against a re-sync with no change;
//   - the CSV export of the 20,000 messages against writing the same bytes in one call.
// Both sides are checked: rows stored, messages known to the cache, files identical.

#include <sqlite3.h>

#include <cstdio>
#include <deque>
#include <filesystem>
#include <thread>

#include "connection/adb/adb_device.h"
#include "connection/socket/device_connection_manager.h"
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

// Keeps the list pages without decoding them; with rows given for each page (the floor), inserts
// a page's rows as it arrives, as the sync stores each page while the phone sends the next.
class RawPages : public kesto::connection::ICommandProcessor {
public:
    using Rows = std::vector<std::unique_ptr<SmsInfo>>;
    RawPages(sqlite3* db = nullptr, const std::vector<Rows>* rowsByPage = nullptr)
        : ICommandProcessor(0x30, 0x01, 1, 1), db_(db), rowsByPage_(rowsByPage) {}
    void Process(int32_t, int32_t, int32_t, int32_t, std::string, const std::string& content) override;
    void Detach() override {}
    std::vector<std::string> pages;

private:
    sqlite3* db_;
    const std::vector<Rows>* rowsByPage_;
};

// The rows each page holds, as the sync decodes them (built once, outside any timing).
std::vector<RawPages::Rows> RowsOf(const std::vector<std::string>& pages) {
    std::vector<RawPages::Rows> rows;
    for (const auto& page : pages) {
        MessageResponse response;
        response.Decode(page);
        rows.push_back(std::move(response.added));
    }
    return rows;
}

void BindText(sqlite3_stmt* st, int column, const std::string& ansi) {
    const std::u16string text = AnsiToU16(ansi);
    sqlite3_bind_text16(st, column, text.data(), static_cast<int>(text.size() * 2), SQLITE_TRANSIENT);
}

void InsertRows(sqlite3* db, const RawPages::Rows& rows) {
    sqlite3_exec(db, "begin transaction;", nullptr, nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "insert or replace into sms values(?,?,?,?,?,?,?,?,?,?,?,?,?);", -1, &st, nullptr);
    for (const auto& r : rows) {
        sqlite3_bind_int(st, 1, r->id);
        BindText(st, 2, r->address);
        sqlite3_bind_int(st, 3, r->person);
        sqlite3_bind_double(st, 4, r->sentDate);
        const int32_t numbers[] = {r->protocol, r->read, r->status, r->type, r->replyPathPresent};
        for (int c = 0; c < 5; ++c) sqlite3_bind_int(st, 5 + c, numbers[c]);
        BindText(st, 10, r->subject);
        BindText(st, 11, r->body);
        BindText(st, 12, r->serviceCenter);
        sqlite3_bind_int(st, 13, r->locked);
        sqlite3_step(st);
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_exec(db, "commit transaction;", nullptr, nullptr, nullptr);
}

void RawPages::Process(int32_t, int32_t, int32_t, int32_t, std::string, const std::string& content) {
    if (db_ && pages.size() < rowsByPage_->size()) InsertRows(db_, (*rowsByPage_)[pages.size()]);
    pages.push_back(content);
    if (pages.size() == (kCount + kPageSize - 1) / kPageSize) SetFinished(true);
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
    std::vector<std::unique_ptr<SmsInfo>> stored;
    SmsDBOperator::GetInstance()->queryAllSortById(stored);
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
    double FirstSyncFloor();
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

double SmsBench::FirstSyncFloor() {
    static const std::vector<RawPages::Rows> rows = [this] {
        RawPages raw;
        kesto::connection::CRequestCommand request(0x30, 0x01, 1, 1, "json", SmsListRequestJson({}));
        link_.DoRequest(&request, &raw);
        return RowsOf(raw.pages);
    }();
    sqlite3* db = NewFloorFile(home_.root() / "floor.db");
    RawPages raw(db, &rows);
    const double seconds = Seconds([&] {
        kesto::connection::CRequestCommand request(0x30, 0x01, 1, 1, "json", SmsListRequestJson({}));
        link_.DoRequest(&request, &raw);
    });
    Require(CountRows(db) == static_cast<int>(phone_.Count()), "rows stored by the floor");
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
        "SMS first sync of " + size + " vs raw fetch + insert",
        kesto::bench::Alternate([&] { return FirstSync(); }, [&] { return FirstSyncFloor(); }),
        kesto::bench::Reference::Floor);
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
