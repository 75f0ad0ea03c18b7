// Standard controls, lists, combos, edits, the GIF control and menus in headless windows.

#include "ui_test_support.h"

#include <gtest/gtest.h>

#include <pango/pangocairo.h>

#include <fstream>

using namespace DuiLib;
using kesto::test::Center;
using kesto::test::Click;
using kesto::test::Pump;
using kesto::test::SkinWindow;

namespace {

// Drives controls as a user would and compares the notes they send with the state they end in.
// Each test on this fixture gets a fresh window built from controls.xml. Input enters at the
// window handle, and notes gather in w->notes as "type:sender", with the latest one's parameters
// in w->last. Notes pile up, so a test clears them before the step it measures. Queued messages,
// layout and timers move on through Pump, LayoutIfNeeded and VirtualClock::Advance, so a control
// needs a current layout before its centre is clicked. Menus, drop lists and the demo skin have
// windows of their own.
class UiControls : public ::testing::Test {
protected:
    // The skin path has to be set before Create, which builds the controls from it. The final
    // layout gives the controls the positions that Center and Click read.
    void SetUp() override {
        kesto::test::UseTestSkins();
        w = std::make_unique<SkinWindow>(L"controls.xml");
        ASSERT_NE(w->Create(0, L"controls", WS_POPUP | WS_VISIBLE, 0), 0u);
        Pump();
        w->pm().LayoutIfNeeded();
    }
    void TearDown() override {
        // A test may already have closed the window, hence the IsWindow check. The Pump that
        // follows handles what the closing queued while w still exists.
        if (w && IsWindow(w->GetHWND())) DestroyWindow(w->GetHWND());
        Pump();
    }
    HWND h() const { return w->GetHWND(); }
    std::unique_ptr<SkinWindow> w;
};

TEST_F(UiControls, ListSelectionClicksAndKeysNotify) {
    auto* list = w->Find<CListUI>(L"list");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->GetCount(), 3);
    EXPECT_EQ(list->GetHeader()->GetCount(), 2);
    EXPECT_EQ(list->GetListInfo()->nColumns, 2);
    EXPECT_EQ(RectWidth(list->GetListInfo()->rcColumn[0]), 100);
    // The skin's header replaces the list's own: header, then the body right below it.
    EXPECT_EQ(list->CVerticalLayoutUI::GetCount(), 2);
    EXPECT_EQ(list->GetList()->GetPos().top, list->GetHeader()->GetPos().bottom);
    EXPECT_NE(list->GetInterface(L"IList"), nullptr);
    EXPECT_NE(list->GetItemAt(0)->GetInterface(L"ListItem"), nullptr);
    EXPECT_NE(std::wstring(list->GetHeader()->GetItemAt(0)->GetClass()).find(L"ListHeaderItemUI"), std::wstring::npos);

    w->notes.clear();
    // An itemselect note carries the new index in wParam and the previous one in lParam: here 1,
    // and -1 because nothing was selected before.
    ASSERT_TRUE(list->SelectItem(1));
    EXPECT_EQ(w->Notes({"itemselect"}), (std::vector<std::string>{"itemselect:list"}));
    EXPECT_EQ(w->last.wParam, 1u);
    EXPECT_EQ(w->last.lParam, -1);

    w->notes.clear();
    // A click gives two notes in a fixed order: itemclick from the row itself, then itemselect
    // from the list. Selecting row 0 must also clear the selected state that row 1 holds.
    Click(h(), Center(list->GetItemAt(0)));
    EXPECT_EQ(w->Notes({"itemclick", "itemselect"}), (std::vector<std::string>{"itemclick:row0", "itemselect:list"}));
    EXPECT_EQ(list->GetCurSel(), 0);
    EXPECT_FALSE(static_cast<IListItemUI*>(list->GetItemAt(1)->GetInterface(L"ListItem"))->IsSelected());

    kesto::test::Key(h(), VK_DOWN);
    EXPECT_EQ(list->GetCurSel(), 1);
    w->notes.clear();
    InjectButtonPress(h(), Center(list->GetItemAt(2)), true);
    EXPECT_EQ(w->Notes({"itemactivate"}), (std::vector<std::string>{"itemactivate:row2"}));

