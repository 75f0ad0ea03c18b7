// The SMS page and its windows against the simulated phone on loopback: the restore request's wire
// form and progress, the restore's stop, deleting one bubble, a reply, and batch sending with its
// statuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "foundation/json/elements.h"
#include "foundation/json/writer.h"
#include "foundation/text/text_convert.h"
#include "pages/sms/compose_sms_sending_ui.h"
#include "pages/sms/sms_batch_sender.h"
#include "pages/sms/sms_sending_item.h"
#include "phonedata/cache/sms_db_operator.h"
#include "phonedata/sms/sms_db_manager.h"
#include "phonedata/sms/sms_protocol.h"
#include "platform/os/encoding.h"
#include "platform/ui/ui_test_support.h"
#include "sms_phone_fixture.h"

namespace kesto::test {
namespace {

using namespace DuiLib;
using namespace std::chrono_literals;
using phonedata::SmsInfo;

// GB18030 can encode all of Unicode, so the emoji survives the conversion. The tests use it on
// both sides of a comparison, since the simulated phone holds its texts in UTF-8.
std::string Utf8ToGb(const std::string& utf8) {
    return platform::EncodeFromWide(platform::DecodeToWide(utf8, platform::Charset::Utf8), platform::Charset::Gb18030);
}

// A part of row `index` of a list of container rows.
CControlUI* Part(CListUI* list, int index, const wchar_t* name) {
    // The index has to be in range and the row a container, as the cast is unchecked.
    return static_cast<CContainerUI*>(list->GetItemAt(index))->FindSubControl(name);
}

// The row of the sending list for `number`.
CContainerUI* RowOf(CListUI* list, const std::wstring& number) {
    for (int i = 0; i < list->GetCount(); ++i) {
        auto* row = static_cast<CContainerUI*>(list->GetItemAt(i));
        if (number == row->FindSubControl(L"receipt_number")->GetText()) return row;
    }
    // ADD_FAILURE marks the test as failed but does not stop it, so the first row is returned to
    // let the chained calls of the caller go on.
    ADD_FAILURE() << "no row for " << WideToUtf8(number);
    return static_cast<CContainerUI*>(list->GetItemAt(0));
}

// The numbers are copied out during each call, so the recorder doesn't depend on the response
// living longer than the callback.
struct ProgressRecorder : phonedata::IRestoreUpdater {
    std::vector<std::tuple<int, int, int>> calls;  // start, total, count
    void updateProgress(phonedata::MessageRestoreResponse* r) override { calls.emplace_back(r->GetStart(), r->GetTotal(), r->GetCount()); }
};

// The import's form of a batch: every member a JSON string, texts in GB18030.
std::string CsvFormBatch(const std::vector<SmsInfo>& records) {
    json::Array array;
    for (const SmsInfo& r : records) {
        json::Object o;
        // Going through long long drops the decimals that to_string would give a double:
        // 1700000000000 becomes "1700000000000", not "1700000000000.000000". Millisecond dates are
        // far below 2^53, so the double holds them exactly.
        const auto text = [](double v) { return json::String(std::to_string(static_cast<long long>(v))); };
        // The id is written as 0 even for records exported with a real one, so a repeat has to be
        // recognised by the other members.
        o["Id"] = text(0);
        o["Address"] = json::String(r.address);
        o["Person"] = text(r.person);
        o["SentDate"] = text(r.sentDate);
        o["Protocol"] = text(r.protocol);
        o["Read"] = text(r.read);
        o["Status"] = text(r.status);
        o["Type"] = text(r.type);
        o["RepPathParent"] = text(r.replyPathPresent);
        o["Subject"] = json::String(r.subject);
        o["Content"] = json::String(r.body);
        o["ServiceCenter"] = json::String(r.serviceCenter);
        o["Locked"] = text(r.locked);
        array.Insert(o);
    }
    std::ostringstream out;
    json::Writer::WriteArray(array, out);
    return out.str();
}

TEST_F(SmsPhoneTest, ACsvFormRestoreWithChineseAndAnEmojiReadsBackEqualAndARepeatIsSkipped) {
    // The two records differ in type, read state and lock, and carry quotes, markup characters, an
    // emoji and a blank in the number, so a lost member or a wrong escape shows up in the final
    // comparison.
    const std::vector<SmsInfo> records = {
        {0, Utf8ToGb("+86 138-0000"), 0, 1700000000000, 0, 1, -1, 1, 0, "", Utf8ToGb("你好 \xf0\x9f\x98\x80 <&>\"q\""), "", 0},
        {0, "10086", 0, 1700000001000, 0, 0, -1, 2, 0, Utf8ToGb("主题"), Utf8ToGb("余额：58.20 元"), Utf8ToGb("+86 中心"), 1}};
    const std::string content = CsvFormBatch(records);
    std::vector<std::tuple<int, int, int>> progress;
    // The same content is sent twice. The first run reports {2, 2, 0} and the second {2, 0, 2}:
    // both messages are new at first, and both are skipped as already present the second time.
    for (int run = 0; run < 2; ++run) {
        phonedata::CSmsRestoreCommand command("1", content);
        ASSERT_EQ(command.GetContent(), content);  // kept byte for byte
        // The recorder is declared before the processor that holds its address, so it outlives it.
        ProgressRecorder recorder;
        phonedata::SmsRestoreProcessor processor(&recorder);
        // Error code and progress are read right after this call, so the request has to be
        // complete when it returns; the command and processor live on the stack of this loop pass.
        link_->DoRequest(&command, &processor);
        EXPECT_EQ(processor.GetErrorCode(), 0);
        progress.insert(progress.end(), recorder.calls.begin(), recorder.calls.end());
    }
    EXPECT_EQ(progress, (std::vector<std::tuple<int, int, int>>{{2, 2, 0}, {2, 0, 2}}));
    std::vector<SmsInfo> stored;
    for (const phonesim::SimSms& s : phone_.All())
        stored.push_back({0, Utf8ToGb(s.address), s.person, s.sentDate, s.protocol, s.read, s.status, s.type, s.replyPathPresent,
                          Utf8ToGb(s.subject), Utf8ToGb(s.body), Utf8ToGb(s.serviceCenter), s.locked});
    // Besides each member, this compares order and count, so a duplicate added by the second run
    // would fail here. The stored ids were set to 0 above to match the originals.
    EXPECT_EQ(stored, records);
}

TEST_F(SmsPhoneTest, TheEndOfARestoreStopsItOnThePhoneAndRefreshes) {
    Store({Sms(1, "10086", 0)});
    Open();
    // Opening the page may already have asked for the list, so the refresh is recognised by a
    // count higher than this one rather than by a fixed number.
    const int listRequests = phone_.Traffic().listRequests;
    poster_.PostToMainWindow(WM_SMS_EVENT, ASYNC_UM_SMS_RESTORE_STOP, 0);
    ASSERT_TRUE(PumpQueueUntil([&] { return !phone_.Traffic().restoreStops.empty() && phone_.Traffic().listRequests > listRequests; }));
    EXPECT_EQ(phone_.Traffic().restoreStops, std::vector<std::string>{" "});  // the single blank, byte for byte
    EXPECT_TRUE(PumpQueueUntil([&] { return !Page().IsWaiting(); }));  // the phone's list came back
    EXPECT_EQ(RowIds(), CacheIds());
}

TEST_F(SmsPhoneTest, ABubbleDeletedWithTheLinkUpGoesFromRowsCacheAndPhone) {
    Store({Sms(1, "10086", 2), Sms(2, "10086", 1), Sms(3, "10010", 0)});
    Open();
    // The rows are 3, 2, 1 from the top, so row 1 is id 2. Its conversation also holds id 1, whose
    // bubble comes first because bubbles run oldest first.
    SelectRow(1);  // 10086's newer message
    ASSERT_EQ(BubbleIds(), (std::vector<int32_t>{1, 2}));
    Click(L"sms_delete_right");  // the first bubble: id 1
    // Rows, cache and bubbles are checked before waiting for the phone, so the local removal must
    // not depend on its answer. The selected message, id 2, stays and its conversation remains
    // open.
    EXPECT_EQ(RowIds(), (std::vector<int32_t>{3, 2}));
    EXPECT_EQ(CacheIds(), RowIds());
    EXPECT_EQ(BubbleIds(), (std::vector<int32_t>{2}));
    ASSERT_TRUE(PumpQueueUntil([&] { return !phone_.Traffic().deleteBatches.empty(); }));
    EXPECT_EQ(phone_.Traffic().deleteBatches, (std::vector<std::vector<int32_t>>{{1}}));
}

TEST_F(SmsPhoneTest, AReplyReachesThePhone) {
    Store({Sms(1, "10086", 0)});
    Open();
    SelectRow(0);
    auto* edit = static_cast<CRichEditUI*>(Control(L"sms_edit"));
    edit->SetFocus();
    edit->SetText(L"好的");
    Click(L"sms_send");
    ASSERT_TRUE(PumpQueueUntil([&] { return phone_.Traffic().sends.size() == 1; }));
    EXPECT_EQ(phone_.Traffic().sends, std::vector<std::string>{"10086"});
    const auto all = phone_.All();
    // Store() fills the cache and not the simulated phone, so the single record there is the reply
    // itself, with its body in UTF-8.
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].body, "好的");
}

