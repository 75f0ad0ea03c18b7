// The group menu: toggling check marks in place, the ten-row height, sub-menus closed by a
// broadcast from their parent, Escape and focus loss.

#include "shell/controls/group_menu_element.h"
#include "shell/controls/group_menu_ui.h"
#include "shell/controls/group_menu_wnd.h"
#include "controls_test_support.h"

#include <gtest/gtest.h>

using namespace DuiLib;
using kesto::test::Center;
using kesto::test::Click;
using kesto::test::Pump;

namespace {

// The creator of a menu: fills it when it is built and reads the checked entries when it closes.
struct Creator : IGroupMenuCallBack {
    // Read by OnGroupMenuCreated while the menu is being built, so a test sets it before Open.
    // Left at 0, the callback adds nothing and the menu has just the entries of its skin.
    int entries = 0;
    int created = 0;
    int closed = 0;
    // Names are appended in list order and not cleared in between. A test that expects exact
    // contents relies on one close per fixture.
    std::vector<std::wstring> checkedAtClose;
    void OnGroupMenuCreated(CControlUI* root) override {
        ++created;
        // A root that answers null here adds nothing, since the loop condition tests `menu` before
        // each round.
        auto* menu = static_cast<CGroupMenuUI*>(root->GetInterface(L"GroupMenu"));
        for (int i = 0; menu && i < entries; ++i) {
            auto* entry = new CGroupMenuElementUI();
            entry->SetName((L"group" + std::to_wstring(i)).c_str());
            entry->SetText((L"分组 " + std::to_wstring(i)).c_str());
            menu->Add(entry);
        }
    }
    void OnGroupMenuClose(CControlUI* root) override {
        ++closed;
        // The marks can still be read here because the entries are in the list when the close is
        // reported. The walk covers the menu's direct items and does not descend into the entries
        // nested under them.
        auto* menu = static_cast<CGroupMenuUI*>(root->GetInterface(L"GroupMenu"));
        for (int i = 0; menu && i < menu->GetCount(); ++i) {
            auto* entry = static_cast<CGroupMenuElementUI*>(menu->GetItemAt(i));
            if (entry->IsChecked()) checkedAtClose.push_back(std::wstring(entry->GetName()));
        }
    }
};

class GroupMenu : public kesto::test::ShellSkinTest {
protected:
    // This window owns the menus opened by the tests and gives the first test somewhere else to
    // send the focus.
    void SetUp() override { OpenWindow(L"sider_bar.xml"); }
    void TearDown() override {
        // A menu holds a pointer to `creator`, which is a member of this fixture. Any menu a test
        // left open is therefore closed before the window and the fixture go away.
        CGroupMenuWnd::BroadcastFrom(0, kMenuCloseAll);
        ShellSkinTest::TearDown();
    }
    // Opens a menu from a skin (a test skin, or the program's own with `programSkin`).
    HWND Open(const wchar_t* skin, bool programSkin = false) {
        // The path is switched before Init, because that is when the skin file is looked up by
        // name.
        if (programSkin) {
            CPaintManagerUI::SetResourcePath(
                Utf8ToWide((kesto::test::StagedProgramDir() / "skins/green").string()).c_str());
        }
        auto* wnd = new CGroupMenuWnd(&creator, hwnd());
        wnd->Init(L"xml", nullptr, skin, 40, 30);
        menu = wnd;
        Pump();
        // The layout is forced here so that the entries have positions. Center, and with it every
        // click and hover, reads those positions.
        menu->GetPaintManager()->LayoutIfNeeded();
        return wnd->GetHWND();
    }
    // The cast is unchecked, so T must match the named control. The search covers the top menu's
    // window; an entry shown in a sub-menu is found through that sub-menu's own paint manager.
    template <class T = CGroupMenuElementUI>
    T* Entry(const wchar_t* name) {
        return static_cast<T*>(menu->GetPaintManager()->FindControl(name));
    }
    void MoveTo(HWND h, CControlUI* c) {
        const POINT pt = Center(c);
        InjectInput(h, WM_MOUSEMOVE, 0, MAKELPARAM(pt.x, pt.y));
        Pump();
    }
    Creator creator;
    // Not deleted by the tests and not reset when the menu closes. After a close the tests ask
    // IsWindow about the saved handle instead of using this pointer.
    CGroupMenuWnd* menu = nullptr;
};

TEST_F(GroupMenu, AClickTogglesTheCheckMarkAndKeepsTheMenuOpen) {
    creator.entries = 3;
    const HWND h = Open(L"NewContactDialog_group_menu.xml", true);
    ASSERT_TRUE(IsWindow(h));
    EXPECT_EQ(creator.created, 1);
    EXPECT_EQ(GetFocus(), h);
    auto* entry = Entry(L"group1");
    ASSERT_NE(entry, nullptr);
    Click(h, Center(entry));
    Pump();
    EXPECT_TRUE(IsWindow(h));
    EXPECT_TRUE(entry->IsChecked());
    // In all, group1 gets two clicks and group2 one, so group2 is the one mark left for the
    // creator to read at the close.
    Click(h, Center(Entry(L"group2")));
    Click(h, Center(entry));
    Pump();
    EXPECT_TRUE(IsWindow(h));
    EXPECT_FALSE(entry->IsChecked());

    // Focus going to another window closes the menu; its creator hears it once and reads the marks.
    SetFocus(hwnd());
    Pump();
    EXPECT_FALSE(IsWindow(h));
    EXPECT_EQ(creator.closed, 1);
    EXPECT_EQ(creator.checkedAtClose, (std::vector<std::wstring>{L"group2"}));
}

TEST_F(GroupMenu, FourteenEntriesMakeATenRowMenuThatScrolls) {
    creator.entries = 14;
    const HWND h = Open(L"NewContactDialog_group_menu.xml", true);
    RECT rc{};
    ASSERT_TRUE(GetWindowRect(h, &rc));
    // Fourteen rows of 25 px would need 350 px. The menu stops at ten, 250 + 6 = 256 px, and the
    // four rows left over are the 100 px of scroll range checked below.
    EXPECT_EQ(RectHeight(rc), 10 * 25 + 6);
    EXPECT_EQ(rc.left, 40);
    EXPECT_EQ(rc.top, 30);
    auto* list = static_cast<CGroupMenuUI*>(menu->GetLayout()->GetInterface(L"GroupMenu"));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->GetScrollRange().cy, 4 * 25);
}

