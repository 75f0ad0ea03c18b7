// CSV export of contacts: every value under its column, read back through the CSV reader.

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

#include "../cache/cache_fixture.h"
#include "connection/socket/device_connection_manager.h"
#include "foundation/csv/csv_file.h"
#include "foundation/text/text_convert.h"
#include "phonedata/contacts/contacts_manager.h"
#include "phonedata/export/csv_export.h"
#include "platform/os/encoding.h"

namespace kesto::phonedata {
namespace {


// Gives the header as row 0 and the data rows after it. One vector serves for every read, so each
// row is copied out before the next one overwrites it.
std::vector<std::vector<std::wstring>> ReadAll(const std::wstring& path) {
    CCSVFile file(path, false);
    std::vector<std::vector<std::wstring>> rows;
    std::vector<std::wstring> fields;
    while (file.ReadRow(fields)) rows.push_back(fields);
    return rows;
}

// Contacts come from the cache alone, since the connection points to a port without a listener.
// The manager holds on to the connection, and the connection is built on the names, so the members
// are declared in that order.
class ContactsCsvExportTest : public kesto::test::CacheTest {
protected:
    void SetUp() override {
        CacheTest::SetUp();
        link = std::make_unique<kesto::connection::DeviceConnectionManager>(names);
        link->SetAddress("127.0.0.1", 1);  // nothing listens
        contacts = std::make_unique<ContactsManager>(*link);
    }
    // Taken down in the reverse order of SetUp: the manager goes before the connection it was
    // built on, and both go before the base fixture cleans up.
    void TearDown() override {
        contacts.reset();
        link.reset();
        CacheTest::TearDown();
    }
    // The sort key has to be built first, because the contact is moved into the manager on the
    // next line.
    void Add(std::unique_ptr<CContact> c) {
        c->BuildSortKey();
        contacts->AddCachedContact(std::move(c));
    }

