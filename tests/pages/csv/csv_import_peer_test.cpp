// Both imports against the simulated phone: which files are refused before any request, how rows
// become restore requests, and how failures of the file and of the phone are reported.
#include <gtest/gtest.h>

#include <mutex>
#include <sstream>

#include "../../connection/link_fixture.h"
#include "csv_test_support.h"
#include "foundation/json/reader.h"
#include "foundation/text/text_convert.h"
#include "pages/csv/csv_cells.h"
#include "pages/csv/import_job.h"
#include "phonedata/contacts/contacts_manager.h"
#include "phonesim/contacts/contacts_phone.h"
#include "phonedata/export/csv_export.h"
#include "phonesim/sms/sms_phone.h"
#include "support/temp_dirs.h"

namespace kesto::pages {
namespace {

using kesto::phonesim::LinkPacket;
using kesto::test::Row;

// Files written by the tests go through the real import over a link to a simulated phone, and the
// tests look at both ends. On the program's side they read the return value, the result codes, the
// progress and the ImportState; on the phone's side they read the restore requests the server
// received, with ArraySize counting the entries of each request's JSON array. The helpers build
// the job and pick out the requests of one kind, so a test mostly states a file and the batch
// sizes it should give. Requests pile up for a whole test, so those run in a loop count from where
// the case began.
size_t ArraySize(const std::string& text) {
    json::Array array;
    std::istringstream in(text);
    json::Reader::ReadArray(array, in);
    return array.Size();
}

class CsvImportPeer : public kesto::test::LinkTest {
protected:
    void SetUp() override {
        LinkTest::SetUp();
        // The SMS phone's hook is given the contacts phone's, so one link serves both kinds of
        // request.
        server->SetRequestHook(sms.Hook(contacts.Hook()));
    }

    int RunSms(const std::wstring& path) { return ImportSmsCsv(Job(path)); }
    int RunContacts(const std::wstring& path, kesto::phonedata::ContactsManager* cache = nullptr) {
        return ImportContactsCsv(Job(path, cache));
    }
    ImportJob Job(const std::wstring& path, kesto::phonedata::ContactsManager* cache = nullptr) {
        // The import's return value is -1 for every failure tested here; the code that tells them
        // apart arrives through this callback and is collected in results.
        return ImportJob{path, state, *manager, cache, &smsProgress, &contactsProgress, [this](int32_t result) {
                             std::lock_guard<std::mutex> guard(mutex);
                             results.push_back(result);
                         }};
    }
    // A second call with the same name replaces the file, so a test that needs two files at once
    // has to name one of them.
    std::wstring File(const std::vector<Row>& rows, const char* name = "import.csv") {
        kesto::test::WriteCsv(dir / name, rows);
        return (dir / name).wstring();
    }
    // The restore requests of one kind (0x30 SMS, 0x20 contacts) the phone received, in order.
    std::vector<LinkPacket> Restores(int cmd) const {
        std::vector<LinkPacket> out;
        // Subcommand 0x60 marks the restore requests; what else the link carried is left out.
        for (const auto& received : server->Received())
            if (received.packet.cmd == cmd && received.packet.subcmd == 0x60) out.push_back(received.packet);
        return out;
    }
    std::vector<size_t> BatchSizes(int cmd) const {
        std::vector<size_t> sizes;
        for (const LinkPacket& p : Restores(cmd)) sizes.push_back(ArraySize(p.content));
        return sizes;
    }
    std::vector<int32_t> Results() {
        std::lock_guard<std::mutex> guard(mutex);
        return results;
    }