TEST_F(GroupMenu, TakesOnlyGroupMenuEntries) {
    CGroupMenuUI list;
    auto* label = new CListLabelElementUI();
    EXPECT_FALSE(list.Add(label));
    EXPECT_FALSE(list.AddAt(label, 0));
    EXPECT_EQ(list.GetItemIndex(label), -1);
    // The refused label still belongs to the test, which has to delete it. The accepted parent is
    // left to the list.
    delete label;
    auto* parent = new CGroupMenuElementUI();
    auto* nested = new CGroupMenuElementUI();
    // Nested before the parent joins the list, so the check below shows that adding the parent
    // does not make its nested entry visible.
    parent->Add(nested);
    ASSERT_TRUE(list.Add(parent));
    EXPECT_FALSE(nested->IsVisible());  // nested entries wait for their sub-menu
    EXPECT_EQ(list.GetItemIndex(parent), 0);
}

TEST_F(GroupMenu, MovingToASiblingClosesTheSubMenu) {
    const HWND h = Open(L"group_menu_sub.xml");
    auto* more = Entry(L"more");
    ASSERT_NE(more, nullptr);
    // Hovering is enough to open the sub-menu; no click is sent.
    MoveTo(h, more);
    ASSERT_NE(more->GetMenuWnd(), nullptr);
    // The handle is saved because GetMenuWnd answers null once the sub-menu has closed, and
    // IsWindow still needs something to ask about.
    const HWND sub = more->GetMenuWnd()->GetHWND();
    EXPECT_TRUE(IsWindow(sub));
    EXPECT_EQ(bus::GetWindowClass(sub), L"GroupMenuWnd");
    EXPECT_EQ(GetParent(sub), h);
    RECT menuRc{}, subRc{};
    GetWindowRect(h, &menuRc);
    GetWindowRect(sub, &subRc);
    EXPECT_EQ(subRc.left, menuRc.right);
    EXPECT_EQ(RectHeight(subRc), 2 * 25 + 4);
    auto* classmates = static_cast<CGroupMenuElementUI*>(more->GetMenuWnd()->GetPaintManager()->FindControl(L"classmates"));
    ASSERT_NE(classmates, nullptr);
    // A click inside the sub-menu toggles the mark as in the parent menu and leaves the sub-menu
    // open. What closes it further down is the move to a sibling.
    Click(sub, Center(classmates));
    Pump();
    EXPECT_TRUE(classmates->IsChecked());
    EXPECT_TRUE(IsWindow(sub));

    MoveTo(h, Entry(L"friends"));  // code 2 from the parent menu's window
    EXPECT_FALSE(IsWindow(sub));
    EXPECT_EQ(more->GetMenuWnd(), nullptr);
    EXPECT_TRUE(IsWindow(h));
    EXPECT_TRUE(classmates->IsChecked());  // the entries went back to their owner
    EXPECT_FALSE(classmates->IsVisible());
}