    std::deque<std::string> names;
    std::unique_ptr<kesto::connection::DeviceConnectionManager> link;
    std::unique_ptr<ContactsManager> contacts;
};

// Exports a contact with nearly every kind of value, one whose values start with special
// characters, and an id that is not cached, then compares every cell of every row.
TEST_F(ContactsCsvExportTest, EveryValueReadsBackUnderItsColumn) {
    auto full = std::make_unique<CContact>();
    full->SetId(1);
    full->SetName(UnicodeToAnsi(L"张三"));
    // Five numbers against three sets of phone columns. Only the second is primary, so "1" is
    // expected in the second phone_pref column alone.
    for (int i = 0; i < 5; ++i) full->AddNumber(new Token(2, UnicodeToAnsi(L"手机"), "1380013800" + std::to_string(i), i == 1));
    full->AddEmail(new Token(1, "", "z@example.com", true));
    full->AddIm(new Token(4, "zorvichat", "12345", false));
    full->SetNote("=1+2");
    full->AddAddress(new Token(1, "home", UnicodeToAnsi(L"北京路 1 号, \"2\" 室"), true));
    full->AddOrganization(new Token(1, "-work", "Acme", false));
    full->AddGroup(3, UnicodeToAnsi(L"家人"));
    full->AddGroup(4, "@team");
    Add(std::move(full));
    auto plain = std::make_unique<CContact>();
    plain->SetId(2);
    plain->SetName("@home");
    plain->AddNumber(new Token(2, "", "+8613800138000", false));
    Add(std::move(plain));

    kesto::test::TempDir dir;
    const std::wstring path = kesto::platform::WideFromPath(dir.path() / "contacts.csv");
    ASSERT_TRUE(ExportContactsToCsv(path, {1, 2, 99}, contacts.get()));  // 99 is not cached
    EXPECT_EQ(CCSVFile::HasUtf8Bom(path), 1);
    const auto rows = ReadAll(path);
    // The header and one row for each requested id, including the unknown 99.
    ASSERT_EQ(rows.size(), 4u);
    const auto& header = rows[0];
    // The header is one field longer than the data rows. Index 114 names the "count" column, where
    // each row has its running number, and index 115 holds the total, here 3.
    ASSERT_EQ(header.size(), 116u);
    EXPECT_EQ(header[114], L"count");
    EXPECT_EQ(header[115], L"3");

    // Column of the n-th (from 0) header field with that name.
    auto column = [&](const std::wstring& name, int n = 0) -> size_t {
        // The counter goes down only when the name matches, because && skips it otherwise. For n =
        // 1 the first match sees 1 and lowers it to 0, and the second match returns its index.
        for (size_t i = 0; i < header.size(); ++i)
            if (header[i] == name && n-- == 0) return i;
        // This records the failure but does not end the test, so an index is still needed for the
        // caller to go on with.
        ADD_FAILURE() << "no column";
        return 0;
    };
    struct Cell {
        std::wstring name;
        int n;
        std::wstring written;  // as in the file
        std::wstring text;     // as the contact holds it (formula guard undone)
    };
    // Only cells with content are listed. Some values start with '=', '-' or '@' and are written
    // with a leading apostrophe, while a phone number starting with '+' is not.
    const std::vector<Cell> expected[] = {
        {{L"firstName", 0, L"张三", L"张三"},
         {L"phone_type", 0, L"2", L"2"},
         {L"phone_data", 0, L"13800138000", L"13800138000"},
         {L"phone_label", 0, L"手机", L"手机"},
         {L"phone_pref", 0, L"0", L"0"},
         {L"phone_pref", 1, L"1", L"1"},
         {L"phone_data", 2, L"13800138002", L"13800138002"},  // numbers four and five are left out
         {L"phone_type", 1, L"2", L"2"},
         {L"phone_data", 1, L"13800138001", L"13800138001"},
         {L"phone_label", 1, L"手机", L"手机"},
         {L"phone_type", 2, L"2", L"2"},
         {L"phone_label", 2, L"手机", L"手机"},
         {L"phone_pref", 2, L"0", L"0"},
         {L"email_type", 0, L"1", L"1"},
         {L"email_data", 0, L"z@example.com", L"z@example.com"},
         {L"email_pref", 0, L"1", L"1"},
         {L"im_type", 0, L"4", L"4"},
         {L"im_data", 0, L"12345", L"12345"},
         {L"im_label", 0, L"zorvichat", L"zorvichat"},
         {L"im_pref", 0, L"0", L"0"},
         {L"notedata", 0, L"'=1+2", L"=1+2"},
         {L"postal_type", 0, L"1", L"1"},
         {L"postal_pobox", 0, L"北京路 1 号, \"2\" 室", L"北京路 1 号, \"2\" 室"},
         {L"postal_label", 0, L"home", L"home"},
         {L"postal_pref", 0, L"1", L"1"},
         {L"organization_type", 0, L"1", L"1"},
         {L"organization_label", 0, L"'-work", L"-work"},
         {L"organization_pref", 0, L"0", L"0"},
         {L"organization_companyName", 0, L"Acme", L"Acme"},
         {L"group", 0, L"家人", L"家人"},
         {L"group", 1, L"'@team", L"@team"},
         {L"count", 0, L"1", L"1"}},
        {{L"firstName", 0, L"'@home", L"@home"},
         {L"phone_type", 0, L"2", L"2"},
         {L"phone_data", 0, L"+8613800138000", L"+8613800138000"},  // a plain number stays as it is
         {L"phone_pref", 0, L"0", L"0"},
         {L"count", 0, L"2", L"2"}},
        {{L"count", 0, L"3", L"3"}},  // an id the cache does not hold: the empty contact
    };
    for (size_t r = 0; r < std::size(expected); ++r) {
        const auto& row = rows[r + 1];
        ASSERT_EQ(row.size(), 115u) << "row " << r;
        // All 115 cells start out empty, so a value that slipped into a column not listed above
        // makes the comparison fail.
        std::vector<std::wstring> want(115);
        for (const Cell& cell : expected[r]) {
            want[column(cell.name, cell.n)] = cell.written;
            // The way back is checked as well: "'=1+2" becomes "=1+2" again, and a cell without
            // the guard comes back unchanged.
            EXPECT_EQ(RestoreCsvCell(cell.written), cell.text);
        }
        EXPECT_EQ(row, want) << "row " << r;
    }
}


// Writes past `bytes` fail (as on a full disk) while the object lives.
class FileSizeLimit {
public:
    // By default SIGXFSZ ends the process. With the signal ignored, a write past the limit returns
    // an error that the export can report.
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &saved_);
        previous_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved_;
        // Only the soft limit is lowered. The hard limit stays as it was, so the destructor may
        // raise the soft one again without special rights.
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    // The limit covers the whole process, so it is lifted before the old signal handling returns;
    // the other way round, a write in between could end the test run.
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previous_);
    }
    // A copy would put the limit and the signal handling back a second time, possibly while the
    // other object still needs them.
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit saved_{};
    void (*previous_)(int) = SIG_DFL;
};

