// The batch sending headless: the worker hands over 20 numbers at a time and waits for each
// batch's statuses, and a sending window closed while the worker waits ends it.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>

#include "pages/sms/compose_sms_sending_ui.h"
#include "pages/sms/sms_batch_sender.h"
#include "phonedata/sms/sms_db_manager.h"
#include "platform/ui/ui_test_support.h"
#include "support/gate.h"
#include "support/gui_support.h"
#include "support/wait_until.h"
#include "shell/controls/popup_dialog_impl_base.h"
#include "sms_page_fixture.h"

namespace kesto::test {
namespace {

using namespace std::chrono_literals;

// Records the batches it is given and answers nothing.
class RecordingSender : public phonedata::SmsManagerBase {
public:
    bool SendSms(connection::IWindowsMessageHandler*, const std::wstring& address, const std::wstring& text) override {
        std::lock_guard<std::mutex> guard(mutex_);
        batches_.push_back(address);
        texts_.push_back(text);
        return true;
    }
    std::vector<std::wstring> Batches() const {
        std::lock_guard<std::mutex> guard(mutex_);
        return batches_;
    }
    size_t Count() const { return Batches().size(); }
    std::vector<std::wstring> texts_;

    bool RequestSmsList() override { return false; }
    phonedata::SmsInfo* FindById(int32_t) override { return nullptr; }
    phonedata::SmsInfo* GetAt(int32_t) override { return nullptr; }
    const std::vector<phonedata::SmsInfo*>* GetAll() override { return nullptr; }
    std::vector<phonedata::SmsInfo*> Search(const std::wstring&) override { return {}; }
    int32_t GetCount() override { return 0; }
    int32_t GetIdAt(int32_t) override { return -1; }
    int32_t IndexOf(int32_t) override { return -1; }
    bool IsEmpty() override { return true; }
    void DeleteById(int32_t) override {}
    void Clear() override {}
    void DeleteByIndexes(std::vector<int32_t>) override {}
    void RemoveAt(int32_t) override {}
    void OnSmsSent(int32_t, int32_t) override {}
    void MarkRead(std::vector<int32_t>) override {}

private:
    mutable std::mutex mutex_;
    std::vector<std::wstring> batches_;
};

std::vector<std::wstring> Numbers(int count) {
    std::vector<std::wstring> out;
    for (int i = 0; i < count; ++i) out.push_back(std::to_wstring(13800000000LL + i));
    return out;
}

bool Eventually(const std::function<bool()>& done) { return WaitUntil(done, 5s, 5ms); }

TEST(SmsBatchSender, FortyFiveNumbersGoAsTwentyTwentyAndFiveEachAfterThePreviousBatch) {
    RecordingSender sender;
    auto state = std::make_shared<pages::SmsBatchState>(Numbers(45), L"通知");
    pages::StartBatchWorker(state, &sender, nullptr);
    ASSERT_TRUE(Eventually([&] { return sender.Count() == 1; }));
    std::this_thread::sleep_for(30ms);
    EXPECT_EQ(sender.Count(), 1u);  // waits for the first batch's statuses
    EXPECT_EQ(state->HandedOver(), 20);
    state->SignalBatchDone();
    ASSERT_TRUE(Eventually([&] { return sender.Count() == 2; }));
    std::this_thread::sleep_for(30ms);
    EXPECT_EQ(sender.Count(), 2u);
    state->SignalBatchDone();
    pages::WaitForBatchWorkers();  // the last batch is not waited for
    const auto batches = sender.Batches();
    ASSERT_EQ(batches.size(), 3u);
    std::wstring first;
    for (int i = 0; i < 20; ++i) first += std::to_wstring(13800000000LL + i) + L",";
    EXPECT_EQ(batches[0], first);
    EXPECT_EQ(std::count(batches[1].begin(), batches[1].end(), L','), 20);
    EXPECT_EQ(batches[2], L"13800000040,13800000041,13800000042,13800000043,13800000044,");
    EXPECT_EQ(state->HandedOver(), 45);
    EXPECT_EQ(sender.texts_, std::vector<std::wstring>(3, L"通知"));
}

TEST(SmsBatchSender, ExactlyTwentyKeepsTheWorkerWaitingUntilCancelled) {
    RecordingSender sender;
    auto state = std::make_shared<pages::SmsBatchState>(Numbers(20), L"x");
    pages::StartBatchWorker(state, &sender, nullptr);
    ASSERT_TRUE(Eventually([&] { return sender.Count() == 1; }));
    std::this_thread::sleep_for(30ms);
    EXPECT_EQ(sender.Count(), 1u);
    state->Cancel();
    state.reset();  // the window is gone; the worker keeps its share until it returns
    pages::WaitForBatchWorkers();
    EXPECT_EQ(sender.Count(), 1u);
}

class SendingWindowTest : public SmsPageTest {};

TEST_F(SendingWindowTest, ClosingAllPopupsMidBatchEndsTheWorker) {
    Open();  // the link is down: no status ever comes, the worker waits after the first batch
    g_timeout_add(100, [](gpointer) -> gboolean {
        shell::PopupDialogImplBase::CloseAllPopups();
        return G_SOURCE_REMOVE;
    }, nullptr);
    shell::PopupDialogImplBase::ShowPopup(Window(), new pages::ComposeSmsSendingUI(Numbers(45), L"x", Services()), true);
    pages::WaitForBatchWorkers();  // returns only once the worker has ended
}

// Hands a batch over only once the test opens the gate.
class BlockingSender : public RecordingSender {
public:
    bool SendSms(connection::IWindowsMessageHandler* window, const std::wstring& address, const std::wstring& text) override {
        gate.Pass();
        RecordingSender::SendSms(window, address, text);
        returned = true;
        return true;
    }
    Gate gate;
    std::atomic<bool> returned{false};
};

// The page (and the SMS manager with it) goes only once a worker still handing its last batch to
// the manager has returned.
TEST_F(SendingWindowTest, ThePageGoesOnlyAfterAWorkerStillHandingOverItsLastBatch) {
    Open();
    BlockingSender sender;
    pages::StartBatchWorker(std::make_shared<pages::SmsBatchState>(Numbers(5), L"x"), &sender, nullptr);
    ASSERT_TRUE(sender.gate.WaitForCalls(1));
    std::thread release([&] {
        std::this_thread::sleep_for(200ms);
        sender.gate.Open();
    });
    DestroyWindow(Window());
    host_.reset();  // the page with it
    EXPECT_TRUE(sender.returned) << "the page went while a worker was still handing over its batch";
    release.join();
    pages::WaitForBatchWorkers();
}

}  // namespace
}  // namespace kesto::test
