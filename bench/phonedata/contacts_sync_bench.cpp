// First sync of 5,000 contacts (every tenth with a photo) and a re-sync with 1 % changed, against
// the floor measured in the same run: the same bytes fetched raw from the simulated phone (same
// requests, no decoding) plus the same rows inserted with one prepared statement in one
// transaction through the sqlite3 C API. Also prints the messages posted and the SQLite share
// (the snapshot writes of the same pages timed on their own).

#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <memory>

#include "connection/adb/adb_device.h"
#include "connection/socket/device_connection_manager.h"
#include "connection/socket/request_command.h"
#include "foundation/text/text_convert.h"
#include "phonedata/cache/contacts_db_operator.h"
#include "phonedata/cache/device_database.h"
#include "phonedata/contacts/contact_json.h"
#include "phonedata/contacts/contacts_manager.h"
#include "phonesim/contacts/contacts_phone.h"
#include "phonesim/link/link_server.h"
#include "phonesim/model/phone_model.h"
#include "support/recording_bus.h"
#include "support/temp_dirs.h"

using namespace kesto::phonedata;
using Clock = std::chrono::steady_clock;

namespace {

double Ms(Clock::time_point since) {
    return std::chrono::duration<double, std::milli>(Clock::now() - since).count();
}

// Collects the content of every reply page of a data-sync request without decoding it.
class RawPages : public ContactsDataSyncProcessor {
public:
    RawPages() : ContactsDataSyncProcessor(nullptr) {}
    void Process(int32_t cmd, int32_t subcmd, int32_t mimetype, int32_t version, std::string meta,
                 const std::string& content) override {
        bytes += content.size();
        pages.push_back(content);
        ContactsDataSyncProcessor::Process(cmd, subcmd, mimetype, version, std::move(meta), content);
    }
    size_t bytes = 0;
    std::vector<std::string> pages;
};

// The same requests as the sync (one version request, data-sync batches of ten), pages kept raw.
std::vector<std::string> FetchRaw(kesto::connection::DeviceConnectionManager& link,
                                  const std::vector<int32_t>& ids, const char* key, const char* meta) {
    ContactsCommandSyncProcessor version(nullptr);
    const kesto::connection::CRequestSyncContactsCommand versionCommand("contact_version_sync");
    link.DoRequest(&versionCommand, &version);
    std::vector<std::string> pages;
    for (size_t from = 0; from < ids.size(); from += kSyncBatchIds) {
        std::string content = std::string("{\"") + key + "\":[";
        for (size_t i = from; i < std::min(ids.size(), from + kSyncBatchIds); ++i)
            content += (i > from ? "," : "") + std::to_string(ids[i]);
        content += "]}";
        RawPages raw;
        const kesto::connection::CRequireAddSyncContactCommand command(meta, content);
        link.DoRequest(&command, &raw);
        pages.insert(pages.end(), raw.pages.begin(), raw.pages.end());
    }
    return pages;
}

// Inserts rows with the sqlite3 C API: one prepared statement, one transaction.
double InsertRawMs(const std::filesystem::path& file, const std::vector<std::pair<int, std::string>>& rows) {
    sqlite3* db = nullptr;
    sqlite3_open(file.string().c_str(), &db);
    sqlite3_exec(
        db,
        "create table if not exists contacts (raw_id INTEGER PRIMARY KEY, version INTEGER, name TEXT, "
        "properties TEXT, sortkey TEXT);",
        nullptr, nullptr, nullptr);
    const auto start = Clock::now();
    sqlite3_exec(db, "begin transaction;", nullptr, nullptr, nullptr);
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, "insert or replace into contacts values (?, 1, ?, ?, ?);", -1, &stmt, nullptr);
    for (const auto& [id, properties] : rows) {
        sqlite3_bind_int(stmt, 1, id);
        sqlite3_bind_text(stmt, 2, "name", -1, SQLITE_STATIC);
        sqlite3_bind_text(stmt, 3, properties.data(), static_cast<int>(properties.size()), SQLITE_STATIC);
        sqlite3_bind_text(stmt, 4, "key", -1, SQLITE_STATIC);
        sqlite3_step(stmt);
        sqlite3_reset(stmt);
    }
    sqlite3_finalize(stmt);
    sqlite3_exec(db, "commit transaction;", nullptr, nullptr, nullptr);
    const double ms = Ms(start);
    sqlite3_close(db);
    return ms;
}