class SendingPeerTest : public SmsPhoneTest {
protected:
    // Opens the sending window for `count` numbers and runs until every status is in.
    HWND SendTo(int count) {
        std::vector<std::wstring> numbers;
        // The LL suffix is needed because these eleven-digit numbers don't fit into 32 bits.
        for (int i = 0; i < count; ++i) numbers.push_back(std::to_wstring(13800000000LL + i));
        const HWND window = OpenDialog(new pages::ComposeSmsSendingUI(numbers, L"开会", Services()));
        const std::wstring done = std::to_wstring(count) + L"/" + std::to_wstring(count);
        // The progress text counts statuses of either outcome, so a failed number also brings it
        // to "45/45". A timeout fails the test but still returns the window for the checks that
        // follow.
        EXPECT_TRUE(PumpQueueUntil([&] { return std::wstring(DialogControl(window, L"sms_sending_progress_text")->GetText()) == done; }));
        return window;
    }
    // The statuses come in row order and carry no number; RowOf finds the row when one particular
    // number matters.
    std::vector<std::wstring> Statuses(HWND window) {
        auto* list = static_cast<CListUI*>(DialogControl(window, L"sms_sending_list"));
        std::vector<std::wstring> out;
        for (int i = 0; i < list->GetCount(); ++i) out.push_back(std::wstring(Part(list, i, L"status_text")->GetText()));
        return out;
    }
};

