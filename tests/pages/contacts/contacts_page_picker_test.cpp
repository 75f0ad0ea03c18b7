// The floating menus: the group picker's rows and size, its choices as messages the page follows,
// and both menus closing on a press outside them.
#include "contacts_page_fixture.h"

#include "connection/bus/window_message_ids.h"
#include "shell/controls/contact_menu_float_wnd.h"
#include "shell/controls/menu_float_wnd.h"
#include "platform/ui/ui_test_support.h"

namespace kesto::test {
namespace {

using namespace DuiLib;
using kesto::pages::MyPhoneContactsUI;
using kesto::shell::ContactMenuFloatWnd;

// The fixture opens the group picker by clicking the page's title and answers its window; the
// tests then measure that window, click its rows or press elsewhere, and read the main bus for
// what was posted. A choice travels as a message: the picker posts it and closes, the test hands
// it on to the page, and the page changes its title, filter and rows. The main menu needs no page
// and is created directly. The title closes an open picker, so a test has to see it closed before
// opening it again.
class GroupPickerTest : public ContactsPageTest {
protected:
    // Opens the picker from the title and answers its window.
    HWND OpenPicker() {
        Click(Window(), Center(Control(L"Allcontact")));
        Pump();
        if (!page_->GroupPicker()) return 0;
        // The layout is brought up to date here because callers measure the window and click the
        // centres of its rows, which need final positions.
        page_->GroupPicker()->GetPaintManager()->LayoutIfNeeded();
        return page_->GroupPicker()->GetHWND();
    }
};

TEST_F(GroupPickerTest, TheWindowFitsItsRowsUpToTenAndScrollsBeyond) {
    AddPseudoGroups();
    AddGroup(0, L"默认");
    const struct {
        int groups;  // besides group 0
        int height;
        int listHeight;
    } cases[] = {{-1, 120, 133}, {5, 336, 349}, {6, 372, 385}};
    // Counts across the cases, as the groups stay: the case of 5 adds ids 1 to 5, the case of 6
    // only id 6. That one extra row makes the window 36 higher, from 336 to 372.
    int added = 0;
    for (const auto& c : cases) {
        // A negative count stands for a cache with no groups at all, not even the pseudo groups,
        // and the picker must still open at 120.
        if (c.groups < 0) {
            std::lock_guard<std::mutex> guard(contacts_->Lock());
            contacts_->ClearGroups();
        }
        for (; c.groups >= 0 && added < c.groups; ++added) AddGroup(1 + added, L"g" + std::to_wstring(added));
        if (c.groups >= 0 && added == 0) continue;
        const HWND picker = OpenPicker();
        ASSERT_NE(picker, 0u);
        RECT rc{};
        GetWindowRect(picker, &rc);
        EXPECT_EQ(rc.bottom - rc.top, c.height) << c.groups;
        auto* list = page_->GroupPicker()->GetPaintManager()->FindControlAs<CListUI>(L"ConcantList");
        EXPECT_EQ(list->GetMaxHeight(), c.listHeight);
        Click(Window(), Center(Control(L"Allcontact")));  // the title closes it again
        Pump();
        EXPECT_FALSE(IsWindow(picker));
        // Puts back what this case cleared, so that the later cases count their groups on top of
        // the pseudo groups and group 0.
        if (c.groups < 0) {
            AddPseudoGroups();
            AddGroup(0, L"默认");
        }
    }
}

TEST_F(GroupPickerTest, RowsListGroupZeroButNotTheMultiplesOf256) {
    AddPseudoGroups();
    AddGroup(0, L"默认");
    AddGroup(768, L"隐藏");
    AddGroup(7, L"一个很长很长的分组名称");
    AddContact(1, L"a", "A", {}, {{7, L"一个很长很长的分组名称"}});
    std::vector<std::pair<std::wstring, int>> rows;
    for (const auto& row : ContactMenuFloatWnd::BuildRows(*contacts_)) rows.emplace_back(row.text, row.tag);
    // The eleven characters of the long name are cut to nine and an ellipsis, and its count is
    // dropped. Group 768, which is 3 * 256, has no row.
    EXPECT_EQ(rows, (std::vector<std::pair<std::wstring, int>>{{L"全部联系人 (1)", -13}, {L"默认 (0)", 0},
                                                               {L"一个很长很长的分组\u2026", 7}, {L"未分组 (0)", -12}, {L"新建分组", -11}}));
}

TEST_F(GroupPickerTest, ARowClickPostsTheChoiceAndClosesAndThePageFollowsIt) {
    AddPseudoGroups();
    AddGroup(5, L"同事");
    AddContact(1, L"a", "A", {}, {{5, L"同事"}});
    AddContact(2, L"b", "B");
    page_->ShowAllContacts();
    const struct {
        int row;
        int32_t wParam;
        intptr_t lParam;
        std::wstring title;
        int32_t filter;
        size_t rows;
    } cases[] = {
        {1, -10, 5, L"同事(1)", 5 | INT32_MIN, 1},
        {2, -12, 0, L"未分组(1)", 256 | INT32_MIN, 1},
        {0, -13, 0, L"全部联系人(2)", 0, 2},
    };
    // An ordinary group posts -10 with its id in lParam, while a pseudo group posts its own tag
    // and 0. In the page's filter, group 5 becomes 5 | INT32_MIN, the ungrouped contacts 256 |
    // INT32_MIN, and all contacts plain 0.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.wParam);
        const HWND picker = OpenPicker();
        ASSERT_NE(picker, 0u);
        auto* list = page_->GroupPicker()->GetPaintManager()->FindControlAs<CListUI>(L"ConcantList");
        // Cleared after the picker opened, so that the one message expected below can only come
        // from the row's click.
        mainBus_.Clear();
        Click(picker, Center(list->GetItemAt(c.row)));
        Pump();
        EXPECT_FALSE(IsWindow(picker));
        const auto posted = mainBus_.Messages(ASYNC_UM_CONTACT_GROUP_PICKED);
        ASSERT_EQ(posted.size(), 1u);
        EXPECT_EQ(posted[0].wParam, c.wParam);
        EXPECT_EQ(posted[0].lParam, c.lParam);
        Post(ASYNC_UM_CONTACT_GROUP_PICKED, c.wParam, c.lParam);  // the main window hands it to the page
        EXPECT_EQ(std::wstring(Control(L"Allcontact")->GetText()), c.title);
        EXPECT_EQ(page_->GroupFilter(), c.filter);
        EXPECT_EQ(Rows().size(), c.rows);
    }
}

TEST_F(GroupPickerTest, APressOutsideClosesEitherMenuWithoutAMessage) {
    const HWND picker = OpenPicker();
    ASSERT_NE(picker, 0u);
    auto* menu = new kesto::shell::MenuFloatWnd(Window(), 10, 10, 0, 0);
    // The handle is taken now because the check after the press asks about the window, when the
    // menu has already closed.
    const HWND menuWindow = menu->GetHWND();
    ASSERT_NE(menuWindow, 0u);
    mainBus_.Clear();
    InjectButtonPress(Window(), POINT{400, 400}, false);
    Pump();
    EXPECT_FALSE(IsWindow(picker));
    EXPECT_FALSE(IsWindow(menuWindow));
    // The page must also forget its picker, or the next click on the title would meet a window
    // that is gone.
    EXPECT_EQ(page_->GroupPicker(), nullptr);
    EXPECT_TRUE(mainBus_.Messages().empty());
}

TEST_F(GroupPickerTest, TheMainMenuPostsItsCommands) {
    const struct {
        const wchar_t* row;
        int32_t command;
    } cases[] = {{L"hbtnabout", 0}, {L"hbtnlink_apk", 1}, {L"hbtnfeedback", 2}};
    for (const auto& c : cases) {
        // Each row needs a menu of its own, since a click closes the menu it lands in.
        auto* menu = new kesto::shell::MenuFloatWnd(Window(), 10, 10, 0, 0);
        const HWND menuWindow = menu->GetHWND();
        Pump();
        mainBus_.Clear();
        Click(menuWindow, Center(menu->GetPaintManager()->FindControl(c.row)));
        Pump();
        EXPECT_FALSE(IsWindow(menuWindow));
        // Comparing the whole list of messages also fails on a second or unrelated one.
        EXPECT_EQ(mainBus_.Messages(), (std::vector<PostedMessage>{{ASYNC_UM_MAIN_MENU_COMMAND, c.command, 0}}));
    }
}

}  // namespace
}  // namespace kesto::test