// Decodes the pages and times the snapshot writes alone (into a fresh file of another serial).
double SnapshotWritesMs(const std::vector<std::string>& pages, bool update,
                        std::vector<std::pair<int, std::string>>& rows) {
    std::vector<std::vector<std::unique_ptr<CContact>>> decoded(pages.size());
    for (size_t i = 0; i < pages.size(); ++i) DecodePhoneContacts(kesto::Utf8ToAnsi(pages[i]), decoded[i]);
    for (auto& page : decoded) {
        for (auto& c : page) {
            std::string properties;
            ContactToPropertiesJson(properties, *c);
            rows.emplace_back(c->GetId(), properties);
        }
    }
    kesto::connection::AdbDeviceList::getInstance().createCurrentDevice(update ? L"SHAREB" : L"SHAREA", L"b");
    const auto start = Clock::now();
    for (auto& page : decoded) {
        std::vector<const CContact*> view;
        for (auto& c : page) view.push_back(c.get());
        if (update) {
            ContactsDBOperator::updateBatch(view);
        } else {
            ContactsDBOperator::addBatch(view);
        }
    }
    return Ms(start);
}

}  // namespace

int main() {
    kesto::test::TempHome home;
    kesto::phonesim::PhoneModel model;
    kesto::phonesim::LinkServer server(model);
    auto phone = kesto::phonesim::ContactsPhone::Generated(5000);
    server.SetRequestHook(phone.Hook());
    const uint16_t port = server.Listen();

    std::deque<std::string> names(kesto::connection::DataChannelNames().begin(),
                                  kesto::connection::DataChannelNames().end());
    kesto::connection::DeviceConnectionManager link(names);
    link.SetAddress("127.0.0.1", port);
    kesto::test::RecordingBus bus;
    auto& devices = kesto::connection::AdbDeviceList::getInstance();
    devices.createCurrentDevice(L"BENCH5000", L"bench");

    ContactsManager manager(link);
    manager.SetMessageHandler(&bus);
    const std::vector<int32_t> all = phone.RawIds();

    // First sync.
    auto start = Clock::now();
    manager.SyncVersions();
    const double firstMs = Ms(start);
    const size_t firstMessages = bus.Messages().size();
    bus.Clear();
    const int cached = manager.GetContactsCount();

    // Floor of the first sync.
    start = Clock::now();
    const auto pages = FetchRaw(link, all, "add", "contact_data_sync_add");
    const double fetchMs = Ms(start);
    std::vector<std::pair<int, std::string>> rows;
    const double firstSqliteMs = SnapshotWritesMs(pages, false, rows);
    const double insertMs = InsertRawMs(home.root() / "floor-first.db", rows);
    const double firstFloor = fetchMs + insertMs;

    // Re-sync with 1 % changed.
    devices.createCurrentDevice(L"BENCH5000", L"bench");
    std::vector<int32_t> changed;
    for (int32_t id = 1; id <= 5000; id += 100) {
        phone.Touch(id);
        changed.push_back(id);
    }
    start = Clock::now();
    manager.SyncVersions();
    const double resyncMs = Ms(start);
    const size_t resyncMessages = bus.Messages().size();
    bus.Clear();

    start = Clock::now();
    const auto changedPages = FetchRaw(link, changed, "update", "contact_data_sync_update");
    const double refetchMs = Ms(start);
    std::vector<std::pair<int, std::string>> changedRows;
    const double resyncSqliteMs = SnapshotWritesMs(changedPages, false, changedRows);
    const double reinsertMs = InsertRawMs(home.root() / "floor-resync.db", changedRows);
    const double resyncFloor = refetchMs + reinsertMs;

    std::printf(
        "first sync of %d contacts (%d cached): %.1f ms, %zu messages posted, snapshot writes %.1f ms "
        "(%.0f %% of the sync)\n",
        5000, cached, firstMs, firstMessages, firstSqliteMs, 100.0 * firstSqliteMs / firstMs);
    std::printf("  floor: raw fetch %.1f ms + raw insert %.1f ms = %.1f ms; ratio %.2f\n", fetchMs, insertMs,
                firstFloor, firstMs / firstFloor);
    std::printf("re-sync with %zu changed: %.1f ms, %zu messages posted, snapshot writes %.1f ms (%.0f %%)\n",
                changed.size(), resyncMs, resyncMessages, resyncSqliteMs, 100.0 * resyncSqliteMs / resyncMs);
    std::printf("  floor: raw fetch %.1f ms + raw insert %.1f ms = %.1f ms; ratio %.2f\n", refetchMs,
                reinsertMs, resyncFloor, resyncMs / resyncFloor);
    std::printf("aim: first sync under 1000 ms: %s\n", firstMs < 1000 ? "met" : "missed");
    server.Stop();
    return 0;
}
