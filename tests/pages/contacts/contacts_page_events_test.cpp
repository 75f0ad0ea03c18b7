// The contacts page's messages and notifications: 2754 codes from the manager and the windows,
// the detail panel's slide on the virtual clock, and the reset when the phone goes.
#include "contacts_page_fixture.h"

#include "connection/bus/window_message_ids.h"
#include "pages/contacts/contact_detail_manager.h"
#include "phonedata/contacts/contacts_processors.h"
#include "shell/controls/multi_select_list.h"
#include "shell/controls/sider_bar_list.h"
#include "support/modal_answers.h"
#include "support/skin_contract.h"
#include "foundation/text/text_convert.h"
#include "platform/ui/ui_test_support.h"

namespace kesto::test {
namespace {

using namespace DuiLib;
using kesto::pages::MyPhoneContactsUI;

// The body is an empty JSON object and the fields are set after construction, so the reply carries
// what the test passes in, whatever the constructor made of the text.
std::unique_ptr<kesto::phonedata::ContactsDeleteResponse> Deleted(std::vector<int32_t> ids, bool success = true) {
    auto response = std::make_unique<kesto::phonedata::ContactsDeleteResponse>("{}");
    response->success = success;
    response->contactIds = std::move(ids);
    return response;
}

// The contact is in the cache for both posts; only hasPhone_ differs. The page asks through a
// callback that reads the field, so flipping it takes effect without building the page again.
TEST_F(ContactsPageTest, AddedIdsWhileNoPhoneIsCurrentInsertNothing) {
    AddContact(1, L"a", "A");
    hasPhone_ = false;
    // The id vector goes away with the message, which is why the second post needs a new one.
    PostOwned(WM_CONTACTS_EVENT, CONTACTS_ADDED_TO_CACHE, std::make_unique<std::vector<int32_t>>(std::vector<int32_t>{1}));
    EXPECT_TRUE(Rows().empty());
    hasPhone_ = true;
    PostOwned(WM_CONTACTS_EVENT, CONTACTS_ADDED_TO_CACHE, std::make_unique<std::vector<int32_t>>(std::vector<int32_t>{1}));
    EXPECT_EQ(Rows().size(), 1u);
}

// Three deletions are announced, and the replies bring two ids and then one. After the first, 2 of
// 3 are accounted for and the page stays busy; the second makes it 3 of 3 and frees the controls.
TEST_F(ContactsPageTest, DeleteRepliesRemoveRowsBatchByBatchAndEndTheBusyStateWhenTheCountsMeet) {
    for (int32_t id = 1; id <= 3; ++id) AddContact(id, L"n", "K" + std::to_string(id));
    page_->ShowAllContacts();
    page_->BeginDeletion(3);
    page_->SendPageNotify(DUI_MSGTYPE_CONTACTS_START_WAITING);
    ASSERT_TRUE(page_->IsLoading());
    EXPECT_FALSE(Control(L"Allcontact")->IsEnabled());
    // The test takes the contacts out of the cache itself before each reply, because the posted
    // response only names the ids.
    contacts_->RemoveCachedContactById(1);
    contacts_->RemoveCachedContactById(2);
    PostOwned(WM_CONTACTS_EVENT, CONTACTS_DELETED, Deleted({1, 2}));
    EXPECT_EQ(Rows().size(), 1u);
    EXPECT_TRUE(page_->IsLoading());
    contacts_->RemoveCachedContactById(3);
    PostOwned(WM_CONTACTS_EVENT, CONTACTS_DELETED, Deleted({3}));
    EXPECT_TRUE(Rows().empty());
    EXPECT_FALSE(page_->IsLoading());
    EXPECT_TRUE(Control(L"Allcontact")->IsEnabled());
    EXPECT_EQ(std::wstring(Control(L"Allcontact")->GetText()), L"全部联系人(0)");
    EXPECT_TRUE(Control(L"no_contact_background_layout")->IsVisible());
}

TEST_F(ContactsPageTest, FailedAddsAndEditsShowTheirNotices) {
    // Each notice is a modal popup that opens while Post pumps messages, so all four button
    // presses must be queued before the first post, one for each popup.
    ModalAnswers answers;
    answers.PressButton(L"PopupDialog", L"btnYes");
    answers.PressButton(L"PopupDialog", L"btnYes");
    answers.PressButton(L"PopupDialog", L"btnYes");
    answers.PressButton(L"PopupDialog", L"btnYes");
    // The code travels in wParam and the detail in lParam. For the two applied messages lParam is
    // the contact id, with -1 for failure; for the other two it is an error number, and the same 2
    // gives a different text for each.
    Post(WM_CONTACTS_EVENT, CONTACT_ADD_APPLIED, -1);
    Post(WM_CONTACTS_EVENT, CONTACT_EDIT_APPLIED, -1);
    Post(WM_CONTACTS_EVENT, CONTACTS_IMPORT_FAILED, 2);
    Post(WM_CONTACTS_EVENT, CONTACT_GROUP_FAILED, 2);
    EXPECT_EQ(answers.PopupTexts(), (std::vector<std::wstring>{L"添加或编辑联系人出错，请刷新后重试", L"编辑联系人出错",
                                                               L"文件已被打开, 请关闭后再试。", L"名字长度不能为空"}));
}

TEST_F(ContactsPageTest, TheEndOfASyncEndsTheBusyStateAndCountsAllContacts) {
    AddContact(1, L"a", "A");
    AddContact(2, L"b", "B");
    page_->InsertContacts({1, 2});
    page_->SendPageNotify(DUI_MSGTYPE_CONTACTS_START_WAITING);
    // Positions are only worth reading after a layout pass, since the waiting control has just
    // been made visible.
    page_->GetManager()->LayoutIfNeeded();
    CControlUI* waiting = Control(L"contacts_waiting");
    ASSERT_TRUE(waiting->IsVisible());
    const RECT list = page_->List()->GetPos();
    const RECT spinner = waiting->GetPos();
    EXPECT_EQ(spinner.right - spinner.left, 48);
    EXPECT_EQ(spinner.bottom - spinner.top, 48);
    // Both midpoints come from integer division, so a difference of one pixel is allowed for
    // rounding.
    EXPECT_NEAR((spinner.left + spinner.right) / 2, (list.left + list.right) / 2, 1);
    EXPECT_NEAR((spinner.top + spinner.bottom) / 2, (list.top + list.bottom) / 2, 1);
    EXPECT_FALSE(page_->List()->IsMouseEnabled());
    // The finish message is sent twice with the same arguments. With the link down it must leave
    // the page busy, which shows that the second one ends the wait because linkUp_ changed.
    linkUp_ = false;
    Post(WM_CONTACTS_EVENT, CONTACTS_SYNC_FINISHED, 0);
    EXPECT_TRUE(page_->IsLoading());  // only while the link is up
    linkUp_ = true;
    Post(WM_CONTACTS_EVENT, CONTACTS_SYNC_FINISHED, 0);
    EXPECT_FALSE(page_->IsLoading());
    EXPECT_FALSE(waiting->IsVisible());
    EXPECT_EQ(std::wstring(Control(L"Allcontact")->GetText()), L"全部联系人(2)");
}

// A sync that ended incomplete ends the busy state as a complete one does and tells the user.
TEST_F(ContactsPageTest, AnIncompleteSyncEndsTheBusyStateAndSaysSo) {
    // One press is enough for two sync ends: the first carries 0 in lParam and opens no popup, so
    // the queued answer is still there for the second, which carries 1.
    ModalAnswers answers;
    answers.PressButton(L"PopupDialog", L"btnYes");
    AddContact(1, L"a", "A");
    page_->InsertContacts({1});
    page_->SendPageNotify(DUI_MSGTYPE_CONTACTS_START_WAITING);
    Post(WM_CONTACTS_EVENT, CONTACTS_SYNC_FINISHED, 0);
    EXPECT_TRUE(answers.PopupTexts().empty());
    // The first finish ended the busy state, so it is started again; otherwise the later IsLoading
    // check would pass without the incomplete sync doing anything.
    page_->SendPageNotify(DUI_MSGTYPE_CONTACTS_START_WAITING);
    Post(WM_CONTACTS_EVENT, CONTACTS_SYNC_FINISHED, 1);
    EXPECT_FALSE(page_->IsLoading());
    EXPECT_EQ(std::wstring(Control(L"Allcontact")->GetText()), L"全部联系人(1)");
    EXPECT_EQ(answers.PopupTexts(), (std::vector<std::wstring>{L"联系人未能全部读取，请刷新后重试"}));
}

TEST_F(ContactsPageTest, OpeningTheTabWaitsForTheSyncUnlessItEnded) {
    // The page reads the sync state through a callback while it handles the tab notification, so
    // the field has to be set first.
    syncState_ = 1;
    page_->GetManager()->SendNotify(page_, DUI_MSGTYPE_USER_CONTACTS, 1, 0);
    EXPECT_TRUE(page_->IsLoading());
}

TEST_F(ContactsPageTest, TheGroupDialogClosingSelectsTheSideBarsContactsEntry) {
    auto* sideBar = page_->GetManager()->FindControlAs<kesto::shell::SiderBarList>(L"PhoneContentPanelLeftMenuList");
    ASSERT_NE(sideBar, nullptr);
    // The home entry takes index 0 and the contacts entry index 1, which is the selection expected
    // at the end.
    sideBar->AddNode(L"首页", L"首页", L"首页", nullptr, 1, 0);
    kesto::shell::SiderBarNode* entry = sideBar->AddNode(L"联系人", L"联系人", L"联系人", nullptr, MyPhoneContactsUI::kContactsEntryId, 0);
    AddPseudoGroups();
    AddGroup(3, L"同事");
    page_->RebuildGroupEntries(false);
    // The two pseudo groups were added first, yet group 3 leads the children. Each child id has
    // the 0xF000 bits set on top of the group id: 3 becomes 0xF003 and 512 becomes 0xF200.
    EXPECT_EQ(entry->GetChildCount(), 3);
    EXPECT_EQ(entry->GetChild(0)->GetData().id, 3 | 0xF000);
    EXPECT_EQ(entry->GetChild(2)->GetData().id, 512 | 0xF000);
    // Selecting the home entry first makes the final check meaningful: only the posted message can
    // have moved the selection back to the contacts entry.
    sideBar->SelectItem(0);
    EXPECT_FALSE(page_->IsContactsEntrySelected());
    Post(WM_CONTACTS_EVENT, CONTACT_GROUP_DIALOG_CLOSED, 0);
    EXPECT_EQ(sideBar->GetCurSel(), 1);
    EXPECT_TRUE(page_->IsContactsEntrySelected());
}

// The panel is hidden by a right padding of -250 and moves 24 a tick: ten ticks reach -10, the
// eleventh would overshoot to 14 and stops at 0, and the twelfth shows that it stays there.
TEST_F(ContactsPageTest, OneSelectedRowSlidesThePanelInAndASecondSlidesItOut) {
    AddPseudoGroups();
    AddGroup(3, L"同事");
    AddGroup(4, L"朋友");
    AddContact(1, L"张三", "", {"13800000001", "13800000002"}, {{3, L"同事"}, {4, L"朋友"}});
    AddContact(2, L"李四", "");
    page_->ShowAllContacts();
    CControlUI* panel = Control(L"contact_detail");
    ASSERT_EQ(panel->GetPadding().right, -250);
    // Neither contact is given a sort key, so the test does not assume their order. It looks up
    // which of the two rows holds contact 1, and 1 - row is then the other one.
    const int row = Row(0)->GetContactId() == 1 ? 0 : 1;
    page_->List()->SelectItem(row);
    // Pumping before the clock moves lets anything the selection queued run first, so that the
    // first tick of the loop is the first step of the slide.
    Pump();
    std::vector<int> rights;
    for (int tick = 0; tick < 12; ++tick) {
        VirtualClock::Advance(MyPhoneContactsUI::kSlidePeriodMs);
        Pump();
        rights.push_back(panel->GetPadding().right);
    }
    EXPECT_EQ(rights, (std::vector<int>{-226, -202, -178, -154, -130, -106, -82, -58, -34, -10, 0, 0}));
    EXPECT_TRUE(page_->IsPanelShown());
    EXPECT_EQ(page_->Details().GetContactId(), 1);
    EXPECT_EQ(std::wstring(Control(L"groups_label")->GetText()), L"同事,朋友");
    auto* container = static_cast<CContainerUI*>(panel->GetInterface(L"Container"));
    ASSERT_EQ(container->GetCount(), 3);  // the head and two number rows; no note row
    for (int i = 1; i <= 2; ++i) {
        auto* detailRow = static_cast<CContainerUI*>(container->GetItemAt(i)->GetInterface(L"Container"));
        // AddContact gives its numbers type 2 and an empty label, so the text shown here is the
        // one derived from the type.
        EXPECT_EQ(std::wstring(detailRow->FindSubControl(L"label")->GetText()), L"手机");
        EXPECT_TRUE(detailRow->FindSubControl(L"contact_detail_send_sms")->IsVisible());
    }
    page_->List()->AddToSelection(1 - row, false);
    Pump();
    for (int tick = 0; tick < 12; ++tick) {
        VirtualClock::Advance(MyPhoneContactsUI::kSlidePeriodMs);
        Pump();
    }
    EXPECT_EQ(panel->GetPadding().right, -250);
    EXPECT_FALSE(page_->IsPanelShown());
    // The panel is asked for contact 2 directly, although it is hidden. That contact belongs to no
    // group, so the label falls back to the ungrouped text instead of staying empty.
    page_->Details().ShowContact(2);
    EXPECT_EQ(std::wstring(Control(L"groups_label")->GetText()), L"未分组");
}

// An instant-messaging account without a label of its own is named in the detail panel as the
// editor names its row.
TEST_F(ContactsPageTest, ThePanelNamesAnImAccountAsTheEditorDoes) {
    // The contact is built by hand because the fixture's AddContact fills in only numbers and
    // groups. The empty second argument of the token is what leaves the account without a label of
    // its own.
    auto contact = std::make_unique<kesto::phonedata::CContact>();
    contact->SetId(1);
    contact->SetName("Anna");
    contact->AddIm(new kesto::phonedata::Token(1, "", "anna.103", false));
    contact->BuildSortKey();
    {
        // The block releases the cache lock before ShowContact runs. A std::mutex must not be
        // locked twice by one thread, so page code that takes it would otherwise hang.
        std::lock_guard<std::mutex> guard(contacts_->Lock());
        contacts_->AddCachedContact(std::move(contact));
    }
    page_->Details().ShowContact(1);
    auto* panel = static_cast<CContainerUI*>(Control(L"contact_detail")->GetInterface(L"Container"));
    ASSERT_EQ(panel->GetCount(), 2);  // the head and the account
    auto* row = static_cast<CContainerUI*>(panel->GetItemAt(1)->GetInterface(L"Container"));
    const std::wstring panelLabel = row->FindSubControl(L"label")->GetText();

    // The expected text is read from the editor's own skin instead of being written out here, so
    // changing the wording in only one of the two places fails the test.
    SkinContract editor(L"NewContactDialog.xml");
    ASSERT_TRUE(editor.Built());
    auto* imRow = static_cast<CContainerUI*>(editor.Find(L"primary_im")->GetInterface(L"Container"));
    EXPECT_EQ(panelLabel, std::wstring(imRow->GetItemAt(0)->GetText()));
}

TEST_F(ContactsPageTest, TheDisconnectEmptiesThePageTheCacheAndSearchMode) {
    AddContact(1, L"张三", "");
    page_->ShowAllContacts();
    auto* edit = static_cast<CRichEditUI*>(Control(L"search_edit"));
    edit->SetText(L"zs");
    // The handler is called by hand after the text is set, so the search does not depend on the
    // edit control sending a change notification.
    page_->OnSearchTextChanged();
    page_->EnterSearch();
    ASSERT_TRUE(page_->IsSearchMode());
    // The cached contact count has to reach zero along with the rows, so the page's handler must
    // clear the manager's cache and not just its list.
    page_->GetManager()->SendNotify(page_, DUI_MSGTYPE_USER_DISCONNECTED, 0, 0);
    EXPECT_TRUE(Rows().empty());
    EXPECT_EQ(contacts_->GetContactsCount(), 0);
    EXPECT_FALSE(page_->IsSearchMode());
    EXPECT_TRUE(page_->IsPlaceholderShown());
    EXPECT_TRUE(Control(L"Allcontact")->IsVisible());
}

// The panel's 编辑 names the contact the panel shows.
class EditRecorder : public kesto::pages::ContactsPageActions {
public:
    // The id is read from the detail panel at the moment of the call, so the record shows which
    // contact the panel held when the button was clicked. No editor opens.
    void EditShownContact(MyPhoneContactsUI& page) override { edited.push_back(page.Details().GetContactId()); }
    std::vector<int32_t> edited;
};

class ContactsPageSaveTest : public ContactsPageTest {
protected:
    // The recorder must be in place before the base SetUp, which creates the window; the page
    // receives a copy of the actions_ pointer at that point, and a later assignment would not
    // reach it.
    void SetUp() override {
        actions_ = &recorder_;
        ContactsPageTest::SetUp();
    }
    // Gives -1 when no row shows the contact, which the tests use to tell that it left the list.
    int RowOf(int32_t id) const {
        for (int i = 0; i < page_->List()->GetCount(); ++i)
            if (Row(i)->GetContactId() == id) return i;
        return -1;
    }
    // Twelve ticks at 24 a tick cover 288, more than the panel's 250, so a slide in either
    // direction is finished afterwards.
    void Slide() {
        for (int tick = 0; tick < 12; ++tick) {
            VirtualClock::Advance(MyPhoneContactsUI::kSlidePeriodMs);
            Pump();
        }
    }