    // Removing rows keeps indexes and the selection in step.
    list->SelectItem(2);
    // The selection is at 2 when row 0 goes, so the same row is now at 1. Both the list's
    // selection and the row's own stored index have to move down.
    list->RemoveAt(0);
    EXPECT_EQ(list->GetCurSel(), 1);
    EXPECT_EQ(static_cast<IListItemUI*>(list->GetItemAt(1)->GetInterface(L"ListItem"))->GetIndex(), 1);
}

TEST_F(UiControls, ListScrollsAndEnsuresVisible) {
    auto* list = w->Find<CListUI>(L"list");
    list->EnableScrollBar(true, false);
    // These rows come after the skin's three, so item 150 is "extra 147". At 20 pixels each, the
    // 200 rows add 4000 pixels.
    for (int i = 0; i < 200; ++i) {
        auto* row = new CListLabelElementUI();
        row->SetText((L"extra " + std::to_wstring(i)).c_str());
        row->SetFixedHeight(20);
        list->Add(row);
    }
    w->pm().LayoutIfNeeded();
    EXPECT_GT(list->GetScrollRange().cy, 0);
    list->EnsureVisible(150);
    RECT body = list->GetList()->GetPos();
    RECT row = list->GetItemAt(150)->GetPos();
    EXPECT_GE(row.top, body.top);
    EXPECT_LE(row.bottom, body.bottom);
    int before = list->GetScrollPos().cy;
    // The high word of wParam holds the wheel delta; a positive 120 is one notch up, so the offset
    // must fall. That needs an offset above zero, which EnsureVisible(150) has left.
    InjectInput(h(), WM_MOUSEWHEEL, static_cast<WPARAM>(MAKELPARAM(0, 120)), MAKELPARAM(Center(list).x, Center(list).y));
    EXPECT_LT(list->GetScrollPos().cy, before);
    list->HomeUp();
    EXPECT_EQ(list->GetScrollPos().cy, 0);
    list->EndDown();
    EXPECT_EQ(list->GetScrollPos().cy, list->GetScrollRange().cy);

    // Scrolled to its end, the list gets fewer rows (a shorter list shown in its place): they are
    // placed at the offset that stands now, so its last row is brought into sight.
    list->RemoveAll();
    // 60 rows of 20 pixels make 1200, while the offset still stands at the end of more than 4000,
    // far below the new last row.
    for (int i = 0; i < 60; ++i) {
        auto* shorter = new CListLabelElementUI();
        shorter->SetText((L"fewer " + std::to_wstring(i)).c_str());
        shorter->SetFixedHeight(20);
        list->Add(shorter);
    }
    list->GetList()->NeedUpdate();
    // No LayoutIfNeeded comes first: EnsureVisible has to give the right result while the body's
    // layout is still due.
    list->EnsureVisible(59);
    body = list->GetList()->GetPos();
    row = list->GetItemAt(59)->GetPos();
    EXPECT_GE(row.top, body.top);
    EXPECT_LE(row.bottom, body.bottom) << "the last of the fewer rows was left out of sight";
}

// A row's content that counts its layouts.
class CountingCell : public CControlUI {
public:
    void SetPos(RECT rc, bool bNeedInvalidate) override {
        // Counts the call, then lets the base class store the rectangle; without that GetPos would
        // be stale and the position checks below would fail.
        ++placed;
        CControlUI::SetPos(rc, bNeedInvalidate);
    }
    int placed = 0;
};

