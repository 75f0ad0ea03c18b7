// The side-bar tree: indent markup, tooltips, hidden branches, row order, removal and the wheel.

#include "shell/controls/sider_bar_item.h"
#include "shell/controls/sider_bar_list.h"
#include "platform/ui/ui_tooltip.h"
#include "controls_test_support.h"

#include <gtest/gtest.h>

using namespace DuiLib;
using kesto::shell::SiderBarItemUI;
using kesto::shell::SiderBarList;
using kesto::shell::SiderBarNode;
using kesto::test::Pump;

namespace {

// Gives each test a new window with an empty tree; the window owns the list, and the fixture keeps
// a plain pointer to it. Nodes added without an id all get 0, so tests that compare Rows() must
// number theirs.
class SiderBar : public kesto::test::ShellSkinTest {
protected:
    void SetUp() override {
        OpenWindow(L"sider_bar.xml");
        list = window_->pm().FindControlAs<SiderBarList>(L"sidebar");
        ASSERT_NE(list, nullptr);
    }
    SiderBarNode* Add(const wchar_t* text, SiderBarNode* parent = nullptr, int flags = 0, int id = 0) {
        // The order of the last two arguments differs: this helper takes flags before id, AddNode
        // takes id before flags.
        return list->AddNode(text, L"", L"", parent, id, flags);
    }
    // The node ids of the rows, in list order; hidden rows in brackets.
    std::vector<std::string> Rows() const {
        std::vector<std::string> out;
        for (int i = 0; i < list->GetCount(); ++i) {
            // Reads the node of each row without a check, so this must not be used while the list
            // holds a row that has no node.
            auto* row = static_cast<SiderBarItemUI*>(list->GetItemAt(i));
            const std::string id = std::to_string(row->GetNode()->GetData().id);
            out.push_back(row->IsVisible() ? id : "(" + id + ")");
            // Each row's stored index must match its position, so inserts and removals have to
            // renumber the rows behind them.
            EXPECT_EQ(static_cast<IListItemUI*>(row->GetInterface(L"ListItem"))->GetIndex(), i);
        }
        return out;
    }
    SiderBarList* list = nullptr;
};

TEST_F(SiderBar, RowTextCarriesTheIndentPrefixAndEscapedData) {
    struct Case {
        int level;
        int flags;
        const wchar_t* text;
        std::wstring expected;
    };
    const std::wstring dot = L"{x 8}{i label_point.png}{x 8}";
    // Each row starts with 10 pixels. Flag 8 adds 20 more, flag 4 adds the dot, and each level
    // below the top adds 24, so level 2 with both flags gives 10, 20, dot, 24, 24 and then the
    // text. In the text itself "<" and "{" are doubled so that they are not read as markup, while
    // ">" and "}" stay single.
    const Case cases[] = {
        {0, 0, L"全部联系人", L"<x 10>全部联系人"},
        {1, 0, L"家人", L"<x 10><x 24>家人"},
        {2, 8 | 4, L"同事", L"<x 10><x 20>" + dot + L"<x 24><x 24>同事"},
        {0, 4, L"a<b>{c}", L"<x 10>" + dot + L"a<<b>{{c}"},
    };
    for (const Case& c : cases) {
        SiderBarNode* parent = nullptr;
        // Builds a chain of ancestors as long as the wanted level; with level 0 the parent stays
        // null and the node goes directly under the root.
        for (int i = 0; i < c.level; ++i) parent = Add(L"up", parent);
        SiderBarNode* node = list->AddNode(c.text, L"hot", c.text, parent, 7, c.flags);
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->GetData().level, c.level);
        // The node keeps the raw text; markup and escapes exist only in the row's text.
        EXPECT_EQ(node->GetData().text, c.text);
        EXPECT_EQ(std::wstring(node->GetData().row->GetText()), c.expected) << WideToUtf8(c.text);
        EXPECT_EQ(node->GetData().row->GetFixedHeight(), SiderBarList::kRowHeight);
        list->RemoveAll();
    }
}

