// Contacts sync of 20,000 contacts (every tenth with a photo) from the simulated phone on loopback,
// each comparison alternated in pairs after a warm-up (bench/harness/compare.h):
//   - first sync against its floor: the same requests, as many at once as the sync sends them,
//     answered by the same phone with the pages kept raw (no decoding), plus the same rows inserted
//     with one prepared statement in one transaction through the sqlite3 C API into a file of the
//     cache's format (UTF-16 texts, the sort-order index built after the rows);
//   - re-sync with 1 % changed against a re-sync with no change (aim: under 150 ms and under 3x);
//   - re-sync with 1 % changed against its floor (raw fetch and insert of the changed rows);
//   - the memory of the cache per contact, search index included (aim: at most 1.5 KiB).
// Both sides are checked: contacts cached, ids announced, rows stored, contacts the phone was
// asked for.

#include <malloc.h>
#include <sqlite3.h>

#include <atomic>
#include <deque>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "connection/adb/adb_device.h"
#include "connection/socket/device_connection_manager.h"
#include "connection/socket/request_command.h"
#include "foundation/text/text_convert.h"
#include "harness/compare.h"
#include "phonedata/contacts/contact_json.h"
#include "phonedata/contacts/contacts_manager.h"
#include "phonesim/contacts/contacts_phone.h"
#include "phonesim/link/link_server.h"
#include "phonesim/model/phone_model.h"
#include "support/recording_bus.h"
#include "support/temp_dirs.h"

using namespace kesto::phonedata;
using kesto::bench::Require;
using kesto::bench::Seconds;

