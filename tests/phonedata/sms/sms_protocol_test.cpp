// Decoding of the phone's SMS replies and pushes by the six processors.

#include "phonedata/sms/sms_protocol.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "foundation/json/elements.h"
#include "phonedata/contacts/contact_json.h"

namespace kesto::phonedata {
namespace {

// The extra text goes in just before the closing brace, so it must bring its own leading comma.
// std::to_string writes a double with six decimals, so date 5 becomes 5.000000.
std::string Sms(int id, double date, const std::string& extra = "") {
    return "{\"Id\":" + std::to_string(id) + ",\"SentDate\":" + std::to_string(date) + extra + "}";
}

// One object takes the callbacks of all the processors, so a test can run several against it and
// see which fields changed.
struct Recorder : ISmsUpdater, ISmsSendCallback, ISmsSentCallback, ISmsSyncCallback, ISmsDeleteCallback, IRestoreUpdater {
    void UpdateSms(MessageResponse* r) override {
        // The response comes as a bare pointer, so its values are copied out here. Pages
        // accumulate, while added and deleted keep only the latest page.
        pages.push_back({r->total, r->sequence});
        added = r->added.size();
        deleted = r->deletedIds;
    }
    void OnSendResult(std::vector<std::unique_ptr<SmsInfo>> q) override {
        // The dates are kept in the order received, which is what the sorting check needs.
        for (auto& r : q) queuedDates.push_back(r->sentDate);
    }
    void OnSmsSent(int32_t id, int32_t result) override { sent.push_back({id, result}); }
    void OnSmsSync(std::unique_ptr<MessageSyncData> d) override { sync = std::move(d); }
    void OnDeleteConfirmed() override { ++confirmations; }
    // Stored as total, count, start, the order in which the expected tuple is written.
    void updateProgress(MessageRestoreResponse* r) override { restore = {r->GetTotal(), r->GetCount(), r->GetStart()}; }