// Scrolling, or content asking for a layout, lays out the content of the rows in sight only; those
// rows are still found under the pointer, selected and scrolled to as before, and a new width
// reaches every row.
TEST_F(UiControls, ListLaysOutTheContentOfRowsInSightOnly) {
    auto* list = w->Find<CListUI>(L"list");
    list->EnableScrollBar(true, false);
    // Dropping the skin's rows makes cells[i] the content of list item i, which the loops below
    // rely on.
    list->RemoveAll();
    std::vector<CountingCell*> cells;
    for (int i = 0; i < 200; ++i) {
        auto* row = new CListContainerElementUI();
        row->SetFixedHeight(20);
        cells.push_back(new CountingCell());
        // With the mouse disabled on the cell, a click at its centre goes to the row around it and
        // can select that row.
        cells.back()->SetMouseEnabled(false);
        row->Add(cells.back());
        list->Add(row);
    }
    w->pm().LayoutIfNeeded();
    const auto inSight = [&](int i) {
        const RECT body = list->GetList()->GetPos(), row = list->GetItemAt(i)->GetPos();
        // Strict comparisons: a row showing even one pixel is in sight, one that only touches an
        // edge is not. With the body's top at 100, a row at 80 to 100 is out and one at 81 to 101
        // is in.
        return row.bottom > body.top && row.top < body.bottom;
    };
    struct Step {
        const char* name;
        std::function<void()> act;
        int shown;  // the row that must be in sight and take a click; -1: none
        bool resized;
    };
    // The steps share one list and run in this order, each starting from the scroll offset the
    // last one left: "home" has a way to go because "end key" went to row 199.
    const Step steps[] = {
        {"wheel", [&] { list->LineDown(); }, -1, false},
        {"content asks", [&] { for (CountingCell* cell : cells) cell->NeedUpdate(); }, -1, false},
        {"ensure visible", [&] { list->EnsureVisible(150); }, 150, false},
        {"end key", [&] { list->SetFocus(); kesto::test::Key(h(), VK_END); }, 199, false},
        {"home", [&] { list->HomeUp(); }, 0, false},
        {"select", [&] { list->SelectItem(120); }, 120, false},
        {"narrower", [&] { list->SetFixedWidth(300); }, -1, true},
    };
    for (const Step& step : steps) {
        // Counters restart for each step, so placed covers the action together with the layout it
        // causes.
        for (CountingCell* cell : cells) cell->placed = 0;
        step.act();
        w->pm().LayoutIfNeeded();
        for (int i = 0; i < 200; ++i) {
            // Sight is judged after the step, so a row that has just scrolled out must not have
            // been placed either. A changed width is the exception: then every cell must match its
            // row, seen or not.
            if (inSight(i) || step.resized) {
                EXPECT_EQ(cells[i]->GetPos(), list->GetItemAt(i)->GetPos()) << step.name << " row " << i;
            } else {
                EXPECT_EQ(cells[i]->placed, 0) << step.name << " row " << i;
            }
        }
        if (step.shown < 0) continue;
        ASSERT_TRUE(inSight(step.shown)) << step.name;
        // Clearing the selection first makes the click prove itself; after "select", row 120 would
        // otherwise be current already.
        list->SelectItem(-1);
        Click(h(), Center(cells[step.shown]));
        EXPECT_EQ(list->GetCurSel(), step.shown) << step.name;
    }
}

// Checks choosing by call and by click, and which paint manager owns the items while the list is
// dropped.
TEST_F(UiControls, ComboSelectsThroughItsDropWindow) {
    auto* combo = w->Find<CComboUI>(L"combo");
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->GetCount(), 3);
    w->notes.clear();
    ASSERT_TRUE(combo->SelectItem(0));
    EXPECT_EQ(w->Notes({"itemselect"}), (std::vector<std::string>{"itemselect:combo"}));
    EXPECT_EQ(combo->GetText(), L"one");

    Click(h(), Center(combo));
    ASSERT_TRUE(combo->IsDropped());
    HWND drop = FindWindow(L"ComboWnd", nullptr);
    ASSERT_NE(drop, 0u);
    Pump();
    CControlUI* two = combo->GetItemAt(1);
    // While dropped, the items belong to the drop window's paint manager, so their positions are
    // relative to that window and the click goes to drop, not h().
    ASSERT_EQ(two->GetManager()->GetPaintWindow(), drop);
    w->notes.clear();
    Click(drop, Center(two));
    Pump();
    EXPECT_EQ(w->Notes({"itemselect"}), (std::vector<std::string>{"itemselect:combo"}));
    EXPECT_EQ(w->last.wParam, 1u);
    EXPECT_EQ(w->last.lParam, 0);
    EXPECT_EQ(combo->GetText(), L"two");
    EXPECT_FALSE(IsWindow(drop));
    // Closing the drop window must hand the items back to the main window's manager, or they would
    // be left tied to a window that is gone.
    EXPECT_EQ(two->GetManager(), &w->pm());
    // Losing the focus closes an open drop window without choosing.
    Click(h(), Center(combo));
    drop = FindWindow(L"ComboWnd", nullptr);
    ASSERT_NE(drop, 0u);
    SetFocus(h());
    Pump();
    EXPECT_FALSE(IsWindow(drop));
    EXPECT_EQ(combo->GetCurSel(), 1);
}

