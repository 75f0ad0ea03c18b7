// The contacts page's commands that need no phone: select-all, the SMS to a detail row's number,
// new and edit (the editor opens over the page), refresh, and a deletion whose worker could not
// send.
#include "contact_actions_fixture.h"

#include "connection/bus/window_message_ids.h"
#include "pages/contacts/contact_detail_manager.h"
#include "platform/ui/ui_test_support.h"
#include "shell/controls/multi_select_list.h"
#include "support/modal_answers.h"

#include <glib.h>

namespace kesto::test {
namespace {

using namespace DuiLib;

// Reads the recipients of the compose window when it takes the focus, then closes it.
class ComposeWatch {
public:
    // The timer fires whenever the GLib loop runs, so the compose window is noticed while the test
    // pumps messages. The source keeps a bare pointer to this object, so the object must stay in
    // place until the destructor removes the source.
    ComposeWatch() { source_ = g_timeout_add(2, &ComposeWatch::OnTick, this); }
    // The id is still valid here because OnTick keeps returning G_SOURCE_CONTINUE; a callback that
    // ended its own source would leave this removing an id that no longer exists.
    ~ComposeWatch() { g_source_remove(source_); }
    const std::vector<std::wstring>& Recipients() const { return recipients_; }

private:
    static gboolean OnTick(gpointer self) {
        static_cast<ComposeWatch*>(self)->Tick();
        return G_SOURCE_CONTINUE;
    }
    void Tick() {
        const HWND focus = GetFocus();
        // The close below is only posted, so later ticks can still find the same window focused.
        // Remembering its handle keeps one window from being recorded twice.
        if (!focus || focus == seen_ || bus::GetWindowClass(focus) != L"ComposeSmsUI") return;
        seen_ = focus;
        CControlUI* box = CWindowWnd::FromHandle(focus)->GetPaintManager()->FindControl(L"sms_receipt");
        // The question mark records a window without its recipient box as a mismatch, distinct
        // from a box that is there but empty.
        recipients_.push_back(box ? std::wstring(box->GetText()) : L"?");
        PostMessage(focus, WM_SYSCOMMAND, SC_CLOSE, 0);
    }
    unsigned source_ = 0;
    HWND seen_ = 0;
    std::vector<std::wstring> recipients_;
};

std::vector<std::wstring> Classes(const ModalAnswers& answers) {
    std::vector<std::wstring> classes;
    for (const ModalAnswers::Shown& shown : answers.Answered()) classes.push_back(shown.windowClass);
    return classes;
}

TEST_F(ContactActionsTest, SelectAllDoesNothingOnAnEmptyListAndTogglesEveryRowOtherwise) {
    ClickControl(L"select_all_btn");
    EXPECT_EQ(page_->List()->GetSelectedCount(), 0);
    EXPECT_FALSE(Control(L"contacts_menu_delete")->IsEnabled());

    // Rows count from zero, so selecting row 1 below shows the contact with id 2.
    for (int32_t id = 1; id <= 4; ++id) AddContact(id, L"n", "K" + std::to_string(id));
    page_->ShowAllContacts();
    page_->List()->SelectItem(1);
    Pump();
    ASSERT_EQ(page_->Details().GetContactId(), 2);
    ClickControl(L"select_all_btn");
    EXPECT_EQ(page_->List()->GetSelectedCount(), 4);
    EXPECT_TRUE(Control(L"contacts_menu_delete")->IsEnabled());
    // With all four rows selected no single contact is shown: the id falls back to -1 and the
    // panel hides.
    EXPECT_EQ(page_->Details().GetContactId(), -1);
    EXPECT_FALSE(page_->IsPanelShown());
    ClickControl(L"select_all_btn");
    EXPECT_EQ(page_->List()->GetSelectedCount(), 0);
    EXPECT_FALSE(Control(L"contacts_menu_delete")->IsEnabled());
}

TEST_F(ContactActionsTest, ANumberOfTheDetailPanelOpensComposeForTheWholeName) {
    // The spaces inside the name matter: the expected recipient keeps the three parts together in
    // one pair of quotes.
    AddContact(1, L"王 小 明", "", {"13800000001"});
    page_->ShowAllContacts();
    page_->List()->SelectItem(0);
    Pump();
    auto* panel = static_cast<CContainerUI*>(Control(L"contact_detail")->GetInterface(L"Container"));
    ASSERT_EQ(panel->GetCount(), 2);
    auto* row = static_cast<CContainerUI*>(panel->GetItemAt(1)->GetInterface(L"Container"));
    CControlUI* send = row->FindSubControl(L"contact_detail_send_sms");
    // The watch has to exist before the first click, as its timer both reads the compose window
    // and closes it.
    ComposeWatch compose;
    page_->GetManager()->SendNotify(send, DUI_MSGTYPE_CLICK);
    Pump();
    row->FindSubControl(L"data")->SetText(L"");  // an empty number does nothing
    page_->GetManager()->SendNotify(send, DUI_MSGTYPE_CLICK);
    // A number is put back so that the missing contact is the only reason left for the third click
    // to do nothing.
    row->FindSubControl(L"data")->SetText(L"10086");
    contacts_->RemoveCachedContactById(1);  // a contact gone from the cache does nothing
    page_->GetManager()->SendNotify(send, DUI_MSGTYPE_CLICK);
    Pump();
    // Three clicks but a single recipient: neither the empty number nor the removed contact opened
    // a window.
    EXPECT_EQ(compose.Recipients(), (std::vector<std::wstring>{L"\"王 小 明\" <13800000001>;"}));
}

TEST_F(ContactActionsTest, NewOpensTheEditorAndEditOnlyForAContactStillCached) {
    AddContact(1, L"a", "A");
    page_->ShowAllContacts();
    ModalAnswers answers;
    // Three closings are prepared although only two editors should open, so a wrongly opened third
    // one would appear in the list compared at the end.
    answers.Close(L"EditContactDialog");
    answers.Close(L"EditContactDialog");
    answers.Close(L"EditContactDialog");
    CControlUI* edit = Control(L"button_edit");
    ClickControl(L"contacts_menu_new");
    page_->GetManager()->SendNotify(edit, DUI_MSGTYPE_CLICK);  // no contact shown
    page_->Details().ShowContact(1);
    page_->GetManager()->SendNotify(edit, DUI_MSGTYPE_CLICK);
    // The contact leaves the cache after it was shown, so this last click differs from the
    // previous one only in what the cache holds.
    contacts_->RemoveCachedContactById(1);
    page_->GetManager()->SendNotify(edit, DUI_MSGTYPE_CLICK);
    EXPECT_EQ(Classes(answers), (std::vector<std::wstring>{L"EditContactDialog", L"EditContactDialog"}));
}

TEST_F(ContactActionsTest, RefreshEmptiesTheListWaitsAndAsksForASync) {
    AddContact(1, L"a", "A");
    page_->ShowAllContacts();
    Post(kesto::ASYNC_UM_CONTACT_GROUP_PICKED, kesto::pages::MyPhoneContactsUI::kTitleUngrouped, 0);
    // A filter that is set beforehand gives the later check for 0 its meaning.
    ASSERT_NE(page_->GroupFilter(), 0);
    ClickControl(L"contacts_menu_refresh");
    EXPECT_EQ(page_->List()->GetCount(), 0);
    EXPECT_EQ(page_->GroupFilter(), 0);
    // The fixture only counts the request, so no sync follows to end the loading state.
    EXPECT_TRUE(page_->IsLoading());
    EXPECT_EQ(syncs_, 1);
}

// The link leads nowhere: the manager sends nothing and the worker reports it through 19132.
TEST_F(ContactActionsTest, AWorkerThatCouldNotSendEndsTheBusyStateWithTheNotice) {
    for (int32_t id = 1; id <= 2; ++id) AddContact(id, L"n", "K" + std::to_string(id));
    page_->ShowAllContacts();
    ModalAnswers answers;
    // The first press confirms the question, the second dismisses the error notice.
    answers.PressButton(L"PopupDialog", L"btnYes");
    answers.PressButton(L"PopupDialog", L"btnYes");
    ClickControl(L"select_all_btn");
    ClickControl(L"contacts_menu_delete");
    // Waiting for the busy state alone could succeed before the deletion had begun; no pending
    // answers means that both popups have come up.
    ASSERT_TRUE(PumpUntil([&] { return answers.Pending() == 0 && !page_->IsLoading(); }));
    EXPECT_EQ(answers.PopupTexts(), (std::vector<std::wstring>{L"是否删除选中的联系人？", L"联系人删除出错，请重试"}));
    EXPECT_FALSE(page_->IsLoading());
    for (const wchar_t* name : {L"contacts_menu_export", L"contacts_menu_import", L"contacts_menu_refresh", L"Allcontact",
                                L"contacts_menu_delete"})
        EXPECT_TRUE(Control(name)->IsEnabled()) << WideToUtf8(name);
    EXPECT_EQ(Rows().size(), 2u);  // the rows stay
}

}  // namespace
}  // namespace kesto::test
