// The contacts page's deletion against the simulated phone: the confirmation, batches of 20 whose
// rows vanish as each reply arrives, the end of the busy state also when the phone confirms fewer
// contacts or refuses a batch, and the page closed while its worker waits for the phone.
#include "contact_actions_fixture.h"

#include "connection/bus/window_message_ids.h"
#include "platform/ui/ui_test_support.h"
#include "shell/controls/multi_select_list.h"
#include "support/modal_answers.h"

#include <algorithm>
#include <thread>

namespace kesto::test {
namespace {

using namespace DuiLib;
using namespace std::chrono_literals;

// The number of rows the page lists whenever a delete reply reaches it (before it is handled).
class RowsAtEachReply : public IMessageFilterUI {
public:
    RowsAtEachReply(CPaintManagerUI& pm, const kesto::shell::MultiSelectListUI& list) : pm_(pm), list_(list) {
        pm_.AddPreMessageFilter(this);
    }
    ~RowsAtEachReply() override { pm_.RemovePreMessageFilter(this); }
    LRESULT MessageHandler(UINT uMsg, WPARAM wParam, LPARAM, bool& handled) override {
        handled = false;
        if (uMsg == kesto::WM_CONTACTS_EVENT && static_cast<int32_t>(wParam) == kesto::CONTACTS_DELETED)
            rows.push_back(list_.GetCount());
        return 0;
    }
    std::vector<int> rows;

private:
    CPaintManagerUI& pm_;
    const kesto::shell::MultiSelectListUI& list_;
};

class ContactDeletionTest : public ContactActionsPeerTest {
protected:
    // Checks every row, confirms the deletion as the user would and waits for the phone's batches.
    void DeleteEveryRow(ModalAnswers& answers, size_t batches) {
        ClickControl(L"select_all_btn");
        answers.PressButton(L"PopupDialog", L"btnYes");
        ClickControl(L"contacts_menu_delete");
        EXPECT_TRUE(PumpUntil([&] { return phone_.Traffic().deletes.size() == batches && !page_->IsLoading(); }));
        PumpUntil([] { return false; }, 100ms);  // late replies, had there been any
    }
    std::wstring Title() const { return std::wstring(Control(L"Allcontact")->GetText()); }
    std::vector<size_t> BatchSizes() const {
        std::vector<size_t> sizes;
        for (const auto& batch : phone_.Traffic().deletes) sizes.push_back(batch.size());
        return sizes;
    }
};

TEST_F(ContactDeletionTest, NothingIsSentWithoutASelectionOrWhenTheAnswerIsNo) {
    SyncFromPhone(3);
    commands_->DeleteSelected(*page_);  // nothing selected: no question either
    ModalAnswers answers;
    answers.PressButton(L"PopupDialog", L"btnNo");
    ClickControl(L"select_all_btn");
    ClickControl(L"contacts_menu_delete");
    PumpUntil([] { return false; }, 200ms);
    EXPECT_EQ(answers.PopupTexts(), (std::vector<std::wstring>{L"是否删除选中的联系人？"}));
    EXPECT_TRUE(phone_.Traffic().deletes.empty());
    EXPECT_FALSE(page_->IsLoading());
    EXPECT_EQ(Rows().size(), 3u);
}

TEST_F(ContactDeletionTest, FortyFiveContactsGoInThreeBatchesAndVanishBatchByBatch) {
    SyncFromPhone(45);
    std::vector<std::string> journal;
    phone_.SetJournal([&journal](const std::string& line) { journal.push_back(line); });
    RowsAtEachReply replies(*page_->GetManager(), *page_->List());
    ModalAnswers answers;
    DeleteEveryRow(answers, 3);
    std::vector<size_t> journalled;  // the phone's journal has each confirmed batch
    for (const std::string& line : journal) journalled.push_back(std::count(line.begin(), line.end(), ',') + 1);
    EXPECT_EQ(journalled, (std::vector<size_t>{20, 20, 5}));
    EXPECT_EQ(BatchSizes(), (std::vector<size_t>{20, 20, 5}));
    EXPECT_EQ(replies.rows, (std::vector<int>{45, 25, 5}));
    EXPECT_TRUE(Rows().empty());
    EXPECT_EQ(phone_.Size(), 0u);
    EXPECT_EQ(Title(), L"全部联系人(0)");
    EXPECT_TRUE(Control(L"no_contact_background_layout")->IsVisible());
    EXPECT_EQ(answers.PopupTexts(), (std::vector<std::wstring>{L"是否删除选中的联系人？"}));
}

TEST_F(ContactDeletionTest, APhoneThatConfirmsFewerContactsStillEndsTheBusyState) {
    SyncFromPhone(45);
    phone_.KeepNextDeletedIds(2);
    ModalAnswers answers;
    DeleteEveryRow(answers, 3);
    EXPECT_EQ(Rows().size(), 2u);
    EXPECT_EQ(Title(), L"全部联系人(2)");
    for (const wchar_t* name : {L"contacts_menu_export", L"contacts_menu_import", L"contacts_menu_refresh", L"Allcontact"})
        EXPECT_TRUE(Control(name)->IsEnabled()) << WideToUtf8(name);
}

TEST_F(ContactDeletionTest, ARefusedBatchShowsTheErrorOnceAndKeepsItsRows) {
    SyncFromPhone(45);
    phone_.FailNextDeletes(1);
    ModalAnswers answers;
    answers.PressButton(L"PopupDialog", L"btnYes");
    DeleteEveryRow(answers, 3);
    EXPECT_EQ(answers.PopupTexts(), (std::vector<std::wstring>{L"是否删除选中的联系人？", L"联系人删除出错，请重试"}));
    EXPECT_EQ(Rows().size(), 20u);
    EXPECT_TRUE(Control(L"contacts_menu_delete")->IsEnabled());
}

TEST_F(ContactDeletionTest, ThePageClosedWhileTheWorkerWaitsStopsItAfterItsBatch) {
    SyncFromPhone(45);
    phone_.SetDeleteDelay(300ms);
    ModalAnswers answers;
    ClickControl(L"select_all_btn");
    answers.PressButton(L"PopupDialog", L"btnYes");
    ClickControl(L"contacts_menu_delete");
    ASSERT_TRUE(PumpUntil([&] { return phone_.Traffic().deletes.size() == 1; }));
    // The page goes: its destructor stops the worker and waits for it.
    static_cast<CContainerUI*>(page_->GetParent()->GetInterface(L"Container"))->Remove(page_);
    Pump();
    page_ = nullptr;
    EXPECT_EQ(phone_.Traffic().deletes.size(), 1u);
    std::this_thread::sleep_for(400ms);
    EXPECT_EQ(phone_.Traffic().deletes.size(), 1u);  // nothing went out after the page
}

}  // namespace
}  // namespace kesto::test
