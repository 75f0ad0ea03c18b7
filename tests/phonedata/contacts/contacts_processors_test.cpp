/*
 * Feeds hand-written meta and content strings to the processors that decode the phone's contacts
 * packets, and checks which callbacks come out and with what values; no socket is involved.
 * Recorder stands in for the receivers and turns each callback into a line of text, so a test
 * compares one ordered list that also shows when a packet caused no call. IsFinished is checked
 * separately, because the processors differ in when they report the end of an exchange. The last
 * test covers the opposite direction, the numbers and texts of outgoing commands.
 */
#include "phonedata/contacts/contacts_processors.h"

#include <gtest/gtest.h>

#include "connection/socket/request_command.h"
#include "foundation/json/elements.h"

namespace kesto::phonedata {
namespace {

// Implements all five callback interfaces so that one object fits every processor here. Responses
// passed as raw pointers are read during the call only, while those passed as unique_ptr are moved
// into added and group for later checks. Each new callback replaces the values kept from the one
// before.
struct Recorder : IContactUpdater,
                  IContactsDataSyncHandler,
                  ICommandSyncHandler,
                  IGroupCallBack,
                  IContactsRestoreCallBack {
    std::vector<std::string> calls;
    std::vector<int32_t> deletedIds;
    std::unique_ptr<ContactsAddResponse> added;
    std::unique_ptr<ContactGroup> group;
    int pages = 0;
    void OnGetAllContactsPage(ContactsGetAllResponse* r) override { calls.push_back("page " + Figures(*r)); }
    void OnGetAllContactsFinished(ContactsGetAllResponse* r) override {
        calls.push_back("last " + Figures(*r));
    }
    void OnContactsDeleted(ContactsDeleteResponse* r) override {
        calls.push_back(r->success ? "deleted ok" : "deleted failed");
        deletedIds = r->GetContactIds();
    }
    void OnContactAdded(std::unique_ptr<ContactsAddResponse> r) override {
        calls.push_back("added");
        added = std::move(r);
    }
    void OnContactsAdded(std::string json) override { calls.push_back("sync add " + json); }
    void OnContactsUpdated(std::string json) override { calls.push_back("sync update " + json); }
    void OnCommandSync(std::string name, std::string value) override { calls.push_back(name + "=" + value); }
    void OnGroupAdded(bool success, std::unique_ptr<ContactGroup> g) override {
        // Tells a missing record from a present one, since a successful reply can come without a
        // record.
        calls.push_back(std::string("group ") + (success ? "ok" : "failed") + (g ? " with record" : " null"));
        group = std::move(g);
    }
    void OnContactsRestoreStatus(bool ok, int32_t start, int32_t count, int32_t total) override {
        calls.push_back((ok ? "restore " : "restore failed ") + std::to_string(start) + "," +
                        std::to_string(count) + "," + std::to_string(total));
    }
    // Writes total/count/start, then the numbers of groups and contacts, for example "150/50/100
    // g0 c0".
    static std::string Figures(const ContactsGetAllResponse& r) {
        return std::to_string(r.total) + "/" + std::to_string(r.count) + "/" + std::to_string(r.start) +
               " g" + std::to_string(r.groups.size()) + " c" + std::to_string(r.contacts.size());
    }
};

// Takes the command numbers from the processor itself, so a packet always carries the ones it
// reports.
void Feed(kesto::connection::ICommandProcessor& p, const std::string& meta, const std::string& content) {
    p.Process(p.GetCmd(), p.GetSubCmd(), 1, 1, meta, content);
}

TEST(ContactsListProcessorTest, PagesAndLastPage) {
    Recorder r;
    ContactsListProcessor p(&r);
    // A page is the last when start plus count gives total: 100 + 50 = 150 here, while the next
    // packet has total 151 and stays an ordinary page.
    Feed(p, "{\"total\":150,\"count\":50,\"start\":100,\"group\":[]}", "[]");
    Feed(p, "{\"total\":151,\"count\":50,\"start\":100}", "[{\"index\":{\"id\":1}},{\"index\":{\"id\":2}}]");
    // Empty content is accepted when the meta is filled; the groups come from the meta and the
    // contacts from the content.
    Feed(p, "{\"total\":1,\"count\":1,\"start\":0,\"group\":[{\"id\":4,\"title\":\"T\"}]}", "");
    // A wholly empty packet is skipped without a callback, so four packets give three calls.
    Feed(p, "", "");
    EXPECT_EQ(r.calls, (std::vector<std::string>{"last 150/50/100 g0 c0", "page 151/50/100 g0 c2",
                                                 "last 1/1/0 g1 c0"}));
    // Even a last page does not finish this processor.
    EXPECT_FALSE(p.IsFinished());
    EXPECT_THROW(Feed(p, "", "[]"), json::Exception);  // content with an empty meta
}

TEST(ContactsListProcessorTest, GroupRecordFromMeta) {
    ContactsGetAllResponse response(
        "{\"group\":[{\"id\":4,\"account_name\":\"a\",\"account_type\":\"t\","
        "\"version\":3,\"title\":\"T\"}]}");
    ASSERT_EQ(response.groups.size(), 1u);
    const auto& g = *response.groups[0];
    EXPECT_EQ(g.groupId, 4);
    // The record has no account id and no visible field, and both read as 0.
    EXPECT_EQ(g.accountId, 0);
    EXPECT_EQ(g.accountName, "a");
    EXPECT_EQ(g.accountType, "t");
    EXPECT_EQ(g.version, 3);
    EXPECT_EQ(g.title, "T");
    EXPECT_EQ(g.visible, 0);
}

TEST(ContactsDataSyncProcessorTest, ModesAndFinishedFlag) {
    // Mode 0 goes to the add callback and mode 2 to the update callback, with the content passed
    // on as undecoded text. Finished follows the page sum: 0 + 10 falls short of 25, 20 + 5
    // reaches it.
    struct Case {
        std::string meta;
        std::string call;
        bool finished;
    } cases[] = {
        {"{\"mode\":0,\"total\":25,\"count\":10,\"start\":0}", "sync add [1]", false},
        {"{\"mode\":0,\"total\":25,\"count\":5,\"start\":20}", "sync add [1]", true},
        {"{\"mode\":2,\"total\":1,\"count\":1,\"start\":0}", "sync update [1]", true},
    };
    for (const auto& c : cases) {
        // A new processor for each row, so a finished flag cannot carry over from the row before.
        Recorder r;
        ContactsDataSyncProcessor p(&r);
        Feed(p, c.meta, "[1]");
        EXPECT_EQ(r.calls, std::vector<std::string>{c.call});
        EXPECT_EQ(p.IsFinished(), c.finished) << c.meta;
    }
}

// Figures clamped to the int32 edges: the last-page sums must not wrap round to the total.
TEST(ContactsPagingTest, FiguresAtTheInt32EdgesDoNotWrap) {
    // After clamping, total is -2147483648 and count is 2147483647. Adding start 1 in 32 bits
    // would wrap to exactly total and look like the last page; the true sum is 2147483648.
    const std::string figures = "\"total\":-1e10,\"count\":1e10,\"start\":1";
    ContactsGetAllResponse page("{" + figures + "}");
    EXPECT_FALSE(page.IsLastPage());
    Recorder r;
    ContactsDataSyncProcessor sync(&r);
    Feed(sync, "{\"mode\":0," + figures + "}", "[]");
    EXPECT_FALSE(sync.IsFinished());
    ContactsDeleteResponse deleted("{}");
    deleted.Decode("{\"success\":[]," + figures + "}");
    EXPECT_FALSE(deleted.lastPage);
}

TEST(ContactsDeleteProcessorTest, IdsAndLastPage) {
    Recorder r;
    ContactsDeleteProcessor p(&r);
    // "success" has two meanings: a flag in the meta and the list of deleted ids in the content.
    Feed(p, "{\"success\":1}", "{\"success\":[{\"id\":3},{\"id\":9}],\"total\":2,\"start\":0,\"count\":2}");
    EXPECT_EQ(r.calls, std::vector<std::string>{"deleted ok"});
    EXPECT_EQ(r.deletedIds, (std::vector<int32_t>{3, 9}));
    EXPECT_TRUE(p.IsFinished());
    ContactsDeleteResponse response("{}");
    response.Decode("{\"success\":[{\"id\":3}],\"total\":2,\"start\":0,\"count\":1}");
    // Decode fills in the ids and the page figures, but the flag comes from the meta given to the
    // constructor, here empty, so it stays false. With 0 + 1 short of 2, this is not the last page
    // either.
    EXPECT_FALSE(response.success);
    EXPECT_FALSE(response.lastPage);
    // Each entry must be an object with an id; a bare number throws.
    EXPECT_THROW(response.Decode("{\"success\":[1]}"), json::Exception);
}

TEST(ContactsAddProcessorTest, ReplyForms) {
    // The mode is compared with case, so "ADD" is not an add. A failed reply yields no contact,
    // although every row is fed the same contact as content.
    struct Case {
        std::string meta;
        bool success, isAdd, hasContact;
        std::string message;
    } cases[] = {
        {"{\"success\":0,\"message\":\"bad\",\"mode\":\"add\"}", false, true, false, "bad"},
        {"{\"success\":1,\"mode\":\"ADD\"}", true, false, true, ""},
        {"{\"success\":1,\"mode\":\"add\"}", true, true, true, ""},
    };
    for (const auto& c : cases) {
        Recorder r;
        ContactsAddProcessor p(&r);
        Feed(p, c.meta, "{\"index\":{\"id\":8}}");
        ASSERT_TRUE(r.added);
        EXPECT_EQ(r.added->success, c.success);
        EXPECT_EQ(r.added->isAdd, c.isAdd);
        EXPECT_EQ(r.added->contact != nullptr, c.hasContact);
        EXPECT_EQ(r.added->message, c.message);
        EXPECT_FALSE(p.IsFinished());
    }
}

TEST(ContactsGroupProcessorTest, EmptyAddAndRecord) {
    Recorder r;
    ContactsGroupProcessor p(&r);
    // An empty record still counts as success but arrives as null, so receivers must check the
    // pointer and not just the flag.
    Feed(p, "{\"success\":1}", "{\"add\":{}}");
    Feed(p, "{\"success\":1}", "{\"add\":{\"id\":9,\"title\":\"New\",\"visible\":true}}");
    // On failure the record is dropped even though the content holds one.
    Feed(p, "{\"success\":0,\"message\":\"m\"}", "{\"add\":{\"id\":9}}");
    EXPECT_EQ(r.calls,
              (std::vector<std::string>{"group ok null", "group ok with record", "group failed null"}));
    EXPECT_TRUE(p.IsFinished());
}

TEST(ContactsRestoreProcessorTest, ArgumentOrderAndEmptyPacket) {
    Recorder r;
    ContactsRestoreProcessor p(&r);
    // The meta names total, count and start, but the callback takes start, count and total, hence
    // "20,10,30".
    Feed(p, "{\"total\":30,\"count\":10,\"start\":20}", "");
    // Unlike the list processor, this one reports an empty packet, as a failure with zero figures.
    Feed(p, "", "");
    EXPECT_EQ(r.calls, (std::vector<std::string>{"restore 20,10,30", "restore failed 0,0,0"}));
    EXPECT_TRUE(p.IsFinished());
}

TEST(ContactsCommandSyncProcessorTest, NameAndValueAndDetach) {
    Recorder r;
    ContactsCommandSyncProcessor p(&r);
    // An empty packet neither calls the handler nor finishes the exchange; the next one does both,
    // with the meta as the name and the content as the value.
    Feed(p, "", "");
    EXPECT_FALSE(p.IsFinished());
    Feed(p, "contact_version_sync", "{}");
    EXPECT_TRUE(p.IsFinished());
    // After Detach the processor still accepts packets but no longer calls the handler, so the
    // list keeps its single entry.
    p.Detach();
    Feed(p, "contact_version_sync", "{\"x\":1}");
    EXPECT_EQ(r.calls, std::vector<std::string>{"contact_version_sync={}"});
}

TEST(ContactsCommandsTest, NumbersMetaAndContent) {
    using namespace kesto::connection;
    struct Case {
        std::unique_ptr<CRequestCommand> command;
        int subcmd;
        std::string meta, content;
    };
    // Filled by push_back because a braced list would have to copy its elements, and the
    // unique_ptr member cannot be copied.
    std::vector<Case> cases;
    cases.push_back({std::make_unique<CRequestSyncContactsCommand>("contact_version_sync"), 0x70,
                     "contact_version_sync", ""});
    cases.push_back(
        {std::make_unique<CGroupCommand>("json", "{\"add\":\"x\"}"), 0x80, "json", "{\"add\":\"x\"}"});
    // The add and delete commands leave the meta empty and carry everything in the content,
    // whereas the sync commands put their name in the meta.
    cases.push_back({std::make_unique<CAddContactsCommand>("{}"), 0x20, "", "{}"});
    cases.push_back(
        {std::make_unique<CDeleteContactsCommand>("{\"delete\":[1]}"), 0x30, "", "{\"delete\":[1]}"});
    cases.push_back(
        {std::make_unique<CRequireAddSyncContactCommand>("contact_data_sync_add", "{\"add\":[4]}"), 0x71,
         "contact_data_sync_add", "{\"add\":[4]}"});
    for (const auto& c : cases) {
        // All of these commands share 0x20; the subcommand alone tells them apart.
        EXPECT_EQ(c.command->GetCmd(), 0x20);
        EXPECT_EQ(c.command->GetSubCmd(), c.subcmd);
        EXPECT_EQ(c.command->GetMimeType(), 1);
        EXPECT_EQ(c.command->GetVersion(), 1);
        EXPECT_EQ(c.command->GetMeta(), c.meta);
        EXPECT_EQ(c.command->GetContent(), c.content);
    }
}

}  // namespace
}  // namespace kesto::phonedata