TEST_F(UiControls, EditsTypeWithinTheirLimits) {
    auto* edit = w->Find<CEditUI>(L"edit");
    Click(h(), Center(edit));
    ASSERT_TRUE(edit->IsFocused());
    // Seven characters are typed and the last two are refused, which leaves "abcde". The click
    // above gave the edit the focus that typing needs.
    kesto::test::Type(h(), L"abcdefg");
    EXPECT_EQ(edit->GetText(), L"abcde");  // maxchar 5
    kesto::test::Key(h(), VK_BACK);
    EXPECT_EQ(edit->GetText(), L"abcd");
    w->notes.clear();
    kesto::test::Key(h(), VK_RETURN);
    EXPECT_EQ(w->Notes({"return"}), (std::vector<std::string>{"return:edit"}));
    edit->SetReadOnly(true);
    kesto::test::Type(h(), L"x");
    EXPECT_EQ(edit->GetText(), L"abcd");

    auto* rich = w->Find<CRichEditUI>(L"rich");
    rich->SetText(L"line1\nline2");
    EXPECT_EQ(rich->GetLineCount(), 2);
    // The end of a selection is exclusive: 0 to 4 covers "line" and leaves the "1". After the
    // replacement the selection is empty and sits behind the new text, at 4 and 4.
    rich->SetSel(0, 4);
    rich->ReplaceSel(L"LINE");
    EXPECT_EQ(rich->GetText(), L"LINE1\nline2");
    long a = 0, b = 0;
    rich->GetSel(a, b);
    EXPECT_EQ(a, 4);
    EXPECT_EQ(b, 4);
    // The limit holds for text set by code as well as typed text: 25 characters go in and 20 stay.
    rich->SetText(L"0123456789012345678901234");  // limit 20
    EXPECT_EQ(rich->GetTextLength(), 20);
    // Key messages reach the message filters while the rich edit has the focus.
    struct KeyFilter : IMessageFilterUI {
        int keys = 0;
        LRESULT MessageHandler(UINT m, WPARAM, LPARAM, bool&) override {
            if (m == WM_KEYDOWN) ++keys;
            return 0;
        }
    } filter;
    w->pm().AddMessageFilter(&filter);
    rich->SetFocus();
    kesto::test::Key(h(), 'A');
    EXPECT_EQ(filter.keys, 1);
    // The filter is a local of this test while the window lives on until TearDown, so the manager
    // must drop its pointer here.
    w->pm().RemoveMessageFilter(&filter);
}

TEST_F(UiControls, ProgressAndSlider) {
    auto* progress = w->Find<CProgressUI>(L"progress");
    // A value above the range is clamped to its top: 150 becomes 100.
    progress->SetValue(150);
    EXPECT_EQ(progress->GetValue(), 100);
    auto* slider = w->Find<CSliderUI>(L"slider");
    w->notes.clear();
    RECT r = slider->GetPos();
    // A rectangle's right edge is exclusive, so right - 1 is the last pixel inside the slider; a
    // click there must give the maximum, 10.
    Click(h(), POINT{r.right - 1, (r.top + r.bottom) / 2});
    EXPECT_EQ(slider->GetValue(), 10);
    EXPECT_EQ(w->Notes({"valuechanged"}), (std::vector<std::string>{"valuechanged:slider"}));
}