TEST_F(SendingPeerTest, FortyFiveNumbersGoInThreeBatchesWithAStatusEach) {
    auto script = phonesim::SmsScript{};
    // The failing number is the eighth, in the middle of the first batch of twenty, so the other
    // nineteen have to succeed although they travel in the same request.
    script.failingNumbers = {"13800000007"};
    phone_.SetScript(script);
    const HWND window = SendTo(45);
    std::vector<size_t> batchSizes;
    // A batch ends each number with a comma, the last one included, so the commas give the number
    // of recipients: 45 numbers make 20, 20 and 5.
    for (const std::string& to : phone_.Traffic().sends) batchSizes.push_back(std::count(to.begin(), to.end(), ','));
    EXPECT_EQ(batchSizes, (std::vector<size_t>{20, 20, 5}));
    const auto statuses = Statuses(window);
    ASSERT_EQ(statuses.size(), 45u);
    EXPECT_EQ(std::count(statuses.begin(), statuses.end(), L"发送成功"), 44);
    auto* list = static_cast<CListUI*>(DialogControl(window, L"sms_sending_list"));
    EXPECT_EQ(std::wstring(RowOf(list, L"13800000007")->FindSubControl(L"status_text")->GetText()), L"发送失败");
    EXPECT_EQ(std::wstring(DialogControl(window, L"sms_sending_cancel")->GetText()), L"完成");
    // The bar reaches 100 with one number failed, because it shows how much is finished and not
    // how much succeeded. The cancel button then reads 完成 and closes the window.
    EXPECT_EQ(static_cast<CProgressUI*>(DialogControl(window, L"sms_sending_progress"))->GetValue(), 100);
    ClickIn(window, L"sms_sending_cancel");
    EXPECT_FALSE(IsWindow(window));
}

