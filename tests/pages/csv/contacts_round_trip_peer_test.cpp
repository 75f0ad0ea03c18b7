// A round trip through the pages' forms: 150 contacts of the simulated phone read into the cache,
// exported to CSV as the contacts page does, imported into an empty phone; every field the file
// carries comes back equal ("=1+1" and an emoji included).
#include <gtest/gtest.h>

#include <tuple>

#include "../../connection/link_fixture.h"
#include "connection/adb/adb_device.h"
#include "csv_test_support.h"
#include "pages/csv/import_job.h"
#include "phonedata/cache/device_database.h"
#include "phonedata/contacts/contacts_manager.h"
#include "phonedata/export/csv_export.h"
#include "phonesim/contacts/contacts_phone.h"
#include "support/temp_dirs.h"

namespace kesto::pages {
namespace {

using kesto::phonesim::ContactsPhone;
using kesto::phonesim::SimContact;
using kesto::phonesim::SimItem;

// Two simulated phones take turns behind one link: the source fills the cache, the cache is
// written to a file, and the import sends that file to the empty target. The request hook decides
// which phone answers, so it must be switched between export and import. Contacts are then paired
// by position, the exported order against the ids the target gave, and compared through Fields,
// which keeps only what the file can carry.
class ContactsRoundTrip : public kesto::test::LinkTest {
protected:
    void SetUp() override {
        // The database and the current device are shared by the whole process, so both are reset
        // around each test.
        kesto::phonedata::ReleaseDatabase();
        kesto::connection::AdbDeviceList::getInstance().createCurrentDevice(L"CSVRT001", L"phone");
        LinkTest::SetUp();
        source = ContactsPhone::Generated(150);
        SimContact formula = *source.Get(1);
        formula.note = "=1+1";
        source.Put(formula);
        SimContact emoji = *source.Get(2);
        emoji.lastName = "表情😀";
        emoji.firstName = "";
        source.Put(emoji);
        server->SetRequestHook(source.Hook());
        ASSERT_TRUE(ConnectAll());
        // The cache works over the link's manager: it is made once the link stands and dropped in
        // TearDown before the link is.
        cache = std::make_unique<kesto::phonedata::ContactsManager>(*manager);
    }
    void TearDown() override {
        cache.reset();
        LinkTest::TearDown();
        kesto::phonedata::ReleaseDatabase();
        kesto::connection::AdbDeviceList::getInstance().clearCurrentDevice();
    }

    // The fields a CSV export carries (the photo stays on the phone).
    struct Fields {
        std::string name, note, company;
        std::vector<std::tuple<int, std::string, bool>> numbers, emails;
        std::vector<int32_t> groups;
        bool operator==(const Fields&) const = default;
    };
    static Fields Of(const SimContact& c) {
        // The name is compared as last and first name joined, because an import stores the whole
        // name as the first name. Of the organizations only the first one's data counts.
        Fields f{c.lastName + c.firstName, c.note, c.organizations.empty() ? "" : c.organizations.front().data, {}, {}, c.groups};
        for (const SimItem& i : c.numbers) f.numbers.emplace_back(i.type, i.data, i.primary);
        for (const SimItem& i : c.emails) f.emails.emplace_back(i.type, i.data, i.primary);
        return f;
    }

    kesto::test::TempHome home;
    kesto::test::TempDir dir{"kesto-csv-roundtrip"};
    ContactsPhone source;
    ContactsPhone target;
    std::unique_ptr<kesto::phonedata::ContactsManager> cache;
};

TEST_F(ContactsRoundTrip, OneHundredFiftyContactsComeBackFieldByField) {
    cache->SyncVersions();
    ASSERT_EQ(cache->GetContactsCount(), 150);
    const std::vector<int32_t> order = cache->GetContactIds();
    const std::wstring path = (dir / "contacts.csv").wstring();
    ASSERT_TRUE(kesto::phonedata::ExportContactsToCsv(path, order, cache.get()));

    target = ContactsPhone::Generated(0);  // no contacts; the three groups
    server->SetRequestHook(target.Hook());
    ImportState state;
    // No cache is passed, as the import would leave out contacts already found in it and these 150
    // came from there. Success reports no result, so any call of the callback is a failure.
    ImportJob job{path, state, *manager, nullptr, nullptr, nullptr, [](int32_t result) { ADD_FAILURE() << result; }};
    EXPECT_EQ(ImportContactsCsv(job), 150);
    const auto traffic = target.Traffic();
    // Contacts go two to a request: 150 / 2 = 75.
    EXPECT_EQ(traffic.restores, 75);
    // The loop pairs both lists by index, so they must be equally long.
    ASSERT_EQ(traffic.restoredIds.size(), order.size());
    for (size_t i = 0; i < order.size(); ++i) {
        SCOPED_TRACE(order[i]);
        Fields sent = Of(*source.Get(order[i]));
        Fields back = Of(*target.Get(traffic.restoredIds[i]));
        EXPECT_EQ(back, sent);
    }
}

}  // namespace
}  // namespace kesto::pages