    kesto::test::TempDir dir{"kesto-csv-peer"};
    kesto::phonesim::SmsPhone sms;
    kesto::phonesim::ContactsPhone contacts;
    // Shared by all runs of a test, and read after each run for its counts.
    ImportState state;
    kesto::test::RecordingSmsProgress smsProgress;
    kesto::test::RecordingContactsProgress contactsProgress;
    std::mutex mutex;
    std::vector<int32_t> results;
};

TEST_F(CsvImportPeer, FilesThatAreNoExportAreRefusedBeforeAnyRequest) {
    struct Case {
        const char* what;
        std::vector<Row> rows;
        int32_t result;
    } cases[] = {
        {"count 0", kesto::test::SmsFile(0, 3), kImportNotAnExport},
        {"count 100001", kesto::test::SmsFile(100001, 3), kImportNotAnExport},
        {"no count", {Row(15, L"id"), kesto::test::SmsRow(1)}, kImportNotAnExport},
        {"a contacts export", {kesto::test::ContactsHeader(1), kesto::test::ContactRow(L"张三", L"1")}, kImportNotAnExport},
        {"empty", {}, kImportNotAnExport},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        results.clear();
        // Each file is written just before its run, which is why the cases can share one file
        // name.
        EXPECT_EQ(RunSms(File(c.rows)), -1);
        EXPECT_EQ(Results(), std::vector<int32_t>{c.result});
    }
    results.clear();
    EXPECT_EQ(RunSms(L""), -1);
    EXPECT_EQ(RunSms((dir / "missing.csv").wstring()), -1);
    // One byte over the longest line allowed. The file can be opened, so it counts as no export
    // rather than as unreadable.
    kesto::test::WriteBytes(dir / "long.csv", std::string(kMaxImportLineBytes + 1, 'a') + "\n");
    EXPECT_EQ(RunSms((dir / "long.csv").wstring()), -1);
    // In the order of the runs: the empty path, the missing file, the line that is too long.
    EXPECT_EQ(Results(), (std::vector<int32_t>{kImportNotAnExport, kImportUnreadable, kImportNotAnExport}));
    // Checked once at the end, this covers all the refused files above.
    EXPECT_TRUE(Restores(0x30).empty());
}

TEST_F(CsvImportPeer, TwentyFiveMessagesGoInThreeRequestsOfTenTenAndFive) {
    EXPECT_EQ(RunSms(File(kesto::test::SmsFile(25, 25))), 25);
    EXPECT_EQ(BatchSizes(0x30), (std::vector<size_t>{10, 10, 5}));
    // Each request carries the number of requests in the whole import: 25 messages at ten to a
    // request make 3.
    for (const LinkPacket& p : Restores(0x30)) EXPECT_EQ(p.meta, "3");
    EXPECT_EQ(state.rowCount, 25);
    EXPECT_EQ(smsProgress.Records().size(), 3u);
    EXPECT_EQ(sms.Count(), 25u);
    // The callback is for failures alone; a complete import reports nothing through it.
    EXPECT_TRUE(Results().empty());
    // The content travels as the program's narrow text (GB18030), tabs taken from the number.
    const std::string content = Restores(0x30)[0].content;
    EXPECT_NE(content.find(kesto::UnicodeToAnsi(L"\"短信 1\"")), std::string::npos);
    // The same word in UTF-8 must be absent, which shows that the text was not sent in the wrong
    // encoding.
    EXPECT_EQ(content.find(kesto::UnicodeToUtf8(L"短信")), std::string::npos);
    EXPECT_NE(content.find("\"Address\" : \"+86138000001\""), std::string::npos);
}

// A message has thirteen cells, and rows with fewer or more are dropped one by one without ending
// the import.
TEST_F(CsvImportPeer, RowsOfTwelveOrFourteenCellsAreLeftOutAndCounted) {
    std::vector<Row> rows = kesto::test::SmsFile(12, 12);
    rows[3].pop_back();              // 12 cells
    rows[7].push_back(L"extra");     // 14 cells
    rows[11].resize(1);              // 1 cell
    EXPECT_EQ(RunSms(File(rows)), 12);
    // Dropped rows still take up their place in a batch: the first ten rows lose two and send 8,
    // the last two lose one and send 1. The return value of 12 counts them as well.
    EXPECT_EQ(BatchSizes(0x30), (std::vector<size_t>{8, 1}));
    EXPECT_EQ(state.skipped, 3);
    EXPECT_TRUE(Results().empty());
}

TEST_F(CsvImportPeer, AFileCutShortSendsTheRowsItHoldsOnceAndEndsThere) {
    // The header announces more rows than follow. With 10 of 25 the first batch is full before the
    // end is noticed, so a second, empty request closes the import; with none of 3 the only
    // request is empty.
    struct Case {
        const char* what;
        int announced, rows;
        std::vector<size_t> batches;
    } cases[] = {{"7 of 10", 10, 7, {7}}, {"none of 3", 3, 0, {0}}, {"10 of 25, at a batch's end", 25, 10, {10, 0}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const size_t before = Restores(0x30).size();
        EXPECT_EQ(RunSms(File(kesto::test::SmsFile(c.announced, c.rows))), c.rows);
        std::vector<size_t> sizes = BatchSizes(0x30);
        // The server still holds the requests of the earlier cases, so these are cut off the
        // front.
        sizes.erase(sizes.begin(), sizes.begin() + static_cast<long>(before));
        EXPECT_EQ(sizes, c.batches);
        // The count starts again with each run: 7, 0 and 10, not a running total.
        EXPECT_EQ(state.rowCount, c.rows);
        EXPECT_EQ(smsProgress.Records().back().start, c.rows);  // the phone's last progress completes it
    }
    EXPECT_TRUE(Results().empty());
}

TEST_F(CsvImportPeer, AFailingSmsRequestReportsResultThree) {
    kesto::phonesim::LinkScript script;
    // The phone closes the connection as soon as a request arrives.
    script.closeOnRequest = true;
    server->SetScript(script);
    EXPECT_EQ(RunSms(File(kesto::test::SmsFile(25, 25))), -1);
    EXPECT_EQ(Results(), std::vector<int32_t>{kImportRequestFailed});
    // Three batches were due, but the first failure ends the import, with no second try.
    EXPECT_EQ(Restores(0x30).size(), 1u);
}

// 120 messages of the phone exported as the SMS page does and imported again: every request
// carries each message's thirteen fields as the export was given them ("=1+1" and an emoji too).
TEST_F(CsvImportPeer, OneHundredTwentyExportedMessagesReachThePhoneFieldByField) {
    // Only a source of messages for the export; the import goes to the fixture's own phone.
    kesto::phonesim::SmsPhone source;
    source.Generate(120);
    std::vector<kesto::phonesim::SimSms> all = source.All();
    // A spreadsheet would take a cell that begins with = or @ for a formula, so these texts show
    // that the export and import bring such content through unchanged.
    all[0].body = "=1+1";
    all[1].body = kesto::UnicodeToUtf8(L"表情😀");
    all[2].subject = "@home";
    std::vector<kesto::phonedata::SmsInfo> records;
    for (const auto& m : all) {
        // The simulated phone holds UTF-8 while the records hold the program's narrow text, the
        // form in which the requests are compared below.
        const auto ansi = [](const std::string& utf8) { return kesto::UnicodeToAnsi(kesto::Utf8ToUnicode(utf8)); };
        records.push_back({m.id, ansi(m.address), m.person, m.sentDate, m.protocol, m.read, m.status, m.type,
                           m.replyPathPresent, ansi(m.subject), ansi(m.body), ansi(m.serviceCenter), m.locked});
    }
    // The addresses are taken after the last push_back, because a growing vector moves its
    // elements and would leave earlier pointers dangling.
    std::vector<kesto::phonedata::SmsInfo*> pointers;
    for (auto& r : records) pointers.push_back(&r);
    const std::wstring path = (dir / "sms120.csv").wstring();
    ASSERT_TRUE(kesto::phonedata::ExportSmsToCsv(path, pointers));
    EXPECT_EQ(RunSms(path), 120);

    std::vector<json::Object> sent;
    for (const LinkPacket& p : Restores(0x30)) {
        // 120 messages at ten to a request make 12 requests.
        EXPECT_EQ(p.meta, "12");
        json::Array batch;
        std::istringstream in(p.content);
        json::Reader::ReadArray(batch, in);
        for (auto it = batch.Begin(); it != batch.End(); ++it) sent.push_back(it->AsObject());
    }
    // Without equal lengths the comparison by index below would run past the end or miss messages.
    ASSERT_EQ(sent.size(), records.size());
    for (size_t i = 0; i < records.size(); ++i) {
        const kesto::phonedata::SmsInfo& r = records[i];
        SCOPED_TRACE(r.id);
        // The numbers are turned to text as well, since each field is read from the request as a
        // JSON string.
        const std::vector<std::pair<const char*, std::string>> fields = {
            {"Id", std::to_string(r.id)},
            {"Address", r.address},
            {"Person", std::to_string(r.person)},
            {"SentDate", std::to_string(static_cast<int64_t>(r.sentDate))},
            {"Protocol", std::to_string(r.protocol)},
            {"Read", std::to_string(r.read)},
            {"Status", std::to_string(r.status)},
            {"Type", std::to_string(r.type)},
            {"RepPathParent", std::to_string(r.replyPathPresent)},
            {"Subject", r.subject},
            {"Content", r.body},
            {"ServiceCenter", r.serviceCenter},
            {"Locked", std::to_string(r.locked)}};
        for (const auto& [name, value] : fields) EXPECT_EQ(sent[i][name].AsString().Value(), value) << name;
    }
}

TEST_F(CsvImportPeer, ThreeNewContactsGoInTwoRequests) {
    EXPECT_EQ(RunContacts(File({kesto::test::ContactsHeader(3), kesto::test::ContactRow(L"张三", L"13800000001"),
                                kesto::test::ContactRow(L"李四", L"13800000002"),
                                kesto::test::ContactRow(L"王五", L"13800000003")})),
              3);
    // Contacts go two to a request, against ten for messages.
    EXPECT_EQ(BatchSizes(0x20), (std::vector<size_t>{2, 1}));
    const auto traffic = contacts.Traffic();
    ASSERT_EQ(traffic.restoreMetas.size(), 2u);
    // Here the meta is a JSON object: init is 1 in the first request alone, and times is the
    // number of requests, 2 for three contacts.
    EXPECT_EQ(traffic.restoreMetas[0], "{\n\t\"init\" : 1,\n\t\"times\" : 2\n}");
    EXPECT_EQ(traffic.restoreMetas[1], "{\n\t\"init\" : 0,\n\t\"times\" : 2\n}");
    EXPECT_EQ(contacts.Size(), 3u);
    // UTF-8 on the wire; the phone stored the name and the number.
    const auto stored = contacts.Get(traffic.restoredIds[0]);
    ASSERT_TRUE(stored.has_value());
    // The file's single name column ends up whole in the first name, with no split into family and
    // given name.
    EXPECT_EQ(stored->firstName, kesto::UnicodeToUtf8(L"张三"));
    ASSERT_EQ(stored->numbers.size(), 1u);
    EXPECT_EQ(stored->numbers[0].data, "13800000001");
    EXPECT_EQ(stored->numbers[0].type, 2);
    EXPECT_TRUE(Results().empty());
}

TEST_F(CsvImportPeer, ADuplicateOfACachedContactAndAShortRowAreLeftOutAndCounted) {
    kesto::phonedata::ContactsManager cache(*manager);
    {
        auto known = std::make_unique<kesto::phonedata::CContact>();
        known->SetId(90);
        // The cache keeps names as narrow text, so the known contact is stored in that form for
        // the row's name to match it.
        known->SetName(kesto::UnicodeToAnsi(L"李四"));
        known->AddNumber(new kesto::phonedata::Token(2, "", "13800000002", false));
        // The guard ends with this block, so the lock is free again before the import is handed
        // the cache.
        std::lock_guard<std::mutex> guard(cache.Lock());
        cache.AddCachedContact(std::move(known));
    }
    Row shortRow = kesto::test::ContactRow(L"赵六", L"13800000004");
    shortRow.resize(114);
    EXPECT_EQ(RunContacts(File({kesto::test::ContactsHeader(3), kesto::test::ContactRow(L"李四", L"13800000002"),
                                shortRow, kesto::test::ContactRow(L"王五", L"13800000003")}),
                          &cache),
              3);
    // The first batch is the duplicate and the short row, which leaves 0 to send; the second holds
    // the one new contact.
    EXPECT_EQ(BatchSizes(0x20), (std::vector<size_t>{0, 1}));  // a batch of nothing to send is still sent
    // Rows read are counted whether or not they were sent, and the two reasons for leaving one out
    // are counted apart.
    EXPECT_EQ(state.rowCount, 3);
    EXPECT_EQ(state.duplicates, 1);
    EXPECT_EQ(state.skipped, 1);
    EXPECT_TRUE(Results().empty());
}

TEST_F(CsvImportPeer, ContactsFailuresOfTheFileAndOfThePhone) {
    // Keeps the name import.csv, while the SMS file in the table gets its own name so that it does
    // not overwrite this one.
    const std::wstring three = File({kesto::test::ContactsHeader(3), kesto::test::ContactRow(L"张三", L"1"),
                                     kesto::test::ContactRow(L"李四", L"2"), kesto::test::ContactRow(L"王五", L"3")});
    struct Case {
        const char* what;
        std::wstring path;
        std::function<void()> arrange;
        int32_t result;
        size_t requests;
    } cases[] = {
        {"an SMS export", File(kesto::test::SmsFile(3, 3), "sms.csv"), [] {}, kImportNotAnExport, 0},
        {"a file that cannot be opened", (dir / "missing.csv").wstring(), [] {}, kImportUnreadable, 0},
        {"an empty reply", three, [&] { contacts.AnswerRestoresEmpty(true); }, kImportRequestFailed, 1},
        {"a failing request", three,
         [&] {
             // The case before switched empty replies on and that setting stays, so it is switched
             // off to let the closed connection be the only cause. The cases depend on their
             // order.
             contacts.AnswerRestoresEmpty(false);
             kesto::phonesim::LinkScript script;
             script.closeOnRequest = true;
             server->SetScript(script);
         },
         kImportRequestFailed, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.arrange();
        results.clear();
        const size_t before = Restores(0x20).size();
        EXPECT_EQ(RunContacts(c.path), -1);
        EXPECT_EQ(Results(), std::vector<int32_t>{c.result});
        // Three contacts would need two requests; one shows that the import stopped at the first
        // failure, and 0 that the file was refused before anything was sent.
        EXPECT_EQ(Restores(0x20).size() - before, c.requests);
    }
}

}  // namespace
}  // namespace kesto::pages