// Each list has to exceed the 16384 bytes allowed below. The phone numbers alone come to 2000
// times 11 digits, and the message bodies to at least 2000 times 16 characters.
TEST_F(ContactsCsvExportTest, AnExportCutShortLeavesNoPartialFile) {
    std::vector<int32_t> ids;
    for (int32_t id = 1; id <= 2000; ++id) {
        auto c = std::make_unique<CContact>();
        c->SetId(id);
        c->SetName(UnicodeToAnsi(L"联系人") + std::to_string(id));
        c->AddNumber(new Token(2, "", "1380013" + std::to_string(1000 + id), true));
        Add(std::move(c));
        ids.push_back(id);
    }
    std::vector<std::unique_ptr<SmsInfo>> owned;
    // Plain pointers into `owned`, which has to outlive every export. Growing `owned` moves only
    // its unique_ptrs, so the pointers stay valid.
    std::vector<SmsInfo*> sms;
    for (int i = 0; i < 2000; ++i) {
        owned.push_back(std::make_unique<SmsInfo>());
        owned.back()->id = i + 1;
        owned.back()->address = "10086";
        owned.back()->sentDate = 1400000000000.0 + i;
        owned.back()->body = "message number " + std::to_string(i);
        sms.push_back(owned.back().get());
    }
    struct Case {
        const char* name;
        std::function<bool(const std::wstring&)> exportTo;
        bool fileThereBefore;  // the user chose an existing file to replace
    } cases[] = {
        {"messages, new file", [&](const std::wstring& p) { return ExportSmsToCsv(p, sms); }, false},
        {"contacts, new file", [&](const std::wstring& p) { return ExportContactsToCsv(p, ids, contacts.get()); }, false},
        {"messages, replacing a file", [&](const std::wstring& p) { return ExportSmsToCsv(p, sms); }, true},
        {"contacts, replacing a file", [&](const std::wstring& p) { return ExportContactsToCsv(p, ids, contacts.get()); },
         true},
    };
    kesto::test::TempDir dir;
    for (const Case& c : cases) {
        const auto file = dir.path() / "export.csv";
        const std::wstring path = kesto::platform::WideFromPath(file);
        // The previous case ends with a complete export under this same name, so each case first
        // clears it and then decides whether an older file is there.
        std::filesystem::remove(file);
        if (c.fileThereBefore) std::ofstream(file) << "an older export\r\n";
        // Starts as true, so that the check below passes only if the export itself reported the
        // failure.
        bool written = true;
        {
            // The limit ends with this block, before the checks and the second export run.
            FileSizeLimit full(16 * 1024);  // the disk fills up part-way through
            written = c.exportTo(path);
        }
        EXPECT_FALSE(written) << c.name;
        // After a failure the name is free in all four cases: neither half an export nor the older
        // file remains.
        EXPECT_FALSE(std::filesystem::exists(file)) << c.name;
        // With room enough the same export is complete, and what it replaced is gone.
        ASSERT_TRUE(c.exportTo(path)) << c.name;
        const auto rows = ReadAll(path);
        // The header and 2000 data rows. The last field of the last row is its running number, so
        // 2000 there shows that the export reached the end.
        ASSERT_EQ(rows.size(), 2001u) << c.name;
        EXPECT_EQ(rows[0].back(), L"2000") << c.name;
    }
}

}  // namespace
}  // namespace kesto::phonedata
