// The contact editor's form against the simulated phone: a contact filled in, rows added and
// removed in their places, the custom label, the group menu, and a contact that is gone.
#include "edit_contact_test_support.h"

#include "connection/bus/window_message_ids.h"
#include "platform/ui/ui_test_support.h"
#include "platform/ui/ui_window_limits.h"
#include "shell/controls/controls_test_support.h"
#include "shell/controls/group_menu_element.h"
#include "shell/controls/group_menu_ui.h"
#include "shell/controls/group_menu_wnd.h"
#include "support/modal_answers.h"

#include <gtest/gtest.h>

namespace kesto::pages {
namespace {

using namespace DuiLib;
using kesto::phonesim::SimContact;
using kesto::phonesim::SimGroup;
using kesto::phonesim::SimItem;

// The first two numbers have no label and are shown by their kind, 2 and 1. The third has its own
// label, which the editor must add to the combo box.
SimContact ThreeNumbers() {
    SimContact c;
    c.rawId = 7;
    c.lastName = "王小明";
    c.numbers = {{2, "13800000001", "", true}, {1, "010-1234567", "", false}, {0, "555", "工地", false}};
    c.note = "老同学";
    c.groups = {2};
    return c;
}

// The scroll area's rows as "<primary or kind>:<label>=<data>", in their order.
std::vector<std::string> Layout(const EditContactDialog& dialog, CContainerUI& area) {
    // One slot for each child of the area, filled by the child's position. The result therefore
    // shows the order on screen, whatever order Rows gives.
    std::vector<std::string> out(static_cast<size_t>(area.GetCount()));
    // Indexed by the value of RowKind, so the names must stay in the order of its enumerators.
    const char* names[] = {"number", "email", "im", "address", "org"};
    for (RowKind kind : kAllRowKinds) {
        for (const RowRecord& r : dialog.Rows(kind)) {
            const int at = area.GetItemIndex(r.row);
            // A negative index means the row is not in this area; it is skipped before the index
            // is used as a slot.
            if (at < 0) continue;
            out[static_cast<size_t>(at)] = std::string(r.primary ? "*" : "+") + names[static_cast<int>(kind)] + ":" +
                                           WideToUtf8(RowCombo(r.row)->GetText()) + "=" + WideToUtf8(RowData(r.row)->GetText());
        }
    }
    std::erase(out, std::string());  // the note's row
    return out;
}

// Dark (text) pixels in the first 40 px of a control's text box.
int DarkPixelsAtStart(CPaintManagerUI& pm, CControlUI* control) {
    // The scan starts 8 px in from the left and stays 4 px off the top and bottom, so that the
    // box's border is not counted as text.
    const RECT r = control->GetPos();
    int dark = 0;
    for (int x = r.left + 8; x < r.left + 48; ++x)
        for (int y = r.top + 4; y < r.bottom - 4; ++y)
            if ((kesto::test::WindowPixel(pm, x, y) & 0xFF) < 0x80) ++dark;
    return dark;
}

// Adds three groups and one stored contact to the base fixture, and helpers that work the group
// menu through its own window.
class EditContactFormTest : public kesto::test::EditContactTest {
protected:
    void SetUp() override {
        EditContactTest::SetUp();
        phone.PutGroup(SimGroup{0, "同事"});
        phone.PutGroup(SimGroup{1, "家人"});
        phone.PutGroup(SimGroup{2, "朋友"});
        phone.Put(ThreeNumbers());
        // The groups and the contact are put on the phone first, so that this sync brings them
        // over before an editor opens.
        Sync();
    }
    void TearDown() override {
        // A test that stops early can leave the menu open, so it is closed before the base fixture
        // takes down the rest.
        CGroupMenuWnd::BroadcastFrom(0, kMenuCloseAll);
        EditContactTest::TearDown();
    }
    // The result is dereferenced at once, so an editor with this control must be open.
    CContainerUI& Area() { return *static_cast<CContainerUI*>(Control(L"scroll_area")->GetInterface(L"Container")); }
    // Opens the group menu; its entries as "text:tag", a '+' before each checked one.
    std::vector<std::string> OpenGroupMenu() {
        Click(L"group_button");
        // The menu is a window of its own, found by class name. The handle is kept for
        // ClickMenuEntry and CloseMenu, which therefore need this call first.
        menu_ = FindWindow(L"GroupMenuWnd", nullptr);
        std::vector<std::string> out;
        // Without a menu the list is empty, which fails the caller's comparison instead of
        // crashing here.
        if (!menu_) return out;
        auto* list = static_cast<CGroupMenuUI*>(
            CWindowWnd::FromHandle(menu_)->GetPaintManager()->GetRoot()->GetInterface(CGroupMenuUI::kInterfaceName));
        for (int i = 0; list && i < list->GetCount(); ++i) {
            auto* entry = static_cast<CGroupMenuElementUI*>(list->GetItemAt(i));
            // The tag holds the group's id, so a checked 朋友 with id 2 reads "+朋友:2".
            out.push_back(std::string(entry->IsChecked() ? "+" : "") + WideToUtf8(entry->GetText()) + ":" +
                          std::to_string(static_cast<intptr_t>(entry->GetTag())));
        }
        return out;
    }
    void ClickMenuEntry(int index) {
        auto* list = static_cast<CGroupMenuUI*>(
            CWindowWnd::FromHandle(menu_)->GetPaintManager()->GetRoot()->GetInterface(CGroupMenuUI::kInterfaceName));
        // A click toggles the entry and leaves the menu open, so several entries can be changed
        // before CloseMenu.
        kesto::test::Click(menu_, kesto::test::Center(list->GetItemAt(index)));
        kesto::test::Pump();
    }
    void CloseMenu() {
        // Escape only closes the menu; the choices made by then are kept.
        kesto::test::Key(menu_, VK_ESCAPE);
        kesto::test::Pump();
        EXPECT_FALSE(IsWindow(menu_));
    }
    std::wstring GroupButtonText() { return Control(L"group_button")->GetText(); }
    HWND menu_ = 0;
};

TEST_F(EditContactFormTest, AContactWithThreeNumbersFillsThePrimaryRowAndAddsTwo) {
    EditContactDialog* dialog = OpenEditor(EditContactDialog::kEdit, 7);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(std::wstring(Control(L"title_label")->GetText()), L"编辑联系人");
    EXPECT_EQ(DuiLib::GetWindowManagerTitle(dialog->GetHWND()), L"编辑联系人");  // the window manager's too
    EXPECT_EQ(std::wstring(Control(L"name_edit")->GetText()), L"王小明");
    EXPECT_EQ(std::wstring(Control(L"note_edit")->GetText()), L"老同学");
    // An empty label falls back to the kind's name, while 工地 wins over kind 0. Kinds the contact
    // has no data for still show their empty primary row.
    EXPECT_EQ(Layout(*dialog, Area()), (std::vector<std::string>{"*number:手机=13800000001", "+number:住宅=010-1234567",
                                                                  "+number:工地=555", "*email:住宅=", "*im:住宅=",
                                                                  "*address:住宅=", "*org:单位="}));
    // A typed label became an item just before "custom".
    CComboUI* combo = RowCombo(dialog->Rows(RowKind::kNumber)[2].row);
    // "Custom" is the last item, at count - 1, so the added label is at count - 2.
    EXPECT_EQ(combo->GetCurSel(), combo->GetCount() - 2);
    EXPECT_EQ(dialog->SelectedGroups(), (std::vector<int32_t>{2}));
    EXPECT_TRUE(Control(L"group_button")->IsEnabled());
    // Texts given before the first layout show from their start.
    EXPECT_GT(DarkPixelsAtStart(*dialog->GetPaintManager(), Control(L"name_edit")), 0);
    // No dark pixels at the start would mean that the text is scrolled out of sight.
    EXPECT_GT(DarkPixelsAtStart(*dialog->GetPaintManager(), RowData(dialog->Rows(RowKind::kNumber)[2].row)), 0);
}

TEST_F(EditContactFormTest, NewRowsFollowTheLastRowOfTheirKindAndDelRemovesExactlyItsRow) {
    EditContactDialog* dialog = OpenEditor(EditContactDialog::kNew);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(std::wstring(Control(L"title_label")->GetText()), L"新建联系人");
    EXPECT_EQ(DuiLib::GetWindowManagerTitle(dialog->GetHWND()), L"新建联系人");
    // A number without a label of its own reads 手机, the usual kind of a contact's number.
    const auto added = [&](RowKind kind, size_t i) { return dialog->Rows(kind)[i].row; };
    const auto typeInto = [&](CContainerUI* row, const wchar_t* text) { RowData(row)->SetText(text); };
    Click(L"add_number_button");
    typeInto(added(RowKind::kNumber, 1), L"1");
    Click(L"add_email_button");
    typeInto(added(RowKind::kEmail, 1), L"a@x");
    Click(L"add_number_button");
    typeInto(added(RowKind::kNumber, 2), L"2");
    Click(L"add_org_button");
    EXPECT_EQ(Layout(*dialog, Area()), (std::vector<std::string>{"*number:手机=", "+number:手机=1", "+number:手机=2",
                                                                  "*email:住宅=", "+email:住宅=a@x", "*im:住宅=",
                                                                  "*address:住宅=", "*org:单位=", "+org:单位="}));
    // "del" of the first added number; then a new number still goes after the last number.
    Area().GetManager()->LayoutIfNeeded();
    Click(static_cast<CContainerUI*>(added(RowKind::kNumber, 1))->FindSubControl(L"del"));
    Click(L"add_number_button");
    // The removal moved the number "2" from index 1 + 1 down to 1, so the new row is at 2 again.
    typeInto(added(RowKind::kNumber, 2), L"3");
    dialog->RemoveRow(dialog->Rows(RowKind::kEmail)[0].row);  // a primary row stays
    dialog->RemoveRow(Control(L"name_edit"));                   // and so does anything that is no row
    EXPECT_EQ(Layout(*dialog, Area()), (std::vector<std::string>{"*number:手机=", "+number:手机=2", "+number:手机=3",
                                                                  "*email:住宅=", "+email:住宅=a@x", "*im:住宅=",
                                                                  "*address:住宅=", "*org:单位=", "+org:单位="}));
    // The area now holds numbers at 0 to 2, emails at 3 and 4, im at 5, address at 6 and orgs at 7
    // and 8. A new number would go to 3 and a new org to 9.
    EXPECT_EQ(dialog->NextRowIndex(RowKind::kNumber), 3);
    EXPECT_EQ(dialog->NextRowIndex(RowKind::kOrg), 9);
}

TEST_F(EditContactFormTest, ChoosingCustomOpensTheLabelDialogAndCancelSelectsTheFirstLabel) {
    EditContactDialog* dialog = OpenEditor(EditContactDialog::kEdit, 7);
    ASSERT_NE(dialog, nullptr);
    CComboUI* combo = RowCombo(dialog->Rows(RowKind::kEmail)[0].row);
    kesto::test::ModalAnswers answers;
    // The answer is set up before the choice is made, because the label dialog is modal and would
    // otherwise wait for input.
    answers.PressButton(L"CustomizeLabelContactItemDialog", L"cancel_button");
    combo->SelectItem(combo->GetCount() - 1);  // "custom"
    // Choosing the item only posts a request; the dialog opens while messages are pumped.
    kesto::test::Pump();
    ASSERT_EQ(answers.Answered().size(), 1u);
    EXPECT_EQ(combo->GetCurSel(), 0);

    // A request for a combo box whose row went meanwhile opens nothing.
    Click(L"add_email_button");
    CContainerUI* row = dialog->Rows(RowKind::kEmail)[1].row;
    CComboUI* gone = RowCombo(row);
    gone->SelectItem(gone->GetCount() - 1);
    // The row goes after the request was made but before the pump handles it. The count of
    // answered dialogs must then stay at one.
    dialog->RemoveRow(row);
    kesto::test::Pump();
    EXPECT_EQ(answers.Answered().size(), 1u);
}

TEST_F(EditContactFormTest, TheGroupMenuListsRealGroupsAndRemembersTheChoice) {
    EditContactDialog* dialog = OpenEditor(EditContactDialog::kEdit, 7);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(GroupButtonText(), L"朋友");  // the button names the contact's groups
    EXPECT_EQ(OpenGroupMenu(), (std::vector<std::string>{"同事:0", "家人:1", "+朋友:2"}));  // no 256, no 512
    // Entry 2 is the contact's only group, so this click unchecks it and leaves the selection
    // empty.
    ClickMenuEntry(2);
    CloseMenu();
    EXPECT_TRUE(dialog->SelectedGroups().empty());
    EXPECT_EQ(GroupButtonText(), L"选择分组");
    // Reopened with nothing selected, the menu shows the stored membership again.
    EXPECT_EQ(OpenGroupMenu(), (std::vector<std::string>{"同事:0", "家人:1", "+朋友:2"}));
    ClickMenuEntry(2);
    CloseMenu();
    ASSERT_TRUE(dialog->Save());
    ASSERT_TRUE(WaitForSaves(1));
    // Find returns End when the key is absent: the request has no "groups" member at all, not an
    // empty list.
    EXPECT_EQ(LastSave().Find("groups"), LastSave().End());  // unchecking all sends no groups
    // The stored membership changes only once the edit is applied, so the menu is reopened after
    // this message for contact 7.
    ASSERT_TRUE(page.WaitForMessage(WM_CONTACTS_EVENT, CONTACT_EDIT_APPLIED, 7));
    EXPECT_EQ(OpenGroupMenu(), (std::vector<std::string>{"同事:0", "家人:1", "朋友:2"}));  // the phone took it
    ClickMenuEntry(0);
    ClickMenuEntry(1);
    CloseMenu();
    EXPECT_EQ(dialog->SelectedGroups(), (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(GroupButtonText(), L"同事,家人");
}

TEST_F(EditContactFormTest, ANewContactStartsWithoutGroupsAndWithoutUserGroupsTheButtonIsOff) {
    EditContactDialog* dialog = OpenEditor(EditContactDialog::kNew);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(GroupButtonText(), L"选择分组");
    EXPECT_EQ(OpenGroupMenu(), (std::vector<std::string>{"同事:0", "家人:1", "朋友:2"}));
    ClickMenuEntry(1);
    CloseMenu();
    EXPECT_EQ(dialog->SelectedGroups(), (std::vector<int32_t>{1}));
    EXPECT_EQ(GroupButtonText(), L"家人");
    // The first editor is closed and its messages handled before the groups change and a second
    // one opens.
    SendMessage(window_, WM_CLOSE, 0, 0);
    kesto::test::Pump();

    for (int32_t id : {0, 1, 2}) phone.RemoveGroup(id);
    // The removals reach the editor's data through this sync, so it has to come before the next
    // OpenEditor.
    Sync();
    ASSERT_NE(OpenEditor(EditContactDialog::kNew), nullptr);
    EXPECT_FALSE(Control(L"group_button")->IsEnabled());
}

TEST_F(EditContactFormTest, AContactThatIsGoneClosesTheEditorAtOnce) {
    // No contact 99 was put on the phone, so the editor has nothing to fill in and must leave no
    // window behind.
    EXPECT_EQ(OpenEditor(EditContactDialog::kEdit, 99), nullptr);
    EXPECT_FALSE(EditorOpen());
}

}  // namespace
}  // namespace kesto::pages