TEST_F(SiderBar, RowShowsTheSelectedOrHotTextOnlyWhenGiven) {
    struct Case {
        const wchar_t* hot;
        const wchar_t* selected;
        bool isHot;
        bool isSelected;
        const wchar_t* shown;
    };
    // Selected beats hot, and hot beats normal, but an empty text is passed over: a row that is
    // both selected and hot shows S, then H if no selected text was given, then N if neither was.
    const Case cases[] = {
        {L"H", L"S", false, false, L"<x 10>N"}, {L"H", L"S", true, false, L"<x 10>H"},
        {L"H", L"S", true, true, L"<x 10>S"},   {L"", L"", true, true, L"<x 10>N"},
        {L"H", L"", true, true, L"<x 10>H"},
    };
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 200, 34);
    cairo_t* cr = cairo_create(surface);
    for (const Case& c : cases) {
        SiderBarNode* node = list->AddNode(L"N", c.hot, c.selected, nullptr, 1, 0);
        SiderBarItemUI* row = node->GetData().row;
        if (c.isSelected) row->Select(true);
        TEventUI enter{};
        enter.Type = c.isHot ? UIEVENT_MOUSEENTER : UIEVENT_MOUSELEAVE;
        row->DoEvent(enter);
        // The displayed text is read after a draw, so each case draws once into an offscreen
        // image.
        row->DrawItemText(cr, RECT{0, 0, 200, 34});
        EXPECT_EQ(std::wstring(row->GetText()), c.shown) << WideToUtf8(c.hot) << "/" << WideToUtf8(c.selected);
        list->RemoveAll();
    }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}

TEST_F(SiderBar, TooltipIsThePlainTextOnlyWithFlagOne) {
    // Both rows carry flag 4 and the second also flag 8, so the tooltip can only come from flag 1.
    SiderBarNode* tipped = Add(L"a<b>{c}", nullptr, 1 | 4);
    SiderBarNode* plain = Add(L"plain", nullptr, 4 | 8);
    EXPECT_EQ(std::wstring(tipped->GetData().row->GetToolTip()), L"a<b>{c}");
    EXPECT_TRUE(plain->GetData().row->GetToolTip().empty());
    window_->pm().LayoutIfNeeded();
    const POINT pt = kesto::test::Center(tipped->GetData().row);
    InjectInput(hwnd(), WM_MOUSEMOVE, 0, MAKELPARAM(pt.x, pt.y));
    // The tooltip waits for the hover delay, which passes on the virtual clock; the pump then lets
    // the timer run.
    VirtualClock::Advance(CTooltipTracker::kHoverDelayMs);
    Pump();
    EXPECT_EQ(GetShownTooltip(hwnd()), L"a<b>{c}");  // as it stands, no markup read
}

TEST_F(SiderBar, ChildrenLandAfterTheirSiblingsSubtreesAndCollapsedBranchesStayHidden) {
    SiderBarNode* a = Add(L"a", nullptr, 0, 1);
    SiderBarNode* b = Add(L"b", nullptr, 0, 2);
    SiderBarNode* a1 = Add(L"a1", a, 0, 11);
    Add(L"a1x", a1, 0, 111);
    Add(L"a2", a, 0, 12);  // after the whole subtree of a1
    // New nodes start collapsed, so everything below a is hidden at once, while a and b show
    // because the root is expanded.
    EXPECT_EQ(Rows(), (std::vector<std::string>{"1", "(11)", "(111)", "(12)", "2"}));

    list->ExpandNode(a, true);
    // a1 is still collapsed: its child stays hidden through its grandparent's expand.
    EXPECT_EQ(Rows(), (std::vector<std::string>{"1", "11", "(111)", "12", "2"}));
    list->ExpandNode(a1, true);
    EXPECT_EQ(Rows(), (std::vector<std::string>{"1", "11", "111", "12", "2"}));
    list->ExpandNode(a, false);
    EXPECT_EQ(Rows(), (std::vector<std::string>{"1", "(11)", "(111)", "(12)", "2"}));
    // a1 kept its expanded state while it was hidden, so expanding a alone brings 111 back as
    // well.
    list->ExpandNode(a, true);
    Add(L"b1", b, 0, 21);  // under a collapsed parent: hidden
    EXPECT_EQ(Rows(), (std::vector<std::string>{"1", "11", "111", "12", "2", "(21)"}));

    // Hiding and showing the page around the list keeps collapsed branches hidden.
    CControlUI* root = window_->Find<CControlUI>(L"root");
    root->SetVisible(false);
    root->SetVisible(true);
    EXPECT_EQ(Rows(), (std::vector<std::string>{"1", "11", "111", "12", "2", "(21)"}));
}

