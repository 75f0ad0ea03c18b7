// The contacts page's commands that reach the simulated phone through other windows or the link:
// the shown contact edited and saved, and the stop of a restore followed by a reload.
#include "contact_actions_fixture.h"

#include "connection/bus/window_message_ids.h"
#include "foundation/json/reader.h"
#include "pages/contacts/contact_detail_manager.h"
#include "platform/ui/ui_test_support.h"
#include "shell/controls/multi_select_list.h"
#include "support/modal_answers.h"

#include <sstream>

namespace kesto::test {
namespace {

using namespace DuiLib;

TEST_F(ContactActionsPeerTest, EditingTheShownContactSavesItUnderItsIdOnThePhone) {
    SyncFromPhone(3);
    page_->List()->SelectItem(1);
    Pump();
    const int32_t shown = page_->Details().GetContactId();
    ASSERT_GT(shown, 0);
    std::vector<std::string> journal;
    phone_.SetJournal([&journal](const std::string& line) { journal.push_back(line); });
    ModalAnswers answers;
    answers.PressButton(L"EditContactDialog", L"save_button");
    page_->GetManager()->SendNotify(Control(L"button_edit"), DUI_MSGTYPE_CLICK);
    ASSERT_TRUE(PumpUntil([&] { return phone_.Traffic().saves.size() == 1; }));
    json::Object save;
    std::istringstream in(phone_.Traffic().saves.front());
    json::Reader::ReadObject(save, in);
    EXPECT_EQ(save["mode"].AsString().Value(), "edit");
    EXPECT_EQ(save["id"].AsNumber().Value(), shown);
    ASSERT_EQ(journal.size(), 1u);  // the phone's journal has the stored contact
    EXPECT_EQ(journal.front().rfind("saved {", 0), 0u);
    EXPECT_NE(journal.front().find("\"id\":" + std::to_string(shown)), std::string::npos) << journal.front();
}

TEST_F(ContactActionsPeerTest, TheEndOfARestoreStopsItOnThePhoneAndReloads) {
    SyncFromPhone(2);
    Post(WM_CONTACTS_EVENT, kesto::CONTACTS_RESTORE_STOP, 0);
    ASSERT_TRUE(PumpUntil([&] { return !phone_.Traffic().restoreMetas.empty(); }));
    EXPECT_EQ(phone_.Traffic().restoreMetas, (std::vector<std::string>{"stop"}));
    EXPECT_EQ(syncs_, 1);
    EXPECT_TRUE(page_->IsLoading());
    EXPECT_TRUE(Rows().empty());
}

}  // namespace
}  // namespace kesto::test