// A tiny two- or three-frame GIF (4x4, 4 colours, LZW with a clear code before every pixel).
void WriteGif(const std::string& path, int frames, int delayCs) {
    std::string g = "GIF89a";
    // GIF stores its 16-bit numbers low byte first.
    auto le16 = [&](int v) {
        g += static_cast<char>(v & 0xFF);
        g += static_cast<char>((v >> 8) & 0xFF);
    };
    le16(4);
    le16(4);
    // The top bit announces a global palette and the low three bits, 001, give its size: 2^(1+1) =
    // 4 colours, which are the 12 bytes appended below.
    g += static_cast<char>(0xF1);
    // Zero bytes are appended as characters, since a "\0" literal would count as an empty string
    // and add nothing.
    g += '\0';
    g += '\0';
    const unsigned char palette[12] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
    g.append(reinterpret_cast<const char*>(palette), 12);
    for (int f = 0; f < frames; ++f) {
        g += "\x21\xF9\x04";
        g += '\0';
        // The delay is in hundredths of a second, so 10 means 100 ms.
        le16(delayCs);
        g += '\0';
        g += '\0';
        g += '\x2C';
        le16(0);
        le16(0);
        le16(4);
        le16(4);
        g += '\0';
        // The minimum code size is 2, which makes 4 the clear code, 5 the end code, and 3 bits the
        // starting code width.
        g += '\x02';
        std::vector<int> codes;
        // Clearing before each of the 16 pixels keeps the code table from growing, so the codes
        // stay 3 bits wide. Frame f is filled with palette colour f % 4, so neighbouring frames
        // differ.
        for (int p = 0; p < 16; ++p) {
            codes.push_back(4);
            codes.push_back(f % 4);
        }
        codes.push_back(5);
        std::string bytes;
        unsigned acc = 0;
        int bits = 0;
        for (int c : codes) {
            // Codes are packed from the lowest bit up. For frame 1, the codes 4, 1, 4 add up to 4
            // + 8 + 256 = 0x10C in 9 bits: byte 0x0C goes out and one bit, 1, stays for the next
            // code.
            acc |= static_cast<unsigned>(c) << bits;
            bits += 3;
            while (bits >= 8) {
                bytes += static_cast<char>(acc & 0xFF);
                acc >>= 8;
                bits -= 8;
            }
        }
        // 33 codes of 3 bits are 99 bits: 12 full bytes and 3 bits left, which need a byte of
        // their own. The resulting 13 fits the single length byte written next.
        if (bits) bytes += static_cast<char>(acc & 0xFF);
        g += static_cast<char>(bytes.size());
        g += bytes;
        g += '\0';
    }
    g += '\x3B';
    // The temporary stream closes at the end of this statement, so the file is complete before a
    // caller loads it.
    std::ofstream(path, std::ios::binary) << g;
}

TEST_F(UiControls, GifPlaysOnTheClockAndReportsItsEnd) {
    kesto::test::TempDir dir("kesto-ui-gif");
    std::string file = (dir.path() / "anim.gif").string();
    WriteGif(file, 3, 10);  // 100 ms per frame
    auto* gif = new CGifAnimUI();
    gif->SetName(L"start_download_animation_button");
    gif->SetAttribute(L"loop", L"false");
    gif->SetAttribute(L"bkimage", Utf8ToWide(file).c_str());
    gif->SetFixedWidth(4);
    gif->SetFixedHeight(4);
    static_cast<CContainerUI*>(w->pm().GetRoot())->Add(gif);
    ASSERT_EQ(gif->GetFrameCount(), 3);
    EXPECT_TRUE(gif->IsPlaying());
    w->notes.clear();
    VirtualClock::Advance(100);
    EXPECT_EQ(gif->GetCurrentFrame(), 1);
    VirtualClock::Advance(100);
    EXPECT_EQ(gif->GetCurrentFrame(), 2);
    EXPECT_TRUE(w->Notes({"gifbtn_event"}).empty());
    // Three frames of 100 ms: the last one appears at 200 ms, and the end is reported only when
    // its own time is up, at 300 ms.
    VirtualClock::Advance(100);
    EXPECT_EQ(w->Notes({"gifbtn_event"}), (std::vector<std::string>{"gifbtn_event:start_download_animation_button"}));
    EXPECT_EQ(w->last.wParam, 1u);
    EXPECT_FALSE(gif->IsPlaying());
}