    std::vector<std::pair<int, int>> pages;
    size_t added = 0;
    std::vector<int32_t> deleted;
    std::vector<double> queuedDates;
    std::vector<std::pair<int, int>> sent;
    std::unique_ptr<MessageSyncData> sync;
    int confirmations = 0;
    std::tuple<int, int, int> restore{};
};

TEST(SmsProcessors, ListPagesFinishOnlyOnTheLastPage) {
    // A page finishes the request when its sequence equals the total: 1 of 3 does not, 3 of 3
    // does. Meta without content still reaches the updater, as page {0, 0}, and finishes too.
    struct Case {
        std::string meta, content;
        std::pair<int, int> page;
        bool finished;
    } cases[] = {
        {"json", "{\"total\":3,\"sequence\":1,\"new_sms_array\":[" + Sms(1, 5) + "]}", {3, 1}, false},
        {"json", "{\"total\":3,\"sequence\":3,\"del_sms_array\":[{\"Id\":4}]}", {3, 3}, true},
        {"json", "", {0, 0}, true},  // meta only: an empty response
    };
    for (const auto& c : cases) {
        Recorder rec;
        MessageProcessor p(&rec);
        p.Process(0x30, 1, 1, 1, c.meta, c.content);
        ASSERT_EQ(rec.pages.size(), 1u) << c.content;
        EXPECT_EQ(rec.pages[0], c.page);
        EXPECT_EQ(p.IsFinished(), c.finished) << c.content;
    }
    Recorder rec;
    MessageProcessor p(&rec);
    // With neither meta nor content the updater is not called at all, unlike the meta-only case
    // above.
    p.Process(0x30, 1, 1, 1, "", "");
    EXPECT_TRUE(rec.pages.empty());
}

TEST(SmsProcessors, SmsObjectFieldsAndTruncation) {
    const std::string text =
        "{\"Locked\":1,\"Id\":12.9,\"Address\":\"10086\",\"Person\":3,\"SentDate\":99.7,\"Protocol\":0,"
        "\"Read\":1.9,\"Status\":-1,\"Type\":2,\"RepPathParent\":0,\"Subject\":\"s\",\"Content\":\"hi\","
        "\"ServiceCenter\":\"+86\"}";
    // Keys are matched by name: Locked comes first in the text but fills the last field.
    // Whole-number fields drop the fraction, 12.9 to 12 and 1.9 to 1, while SentDate is a double
    // and keeps 99.7.
    const auto r = ReadSmsObject(text);
    SmsInfo expected{12, "10086", 3, 99.7, 0, 1, -1, 2, 0, "s", "hi", "+86", 1};
    EXPECT_EQ(*r, expected);
    // Writing the object and reading it back must lose nothing.
    EXPECT_EQ(*ReadSmsObject(SmsObjectJson(expected)), expected);
    // Missing keys read as zero / empty.
    EXPECT_EQ(*ReadSmsObject("{}"), (SmsInfo{0, "", 0, 0, 0, 0, 0, 0, 0, "", "", "", 0}));
}

TEST(SmsProcessors, SendReplyNewestFirstAndPushes) {
    Recorder rec;
    SmsSendProcessor send(&rec);
    // Dates 100, 300, 200 come out as 300, 200, 100, so the order follows the date and neither the
    // ids nor the reply.
    send.Process(0x30, 0x20, 1, 1, "json", "[" + Sms(1, 100) + "," + Sms(2, 300) + "," + Sms(3, 200) + "]");
    EXPECT_EQ(rec.queuedDates, (std::vector<double>{300, 200, 100}));
    EXPECT_TRUE(send.IsFinished());

    SmsSentProcessor sent(&rec);
    sent.Process(0x30, 0x70, 1, 1, "json", "{\"sms_id\":9,\"sent_result\":-1}");
    EXPECT_EQ(rec.sent, (std::vector<std::pair<int, int>>{{9, -1}}));
    // A send reply ends its processor, but this one stays open after a result, so later pushes can
    // still be handled.
    EXPECT_FALSE(sent.IsFinished());

    SmsSyncProcessor sync(&rec);
    // Only the deletion list is present: the two absent arrays must read as empty, and the ids
    // keep the order 7, 3 in which they came.
    sync.Process(0x30, 0x80, 1, 1, "json", "{\"del_sms_array\":[{\"Id\":7},{\"Id\":3}]}");
    ASSERT_TRUE(rec.sync);
    EXPECT_TRUE(rec.sync->added.empty());
    EXPECT_TRUE(rec.sync->modifiedIds.empty());
    EXPECT_EQ(rec.sync->deletedIds, (std::vector<int32_t>{7, 3}));

    MessageDeleteOKProcessor ok(&rec);
    // This confirmation carries neither meta nor content, and its arrival alone must count.
    ok.Process(0x30, 0x81, 1, 1, "", "");
    EXPECT_EQ(rec.confirmations, 1);

    SmsRestoreProcessor restore(&rec);
    // The progress numbers are read from the meta text; the content is empty.
    restore.Process(0x30, 0x60, 1, 1, "{\"total\":9,\"count\":4,\"start\":2}", "");
    EXPECT_EQ(rec.restore, std::make_tuple(9, 4, 2));
    EXPECT_TRUE(restore.IsFinished());
}

TEST(SmsProcessors, DamagedContentRaisesTheReaderError) {
    Recorder rec;
    SmsSyncProcessor sync(&rec);
    // The array breaks off after its first element. The error has to leave Process before the
    // callback runs, so no half-read data is handed on.
    EXPECT_ANY_THROW(sync.Process(0x30, 0x80, 1, 1, "json", "{\"new_sms_array\":[1,"));
    EXPECT_FALSE(rec.sync);
}

// The list request keeps the text the JSON writer gives for the same array, for lists of none, one
// and several messages and dates of every number form.
TEST(SmsProtocol, ListRequestIsTheWritersText) {
    const std::vector<std::vector<SmsListKey>> lists = {
        {},
        {{7, 1400000000000.0, 1}},
        {{3, 1.5e15, 0},
         {2, 0.25, 1},
         {1, -0.0, 0},
         {-4, 1e-7, -1},
         {2147483647, 1e21, 0},
         {0, 12345.678901234567, 1},
         {-99, -999999999999999.0, 10},
         {100000, 1e15, 2},
         {5, -1e15, 0},
         {6, 0.0, 0}},
    };
    for (const auto& list : lists) {
        // The expected text comes from the general JSON writer and not from a literal, so the
        // special-purpose writer has to follow it in spacing, key order and number form.
        json::Array array;
        for (const SmsListKey& key : list) {
            json::Object o;
            o["Id"] = json::Number(key.id);
            o["Date"] = json::Number(key.sentDate);
            o["Read"] = json::Number(key.read);
            array.Insert(o);
        }
        const std::string text = WriteJson(array);
        EXPECT_EQ(SmsListRequestJson(list), text) << list.size();
        // Written piece by piece, as the request goes out: the same text, of the announced size.
        for (const size_t pieceBytes : {size_t{1}, size_t{50}, size_t{64 * 1024}}) {
            SmsListRequestText pieces(list, pieceBytes);
            std::string joined, piece;
            int count = 0;
            // Next returns false once the text is used up and leaves piece empty, which the check
            // after the loop relies on.
            while (pieces.Next(piece)) {
                joined += piece;
                ++count;
            }
            EXPECT_TRUE(piece.empty());
            EXPECT_EQ(joined, text) << list.size() << " in pieces of " << pieceBytes;
            // Size has to equal the length of the whole text, not of the last piece.
            EXPECT_EQ(pieces.Size(), text.size()) << list.size() << " in pieces of " << pieceBytes;
            if (pieceBytes == 1) {
                // The piece size is a threshold and not a cap: with 1 byte, each piece still
                // carries one message, so ten messages give ten pieces. An empty list gives one
                // piece, hence the minimum of 1.
                EXPECT_EQ(count, std::max<int>(1, static_cast<int>(list.size())));
            }
        }
    }
}

TEST(SmsProtocol, IdBatchesOfFifty) {
    struct Case {
        int count;
        std::vector<size_t> sizes;
    } cases[] = {{0, {}}, {1, {1}}, {50, {50}}, {51, {50, 1}}, {120, {50, 50, 20}}};
    for (const auto& c : cases) {
        std::vector<int32_t> ids;
        for (int i = 0; i < c.count; ++i) ids.push_back(i + 1);
        std::vector<size_t> sizes;
        // Each id is written as an object of its own, so counting opening braces gives the size of
        // the batch.
        for (const auto& text : IdBatchesJson(ids)) sizes.push_back(std::count(text.begin(), text.end(), '{'));
        EXPECT_EQ(sizes, c.sizes) << c.count;
    }
}

}  // namespace
}  // namespace kesto::phonedata