TEST_F(GroupMenu, SubMenusStayInsideTheWorkArea) {
    // The work area is shared state outside the fixture, so it is put back after the loop.
    const RECT savedWork = GetWorkArea();
    SetWorkArea(RECT{0, 0, 800, 600});
    struct Case {
        int x, y;           // where the menu opens
        bool left, above;   // where its sub-menu goes
    };
    // A menu at x = 740 has less than 60 px to its right in an 800 px work area, so the sub-menu
    // goes left. At y = 560 at most 40 px remain below, less than the 2 * 25 + 4 = 54 px of the
    // sub-menu, so it goes above.
    for (const Case& c : {Case{40, 30, false, false}, Case{740, 30, true, false}, Case{40, 560, false, true}}) {
        const HWND h = Open(L"group_menu_sub.xml");
        RECT menuRc{};
        GetWindowRect(h, &menuRc);
        // Open places the menu at 40,30, so each case moves it afterwards. This has to happen
        // before the hover, as the sub-menu is placed when it opens.
        SetWindowPos(h, 0, c.x, c.y, RectWidth(menuRc), RectHeight(menuRc), SWP_NOZORDER);
        GetWindowRect(h, &menuRc);
        auto* more = Entry(L"more");
        MoveTo(h, more);
        ASSERT_NE(more->GetMenuWnd(), nullptr) << c.x << "," << c.y;
        RECT subRc{};
        GetWindowRect(more->GetMenuWnd()->GetHWND(), &subRc);
        POINT ownerTop{more->GetPos().left, more->GetPos().top};
        // GetPos is relative to the menu's client area while GetWindowRect answers screen
        // coordinates. The entry's top is converted so that the two can be compared.
        ClientToScreen(h, &ownerTop);
        EXPECT_EQ(c.left ? subRc.right : subRc.left, c.left ? menuRc.left : menuRc.right) << c.x << "," << c.y;
        EXPECT_EQ(c.above ? subRc.bottom : subRc.top, ownerTop.y) << c.x << "," << c.y;
        EXPECT_LE(subRc.right, 800);
        EXPECT_LE(subRc.bottom, 600);
        // Closes the menu and its sub-menu, so the next case starts with none open.
        CGroupMenuWnd::BroadcastFrom(0, kMenuCloseAll);
        Pump();
    }
    SetWorkArea(savedWork);
}

TEST_F(GroupMenu, EscapeClosesTheMenu) {
    const HWND h = Open(L"group_menu_sub.xml");
    kesto::test::Key(h, VK_ESCAPE);
    Pump();
    EXPECT_FALSE(IsWindow(h));
    EXPECT_EQ(creator.closed, 1);
}

TEST_F(GroupMenu, ASkinThatCannotBeBuiltOpensNothing) {
    // Built by hand instead of through Open, which goes on to use the menu after Init and would
    // touch a deleted object here.
    auto* wnd = new CGroupMenuWnd(&creator, hwnd());
    wnd->Init(L"xml", nullptr, L"no_such_menu.xml", 0, 0);  // the object is gone afterwards
    Pump();
    // A failed menu must not stay registered with the observer, or a later broadcast would reach
    // an object that is gone.
    EXPECT_EQ(CGroupMenuWnd::GetGroupMenuObserver().Count(), 0u);
    EXPECT_EQ(creator.created, 0);
    EXPECT_EQ(creator.closed, 0);
}

TEST_F(GroupMenu, ActivatingAnEntryClosesEveryGroupMenu) {
    const HWND h = Open(L"group_menu_sub.xml");
    auto* friends = Entry(L"friends");
    MoveTo(h, friends);  // selects it
    // Unlike the plain Click in the first test, which toggles a mark and keeps the menu open, this
    // press closes the menu.
    InjectButtonPress(h, Center(friends), true);
    Pump();
    EXPECT_FALSE(IsWindow(h));
    EXPECT_EQ(creator.closed, 1);
}

}  // namespace