TEST_F(SiderBar, RemovingANodeRemovesItsSubtreeAndKeepsTheSelection) {
    SiderBarNode* groups = Add(L"groups", nullptr, 0, 1);
    for (int i = 0; i < 3; ++i) Add(L"g", groups, 0, 10 + i);
    Add(L"tail", nullptr, 0, 2);
    list->ExpandNode(groups, true);
    // Row 4 is "tail", behind "groups" and its three children. The selection has to follow that
    // row: removing three rows above it gives index 1, and removing four rows later gives index 0.
    ASSERT_TRUE(list->SelectItem(4));
    EXPECT_EQ(list->GetCount(), 5);

    EXPECT_TRUE(list->RemoveChildren(groups));
    EXPECT_EQ(Rows(), (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(groups->GetChildCount(), 0);
    EXPECT_EQ(list->GetCurSel(), 1);

    for (int i = 0; i < 3; ++i) Add(L"g", groups, 0, 10 + i);
    EXPECT_TRUE(list->RemoveNode(groups));  // three children: four rows go
    EXPECT_EQ(Rows(), (std::vector<std::string>{"2"}));
    EXPECT_EQ(list->GetCurSel(), 0);
    EXPECT_EQ(list->GetRoot()->GetChildCount(), 1);

    // Null and the root are refused, and the root's children cannot be removed this way either;
    // RemoveAll is the call that empties the tree.
    EXPECT_FALSE(list->RemoveNode(nullptr));
    EXPECT_FALSE(list->RemoveNode(list->GetRoot()));
    EXPECT_FALSE(list->RemoveChildren(list->GetRoot()));
}

TEST_F(SiderBar, ContainerOperationsTakeSideBarRowsOnly) {
    auto* label = new CListLabelElementUI();
    EXPECT_FALSE(list->Add(label));
    EXPECT_FALSE(list->AddAt(label, 0));
    // A refused Add does not take ownership, so the label still belongs to the test.
    delete label;

    auto* loose = new SiderBarItemUI();
    ASSERT_TRUE(list->Add(loose));  // a row without a node goes as a plain row
    // The node goes in at 0 and its child at 1, which pushes the loose row from 0 to 2.
    SiderBarNode* node = Add(L"n", nullptr, 0, 5);
    Add(L"child", node, 0, 6);
    ASSERT_EQ(list->GetCount(), 3);
    EXPECT_EQ(list->GetItemAt(2), loose);  // the root's first node went to the top
    EXPECT_TRUE(list->RemoveAt(2));
    EXPECT_EQ(list->GetCount(), 2);
    EXPECT_TRUE(list->Remove(node->GetData().row));  // through the node: its child goes too
    EXPECT_EQ(list->GetCount(), 0);

    Add(L"again", nullptr, 0, 7);
    list->RemoveAll();
    EXPECT_EQ(list->GetCount(), 0);
    EXPECT_EQ(list->GetRoot()->GetChildCount(), 0);
    // The root survives RemoveAll with level -1 and expanded, so nodes added later again start at
    // level 0 and are visible.
    EXPECT_EQ(list->GetRoot()->GetData().level, -1);
    EXPECT_TRUE(list->GetRoot()->GetData().expanded);
}

TEST_F(SiderBar, OneWheelNotchFromRestIsSpeedEightOverTenSteps) {
    for (int i = 0; i < 30; ++i) Add(L"row", nullptr, 0, i);
    window_->pm().LayoutIfNeeded();
    // Starts at the bottom so that a notch upwards has room; the run covers only 19 pixels, so the
    // top edge cannot cut it short.
    list->SetScrollPos(SIZE{0, list->GetScrollRange().cy});
    const int bottom = list->GetScrollPos().cy;
    ASSERT_GT(bottom, 200);

    const POINT pt = kesto::test::Center(list);
    // The wheel delta sits in the high word; 120 is one notch up.
    InjectInput(hwnd(), WM_MOUSEWHEEL, static_cast<WPARAM>(MAKELPARAM(0, 120)), MAKELPARAM(pt.x, pt.y));
    EXPECT_EQ(list->Wheel().Speed(), 8);
    EXPECT_EQ(list->Wheel().TotalSteps(), 10u);
    std::vector<int> moves;
    int pos = bottom;
    // Each step is due after exactly 50 ms: nothing may move at 49, and the last millisecond
    // triggers it. Twelve ticks go past the seventh step, so movement after the end of the run
    // would be noticed.
    for (int tick = 0; tick < 12; ++tick) {
        VirtualClock::Advance(49);
        Pump();
        EXPECT_EQ(list->GetScrollPos().cy, pos) << "tick " << tick << " came early";
        VirtualClock::Advance(1);
        Pump();
        if (list->GetScrollPos().cy != pos) moves.push_back(pos - list->GetScrollPos().cy);
        pos = list->GetScrollPos().cy;
    }
    // trunc(8 x (k / 10)^2) for k = 9, 8, ...; the seventh step is 0 pixels and ends the run.
    EXPECT_EQ(moves, (std::vector<int>{6, 5, 3, 2, 2, 1}));
    EXPECT_EQ(list->Wheel().Speed(), 0);
    EXPECT_EQ(list->Wheel().TotalSteps(), 0u);
}

TEST(SideBarWheel, NotchesFoldTheLeftoverReverseHarderAndClampAtAHundred) {
    struct Case {
        std::vector<WPARAM> notches;  // 0 up, 1 down, all at once
        int speed;
        unsigned steps;
    };
    // A notch in the same direction adds 8 and one against it counts 12, so 0 then 1 gives 8 - 12
    // = -4. Thirteen equal notches would reach 104 and are held at 100. The steps are 5 times the
    // whole part of the square root of the speed's size: 4 gives 10, 16 gives 20, and 100 gives
    // 50.
    const Case cases[] = {
        {{0}, 8, 10},          // 5 x trunc(sqrt(8))
        {{1}, -8, 10},
        {{0, 0}, 16, 20},      // the whole first push is left over
        {{0, 1}, -4, 10},      // 8 - 12
        {{1, 0}, 4, 10},       // -8 + 12
        {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 100, 50},
        {{1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, -100, 50},
    };
    for (const Case& c : cases) {
        // A new wheel for each case, so no leftover speed comes from the one before. No step runs
        // between notches, which leaves the full speed for the next notch to build on.
        kesto::shell::SmoothWheel wheel(SiderBarList::kWheelTimer, SiderBarList::kWheelPeriodMs,
                                        kesto::shell::kSideBarWheel);
        CControlUI owner;  // no manager: no timer
        for (WPARAM n : c.notches) wheel.Notch(owner, n);
        EXPECT_EQ(wheel.Speed(), c.speed) << c.notches.size();
        EXPECT_EQ(wheel.TotalSteps(), c.steps) << c.notches.size();
    }
}

}  // namespace