TEST_F(SendingPeerTest, StatusesPushedBeforeTheReplyShowTheRowsSentAtOnce) {
    AddContact(3, kesto::UnicodeToAnsi(L"赵六"), {"13800000001"});
    auto script = phonesim::SmsScript{};
    // A status that comes before the reply to its send request must not be lost or overwritten
    // when that reply arrives. The 20 ms lead makes the early arrival certain enough to test.
    script.sentBeforeReply = true;
    script.pushLead = 20ms;
    phone_.SetScript(script);
    const HWND window = SendTo(3);
    EXPECT_EQ(Statuses(window), std::vector<std::wstring>(3, L"发送成功"));
    auto* list = static_cast<CListUI*>(DialogControl(window, L"sms_sending_list"));
    EXPECT_EQ(std::wstring(RowOf(list, L"13800000001")->FindSubControl(L"receipt_name")->GetText()), L"赵六");
    // A number without a contact is shown in the name column as itself.
    EXPECT_EQ(std::wstring(RowOf(list, L"13800000000")->FindSubControl(L"receipt_name")->GetText()), L"13800000000");
    ClickIn(window, L"closebtn");
}

// Messages sent from the PC to several numbers, as the demo phone files them (queued as outbox
// messages, pushed to the cache, filed as sent with their result): the cache, its table (the next
// start's cache) and the phone agree on their type, so importing an export of them adds nothing.
TEST_F(SendingPeerTest, SentMessagesExportedAndImportedAgainAddNothing) {
    auto script = phonesim::SmsScript{};
    script.syncSends = true;
    script.datedNow = true;
    phone_.SetScript(script);
    Services();  // the cache manager
    sms_->RequestSmsList();
    const HWND window = SendTo(2);
    ClickIn(window, L"closebtn");
    // The window is already closed here, so the two records have to reach the cache through the
    // phone's pushes without its help.
    ASSERT_TRUE(PumpQueueUntil([&] { return sms_->Snapshot().size() == 2; }));
    ASSERT_EQ(phone_.Count(), 2u);

    std::vector<SmsInfo> exported;
    // The snapshot holds pointers, so the records are copied to keep the export independent of
    // later changes in the cache.
    for (const SmsInfo* r : sms_->Snapshot()) exported.push_back(*r);
    std::vector<std::unique_ptr<SmsInfo>> rows;
    // The table is read directly, since a type that is right in memory but wrong in the table
    // would come back with the next start.
    phonedata::SmsDBOperator::GetInstance()->queryAllSortById(rows);
    ASSERT_EQ(rows.size(), 2u);
    for (const phonesim::SimSms& onPhone : phone_.All()) {
        // The phone's type is the reference, and the cache and table records are matched to it by
        // address, which works because each number was sent to once.
        EXPECT_EQ(onPhone.type, 2) << onPhone.address << " is not filed as sent on the phone";
        for (const SmsInfo& r : exported)
            if (r.address == onPhone.address) EXPECT_EQ(r.type, onPhone.type) << r.address << " in the cache";
        for (const auto& r : rows)
            if (r->address == onPhone.address) EXPECT_EQ(r->type, onPhone.type) << r->address << " in the table";
    }

    phonedata::CSmsRestoreCommand command("1", CsvFormBatch(exported));
    ProgressRecorder recorder;
    phonedata::SmsRestoreProcessor processor(&recorder);
    link_->DoRequest(&command, &processor);
    EXPECT_EQ(processor.GetErrorCode(), 0);
    // The 0 in the middle says that nothing was added and the last 2 that both were skipped. A
    // type differing from the phone's would make a record look new and leave a second copy there.
    EXPECT_EQ(recorder.calls, (std::vector<std::tuple<int, int, int>>{{2, 0, 2}})) << "both were taken as new";
    EXPECT_EQ(phone_.Count(), 2u);
}

}  // namespace
}  // namespace kesto::test