namespace {

constexpr int kContacts = 20000;
constexpr int kChangedEvery = 100;  // 1 %

// Collects the content of every reply page of a data-sync request without decoding it.
class RawPages : public ContactsDataSyncProcessor {
public:
    RawPages() : ContactsDataSyncProcessor(nullptr) {}
    void Process(int32_t cmd, int32_t subcmd, int32_t mimetype, int32_t version, std::string meta,
                 const std::string& content) override {
        pages.push_back(content);
        ContactsDataSyncProcessor::Process(cmd, subcmd, mimetype, version, std::move(meta), content);
    }
    std::vector<std::string> pages;
};

// The same requests as the sync (one version request, data-sync batches of ten, as many in flight
// as the sync keeps), pages kept raw in request order.
std::vector<std::string> FetchRaw(kesto::connection::DeviceConnectionManager& link,
                                  const std::vector<int32_t>& ids, const char* key, const char* meta) {
    ContactsCommandSyncProcessor version(nullptr);
    const kesto::connection::CRequestSyncContactsCommand versionCommand("contact_version_sync");
    link.DoRequest(&versionCommand, &version);
    const size_t requests = (ids.size() + kSyncBatchIds - 1) / kSyncBatchIds;
    std::vector<std::vector<std::string>> answers(requests);
    std::atomic<size_t> next{0};
    const auto fetch = [&] {
        for (size_t request; (request = next++) < requests;) {
            const size_t from = request * kSyncBatchIds;
            std::string content = std::string("{\"") + key + "\":[";
            for (size_t i = from; i < std::min(ids.size(), from + kSyncBatchIds); ++i)
                content += (i > from ? "," : "") + std::to_string(ids[i]);
            content += "]}";
            RawPages raw;
            const kesto::connection::CRequireAddSyncContactCommand command(meta, content);
            link.DoRequest(&command, &raw);
            answers[request] = std::move(raw.pages);
        }
    };
    std::vector<std::thread> fetchers;
    for (size_t i = 0; i < kSyncRequestsInFlight; ++i) fetchers.emplace_back(fetch);
    for (auto& fetcher : fetchers) fetcher.join();
    std::vector<std::string> pages;
    for (auto& answer : answers)
        for (auto& page : answer) pages.push_back(std::move(page));
    return pages;
}

struct Row {
    int id = 0;
    std::string name;
    std::string properties;
    std::string sortKey;
};

// The rows the sync stores for these pages (built once, outside any timing).
std::vector<Row> RowsOf(const std::vector<std::string>& pages) {
    std::vector<Row> rows;
    for (const auto& page : pages) {
        std::vector<std::unique_ptr<CContact>> decoded;
        DecodePhoneContacts(kesto::Utf8ToAnsi(page), decoded);
        for (const auto& c : decoded) {
            Row row{c->GetId(), c->Name(), {}, c->SortKey()};
            ContactToPropertiesJson(row.properties, *c);
            rows.push_back(std::move(row));
        }
    }
    return rows;
}

// Inserts the rows with the sqlite3 C API (one prepared statement, one transaction) into a new
// file of the cache's format (texts kept as UTF-16, the contacts table with its sort-order index,
// built once after the rows) and returns the number of rows the file then holds.
int InsertRaw(const std::filesystem::path& file, const std::vector<Row>& rows) {
    std::filesystem::remove(file);
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    sqlite3_exec(db,
                 "PRAGMA encoding = 'UTF-16'; create table contacts (raw_id INTEGER PRIMARY KEY, version "
                 "INTEGER, name TEXT, properties TEXT, sortkey TEXT); begin transaction;",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, "insert or replace into contacts values (?, 1, ?, ?, ?);", -1, &stmt, nullptr);
    for (const Row& row : rows) {
        sqlite3_bind_int(stmt, 1, row.id);
        sqlite3_bind_text(stmt, 2, row.name.data(), static_cast<int>(row.name.size()), SQLITE_STATIC);
        sqlite3_bind_text(stmt, 3, row.properties.data(), static_cast<int>(row.properties.size()),
                          SQLITE_STATIC);
        sqlite3_bind_text(stmt, 4, row.sortKey.data(), static_cast<int>(row.sortKey.size()), SQLITE_STATIC);
        sqlite3_step(stmt);
        sqlite3_reset(stmt);
    }
    sqlite3_finalize(stmt);
    sqlite3_exec(db, "commit transaction; create index contacts_order on contacts (sortkey, raw_id, version);",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt* count = nullptr;
    sqlite3_prepare_v2(db, "select count(*) from contacts;", -1, &count, nullptr);
    const int stored = sqlite3_step(count) == SQLITE_ROW ? sqlite3_column_int(count, 0) : -1;
    sqlite3_finalize(count);
    sqlite3_close(db);
    return stored;
}

// Bytes of the heap in use.
size_t HeapInUse() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

class ContactsBench {
public:
    ContactsBench() : server_(model_), phone_(kesto::phonesim::ContactsPhone::Generated(kContacts)) {
        server_.SetRequestHook(phone_.Hook());
        link_.SetAddress("127.0.0.1", server_.Listen());
        manager_.SetMessageHandler(&bus_);
        for (int32_t id = 1; id <= kContacts; id += kChangedEvery) changed_.push_back(id);
    }
    ~ContactsBench() { server_.Stop(); }

    bool Run();

private:
    // One sync; checks that every contact is cached and announced once, and that the phone was
    // asked for `fetched` contacts.
    double TimedSync(size_t fetched);
    // First sync into a new cache file.
    double FirstSync();
    double FirstSyncFloor();
    double ChangedResync();
    double ChangedResyncFloor();
    double UnchangedResync() { return TimedSync(0); }
    void ReportMemory();
    size_t TakeAnnouncedIds();

    kesto::test::TempHome home_;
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

size_t ContactsBench::TakeAnnouncedIds() {
    size_t ids = 0;
    for (const auto& m : bus_.Messages()) {
        if (m.wParam != kesto::CONTACTS_ADDED_TO_CACHE) continue;
        if (const auto* list = m.Payload<std::vector<int32_t>>()) ids += list->size();
    }
    bus_.Clear();
    return ids;
}

double ContactsBench::TimedSync(size_t fetched) {
    const auto before = phone_.Traffic();
    const double seconds = Seconds([&] { manager_.SyncVersions(); });
    const auto after = phone_.Traffic();
    size_t asked = 0;
    for (size_t i = before.addFetches.size(); i < after.addFetches.size(); ++i)
        asked += after.addFetches[i].size();
    for (size_t i = before.updateFetches.size(); i < after.updateFetches.size(); ++i)
        asked += after.updateFetches[i].size();
    Require(asked == fetched, "the phone was asked for " + std::to_string(asked) + " contacts");
    Require(manager_.GetContactsCount() == kContacts, "contacts cached after a sync");
    Require(TakeAnnouncedIds() == kContacts, "contacts announced by a sync");
    return seconds;
}

double ContactsBench::FirstSync() {
    manager_.ClearAll();
    kesto::connection::AdbDeviceList::getInstance().createCurrentDevice(L"FIRST" + std::to_wstring(++files_),
                                                                        L"bench");
    return TimedSync(kContacts);
}

double ContactsBench::FirstSyncFloor() {
    static const std::vector<int32_t> all = phone_.RawIds();
    std::vector<std::string> pages;
    const double fetch = Seconds([&] { pages = FetchRaw(link_, all, "add", "contact_data_sync_add"); });
    static const std::vector<Row> rows = RowsOf(pages);
    int stored = 0;
    const double insert = Seconds([&] { stored = InsertRaw(home_.root() / "floor-first.db", rows); });
    Require(stored == kContacts, "rows stored by the first sync's floor");
    return fetch + insert;
}

double ContactsBench::ChangedResync() {
    for (const int32_t id : changed_) phone_.Touch(id);
    return TimedSync(changed_.size());
}

double ContactsBench::ChangedResyncFloor() {
    std::vector<std::string> pages;
    const double fetch =
        Seconds([&] { pages = FetchRaw(link_, changed_, "update", "contact_data_sync_update"); });
    static const std::vector<Row> rows = RowsOf(pages);
    int stored = 0;
    const double insert = Seconds([&] { stored = InsertRaw(home_.root() / "floor-resync.db", rows); });
    Require(stored == static_cast<int>(changed_.size()), "rows stored by the re-sync's floor");
    return fetch + insert;
}

void ContactsBench::ReportMemory() {
    manager_.SearchContacts("zh");  // builds the search index
    const size_t full = HeapInUse();
    const int cached = manager_.GetContactsCount();
    manager_.ClearAll();
    const size_t empty = HeapInUse();
    char figure[32];
    std::snprintf(figure, sizeof figure, "%.2f KiB", static_cast<double>(full - empty) / cached / 1024);
    kesto::bench::ReportFigure(
        "contacts cache memory per contact of " + std::to_string(cached) + " (search index included)", figure,
        "1.50 KiB (aim)");
}

bool ContactsBench::Run() {
    const std::string size = std::to_string(kContacts);
    bool ok = true;
    const auto first = kesto::bench::Alternate([&] { return FirstSync(); }, [&] { return FirstSyncFloor(); });
    ok &= kesto::bench::Report("contacts first sync of " + size + " vs raw fetch + insert", first,
                               kesto::bench::Reference::Floor);

    const auto resync =
        kesto::bench::Alternate([&] { return ChangedResync(); }, [&] { return UnchangedResync(); });
    ok &= kesto::bench::Report("contacts re-sync, 1 % of " + size + " changed vs no change", resync);
    const double median = kesto::bench::Median(resync.ours);
    std::printf("aim: re-sync with 1 %% changed under 150 ms (%s) and under 3x no change (%s)\n",
                median < 0.150 ? "met" : "missed",
                median < 3 * kesto::bench::Median(resync.reference) ? "met" : "missed");

    const auto floor =
        kesto::bench::Alternate([&] { return ChangedResync(); }, [&] { return ChangedResyncFloor(); });
    ok &= kesto::bench::Report("contacts re-sync, 1 % of " + size + " changed vs raw fetch + insert", floor,
                               kesto::bench::Reference::Floor);
    ReportMemory();
    return ok;
}

}  // namespace

int main() {
    ContactsBench bench;
    return bench.Run() ? 0 : 1;
}