// Hidden animations (the pages' waiting animations, the title band's download animation) are not
// decoded when the window is built, only when first shown or played.
TEST_F(UiControls, HiddenGifIsDecodedWhenFirstShownOrPlayed) {
    kesto::test::TempDir dir("kesto-ui-gif");
    std::string file = (dir.path() / "anim.gif").string();
    WriteGif(file, 3, 10);
    struct Case {
        const wchar_t* autoplay;
        bool playsWhenShown;
    };
    for (const Case& c : {Case{L"true", true}, Case{L"false", false}}) {
        SCOPED_TRACE(testing::Message() << "autoplay " << (c.playsWhenShown ? "true" : "false"));
        auto* gif = new CGifAnimUI();
        gif->SetAttribute(L"autoplay", c.autoplay);
        gif->SetAttribute(L"bkimage", Utf8ToWide(file).c_str());
        gif->SetVisible(false);
        static_cast<CContainerUI*>(w->pm().GetRoot())->Add(gif);
        EXPECT_EQ(gif->GetFrameCount(), 0);
        gif->SetVisible(true);
        EXPECT_EQ(gif->IsPlaying(), c.playsWhenShown);
        gif->PlayGif();
        // Frames are counted only after PlayGif, so with autoplay off the test leaves open whether
        // showing alone decodes the file.
        EXPECT_EQ(gif->GetFrameCount(), 3);
        EXPECT_TRUE(gif->IsPlaying());
        VirtualClock::Advance(100);
        EXPECT_EQ(gif->GetCurrentFrame(), 1);
        static_cast<CContainerUI*>(w->pm().GetRoot())->Remove(gif);
    }
}

struct MenuLog : ReceiverImpl<int, ContextMenuParam> {
    std::vector<std::string> codes;
    bool Receive(ContextMenuParam p) override {
        // Logs the code alone when no control comes with it, as in "2", and otherwise adds the
        // control's name, as in "4:menu_copy".
        codes.push_back(std::to_string(p.wParam) + (p.pControl ? ":" + WideToUtf8(p.pControl->GetName()) : ""));
        return true;
    }
};

TEST_F(UiControls, MenuBroadcastsBuiltChoiceAndClose) {
    MenuLog log;
    // The observer is global and keeps a pointer to this local log, so the receiver has to be
    // removed before the test ends.
    CMenuWnd::GetGlobalContextMenuObserver().AddReceiver(&log);
    auto* menu = new CMenuWnd(h());
    menu->Init(nullptr, L"menu.xml", L"xml", POINT{100, 100});
    HWND mh = menu->GetHWND();
    ASSERT_TRUE(IsWindow(mh));
    Pump();
    EXPECT_EQ(log.codes, (std::vector<std::string>{"0:menu_root"}));
    RECT wr;
    GetWindowRect(mh, &wr);
    EXPECT_EQ(wr.left, 100);
    EXPECT_GE(RectHeight(wr), 3 * 25);
    CControlUI* copy = menu->GetPaintManager()->FindControl(L"menu_copy");
    ASSERT_NE(copy, nullptr);
    Click(mh, Center(copy));
    Pump();
    // Moving onto an entry closes other sub-menus (2), the click chooses (4) and closes all (1).
    EXPECT_EQ(log.codes, (std::vector<std::string>{"0:menu_root", "2", "4:menu_copy", "1"}));
    EXPECT_FALSE(IsWindow(mh));

    // Sub-menus open on hover; focus moving elsewhere closes every menu.
    log.codes.clear();
    menu = new CMenuWnd(h());
    menu->Init(nullptr, L"menu.xml", L"xml", POINT{100, 100});
    mh = menu->GetHWND();
    Pump();
    CControlUI* more = menu->GetPaintManager()->FindControl(L"menu_more");
    InjectInput(mh, WM_MOUSEMOVE, 0, MAKELPARAM(Center(more).x, Center(more).y));
    HWND sub = 0;
    // Looks for the sub-menu by its class among the 49 handles after the parent menu's, relying on
    // newer windows getting higher handles close by. There is no Pump before it, so the hover has
    // to open the sub-menu at once.
    for (HWND cand = mh + 1; cand < mh + 50 && !sub; ++cand)
        if (IsWindow(cand) && bus::GetWindowClass(cand) == L"MenuWnd") sub = cand;
    ASSERT_NE(sub, 0u);
    EXPECT_EQ(GetParent(sub), mh);
    SetFocus(h());
    Pump();
    EXPECT_FALSE(IsWindow(mh));
    EXPECT_FALSE(IsWindow(sub));

    // Escape closes a menu.
    menu = new CMenuWnd(h());
    menu->Init(nullptr, L"menu.xml", L"xml", POINT{10, 10});
    mh = menu->GetHWND();
    Pump();
    kesto::test::Key(mh, VK_ESCAPE);
    Pump();
    EXPECT_FALSE(IsWindow(mh));
    CMenuWnd::GetGlobalContextMenuObserver().RemoveReceiver(&log);
}