    // The page holds this object's address. TearDown destroys the window before the fixture's
    // members go, so the pointer stays valid for as long as the page lives.
    EditRecorder recorder_;
};

// A contact picked with the mouse and saved (the phone's reply replaces the cached contact) stays
// selected and shown in the list the user looks at, also where the save moved it; 编辑 clicked
// then edits it. A save that takes it out of the group shown leaves nothing selected.
TEST_F(ContactsPageSaveTest, ASavedContactStaysSelectedAndShownWhereverTheSaveMovedIt) {
    struct Case {
        const char* what;
        bool inGroup;          // the list shows the group's members, else all contacts
        std::wstring savedAs;  // the saved contact's name
        bool leavesGroup;      // the save takes it out of the group
    };
    // Among Brown Anna, Brown John, Brown Kate and Carl, the name Adams John moves the contact to
    // the top, Young John to the bottom, and Brown John leaves it second.
    const Case cases[] = {
        {"all, unchanged", false, L"Brown John", false},
        {"all, moved up", false, L"Adams John", false},
        {"all, moved down", false, L"Young John", false},
        {"group, moved up", true, L"Adams John", false},
        {"group, left it", true, L"Brown John", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // One page serves all the cases, so each starts by emptying the cache and going back to
        // the full list; the previous case may have left a group showing.
        contacts_->ClearAll();
        AddPseudoGroups();
        AddGroup(5, L"同事");
        AddContact(1, L"Brown Anna", "", {"13800000001"}, {{5, L"同事"}});
        AddContact(2, L"Brown John", "", {"13800000002"}, {{5, L"同事"}});
        AddContact(3, L"Brown Kate", "", {"13800000003"}, {{5, L"同事"}});
        AddContact(4, L"Carl", "", {"13800000004"}, {{5, L"同事"}});
        page_->ShowAllContacts();
        page_->SetTitle(MyPhoneContactsUI::kTitleAll, 0);
        if (c.inGroup) Post(ASYNC_UM_CONTACT_GROUP_PICKED, MyPhoneContactsUI::kTitleGroup, 5);
        page_->GetManager()->LayoutIfNeeded();
        // A real click needs laid out rows, hence the layout pass just before. The slide then
        // finishes so that the save meets a panel that is fully open.
        Click(Window(), Center(Row(RowOf(2))));
        Slide();
        ASSERT_EQ(page_->Details().GetContactId(), 2);

        // This plays the phone's reply: a new object with the same id replaces the cached one. The
        // message posted afterwards carries just the id, so the cache has to be updated first.
        auto saved = std::make_unique<kesto::phonedata::CContact>();
        saved->SetId(2);
        saved->SetName(UnicodeToAnsi(c.savedAs));
        saved->AddNumber(new kesto::phonedata::Token(2, "", "13800000002", false));
        if (!c.leavesGroup) saved->AddGroup(5, UnicodeToAnsi(L"同事"));
        saved->BuildSortKey();
        saved->BuildSearchKeys();
        {
            std::lock_guard<std::mutex> guard(contacts_->Lock());
            contacts_->UpdateCachedContact(std::move(saved));
        }
        Post(WM_CONTACTS_EVENT, CONTACT_EDIT_APPLIED, 2);
        Slide();
        page_->GetManager()->LayoutIfNeeded();

        if (c.leavesGroup) {
            EXPECT_EQ(RowOf(2), -1);
            EXPECT_TRUE(page_->List()->GetSelection().empty());
            EXPECT_FALSE(page_->IsPanelShown());
            continue;
        }
        EXPECT_EQ(page_->List()->GetSelection(), std::vector<int>{RowOf(2)});
        EXPECT_TRUE(Row(RowOf(2))->IsSelected());
        EXPECT_EQ(page_->Details().GetContactId(), 2);
        EXPECT_EQ(std::wstring(Control(L"name_label")->GetText()), c.savedAs);
        EXPECT_TRUE(page_->IsPanelShown());
        EXPECT_EQ(Control(L"contact_detail")->GetPadding().right, 0);
        EXPECT_TRUE(Control(L"contacts_menu_delete")->IsEnabled());
        // The recorder is shared by all cases, so earlier clicks are dropped. The button can be
        // hit at its centre only because the panel has been slid in and laid out.
        recorder_.edited.clear();
        Click(Window(), Center(Control(L"button_edit")));
        EXPECT_EQ(recorder_.edited, std::vector<int32_t>{2}) << "编辑 did not edit the saved contact";
    }
}

// A contact added while the list shows a group: one saved in that group joins it; one saved in
// another group or in none makes the list show every contact, with it selected and shown.
TEST_F(ContactsPageSaveTest, ANewContactSavedOutsideTheGroupShownIsShownAmongAllContacts) {
    struct Case {
        const char* what;
        std::vector<std::pair<int32_t, std::wstring>> groups;
        bool staysInGroup;
    };
    const Case cases[] = {
        {"in the group shown", {{5, L"同事"}}, true},
        {"in another group", {{6, L"家人"}}, false},
        {"in no group", {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        contacts_->ClearAll();
        AddPseudoGroups();
        AddGroup(5, L"同事");
        AddGroup(6, L"家人");
        for (int32_t id = 1; id <= 4; ++id) AddContact(id, L"Member " + std::to_wstring(id), "", {"1380000000" + std::to_string(id)}, {{5, L"同事"}});
        // This contact is in no group and makes the two lists differ in length: the group has 4
        // members and grows to 5, while the full list has 5 and grows to 6.
        AddContact(9, L"Outsider", "", {"13800000009"}, {});
        page_->ShowAllContacts();
        page_->SetTitle(MyPhoneContactsUI::kTitleAll, 0);
        Post(ASYNC_UM_CONTACT_GROUP_PICKED, MyPhoneContactsUI::kTitleGroup, 5);
        page_->GetManager()->LayoutIfNeeded();
        ASSERT_EQ(page_->List()->GetCount(), 4);

        AddContact(50, L"New Person", "", {"13800009999"}, c.groups);
        Post(WM_CONTACTS_EVENT, CONTACT_ADD_APPLIED, 50);
        Slide();
        // Switching to all contacts fills the list anew, and rows may still be due, so the fill is
        // completed before they are counted.
        page_->FinishListFill();
        page_->GetManager()->LayoutIfNeeded();
        EXPECT_EQ(page_->GroupFilter() == 0, !c.staysInGroup);
        EXPECT_EQ(page_->List()->GetCount(), c.staysInGroup ? 5 : 6);
        ASSERT_NE(RowOf(50), -1) << "the new contact is not in the list shown";
        EXPECT_EQ(page_->List()->GetSelection(), std::vector<int>{RowOf(50)});
        EXPECT_EQ(page_->Details().GetContactId(), 50);
    }
}

// In a long list, all contacts or a group's members: a contact near the bottom saved unchanged,
// and a new contact, end selected, in sight and shown in the detail panel once the fill's slices
// have come (before, the list was left at its top with the saved contact selected out of sight,
// and a new contact was neither selected nor shown). The lists are longer than a fill's first
// slice, but for a group of a third of the contacts, each list in one slice: the save shows the
// whole list scrolled to its end, then the group (which was left at its top).
TEST_F(ContactsPageSaveTest, ASavedOrNewContactIsSelectedInSightAndShownInALongList) {
    constexpr int kLong = static_cast<int>(MyPhoneContactsUI::kFillSliceRows) + 100;
    constexpr int kInOneSlice = static_cast<int>(MyPhoneContactsUI::kFillSliceRows) - 100;
    constexpr int32_t kNew = 50000;
    struct Case {
        const char* what;
        bool inGroup;
        bool added;      // a new contact, else a save of one near the bottom
        int groupShare;  // every n-th contact is in the group
    };
    const Case cases[] = {
        {"all, saved", false, false, 1},
        {"group, saved", true, false, 1},
        {"a third in the group, saved", true, false, 3},
        {"all, new", false, true, 1},
        {"group, new", true, true, 1},
        {"a third in the group, new", true, true, 3},
    };
    // Runs the fill on the virtual clock, slice by slice, as it would arrive for a user. The cap
    // of 1000 ticks turns a fill that never ends into a failed check instead of a hang.
    const auto fill = [this] {
        for (int ticks = 0; page_->IsListFilling() && ticks < 1000; ++ticks)
            DuiLib::VirtualClock::Advance(MyPhoneContactsUI::kFillPeriodMs);
    };
    // A row counts as in sight only when it lies wholly inside the view. The layout pass comes
    // first because scrolling and new slices move the rows.
    const auto inSight = [this](int index) {
        page_->GetManager()->LayoutIfNeeded();
        const RECT view = page_->List()->GetList()->GetPos();
        const RECT row = page_->List()->GetItemAt(index)->GetPos();
        return row.top >= view.top && row.bottom <= view.bottom;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        contacts_->ClearAll();
        AddPseudoGroups();
        AddGroup(5, L"朋友");
        wchar_t name[32];
        const int contacts = c.groupShare == 1 ? kLong : kInOneSlice;
        for (int i = 1; i <= contacts; ++i) {
            // The integer division grows with i, 0 giving A and 25 giving Z, and the number is
            // padded to five digits, so the names rise with the ids within each letter too.
            std::swprintf(name, std::size(name), L"%lc member %05d", static_cast<wint_t>(L'A' + i * 26 / contacts), i);
            std::vector<std::pair<int32_t, std::wstring>> groups;
            if (i % c.groupShare == 0) groups.push_back({5, L"朋友"});
            AddContact(i, name, "", {"138" + std::to_string(10000000 + i)}, groups);
        }
        page_->ShowAllContacts();
        page_->SetTitle(MyPhoneContactsUI::kTitleAll, 0);
        if (c.inGroup) Post(ASYNC_UM_CONTACT_GROUP_PICKED, MyPhoneContactsUI::kTitleGroup, 5);
        page_->FinishListFill();
        page_->GetManager()->LayoutIfNeeded();
        ASSERT_EQ(page_->List()->GetCount(), c.inGroup ? contacts / c.groupShare : contacts);
        // With a share of 3 the members are ids 3, 6, 9 and so on, so contacts - 3 is a member
        // only while contacts is a multiple of three. Keep that in mind when changing kInOneSlice.
        const int32_t id = c.added ? kNew : contacts - c.groupShare;
        if (c.added) {
            // The trailing letter places the new name directly after that of contact number
            // contacts - 1, so the new row also belongs near the bottom.
            std::swprintf(name, std::size(name), L"Z member %05da", contacts - 1);
            AddContact(kNew, name, "", {"13800009999"}, {{5, L"朋友"}});
            Post(WM_CONTACTS_EVENT, CONTACT_ADD_APPLIED, kNew);
        } else {
            page_->List()->EnsureVisible(RowOf(id));
            page_->GetManager()->LayoutIfNeeded();
            Click(Window(), Center(Row(RowOf(id))));
            Slide();
            ASSERT_EQ(page_->Details().GetContactId(), id) << "the row brought into sight and clicked showed no contact";
            // The cache is left untouched here: the save changes nothing, and the message alone
            // must bring the selection, the scroll position and the panel back.
            Post(WM_CONTACTS_EVENT, CONTACT_EDIT_APPLIED, id);
        }
        fill();
        Slide();
        const int row = RowOf(id);
        ASSERT_GE(row, 0);
        EXPECT_EQ(page_->List()->GetSelection(), std::vector<int>{row});
        EXPECT_TRUE(inSight(row)) << "row " << row << " is out of sight";
        EXPECT_EQ(page_->Details().GetContactId(), id);
        EXPECT_TRUE(page_->IsPanelShown());
    }
}

}  // namespace
}  // namespace kesto::test