TEST_F(UiControls, MenuWithASkinThatCannotBeBuiltOpensNothing) {
    // The observer is shared by the whole process, so the count is compared with its value before
    // the menu was made: a menu that fails to open must leave no receiver behind.
    const size_t before = CMenuWnd::GetGlobalContextMenuObserver().Count();
    auto* menu = new CMenuWnd(h());
    menu->Init(nullptr, L"no_such_menu.xml", L"xml", POINT{10, 10});  // deleted with its window
    Pump();
    EXPECT_EQ(CMenuWnd::GetGlobalContextMenuObserver().Count(), before);
}

}  // namespace

namespace {

// Gives WindowImplBase the demo skin's folder and file; the folder is relative to the instance
// path, which the test sets before Create.
class DemoSkinWindow : public WindowImplBase {
public:
    LPCTSTR GetWindowClassName() const override { return L"DemoSkinWindow"; }
    CDuiString GetSkinFolder() override { return L"skins/green/"; }
    CDuiString GetSkinFile() override { return L"demo_main.xml"; }
    CPaintManagerUI& pm() { return m_PaintManager; }
};

TEST(UiDemoSkin, BuildsAndShowsCjkText) {
    UseHeadlessBackend();
    // Points at the staged program directory instead of the test skins, so this test reads the
    // skin as it is staged with the program.
    CPaintManagerUI::SetInstancePath(Utf8ToWide(kesto::test::StagedProgramDir().string()).c_str());
    DemoSkinWindow w;
    ASSERT_NE(w.Create(0, L"demo", WS_POPUP | WS_VISIBLE, 0), 0u);
    Pump();
    RECT rc;
    GetClientRect(w.GetHWND(), &rc);
    EXPECT_EQ(RectWidth(rc), 800);
    auto* list = static_cast<CListUI*>(w.pm().FindControl(L"demo_list"));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->GetHeader()->GetCount(), 3);
    ASSERT_NE(w.pm().GetOptionGroup(L"demo_tabs"), nullptr);
    EXPECT_EQ(w.pm().GetOptionGroup(L"demo_tabs")->size(), 3u);
    // The pinned fonts have a glyph for every character of the Chinese texts.
    PangoLayout* layout = pango_cairo_create_layout(w.pm().GetPaintDC());
    // Uses the skin's own font 1, so a character that this font and its fallbacks lack shows up in
    // the unknown-glyph count.
    pango_layout_set_font_description(layout, w.pm().GetFontInfo(1)->desc);
    std::string text = WideToUtf8(w.pm().FindControl(L"demo_logo")->GetText() + L"我的手机应用中心");
    pango_layout_set_text(layout, text.c_str(), -1);
    EXPECT_EQ(pango_layout_get_unknown_glyphs_count(layout), 0);
    g_object_unref(layout);
    DestroyWindow(w.GetHWND());
    Pump();
}

}  // namespace
